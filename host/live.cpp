// The live host; see live.h for its commands and replies.
#include "live.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "mapping.h"
#include "core.h"
#include "kinds.h"
#include "process.h"
#include "render.h"

#include "stb_image_write.h"

namespace kx {

namespace {

// Bounds on what a line, a command and the host's memory of the session
// may hold, whatever comes in.
constexpr size_t MAX_LINE = 4096;           // bytes of a command line
constexpr size_t MAX_SETS = 32;            // pairs one set may carry
constexpr size_t MAX_WORDS = 1 + 2 * MAX_SETS;
constexpr size_t MAX_GAUGES = 16;
constexpr uint32_t MAX_FRAMES = 1000;       // frames one command may run
constexpr size_t MAX_LOG = 1000;            // events kept between two states
constexpr size_t MAX_TOKENS = 4096;         // distinct variables listed
constexpr size_t MAX_RECT_EVENTS = 4;       // distinct events kept per rectangle
constexpr int32_t ROW_WIDTH = 800;          // gauges wrap to a new row past it
constexpr int32_t GAP = 8;                  // pixels between gauges
constexpr int32_t TILE = 16;                // changed pictures are found by tiles
constexpr size_t MAX_REGIONS = 32;          // more and the picture is their bounding box

struct Shown {
    std::string name;                       // as named on the command line
    std::string path;
    std::unique_ptr<Gauge> panel;
    std::string problem;                    // why it is not loaded
    int32_t x = 0, y = 0, w = 0, h = 0;     // its box on the panel
    std::vector<uint32_t> source_tokens;    // what its elements read
    std::vector<std::vector<uint32_t>> rect_events;  // per mouse record, as seen sent
    Image drawn;                            // its last render, and what its elements stood at
    std::vector<double> drawn_at;
};

struct Logged {
    int gauge;
    uint32_t id;
    int32_t value;
    uint64_t frame;
};

struct Region {
    int32_t x0, y0, x1, y1;                 // x0 <= x < x1
};

struct Live {
    std::vector<Shown> gauges;
    std::map<uint32_t, double> values;      // every variable set, as every gauge has it
    std::set<uint32_t> tokens;              // every variable read or set
    std::deque<Logged> log;
    uint64_t dropped = 0;
    uint64_t frames = 0;
    bool running = false;
    std::string sound = "present";
    int held_gauge = -1, held_rect = -1;
    int32_t width = 0, height = 0;
    uint64_t layout = 0;                    // counts the changes of the gauges' boxes
    std::vector<uint32_t> composed;         // the panel's pixels as the gauges stand
    std::vector<uint32_t> shown;            // as the last picture showed them, empty: none yet
    int32_t shown_w = 0;
};

// ---- replies ------------------------------------------------------------

void reply(const std::string &line)
{
    std::string s = line + "\n";
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

/* A reply whose header line is followed by `body`. */
void reply(const std::string &header, const std::string &body)
{
    std::string s = header + "\n" + body;
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

/* A word of the input as it may be shown back: printable ASCII, at most
 * 40 characters. */
std::string echo(const std::string &w)
{
    std::string s;
    for (char c : w.substr(0, 40))
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    return w.size() > 40 ? s + "..." : s;
}

std::string text(double v)
{
    if (v != v)
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    if (std::strtod(buf, nullptr) != v)
        std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string json_string(const std::string &s)
{
    std::string q = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            q += buf;
        } else {
            q += static_cast<char>(c);
        }
    }
    return q + "\"";
}

/* A whole number in decimal within lo .. hi. */
bool whole(const std::string &s, long long lo, long long hi, long long &out)
{
    if (s.empty() || s.size() > 12)
        return false;
    char *end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// ---- the gauges ---------------------------------------------------------

/* The events and lookups the modules made during one call on gauge `g`
 * (on rectangle `rect`, or -1), from every panel: the service table may
 * deliver them to any panel of the process, and the calls come one at a
 * time. */
void collect(Live &live, int g, int rect)
{
    Shown &gauge = live.gauges[static_cast<size_t>(g)];
    for (Shown &other : live.gauges) {
        Gauge &p = *other.panel;
        Event e;
        while (p.take_event(e)) {
            if (live.log.size() >= MAX_LOG) {
                live.log.pop_front();
                live.dropped++;
            }
            live.log.push_back({g, e.id, e.value, live.frames});
            if (rect >= 0 && static_cast<size_t>(rect) < gauge.rect_events.size()) {
                auto &seen = gauge.rect_events[static_cast<size_t>(rect)];
                if (seen.size() < MAX_RECT_EVENTS && std::find(seen.begin(), seen.end(), e.id) == seen.end())
                    seen.push_back(e.id);
            }
        }
        p.events_unread = 0;            // those past the kept ones are gone for good
        for (uint32_t t : p.lookups)
            if (t != 0 && live.tokens.size() < MAX_TOKENS)
                live.tokens.insert(t);
        p.lookups.clear();
    }
}

/* The variables an element's axes read without a callback of the module. */
void source_tokens(Shown &g)
{
    g.source_tokens.clear();
    auto add = [&](const MODULE_VAR &v) {
        if (v.id != 0)
            g.source_tokens.push_back(v.id);
    };
    for (const Element &e : g.panel->elements)
        if (const ELEMENT_KIND *kind = element_kind(e.kind))
            for (const ELEMENT_AXIS &axis : *kind)
                add(axis_var(e.record, axis));
}

/* Rows left to right, tops aligned, a new row when the next gauge would
 * pass ROW_WIDTH (or the widest gauge). */
void lay_out(Live &live)
{
    int32_t limit = ROW_WIDTH;
    for (const Shown &g : live.gauges)
        limit = std::max(limit, g.w);
    int32_t x = 0, y = 0, row = 0;
    live.width = live.height = 0;
    for (Shown &g : live.gauges) {
        if (x > 0 && x + g.w > limit) {
            x = 0;
            y += row + GAP;
            row = 0;
        }
        g.x = x;
        g.y = y;
        x += g.w + GAP;
        row = std::max(row, g.h);
        live.width = std::max(live.width, g.x + g.w);
        live.height = std::max(live.height, g.y + g.h);
    }
    live.width = std::max(live.width, 1);
    live.height = std::max(live.height, 1);
    live.layout++;
}

bool load(Live &live, size_t i, std::string &why)
{
    Shown &g = live.gauges[i];
    g.rect_events.clear();
    if (!g.panel->load(g.path, why)) {
        g.problem = why;
        g.source_tokens.clear();
        return false;
    }
    g.problem.clear();
    g.drawn = Image();
    g.w = std::min<int32_t>(g.panel->width, MAX_SIDE);
    g.h = std::min<int32_t>(g.panel->height, MAX_SIDE);
    g.rect_events.resize(g.panel->mouse_records);
    source_tokens(g);
    for (uint32_t t : g.source_tokens)
        if (live.tokens.size() < MAX_TOKENS)
            live.tokens.insert(t);
    return true;
}

void release(Live &live)
{
    if (live.held_gauge >= 0)
        live.gauges[static_cast<size_t>(live.held_gauge)].panel->release();
    live.held_gauge = live.held_rect = -1;
}

void service_all(Live &live, int32_t id)
{
    for (size_t i = 0; i < live.gauges.size(); i++) {
        if (!live.gauges[i].panel->loaded())
            continue;
        live.gauges[i].panel->service(id);
        collect(live, static_cast<int>(i), -1);
    }
}

// ---- pictures -----------------------------------------------------------

void png_out(void *context, void *data, int size)
{
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<size_t>(size));
}

/* Region `r` of the panel's pixels as "X Y W H BYTES\n" and its PNG. */
std::string encode(const std::vector<uint32_t> &pixels, int32_t width, const Region &r)
{
    int32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    uint8_t *out = rgba.data();
    for (int32_t y = r.y0; y < r.y1; y++) {
        for (int32_t x = r.x0; x < r.x1; x++) {
            uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            *out++ = static_cast<uint8_t>(p >> 16);
            *out++ = static_cast<uint8_t>(p >> 8);
            *out++ = static_cast<uint8_t>(p);
            *out++ = static_cast<uint8_t>(p >> 24);
        }
    }
    std::string png;
    // The gauges' art is flat colour, which the row filters do not shrink:
    // trying all five per row doubles the time of a picture for nothing.
    int filter = stbi_write_force_png_filter;
    stbi_write_force_png_filter = 0;
    stbi_write_png_to_func(png_out, &png, w, h, 4, rgba.data(), w * 4);
    stbi_write_force_png_filter = filter;
    char head[80];
    std::snprintf(head, sizeof head, "%d %d %d %d %zu\n", static_cast<int>(r.x0), static_cast<int>(r.y0),
                  static_cast<int>(w), static_cast<int>(h), png.size());
    return head + png;
}

/* The tiles within `area` (whole tiles of the panel's grid) where `now`
 * differs from `before`, as rectangles: runs of changed tiles along a tile
 * row, and a run joined to the one above it when they span the same
 * columns. */
void changes(const std::vector<uint32_t> &now, const std::vector<uint32_t> &before, int32_t width, int32_t height,
             const Region &area, std::vector<Region> &out)
{
    int32_t tx0 = area.x0 / TILE, tx1 = (area.x1 + TILE - 1) / TILE;
    int32_t ty0 = area.y0 / TILE, ty1 = (area.y1 + TILE - 1) / TILE;
    std::vector<Region> above;              // the runs of the tile row above
    std::vector<size_t> above_at;           // and where they are in out
    for (int32_t ty = ty0; ty < ty1; ty++) {
        int32_t y0 = ty * TILE, y1 = std::min(height, y0 + TILE);
        std::vector<Region> runs;
        std::vector<size_t> runs_at;
        int32_t start = -1;
        for (int32_t tx = tx0; tx <= tx1; tx++) {
            bool changed = false;
            if (tx < tx1) {
                size_t x0 = static_cast<size_t>(tx * TILE), x1 = static_cast<size_t>(std::min(width, (tx + 1) * TILE));
                for (int32_t y = y0; y < y1 && !changed; y++) {
                    size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
                    changed = std::memcmp(&now[row + x0], &before[row + x0], (x1 - x0) * sizeof now[0]) != 0;
                }
            }
            if (changed && start < 0)
                start = tx;
            if (!changed && start >= 0) {
                Region r = {start * TILE, y0, std::min(width, tx * TILE), y1};
                size_t joined = SIZE_MAX;
                for (size_t k = 0; k < above.size(); k++)
                    if (above[k].x0 == r.x0 && above[k].x1 == r.x1)
                        joined = above_at[k];
                if (joined != SIZE_MAX) {
                    out[joined].y1 = y1;
                } else {
                    joined = out.size();
                    out.push_back(r);
                }
                runs.push_back(r);
                runs_at.push_back(joined);
                start = -1;
            }
        }
        above.swap(runs);
        above_at.swap(runs_at);
    }
}

/* What a gauge's picture is made of besides its bitmaps, which stay as
 * loaded: every element's angle, image and offsets. */
std::vector<double> stance(const Gauge &p)
{
    std::vector<double> s;
    s.reserve(p.elements.size() * 4);
    for (const Element &e : p.elements) {
        s.push_back(e.angle);
        s.push_back(e.image);
        s.push_back(e.offset_x);
        s.push_back(e.offset_y);
    }
    return s;
}

bool same_stance(const std::vector<double> &a, const std::vector<double> &b)
{
    // bit for bit, so that a NaN offset that stays NaN counts as unchanged
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
               return std::memcmp(&x, &y, sizeof x) == 0;
           });
}

/* Draws gauge `g` into the panel's pixels, only within `clip`. */
void compose(Live &live, const Shown &g, const Region &clip)
{
    const Image &img = g.drawn;
    int32_t x0 = std::max(clip.x0, g.x), y0 = std::max(clip.y0, g.y);
    int32_t x1 = std::min({clip.x1, g.x + img.width, live.width}), y1 = std::min({clip.y1, g.y + img.height, live.height});
    for (int32_t y = y0; y < y1; y++) {
        const uint32_t *from = &img.pixels[static_cast<size_t>(y - g.y) * static_cast<size_t>(img.width)];
        uint32_t *to = &live.composed[static_cast<size_t>(y) * static_cast<size_t>(live.width)];
        for (int32_t x = x0; x < x1; x++)
            if (uint32_t p = from[x - g.x])
                to[x] = p;
    }
}

void picture(Live &live, bool changed_only)
{
    size_t pixels = static_cast<size_t>(live.width) * static_cast<size_t>(live.height);
    bool whole = !changed_only || live.shown.size() != pixels || live.composed.size() != pixels ||
                 live.shown_w != live.width;
    // Rendering is most of a picture's cost: a gauge whose elements stand
    // as they did is drawn as it was, and only the boxes of the gauges
    // drawn again are put together and compared.
    std::vector<Region> dirty;
    for (Shown &g : live.gauges) {
        if (!g.panel->loaded())
            continue;
        std::vector<double> at = stance(*g.panel);
        if (g.drawn.pixels.empty() || !same_stance(at, g.drawn_at)) {
            render(*g.panel, g.drawn, false);
            g.drawn_at.swap(at);
            dirty.push_back({g.x, g.y, std::min(live.width, g.x + g.w), std::min(live.height, g.y + g.h)});
        }
    }
    if (whole) {
        live.composed.assign(pixels, 0);
        dirty.assign(1, {0, 0, live.width, live.height});
    }
    for (const Region &d : dirty) {
        for (int32_t y = d.y0; y < d.y1; y++)
            std::fill_n(&live.composed[static_cast<size_t>(y) * static_cast<size_t>(live.width) + static_cast<size_t>(d.x0)],
                        d.x1 - d.x0, 0u);
        for (const Shown &g : live.gauges)
            if (g.panel->loaded() && !g.drawn.pixels.empty())
                compose(live, g, d);
    }

    std::vector<Region> regions;
    if (whole) {
        regions = dirty;
    } else {
        for (const Region &d : dirty)
            changes(live.composed, live.shown, live.width, live.height, d, regions);
        if (regions.size() > MAX_REGIONS) {
            Region box = regions[0];
            for (const Region &r : regions)
                box = {std::min(box.x0, r.x0), std::min(box.y0, r.y0), std::max(box.x1, r.x1), std::max(box.y1, r.y1)};
            regions.assign(1, box);
        }
    }
    std::string body;
    for (const Region &r : regions)
        body += encode(live.composed, live.width, r);
    if (whole)
        live.shown = live.composed;
    else
        for (const Region &d : dirty)
            for (int32_t y = d.y0; y < d.y1; y++) {
                size_t at = static_cast<size_t>(y) * static_cast<size_t>(live.width) + static_cast<size_t>(d.x0);
                std::copy_n(&live.composed[at], d.x1 - d.x0, &live.shown[at]);
            }
    live.shown_w = live.width;
    char head[96];
    std::snprintf(head, sizeof head, "picture %d %d %zu %zu", static_cast<int>(live.width),
                  static_cast<int>(live.height), regions.size(), body.size());
    reply(head, body);
}

// ---- the state ----------------------------------------------------------

void state(Live &live)
{
    std::string j = "{\"frame\":" + std::to_string(live.frames) + ",\"running\":" + (live.running ? "true" : "false") +
                    ",\"sound\":" + json_string(live.sound) +
                    ",\"sound_loaded\":" + (sound_loaded() ? "true" : "false") +
                    ",\"width\":" + std::to_string(live.width) + ",\"height\":" + std::to_string(live.height) +
                    ",\"layout\":" + std::to_string(live.layout);
    j += ",\"held\":";
    j += live.held_gauge < 0 ? std::string("null")
                             : "{\"gauge\":" + std::to_string(live.held_gauge) + ",\"rect\":" + std::to_string(live.held_rect) + "}";
    j += ",\"gauges\":[";
    for (size_t i = 0; i < live.gauges.size(); i++) {
        const Shown &g = live.gauges[i];
        const Gauge &p = *g.panel;
        std::string name = p.loaded() && p.header != nullptr && p.header->gauge_name != nullptr ? p.header->gauge_name : "";
        j += std::string(i ? "," : "") + "{\"index\":" + std::to_string(i) + ",\"module\":" + json_string(g.name) +
             ",\"gauge\":" + json_string(name) + ",\"file\":" + json_string(shown(g.path)) +
             ",\"loaded\":" + (p.loaded() ? "true" : "false") + ",\"problem\":" + json_string(g.problem) +
             ",\"x\":" + std::to_string(g.x) + ",\"y\":" + std::to_string(g.y) + ",\"w\":" + std::to_string(g.w) +
             ",\"h\":" + std::to_string(g.h) + "}";
    }
    j += "],\"variables\":[";
    bool first = true;
    for (uint32_t t : live.tokens) {
        auto it = live.values.find(t);
        j += std::string(first ? "" : ",") + "{\"token\":" + std::to_string(t) +
             ",\"value\":" + json_string(text(it == live.values.end() ? 0.0 : it->second)) + "}";
        first = false;
    }
    j += "],\"events\":[";
    for (size_t i = 0; i < live.log.size(); i++) {
        const Logged &e = live.log[i];
        j += std::string(i ? "," : "") + "{\"gauge\":" + std::to_string(e.gauge) + ",\"id\":" + std::to_string(e.id) +
             ",\"value\":" + std::to_string(e.value) + ",\"frame\":" + std::to_string(e.frame) + "}";
    }
    j += "],\"dropped\":" + std::to_string(live.dropped) + ",\"rects\":[";
    first = true;
    for (size_t i = 0; i < live.gauges.size(); i++) {
        const Shown &g = live.gauges[i];
        const Gauge &p = *g.panel;
        if (!p.loaded() || p.mouse == nullptr)
            continue;
        for (size_t k = 0; k < p.mouse_records; k++) {
            const MOUSERECT &r = p.mouse[k];
            if (r.rect_type != MOUSE_RECT_CHILD)
                continue;
            j += std::string(first ? "" : ",") + "{\"gauge\":" + std::to_string(i) + ",\"rect\":" + std::to_string(k) +
                 ",\"x\":" + std::to_string(static_cast<int64_t>(r.relative_box.x) + g.x) +
                 ",\"y\":" + std::to_string(static_cast<int64_t>(r.relative_box.y) + g.y) +
                 ",\"w\":" + std::to_string(r.relative_box.w) + ",\"h\":" + std::to_string(r.relative_box.h) +
                 ",\"cursor\":" + std::to_string(r.cursor) +
                 ",\"press\":" + ((r.mouse_flags & MOUSE_LEFTSINGLE) ? "true" : "false") +
                 ",\"repeat\":" + ((r.mouse_flags & MOUSE_REPEAT) ? "true" : "false") +
                 ",\"drag\":" + ((r.mouse_flags & MOUSE_DRAG) ? "true" : "false") + ",\"events\":[";
            const auto &seen = g.rect_events[k];
            for (size_t n = 0; n < seen.size(); n++)
                j += (n ? "," : "") + std::to_string(seen[n]);
            j += "]}";
            first = false;
        }
    }
    j += "]}";
    live.log.clear();
    live.dropped = 0;
    reply("state " + std::to_string(j.size()), j);
}

// ---- commands -----------------------------------------------------------

/* A point on the panel from two words; false when they are not one. */
bool point(const std::vector<std::string> &w, int32_t &x, int32_t &y)
{
    long long a, b;
    if (w.size() != 3 || !whole(w[1], INT32_MIN, INT32_MAX, a) || !whole(w[2], INT32_MIN, INT32_MAX, b))
        return false;
    x = static_cast<int32_t>(a);
    y = static_cast<int32_t>(b);
    return true;
}

void press(Live &live, int32_t x, int32_t y)
{
    release(live);
    // The topmost gauge whose box holds the point takes it.
    for (size_t i = live.gauges.size(); i-- > 0;) {
        Shown &g = live.gauges[i];
        Gauge &p = *g.panel;
        if (!p.loaded() || x < g.x || y < g.y || static_cast<int64_t>(x) >= static_cast<int64_t>(g.x) + g.w ||
            static_cast<int64_t>(y) >= static_cast<int64_t>(g.y) + g.h)
            continue;
        int32_t lx = x - g.x, ly = y - g.y;
        int32_t rect = p.mouse == nullptr ? -1 : hit_test(p.mouse, p.mouse_records, lx, ly);
        if (rect < 0) {
            reply("ok press none");
            return;
        }
        p.press(lx, ly);
        collect(live, static_cast<int>(i), rect);
        if (p.mouse[rect].mouse_flags & MOUSE_LEFTSINGLE) {
            live.held_gauge = static_cast<int>(i);
            live.held_rect = rect;
        }
        reply("ok press " + std::to_string(i) + " " + std::to_string(rect));
        return;
    }
    reply("ok press none");
}

void move(Live &live, int32_t x, int32_t y)
{
    if (live.held_gauge < 0) {
        reply("ok move");
        return;
    }
    Shown &g = live.gauges[static_cast<size_t>(live.held_gauge)];
    // A drag may take the pointer anywhere; the point is the gauge's own.
    int64_t lx = static_cast<int64_t>(x) - g.x, ly = static_cast<int64_t>(y) - g.y;
    g.panel->move(static_cast<int32_t>(std::clamp<int64_t>(lx, INT32_MIN, INT32_MAX)),
                  static_cast<int32_t>(std::clamp<int64_t>(ly, INT32_MIN, INT32_MAX)));
    collect(live, live.held_gauge, live.held_rect);
    reply("ok move");
}

void frames(Live &live, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++) {
        for (size_t i = 0; i < live.gauges.size(); i++) {
            Gauge &p = *live.gauges[i].panel;
            if (!p.loaded())
                continue;
            if (live.held_gauge == static_cast<int>(i)) {
                p.repeat();
                collect(live, static_cast<int>(i), live.held_rect);
            }
            p.frame();
            collect(live, static_cast<int>(i), -1);
        }
        live.frames++;
    }
    reply("ok frame " + std::to_string(live.frames));
}

