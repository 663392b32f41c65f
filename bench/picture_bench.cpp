/*
 * The picture bench: what it costs the live host to send a moving panel's
 * changes, by each way of finding and encoding them.
 *
 *     picture_bench [--dist DIR] run FRAME.png... --areas X,Y,W,H[,X,Y,W,H]...
 *                   [--rounds N] [--raw DIR]
 *
 * The frames are consecutive panel pictures; each is sent as the change
 * from the one before it, the areas (the gauges' places) being where
 * gauges were drawn again.  Per way, one line
 *
 *     NAME frames=N boxes=B area=PIXELS changed=PIXELS bytes=BYTES us=US find_us=US
 *
 * with totals over the frames (the time the median of ROUNDS runs over
 * all of them): the boxes sent, the pixels they cover, the pixels that
 * really changed, the bytes made, the time to find and encode them, and the
 * finding alone.  The ways:
 *
 *   png-tiles       the live host of old: changed 16-pixel tiles joined
 *                   into rectangles, one bounding box past 32, PNG by stb
 *                   at its default level, no row filter
 *   png-tiles-stb1  the same boxes, stb at its fastest level
 *   png-tiles-zlib1 the same boxes, PNG over zlib's deflate at level 1
 *   png-tiles-stored the same boxes, PNG of stored deflate blocks
 *   png-boxes-zlib1 the trimmed boxes of host/panel/changes.h, zlib level 1 PNG
 *   runs            the trimmed boxes as runs against the frame before
 *                   (host/panel/runs.h)
 *   raw-boxes       the trimmed boxes' pixels as they are (RGBA)
 *   runs-written    the trimmed boxes as runs with every pixel written (no
 *                   skip), as the live host sends the panel's changed areas
 *                   (each gauge's changed box, found in its own pixels), so
 *                   that a frame lays on whatever picture it comes to
 *
 * --raw DIR writes each frame's raw-boxes and runs-written bytes (raw-N.bin,
 * runs-N.bin) for a measure of the server's compression of them.  The
 * --dist DIR before the command is what tools/panelhost hands every
 * program it runs under Wine, and is not used.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "changes.h"
#include "picture_png.h"
#include "runs.h"

namespace {

using kx::Box;
using kx::PictureView;

struct Frame {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;

    PictureView view() const { return {w, h, pixels.data()}; }
};

struct Totals {
    size_t boxes = 0, area = 0, changed = 0, bytes = 0;
    double us = 0, find_us = 0;
};

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// ---- the live host's tiles ------------------------------------------------

constexpr int32_t TILE = 16;
constexpr size_t MAX_REGIONS = 32;

bool tile_changed(const Frame &a, const Frame &b, int32_t tx, int32_t ty)
{
    int32_t x0 = tx * TILE, x1 = std::min(a.w, x0 + TILE), y1 = std::min(a.h, ty * TILE + TILE);
    for (int32_t y = ty * TILE; y < y1; y++) {
        size_t at = static_cast<size_t>(y) * static_cast<size_t>(a.w) + static_cast<size_t>(x0);
        if (memcmp(&a.pixels[at], &b.pixels[at], static_cast<size_t>(x1 - x0) * 4) != 0)
            return true;
    }
    return false;
}

/* Changed tiles of `area` as the live host finds them: runs along a tile
 * row, each joined to the run above when it spans the same columns. */
void tiles(const Frame &before, const Frame &now, const Box &area, std::vector<Box> &out)
{
    int32_t tx0 = area.x0 / TILE, tx1 = (area.x1 + TILE - 1) / TILE;
    std::vector<std::pair<Box, size_t>> above;
    for (int32_t ty = area.y0 / TILE; ty < (area.y1 + TILE - 1) / TILE; ty++) {
        std::vector<std::pair<Box, size_t>> runs;
        int32_t y0 = ty * TILE, y1 = std::min(now.h, y0 + TILE), start = -1;
        for (int32_t tx = tx0; tx <= tx1; tx++) {
            bool changed = tx < tx1 && tile_changed(before, now, tx, ty);
            if (changed && start < 0)
                start = tx;
            if (changed || start < 0)
                continue;
            Box r = {start * TILE, y0, std::min(now.w, tx * TILE), y1};
            size_t joined = SIZE_MAX;
            for (auto &[b, at] : above)
                if (b.x0 == r.x0 && b.x1 == r.x1)
                    joined = at;
            if (joined != SIZE_MAX) {
                out[joined].y1 = y1;
            } else {
                joined = out.size();
                out.push_back(r);
            }
            runs.push_back({r, joined});
            start = -1;
        }
        above.swap(runs);
    }
}

