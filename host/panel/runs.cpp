/*
 * The runs encoder (runs.h).  One pass over the box, row by row, with one
 * run open at a time: its word is kept free at the end of the output and
 * written when the run ends.  The output is grown once a row, by the most
 * a row can take, and cut to what was written at the end.
 */
#include "runs.h"

#include <string.h>

#include <bit>

namespace kx {

static_assert(std::endian::native == std::endian::little, "the runs' words are written as the machine holds them");

namespace {

constexpr uint32_t RUN_MAX = (1u << 30) - 1;    // the longest run a word holds
constexpr uint32_t RUN_NONE = 3;

struct Writer {
    std::string &out;
    size_t used;                        // bytes written
    uint32_t kind = RUN_NONE, count = 0, fill = 0;
    size_t op = 0;                      // where the open run's word goes

    void word(uint32_t v)
    {
        memcpy(&out[used], &v, sizeof v);
        used += sizeof v;
    }
    void room(size_t words)
    {
        size_t need = used + words * sizeof(uint32_t);
        if (out.size() < need)
            out.resize(need < 2 * out.size() ? 2 * out.size() : need);
    }
    void close()
    {
        if (kind == RUN_NONE)
            return;
        uint32_t v = count << 2 | kind;
        memcpy(&out[op], &v, sizeof v);
        kind = RUN_NONE;
    }
    void open(uint32_t k, uint32_t pixel)
    {
        close();
        kind = k;
        count = 0;
        op = used;
        word(0);
        if (k == RUN_FILL) {
            fill = pixel;
            word(run_pixel(pixel));
        }
    }
    /* One pixel more in the open run, or in a new one of its kind when it
     * is as long as a word holds. */
    void more()
    {
        if (count == RUN_MAX)
            open(kind, fill);
        count++;
    }
};

}

void encode_runs(const PictureView &before, const PictureView &now, const Box &box, std::string &out)
{
    if (now.empty() || box.empty() || box.x0 < 0 || box.y0 < 0 || box.x1 > now.width || box.y1 > now.height)
        return;
    bool against = !before.empty() && before.width == now.width && before.height == now.height;
    int32_t w = box.x1 - box.x0;
    Writer out_w{out, out.size()};
    out_w.room(BOX_WORDS);
    out_w.word(static_cast<uint32_t>(box.x0));
    out_w.word(static_cast<uint32_t>(box.y0));
    out_w.word(static_cast<uint32_t>(w));
    out_w.word(static_cast<uint32_t>(box.y1 - box.y0));
    out_w.word(0);
    for (int32_t y = box.y0; y < box.y1; y++) {
        size_t at = static_cast<size_t>(y) * static_cast<size_t>(now.width) + static_cast<size_t>(box.x0);
        const uint32_t *n = now.pixels + at;
        const uint32_t *b = against ? before.pixels + at : nullptr;
        out_w.room(2 * static_cast<size_t>(w) + 2);
        for (int32_t x = 0; x < w; x++) {
            uint32_t p = n[x];
            if (out_w.kind == RUN_FILL && p == out_w.fill) {
                out_w.more();
                // the rest of the row's run of that colour at once
                while (x + 1 < w && n[x + 1] == p) {
                    x++;
                    out_w.more();
                }
                continue;
            }
            if (b && b[x] == p) {
                bool lone = out_w.kind == RUN_COPY && x + 1 < w && b[x + 1] != n[x + 1];
                if (lone) {
                    out_w.more();
                    out_w.word(run_pixel(p));
                    continue;
                }
                if (out_w.kind != RUN_SKIP)
                    out_w.open(RUN_SKIP, 0);
                out_w.more();
                // a skip takes every unchanged pixel after it in the row
                while (x + 1 < w && b[x + 1] == n[x + 1]) {
                    x++;
                    out_w.more();
                }
                continue;
            }
            if (x + 2 < w && n[x + 1] == p && n[x + 2] == p) {
                out_w.open(RUN_FILL, p);
                out_w.more();
                continue;
            }
            if (out_w.kind != RUN_COPY)
                out_w.open(RUN_COPY, 0);
            out_w.more();
            out_w.word(run_pixel(p));
        }
    }
    out_w.close();
    out.resize(out_w.used);
}

}