void reload(Live &live, const std::vector<std::string> &w)
{
    size_t from = 0, to = live.gauges.size();
    if (w.size() == 2) {
        long long g;
        if (!whole(w[1], 0, static_cast<long long>(live.gauges.size()) - 1, g)) {
            reply("error reload: no gauge " + echo(w[1]) + " (0 to " + std::to_string(live.gauges.size() - 1) + ")");
            return;
        }
        from = static_cast<size_t>(g);
        to = from + 1;
    }
    if (live.held_gauge >= static_cast<int>(from) && live.held_gauge < static_cast<int>(to))
        release(live);
    std::string failures;
    for (size_t i = from; i < to; i++) {
        Shown &g = live.gauges[i];
        if (live.running && g.panel->loaded()) {
            g.panel->service(PANEL_SERVICE_PRE_KILL);
            collect(live, static_cast<int>(i), -1);
        }
        std::string why;
        if (!load(live, i, why)) {
            failures += (failures.empty() ? "" : "; ") + g.name + ": " + why;
            continue;
        }
        if (live.running) {
            g.panel->service(PANEL_SERVICE_PRE_INITIALIZE);
            collect(live, static_cast<int>(i), -1);
        }
    }
    lay_out(live);
    live.shown.clear();
    if (!failures.empty())
        reply("error reload: " + failures);
    else
        reply("ok reload");
}