void tile_boxes(const Frame &before, const Frame &now, const std::vector<Box> &areas, std::vector<Box> &out)
{
    out.clear();
    for (const Box &a : areas)
        tiles(before, now, kx::clip(a, now.w, now.h), out);
    if (out.size() > MAX_REGIONS) {
        Box box = out[0];
        for (const Box &r : out)
            box = {std::min(box.x0, r.x0), std::min(box.y0, r.y0), std::max(box.x1, r.x1), std::max(box.y1, r.y1)};
        out.assign(1, box);
    }
}

// ---- the ways ---------------------------------------------------------------

void rgba(const Frame &f, const Box &b, std::vector<uint8_t> &out)
{
    out.resize(static_cast<size_t>(b.x1 - b.x0) * static_cast<size_t>(b.y1 - b.y0) * 4);
    uint8_t *o = out.data();
    for (int32_t y = b.y0; y < b.y1; y++)
        for (int32_t x = b.x0; x < b.x1; x++) {
            uint32_t p = f.pixels[static_cast<size_t>(y) * static_cast<size_t>(f.w) + static_cast<size_t>(x)];
            *o++ = static_cast<uint8_t>(p >> 16);
            *o++ = static_cast<uint8_t>(p >> 8);
            *o++ = static_cast<uint8_t>(p);
            *o++ = static_cast<uint8_t>(p >> 24);
        }
}

enum Encoding { PNG_STB, PNG_STB_FASTEST, PNG_ZLIB1, PNG_STORED, RAW, RUNS, RUNS_WRITTEN };

struct Way {
    const char *name;
    bool trimmed;                       // host/panel/changes.h's boxes, or the live host's tiles
    Encoding encoding;
};

const Way WAYS[] = {
    {.name = "png-tiles", .trimmed = false, .encoding = PNG_STB},
    {.name = "png-tiles-stb1", .trimmed = false, .encoding = PNG_STB_FASTEST},
    {.name = "png-tiles-zlib1", .trimmed = false, .encoding = PNG_ZLIB1},
    {.name = "png-tiles-stored", .trimmed = false, .encoding = PNG_STORED},
    {.name = "png-boxes-zlib1", .trimmed = true, .encoding = PNG_ZLIB1},
    {.name = "runs", .trimmed = true, .encoding = RUNS},
    {.name = "raw-boxes", .trimmed = true, .encoding = RAW},
    {.name = "runs-written", .trimmed = true, .encoding = RUNS_WRITTEN},
};

/* One frame sent by `way`: its boxes, their bytes in `out`. */
void send(const Way &way, const Frame &before, const Frame &now, const std::vector<Box> &areas,
          std::vector<Box> &boxes, std::vector<uint8_t> &pixels, std::string &out, double &find_us)
{
    Clock::time_point t0 = Clock::now();
    if (way.trimmed)
        kx::find_changes(before.view(), now.view(), areas, boxes);
    else
        tile_boxes(before, now, areas, boxes);
    find_us += since(t0);
    out.clear();
    for (const Box &b : boxes) {
        int w = b.x1 - b.x0, h = b.y1 - b.y0;
        switch (way.encoding) {
        case RUNS:
            kx::encode_runs(before.view(), now.view(), b, out);
            continue;
        case RUNS_WRITTEN:
            kx::encode_runs(kx::PictureView{}, now.view(), b, out);
            continue;
        case RAW:
            rgba(now, b, pixels);
            out.append(reinterpret_cast<const char *>(pixels.data()), pixels.size());
            continue;
        case PNG_STB:
            rgba(now, b, pixels);
            out += png_stb(pixels.data(), w, h, 8);
            continue;
        case PNG_STB_FASTEST:
            rgba(now, b, pixels);
            out += png_stb(pixels.data(), w, h, 1);
            continue;
        case PNG_ZLIB1:
        case PNG_STORED:
            rgba(now, b, pixels);
            out += png_zlib(pixels.data(), w, h, way.encoding == PNG_ZLIB1 ? 1 : 0);
            continue;
        }
    }
}