void command(Live &live, const std::vector<std::string> &w)
{
    const std::string &c = w[0];
    size_t n = w.size() - 1;
    if (c == "set") {
        // Every pair is read before any is set: a bad one sets none.
        std::vector<std::pair<uint32_t, double>> pairs;
        for (size_t i = 1; i + 1 < w.size(); i += 2) {
            uint32_t token;
            double v;
            if (!read_token(w[i], token) || token == 0 || !read_value(w[i + 1], v))
                break;
            pairs.push_back({token, v});
        }
        if (n == 0 || n % 2 != 0 || pairs.size() != n / 2) {
            reply("error usage: set TOKEN VALUE [TOKEN VALUE]... (tokens other than 0; numbers, nan or inf)");
            return;
        }
        std::string said = "ok set";
        for (auto [token, v] : pairs) {
            for (Shown &g : live.gauges)
                g.panel->set(token, v);
            live.values[token] = v;
            if (live.tokens.size() < MAX_TOKENS)
                live.tokens.insert(token);
            said += " " + std::to_string(token) + " " + text(v);
        }
        reply(said);
    } else if ((c == "init" || c == "kill") && n == 0) {
        release(live);
        service_all(live, c == "init" ? PANEL_SERVICE_PRE_INITIALIZE : PANEL_SERVICE_PRE_KILL);
        live.running = c == "init";
        reply("ok " + c);
    } else if (c == "frame" && n <= 1) {
        long long k = 1;
        if (n == 1 && !whole(w[1], 1, MAX_FRAMES, k)) {
            reply("error usage: frame [N], N from 1 to " + std::to_string(MAX_FRAMES));
            return;
        }
        frames(live, static_cast<uint32_t>(k));
    } else if (c == "sound" && n == 1 && (w[1] == "present" || w[1] == "absent" || w[1] == "no-terminate")) {
        std::string why;
        Sound s = w[1] == "present" ? Sound::present : w[1] == "absent" ? Sound::absent : Sound::no_terminate;
        if (!choose_sound(s, why)) {
            reply("error sound: " + why);
            return;
        }
        live.sound = w[1];
        reply("ok sound " + w[1]);
    } else if (c == "press" || c == "move") {
        int32_t x, y;
        if (!point(w, x, y)) {
            reply("error usage: " + c + " X Y (panel pixels, signed 32-bit)");
            return;
        }
        if (c == "press")
            press(live, x, y);
        else
            move(live, x, y);
    } else if (c == "release" && n == 0) {
        release(live);
        reply("ok release");
    } else if (c == "picture" && (n == 0 || (n == 1 && w[1] == "changed"))) {
        picture(live, n == 1);
    } else if (c == "state" && n == 0) {
        state(live);
    } else if (c == "reload" && n <= 1) {
        reload(live, w);
    } else {
        static const char *const KNOWN[] = {"set", "init", "kill", "frame", "sound", "press",
                                            "move", "release", "picture", "state", "reload"};
        bool known = std::find_if(std::begin(KNOWN), std::end(KNOWN), [&](const char *k) { return c == k; }) != std::end(KNOWN);
        reply(known ? "error usage: " + echo(c) + " takes other arguments (panelhost --help)"
                    : "error unknown command '" + echo(c) + "'");
    }
}

/* One line of standard input without its end; false at the end of input.
 * A longer line than MAX_LINE is read to its end and reported as too long. */
bool read_line(std::string &line, bool &too_long)
{
    line.clear();
    too_long = false;
    int c;
    while ((c = std::getc(stdin)) != EOF && c != '\n') {
        if (line.size() < MAX_LINE)
            line += static_cast<char>(c);
        else
            too_long = true;
    }
    if (c == EOF && line.empty() && !too_long)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

}

int run_live(const std::vector<std::string> &modules, const Places &places)
{
    if (modules.empty() || modules.size() > MAX_GAUGES) {
        std::printf("error live: name 1 to %zu modules\n", MAX_GAUGES);
        return BROKEN;
    }
    Live live;
    live.gauges.resize(modules.size());
    for (size_t i = 0; i < modules.size(); i++) {
        Shown &g = live.gauges[i];
        g.name = modules[i];
        g.path = module_path(modules[i], places, "");
        g.panel = std::make_unique<Gauge>();
    }
    for (size_t i = 0; i < modules.size(); i++) {
        std::string why;
        if (!load(live, i, why)) {
            std::printf("error live: %s: %s\n", shown(live.gauges[i].path).c_str(), why.c_str());
            return BROKEN;
        }
    }
    lay_out(live);
    std::string names;
    for (const Shown &g : live.gauges)
        names += " " + g.name;
    reply("ok live" + names);

    std::string line;
    bool too_long;
    while (read_line(line, too_long)) {
        if (too_long) {
            reply("error line longer than " + std::to_string(MAX_LINE) + " bytes");
            continue;
        }
        std::vector<std::string> words;
        size_t at = 0;
        while (words.size() <= MAX_WORDS) {
            at = line.find_first_not_of(" \t", at);
            if (at == std::string::npos)
                break;
            size_t end = line.find_first_of(" \t", at);
            words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end;
        }
        if (words.empty()) {
            reply("error empty line");
        } else if (words.size() > MAX_WORDS) {
            reply("error more than " + std::to_string(MAX_WORDS) + " words");
        } else {
            command(live, words);
        }
    }
    release(live);
    if (live.running)
        service_all(live, PANEL_SERVICE_PRE_KILL);
    for (Shown &g : live.gauges)
        g.panel->unload();
    return PASSED;
}

}