size_t changed_pixels(const Frame &a, const Frame &b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        n += a.pixels[i] != b.pixels[i];
    return n;
}

bool write(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (f ? fclose(f) == 0 : false) && ok;
}

int usage()
{
    fprintf(stderr, "usage: picture_bench [--dist DIR] run FRAME.png... --areas X,Y,W,H[,X,Y,W,H]... "
                    "[--rounds N] [--raw DIR]\n");
    return 2;
}

}

int main(int argc, char **argv)
{
    std::vector<Frame> frames;
    std::vector<Box> areas;
    int rounds = 5;
    std::string raw;
    int i = 1;
    if (i + 1 < argc && strcmp(argv[i], "--dist") == 0)
        i += 2;
    if (i >= argc || strcmp(argv[i++], "run") != 0)
        return usage();
    for (; i < argc; i++) {
        if (strcmp(argv[i], "--areas") == 0 && i + 1 < argc) {
            std::vector<int32_t> v;
            for (char *p = argv[++i]; *p;) {
                char *end;
                v.push_back(static_cast<int32_t>(strtol(p, &end, 10)));
                if (end == p || (*end && *end != ','))
                    return usage();
                p = *end ? end + 1 : end;
            }
            if (v.size() % 4 != 0)
                return usage();
            for (size_t k = 0; k < v.size(); k += 4)
                areas.push_back({v[k], v[k + 1], v[k] + v[k + 2], v[k + 1] + v[k + 3]});
        } else if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, atoi(argv[++i]));
        } else if (strcmp(argv[i], "--raw") == 0 && i + 1 < argc) {
            raw = argv[++i];
        } else {
            Frame f;
            if (!read_png(argv[i], f.w, f.h, f.pixels)) {
                fprintf(stderr, "picture_bench: cannot read %s\n", argv[i]);
                return 2;
            }
            if (!frames.empty() && (f.w != frames[0].w || f.h != frames[0].h)) {
                fprintf(stderr, "picture_bench: %s is not of the first frame's size\n", argv[i]);
                return 2;
            }
            frames.push_back(std::move(f));
        }
    }
    if (frames.size() < 2 || areas.empty())
        return usage();

    size_t changed = 0;
    for (size_t f = 1; f < frames.size(); f++)
        changed += changed_pixels(frames[f - 1], frames[f]);
    std::vector<Box> boxes;
    std::vector<uint8_t> pixels;
    std::string out;
    for (const Way &way : WAYS) {
        std::vector<Totals> runs;
        for (int r = 0; r < rounds; r++) {
            Totals t;
            t.changed = changed;
            for (size_t f = 1; f < frames.size(); f++) {
                Clock::time_point t0 = Clock::now();
                send(way, frames[f - 1], frames[f], areas, boxes, pixels, out, t.find_us);
                t.us += since(t0);
                t.boxes += boxes.size();
                t.bytes += out.size();
                for (const Box &b : boxes)
                    t.area += static_cast<size_t>(b.x1 - b.x0) * static_cast<size_t>(b.y1 - b.y0);
                if (!raw.empty() && r == 0 && (way.encoding == RAW || way.encoding == RUNS_WRITTEN)) {
                    std::string path = raw + "/" + (way.encoding == RAW ? "raw-" : "runs-") + std::to_string(f) + ".bin";
                    if (!write(path, out)) {
                        fprintf(stderr, "picture_bench: cannot write %s\n", path.c_str());
                        return 2;
                    }
                }
            }
            runs.push_back(t);
        }
        std::sort(runs.begin(), runs.end(), [](const Totals &a, const Totals &b) { return a.us < b.us; });
        const Totals &t = runs[runs.size() / 2];
        printf("%s frames=%zu boxes=%zu area=%zu changed=%zu bytes=%zu us=%.1f find_us=%.1f\n", way.name,
               frames.size() - 1, t.boxes, t.area, t.changed, t.bytes, t.us, t.find_us);
    }
    return 0;
}
