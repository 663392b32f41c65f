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

#ifdef _WIN32
#include <windows.h>
#endif

#include "aircraft.h"
#include "changes.h"
#include "compose.h"
#include "core.h"
#include "files.h"
#include "frame_loop.h"
#include "kinds.h"
#include "mapping.h"
#include "panel_file.h"
#include "panel_host.h"
#include "panel_layout.h"
#include "process.h"
#include "render.h"
#include "runs.h"

#include "stb_image_write.h"

namespace kx {

namespace {

// Bounds on what a line, a command and the host's memory of the session
// may hold, whatever comes in.
constexpr size_t MAX_LINE = 4096;           // bytes of a command line
constexpr size_t MAX_WORDS = 1 + 2 * MAX_SET_PAIRS;
constexpr size_t MAX_GAUGES = 16;           // modules named on the command line
constexpr uint32_t MAX_STEPS = 1000;        // frames one step of a flight may run
constexpr size_t MAX_LOG = 1000;            // events kept between two states
constexpr size_t MAX_TOKENS = 4096;         // distinct variables listed
constexpr size_t MAX_RECT_EVENTS = 4;       // distinct events kept per rectangle
constexpr int32_t ROW_WIDTH = 800;          // modules wrap to a new row past it
constexpr int32_t GAP = 8;                  // pixels between modules
constexpr int32_t TILE = 16;                // changed pictures are found by tiles
constexpr size_t MAX_REGIONS = 32;          // more and the picture is their bounding box

struct Shown {
    std::string name;                       // the module as named on the command line or in the panel
    std::string path;
    std::unique_ptr<Gauge> panel;
    std::string problem;                    // why it is not loaded
    GaugeSize native;                       // its own size, as last loaded
    std::vector<uint32_t> source_tokens;    // what its elements read
    std::vector<std::vector<uint32_t>> rect_events;  // per mouse record, as seen sent
    Image drawn;                            // its last render, and what its elements stood at
    std::vector<uint64_t> drawn_from;       // render_key() of it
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
    Store store;                            // the variables every gauge reads
    Aircraft aircraft{store};
    std::vector<Shown> gauges;              // in panel order, each drawn over the ones before
    std::set<uint32_t> tokens;              // every variable read or set
    std::deque<Logged> log;
    uint64_t dropped = 0;
    uint64_t frames = 0;
    bool running = false;
    std::string sound = "present";

    // The panel: its file (or, for modules named on the command line, one
    // made up of their rows, which has nowhere to be saved), where each
    // gauge lies on it, and the button.
    PanelFile file;
    std::string file_path;                  // empty: the panel was given as modules
    std::string on_disk;                    // its text as last read or saved
    PanelLayout layout;
    MouseCapture capture;
    uint64_t layouts = 0;                   // counts the changes of the gauges' areas

    std::FILE *out = stdout;                // where the replies go

    Canvas composed;                        // the panel's pixels as the gauges stand
    bool recompose_all = true;              // the layout changed since it was composed
    std::vector<uint32_t> shown;            // as the last picture showed them, empty: none yet
    int32_t shown_w = 0;
    std::vector<Box> picture_areas;         // drawn again since the last picture
    std::vector<uint32_t> tick_shown;       // as the last tick's reply showed them
    int32_t tick_shown_w = 0;
    std::vector<Box> tick_areas;            // drawn again since the last tick's reply
    Hold hold;                              // how long the button has been down, in ticks

    // What the last tick's or state's reply said of the state, for the next
    // tick to send only what changed: each part's JSON, each variable's text.
    std::map<std::string, std::string> said;
    std::map<uint32_t, std::string> said_values;
};

// ---- replies ------------------------------------------------------------

void reply(Live &live, const std::string &line)
{
    std::string s = line + "\n";
    std::fwrite(s.data(), 1, s.size(), live.out);
    std::fflush(live.out);
}

/* A reply whose header line is followed by `body`. */
void reply(Live &live, const std::string &header, const std::string &body)
{
    std::string s = header + "\n" + body;
    std::fwrite(s.data(), 1, s.size(), live.out);
    std::fflush(live.out);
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

/* A whole number within lo .. hi, as the host's input writes one
 * (read_integer: decimal or 0x hex). */
bool whole(const std::string &s, long long lo, long long hi, long long &out)
{
    long long v;
    if (!read_integer(s, v) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// ---- the gauges ---------------------------------------------------------

/* The events and lookups the modules made during one call on gauge `g`
 * (on rectangle `rect`, or -1), from every panel: the service table may
 * deliver them to any panel of the process, and the calls come one at a
 * time.  The aircraft takes the events for the next frame. */
void collect(Live &live, int g, int rect)
{
    Shown &gauge = live.gauges[static_cast<size_t>(g)];
    for (Shown &other : live.gauges) {
        Gauge &p = *other.panel;
        Event e;
        while (p.take_event(e)) {
            live.aircraft.sent(e.id, e.value);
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

bool load(Live &live, size_t i, std::string &why)
{
    Shown &g = live.gauges[i];
    g.rect_events.clear();
    g.panel->share(live.store);
    if (!g.panel->load(g.path, why)) {
        g.problem = why;
        g.source_tokens.clear();
        return false;
    }
    g.problem.clear();
    g.drawn = Image();
    g.native.width = std::clamp<int32_t>(g.panel->width, 1, static_cast<int32_t>(MAX_SIDE));
    g.native.height = std::clamp<int32_t>(g.panel->height, 1, static_cast<int32_t>(MAX_SIDE));
    g.rect_events.resize(g.panel->mouse_records);
    source_tokens(g);
    for (uint32_t t : g.source_tokens)
        if (live.tokens.size() < MAX_TOKENS)
            live.tokens.insert(t);
    return true;
}

std::vector<GaugeSize> natives(const Live &live)
{
    std::vector<GaugeSize> out;
    for (const Shown &g : live.gauges)
        out.push_back(g.native);
    return out;
}

/* The gauges' areas from the panel as it stands; false, the areas as they
 * were, when the panel does not lay out. */
bool relayout(Live &live, std::string &why)
{
    PanelLayout layout;
    if (!lay_out(live.file, natives(live), layout, why))
        return false;
    live.layout = layout;
    live.layouts++;
    live.shown.clear();
    live.tick_shown.clear();
    live.recompose_all = true;
    return true;
}

/* The panel of modules named on the command line: rows left to right,
 * tops aligned, a new row when the next gauge would pass ROW_WIDTH (or
 * the widest gauge), as a panel file with no size line would hold them. */
bool modules_panel(Live &live, std::string &why)
{
    int32_t limit = ROW_WIDTH;
    for (const Shown &g : live.gauges)
        limit = std::max(limit, g.native.width);
    int32_t x = 0, y = 0, row = 0;
    std::string text;
    for (size_t i = 0; i < live.gauges.size(); i++) {
        const GaugeSize &n = live.gauges[i].native;
        if (x > 0 && x + n.width > limit) {
            x = 0;
            y += row + GAP;
            row = 0;
        }
        // the modules' own names may be paths; the panel names them by place
        text += "gauge g" + std::to_string(i) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
        x += n.width + GAP;
        row = std::max(row, n.height);
    }
    return parse_panel(text, "the modules' panel", live.file, why);
}

/* The gauge that holds the button, -1 for none: the panel's capture tells
 * which gauge was pressed, the gauge whether it holds one of its
 * rectangles, and which (held_rect). */
int held_gauge(const Live &live)
{
    int g = live.capture.gauge();
    return g >= 0 && live.gauges[static_cast<size_t>(g)].panel->holding() ? g : -1;
}

int held_rect(const Live &live)
{
    int g = held_gauge(live);
    return g < 0 ? -1 : live.gauges[static_cast<size_t>(g)].panel->held_record();
}

void release(Live &live)
{
    int g = held_gauge(live);
    if (g >= 0)
        live.gauges[static_cast<size_t>(g)].panel->release();
    live.capture.release(live.layout, 0, 0);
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

/* The panel's pixels as the gauges stand now: each gauge whose render key
 * changed since its last draw is drawn again and laid over the panel in
 * its area only (all of it after a new layout).  The areas drawn again wait
 * in each reader's list (the picture's, the tick's) until it has sent them.
 * Rendering is most of a picture's cost: a gauge whose elements stand as
 * they did is drawn as it was. */
void redraw(Live &live, bool all)
{
    int32_t width = live.layout.width, height = live.layout.height;
    std::vector<PictureView> views;
    std::vector<bool> drawn_again;
    std::vector<Box> areas;
    std::vector<uint64_t> key;
    for (size_t i = 0; i < live.gauges.size(); i++) {
        Shown &g = live.gauges[i];
        bool again = false;
        if (g.panel->loaded()) {
            render_key(*g.panel, false, key);
            again = g.drawn.pixels.empty() || key != g.drawn_from;
        }
        if (again) {
            render(*g.panel, g.drawn, false);
            g.drawn_from.swap(key);
            const GaugeArea &a = live.layout.gauges[i];
            Box r = clip({a.x, a.y, static_cast<int32_t>(std::min<int64_t>(PANEL_MAX_SIZE, int64_t{a.x} + a.width)),
                          static_cast<int32_t>(std::min<int64_t>(PANEL_MAX_SIZE, int64_t{a.y} + a.height))},
                         width, height);
            if (!r.empty())
                areas.push_back(r);
        }
        views.push_back(g.panel->loaded() ? view_of(g.drawn) : PictureView{});
        drawn_again.push_back(again);
    }
    std::string error;      // one view and one flag a gauge: nothing else refuses
    if (all || live.recompose_all || live.composed.width != width || live.composed.height != height) {
        compose(live.layout, views, live.composed, error);
        areas.assign(1, {0, 0, width, height});
        live.recompose_all = false;
    } else {
        recompose(live.layout, views, drawn_again, live.composed, error);
    }
    // the areas are the gauges' (or the panel's), so a reader that waits
    // long keeps no more than one of each
    for (std::vector<Box> *list : {&live.picture_areas, &live.tick_areas})
        for (const Box &r : areas)
            if (std::find(list->begin(), list->end(), r) == list->end())
                list->push_back(r);
}

/* `shown` made what `now` is within `areas`, or all of it when it was not
 * of now's size. */
void keep_shown(std::vector<uint32_t> &shown, int32_t &shown_w, const Canvas &now, const std::vector<Box> &areas)
{
    if (shown.size() != now.pixels.size() || shown_w != now.width) {
        shown = now.pixels;
        shown_w = now.width;
        return;
    }
    for (const Box &d : areas)
        for (int32_t y = d.y0; y < d.y1; y++) {
            size_t at = static_cast<size_t>(y) * static_cast<size_t>(now.width) + static_cast<size_t>(d.x0);
            std::copy_n(&now.pixels[at], d.x1 - d.x0, &shown[at]);
        }
}

void picture(Live &live, bool changed_only)
{
    int32_t width = live.layout.width, height = live.layout.height;
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    bool whole = !changed_only || live.shown.size() != pixels || live.shown_w != width;
    redraw(live, whole);
    const std::vector<uint32_t> &now = live.composed.pixels;

    std::vector<Region> regions;
    if (whole) {
        regions.assign(1, {0, 0, width, height});
    } else {
        for (const Box &d : live.picture_areas)
            changes(now, live.shown, width, height, {d.x0, d.y0, d.x1, d.y1}, regions);
        if (regions.size() > MAX_REGIONS) {
            Region box = regions[0];
            for (const Region &r : regions)
                box = {std::min(box.x0, r.x0), std::min(box.y0, r.y0), std::max(box.x1, r.x1), std::max(box.y1, r.y1)};
            regions.assign(1, box);
        }
    }
    std::string body;
    for (const Region &r : regions)
        body += encode(now, width, r);
    keep_shown(live.shown, live.shown_w, live.composed, live.picture_areas);
    live.picture_areas.clear();
    char head[96];
    std::snprintf(head, sizeof head, "picture %d %d %zu %zu", static_cast<int>(width), static_cast<int>(height),
                  regions.size(), body.size());
    reply(live, head, body);
}

/* What changed of the panel picture since the last tick's, as runs
 * (runs.h) over the trimmed boxes of the areas drawn again (changes.h);
 * the first tick, and the first after a new layout, sends all of it. */
std::string tick_picture(Live &live)
{
    redraw(live, false);
    const Canvas &now = live.composed;
    PictureView before{};
    if (live.tick_shown.size() == now.pixels.size() && live.tick_shown_w == now.width)
        before = {now.width, now.height, live.tick_shown.data()};
    std::vector<Box> boxes;
    find_changes(before, view_of(now), live.tick_areas, boxes);
    std::string runs;
    for (const Box &b : boxes)
        encode_runs(before, view_of(now), b, runs);
    keep_shown(live.tick_shown, live.tick_shown_w, now, live.tick_areas);
    live.tick_areas.clear();
    return runs;
}

// ---- the state ----------------------------------------------------------

/* A gauge's pixel edge `v` on the panel, along an axis of the area that
 * starts at `at` and draws `native` pixels as `drawn`. */
int64_t on_panel(int64_t v, int32_t at, int32_t native, int32_t drawn)
{
    int64_t scaled = v * drawn;
    int64_t q = scaled / native;
    if (scaled % native != 0 && scaled < 0)
        q--;                            // floor
    return at + q;
}

std::string simulation_json(const Live &live)
{
    const Aircraft &a = live.aircraft;
 std::string j = "{\"on\":" + std::string(a.on() ? "true" : "false") + ",\"rate\":" + std::to_string(a.rate()) +
                    ",\"speed\":" + number_text(a.speed()) + ",\"time\":" + number_text(a.time()) + ",\"flight\":";
    const Flight *f = a.flight();
    if (f == nullptr)
        return j + "{\"name\":null,\"playing\":false,\"time\":0,\"length\":0}}";
    std::string name = f->file;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".flight") == 0)
        name.resize(name.size() - 7);
    double time = std::clamp(a.flight_time(), 0.0, f->end);
    return j + "{\"name\":" + json_string(name) + ",\"playing\":" +
           (a.playing() && !a.flight_over() ? "true" : "false") + ",\"time\":" + number_text(time) +
           ",\"length\":" + number_text(f->end) + "}}";
}

/* The state, as the parts of its JSON object in order (each key and its
 * value's JSON) and the variables' values apart, each token with its
 * value's text; "variables", "events" and "dropped" are put in by the
 * reply. */
struct StateParts {
    std::vector<std::pair<const char *, std::string>> parts;
    std::vector<std::pair<uint32_t, std::string>> values;
};

void state_parts(const Live &live, StateParts &out)
{
    const PanelLayout &layout = live.layout;
    auto &p = out.parts;
    p.push_back({"running", live.running ? "true" : "false"});
    p.push_back({"sound", json_string(live.sound)});
    p.push_back({"sound_loaded", sound_loaded() ? "true" : "false"});
    p.push_back({"width", std::to_string(layout.width)});
    p.push_back({"height", std::to_string(layout.height)});
    p.push_back({"layout", std::to_string(live.layouts)});
    p.push_back({"panel", "{\"file\":" + (live.file_path.empty() ? std::string("null") : json_string(shown(live.file_path))) +
                              ",\"width\":" + std::to_string(layout.width) + ",\"height\":" + std::to_string(layout.height) + "}"});
    p.push_back({"simulation", simulation_json(live)});
    int held = held_gauge(live);
    p.push_back({"held", held < 0 ? std::string("null")
                                  : "{\"gauge\":" + std::to_string(held) + ",\"rect\":" + std::to_string(held_rect(live)) + "}"});
    std::string j = "[";
    for (size_t i = 0; i < live.gauges.size(); i++) {
        const Shown &g = live.gauges[i];
        const Gauge &gp = *g.panel;
        const GaugeArea &a = layout.gauges[i];
        std::string name = gp.loaded() && gp.header != nullptr && gp.header->gauge_name != nullptr ? gp.header->gauge_name : "";
        std::string box = ",\"x\":" + std::to_string(a.x) + ",\"y\":" + std::to_string(a.y);
        j += std::string(i ? "," : "") + "{\"index\":" + std::to_string(i) + ",\"module\":" + json_string(g.name) +
             ",\"gauge\":" + json_string(name) + ",\"file\":" + json_string(shown(g.path)) +
             ",\"loaded\":" + (gp.loaded() ? "true" : "false") + ",\"problem\":" + json_string(g.problem) + box +
             ",\"width\":" + std::to_string(a.width) + ",\"height\":" + std::to_string(a.height) +
             ",\"native_width\":" + std::to_string(a.native.width) +
             ",\"native_height\":" + std::to_string(a.native.height) + "}";
    }
    p.push_back({"gauges", j + "]"});
    // every variable a gauge reads or was set, and every one the aircraft keeps
    std::set<uint32_t> listed = live.tokens;
    for (const auto &[t, v] : live.store)
        if (t != 0 && listed.size() < MAX_TOKENS)
            listed.insert(t);
    for (uint32_t t : listed) {
        auto it = live.store.find(t);
        out.values.push_back({t, json_string(number_text(it == live.store.end() ? 0.0 : it->second))});
    }
    j = "[";
    bool first = true;
    for (size_t i = 0; i < live.gauges.size(); i++) {
        const Shown &g = live.gauges[i];
        const Gauge &gp = *g.panel;
        const GaugeArea &a = layout.gauges[i];
        if (!gp.loaded() || gp.mouse == nullptr)
            continue;
        for (size_t k = 0; k < gp.mouse_records; k++) {
            const MOUSERECT &r = gp.mouse[k];
            if (r.rect_type != MOUSE_RECT_CHILD)
                continue;
            // the rectangle as the panel draws it, in panel pixels
            int64_t x0 = on_panel(r.relative_box.x, a.x, a.native.width, a.width);
            int64_t y0 = on_panel(r.relative_box.y, a.y, a.native.height, a.height);
            int64_t x1 = on_panel(static_cast<int64_t>(r.relative_box.x) + r.relative_box.w, a.x, a.native.width, a.width);
            int64_t y1 = on_panel(static_cast<int64_t>(r.relative_box.y) + r.relative_box.h, a.y, a.native.height, a.height);
            j += std::string(first ? "" : ",") + "{\"gauge\":" + std::to_string(i) + ",\"rect\":" + std::to_string(k) +
                 ",\"x\":" + std::to_string(x0) + ",\"y\":" + std::to_string(y0) + ",\"w\":" + std::to_string(x1 - x0) +
                 ",\"h\":" + std::to_string(y1 - y0) + ",\"cursor\":" + std::to_string(r.cursor) +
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
    p.push_back({"rects", j + "]"});
}

/* The state's JSON: all of it, or with `delta` only what differs from
 * what the last reply said (the frame always, the variables whose value
 * changed or that are new, the events since); either way it is what the
 * next delta is counted from, and the event log starts empty again. */
std::string state_json(Live &live, bool delta)
{
    StateParts now;
    state_parts(live, now);
    auto said = [](std::string &j, const char *key, const std::string &value) {
        j += std::string(j.size() > 1 ? "," : "") + "\"" + key + "\":" + value;
    };
    std::string j = "{";
    said(j, "frame", std::to_string(live.frames));
    std::string values = "[";
    for (const auto &[token, text] : now.values) {
        auto it = live.said_values.find(token);
        if (!delta || it == live.said_values.end() || it->second != text)
            values += std::string(values.size() > 1 ? "," : "") + "{\"token\":" + std::to_string(token) +
                      ",\"value\":" + text + "}";
        live.said_values[token] = text;
    }
    values += "]";
    std::string events = "[";
    for (size_t i = 0; i < live.log.size(); i++) {
        const Logged &e = live.log[i];
        events += std::string(i ? "," : "") + "{\"gauge\":" + std::to_string(e.gauge) + ",\"id\":" + std::to_string(e.id) +
                  ",\"value\":" + std::to_string(e.value) + ",\"frame\":" + std::to_string(e.frame) + "}";
    }
    events += "]";
    for (const auto &[key, value] : now.parts) {
        std::string &before = live.said[key];
        if (!delta || before != value)
            said(j, key, value);
        before = value;
        // the full state's order: the variables, the events and the
        // dropped count after the gauges, then the rectangles
        if (std::strcmp(key, "gauges") == 0) {
            if (!delta || values.size() > 2)
                said(j, "variables", values);
            if (!delta || !live.log.empty())
                said(j, "events", events);
            if (!delta || live.dropped != 0)
                said(j, "dropped", std::to_string(live.dropped));
        }
    }
    live.log.clear();
    live.dropped = 0;
    return j + "}";
}

void state(Live &live)
{
    std::string j = state_json(live, false);
    reply(live, "state " + std::to_string(j.size()), j);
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
    live.hold.pressed();
    GaugePoint at = live.capture.press(live.layout, x, y);
    // The topmost gauge whose area holds the point takes it, in its own
    // pixels, and holds the button when its rectangle there takes a press.
    Gauge *p = at.gauge < 0 ? nullptr : live.gauges[static_cast<size_t>(at.gauge)].panel.get();
    int32_t rect = p == nullptr || !p->loaded() ? -1 : p->press(at.x, at.y);
    if (rect < 0) {
        release(live);
        reply(live, "ok press none");
        return;
    }
    collect(live, at.gauge, rect);
    if (!p->holding())
        release(live);
    reply(live, "ok press " + std::to_string(at.gauge) + " " + std::to_string(rect));
}

void move(Live &live, int32_t x, int32_t y)
{
    // A drag may take the pointer anywhere: the held gauge has it, in its
    // own pixels wherever it lies.
    GaugePoint at = live.capture.move(live.layout, x, y);
    int held = held_gauge(live);
    if (held >= 0 && at.gauge == held) {
        live.gauges[static_cast<size_t>(at.gauge)].panel->move(at.x, at.y);
        collect(live, held, held_rect(live));
    }
    reply(live, "ok move");
}

/* One frame of the frame loop over the loaded gauges, what each call sent
 * collected: counted (`ms` null) or a tick of *ms of real time. */
void one_frame(Live &live, const uint32_t *ms)
{
    auto gauge = [&live](size_t i) {
        Gauge *p = live.gauges[i].panel.get();
        return p->loaded() ? p : nullptr;
    };
    auto called = [&live](size_t i, bool repeat) {
        collect(live, static_cast<int>(i), repeat ? held_rect(live) : -1);
    };
    if (ms == nullptr)
        panel_frame(live.aircraft, live.gauges.size(), held_gauge(live), gauge, called);
    else
        panel_tick(live.aircraft, *ms, live.hold, live.gauges.size(), held_gauge(live), gauge, called);
    live.frames++;
}

void frames(Live &live, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++)
        one_frame(live, nullptr);
    reply(live, "ok frame " + std::to_string(live.frames));
}

/* One frame of `ms` of real time (frame_loop.h), answered with the frame's
 * number, what changed of the state and the picture's changed runs. */
void tick(Live &live, uint32_t ms)
{
    one_frame(live, &ms);
    std::string body = state_json(live, true) + "\n" + tick_picture(live);
    reply(live, "tick " + std::to_string(live.frames) + " " + std::to_string(body.size()), body);
}

void reload(Live &live, const std::vector<std::string> &w)
{
    size_t from = 0, to = live.gauges.size();
    if (w.size() == 2) {
        long long g;
        if (!whole(w[1], 0, static_cast<long long>(live.gauges.size()) - 1, g)) {
            reply(live, "error reload: no gauge " + echo(w[1]) + " (0 to " + std::to_string(live.gauges.size() - 1) + ")");
            return;
        }
        from = static_cast<size_t>(g);
        to = from + 1;
    }
    int held = held_gauge(live);
    if (held >= static_cast<int>(from) && held < static_cast<int>(to))
        release(live);
    std::vector<GaugeSize> before = natives(live);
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
    // A module rebuilt at another size takes its new size, unless the panel
    // could not hold it; then it is drawn in its old area.
    std::string why;
    if (!relayout(live, why)) {
        failures += (failures.empty() ? "" : "; ") + why + " (the gauges keep their old sizes)";
        for (size_t i = 0; i < live.gauges.size(); i++)
            live.gauges[i].native = before[i];
        relayout(live, why);
    }
    if (!failures.empty())
        reply(live, "error reload: " + failures);
    else
        reply(live, "ok reload");
}

void place(Live &live, const std::vector<std::string> &w)
{
    long long g, x, y, width;
    if (w.size() != 5 || !whole(w[1], 0, static_cast<long long>(live.gauges.size()) - 1, g) ||
        !whole(w[2], 0, PANEL_MAX_SIZE - 1, x) || !whole(w[3], 0, PANEL_MAX_SIZE - 1, y) ||
        !whole(w[4], 0, GAUGE_MAX_WIDTH, width)) {
        reply(live, "error usage: place G X Y W (gauge 0 to " + std::to_string(live.gauges.size() - 1) + ", X and Y 0 to " +
              std::to_string(PANEL_MAX_SIZE - 1) + ", W 0 to " + std::to_string(GAUGE_MAX_WIDTH) + ", 0: its own width)");
        return;
    }
    PanelFile before = live.file;
    std::string why;
    if (!place_gauge(live.file, static_cast<size_t>(g), static_cast<int32_t>(x), static_cast<int32_t>(y),
                     static_cast<int32_t>(width), why) ||
        !relayout(live, why)) {
        live.file = before;
        reply(live, "error place: " + why);
        return;
    }
    // a hold on a gauge that moved away from the pointer ends
    if (held_gauge(live) == static_cast<int>(g))
        release(live);
    reply(live, "ok place " + w[1] + " " + w[2] + " " + w[3] + " " + w[4]);
}

/* fly FILE, play, pause and step [N]. */
void flight_command(Live &live, const std::vector<std::string> &w)
{
    const std::string &c = w[0];
    Aircraft &a = live.aircraft;
    if (c == "fly") {
        std::string why;
        if (!a.fly(w[1], "", why)) {
            reply(live, "error fly: " + why);
            return;
        }
        reply(live, "ok fly " + echo(w[1]));
        return;
    }
    if (a.flight() == nullptr) {
        reply(live, "error " + c + ": no flight (fly FILE first)");
        return;
    }
    if (c == "play") {
        a.play();
    } else if (c == "pause") {
        a.pause();
    } else {
        long long n = 1;
        if (w.size() == 2 && !whole(w[1], 1, MAX_STEPS, n)) {
            reply(live, "error usage: step [N], N from 1 to " + std::to_string(MAX_STEPS));
            return;
        }
        if (a.playing() && !a.flight_over()) {
            reply(live, "error step: the flight is playing; pause it first");
            return;
        }
        a.step(static_cast<uint32_t>(n));
    }
    reply(live, "ok " + c);
}

// Each command's handler takes the whole line's words, its name first, once
// the table below has found the row and checked the count of its words.

void do_set(Live &live, const std::vector<std::string> &w)
{
    // Every pair is read before any is set: a bad one sets none.
    size_t n = w.size() - 1;
    std::vector<std::pair<uint32_t, double>> pairs;
    std::string why;
    for (size_t i = 1; i + 1 < w.size(); i += 2) {
        uint32_t token = 0;
        double v;
        if (!resolve_token(w[i], token, why))
            break;
        if (token == 0) {
            why = "token 0 is no variable";
            break;
        }
        if (!read_value(w[i + 1], v)) {
            why = "not a value: " + echo(w[i + 1]) + " (a number, nan, inf or -inf)";
            break;
        }
        pairs.push_back({token, v});
    }
    if (n == 0 || n % 2 != 0 || pairs.size() != n / 2) {
        reply(live, "error usage: set TOKEN VALUE [TOKEN VALUE]... (tokens by name or number, not 0; numbers, nan or inf)" +
              (why.empty() ? std::string() : ": " + why));
        return;
    }
    std::string said = "ok set";
    for (auto [token, v] : pairs) {
        live.store[token] = v;
        if (live.tokens.size() < MAX_TOKENS)
            live.tokens.insert(token);
        said += " " + std::to_string(token) + " " + number_text(v);
    }
    reply(live, said);
}

void do_service(Live &live, const std::vector<std::string> &w)
{
    const std::string &c = w[0];
    release(live);
    service_all(live, c == "init" ? PANEL_SERVICE_PRE_INITIALIZE : PANEL_SERVICE_PRE_KILL);
    live.running = c == "init";
    reply(live, "ok " + c);
}

void do_frame(Live &live, const std::vector<std::string> &w)
{
    long long k = 1;
    // a script's bound: a panel runs 100000 frames in a few seconds
    if (w.size() == 2 && !whole(w[1], 0, MAX_COUNT, k)) {
        reply(live, "error usage: frame [N], N from 0 to " + std::to_string(MAX_COUNT));
        return;
    }
    frames(live, static_cast<uint32_t>(k));
}

void do_tick(Live &live, const std::vector<std::string> &w)
{
    long long ms;
    if (!whole(w[1], 0, MAX_TICK_MS, ms)) {
        reply(live, "error usage: tick MS, MS from 0 to " + std::to_string(MAX_TICK_MS));
        return;
    }
    tick(live, static_cast<uint32_t>(ms));
}

void do_sound(Live &live, const std::vector<std::string> &w)
{
    std::string why;
    Sound s = w[1] == "present" ? Sound::present : w[1] == "absent" ? Sound::absent : Sound::no_terminate;
    if (!choose_sound(s, why)) {
        reply(live, "error sound: " + why);
        return;
    }
    live.sound = w[1];
    reply(live, "ok sound " + w[1]);
}

void do_pointer(Live &live, const std::vector<std::string> &w)
{
    const std::string &c = w[0];
    int32_t x, y;
    if (!point(w, x, y)) {
        reply(live, "error usage: " + c + " X Y (panel pixels, signed 32-bit)");
        return;
    }
    if (c == "press")
        press(live, x, y);
    else
        move(live, x, y);
}

void do_release(Live &live, const std::vector<std::string> &)
{
    release(live);
    reply(live, "ok release");
}

void do_picture(Live &live, const std::vector<std::string> &w) { picture(live, w.size() == 2); }
void do_state(Live &live, const std::vector<std::string> &) { state(live); }

/* The names of the tokens and events (names.h), and the bounds of the
 * commands, for a front end that shows them or checks its input first. */
void do_names(Live &live, const std::vector<std::string> &)
{
    std::string tokens, events;
    for (const Name &n : all_names()) {
        std::string &list = n.kind == Kind::token ? tokens : events;
        list += (list.empty() ? "" : ",") + json_string(std::to_string(n.number)) + ":[" + json_string(n.name) + "," +
                json_string(n.meaning) + "]";
    }
    std::string j = "{\"tokens\":{" + tokens + "},\"events\":{" + events + "},\"limits\":{\"sets\":" +
                    std::to_string(MAX_SET_PAIRS) + ",\"frames\":" + std::to_string(MAX_COUNT) +
                    ",\"rate\":" + std::to_string(MAX_RATE) + ",\"tick\":" + std::to_string(MAX_TICK_MS) +
                    ",\"gauges\":" + std::to_string(PANEL_MAX_GAUGES) +
                    ",\"place\":" + std::to_string(PANEL_MAX_SIZE - 1) + ",\"width\":" +
                    std::to_string(GAUGE_MAX_WIDTH) + "}}";
    reply(live, "names " + std::to_string(j.size()), j);
}

void do_simulation(Live &live, const std::vector<std::string> &w)
{
    live.aircraft.switch_on(w[1] == "on");
    reply(live, "ok simulation " + w[1]);
}

void do_rate(Live &live, const std::vector<std::string> &w)
{
    long long r;
    if (!whole(w[1], 1, MAX_RATE, r) || !live.aircraft.set_rate(static_cast<uint32_t>(r))) {
        reply(live, "error usage: rate N, N from 1 to " + std::to_string(MAX_RATE));
        return;
    }
    reply(live, "ok rate " + w[1]);
}

void do_save(Live &live, const std::vector<std::string> &)
{
    std::string why;
    if (live.file_path.empty())
        reply(live, "error save: no panel file (the panel was given as modules)");
    else if (std::string text = panel_text(live.file); !save_file(live.file_path, text, live.on_disk, why))
        reply(live, "error save: " + shown(live.file_path) + ": " + why);
    else {
        live.on_disk = text;
        reply(live, "ok save " + shown(live.file_path));
    }
}

using Handler = void (*)(Live &, const std::vector<std::string> &);

/* A command of the live host: its name, how many words may follow it (-1:
 * any, the handler reads them), the words its first argument may be (null:
 * any), its handler, and its usage and help for docs/panelhost.md.  A line
 * whose words the row does not take is answered with the usage error. */
struct LiveCommand {
    const char *name;
    int min_args, max_args;
    const char *first;                  // "a|b|c", or null
    Handler run;
    const char *usage;
    const char *help;
};

const LiveCommand COMMANDS[] = {
    {"set", 0, -1, nullptr, do_set, "set TOKEN VALUE [TOKEN VALUE]...",
     "variables (up to 32 pairs), by name or number; a bad pair sets none"},
    {"init", 0, 0, nullptr, do_service, "init", "the service routine of every gauge with 4 (pre-initialise)"},
    {"kill", 0, 0, nullptr, do_service, "kill", "the service routine of every gauge with 12 (pre-kill)"},
    {"frame", 0, 1, nullptr, do_frame, "frame [N]",
     "N frames (0 to 100000, as in a script), each in the frame loop's order: the held repeat rectangle called, what the gauges "
     "sent taking effect on the aircraft and its clock moving on, then every gauge's frame"},
    {"tick", 1, 1, nullptr, do_tick, "tick MS",
     "one frame of MS milliseconds (0 to 1000) of real time, in the frame loop's order: the clock moves on MS "
     "times the speed (rate / 18), a held repeat rectangle repeats after 0.5 s and then 10 a second; the reply "
     "`tick N BYTES` and BYTES: a line of JSON with what changed of the state since the last tick or state "
     "(the frame always, variables whose value changed, events since), then the changed picture as runs"},
    {"sound", 1, 1, "present|absent|no-terminate", do_sound, "sound present|absent|no-terminate",
     "which GaugeSound the system finds from now on"},
    {"press", 0, -1, nullptr, do_pointer, "press X Y",
     "the left button goes down at panel pixel X,Y: the topmost gauge there takes it, in its own pixels "
     "(scaled back when it is drawn scaled)"},
    {"move", 0, -1, nullptr, do_pointer, "move X Y",
     "the pointer moves there: a held drag rectangle is called wherever the pointer is, the gauge pressed "
     "keeping the button until the release"},
    {"release", 0, 0, nullptr, do_release, "release", "the button comes up"},
    {"picture", 0, 1, "changed", do_picture, "picture [changed]",
     "the panel as it stands as PNG regions: all of it, or only what changed since the last picture"},
    {"state", 0, 0, nullptr, do_state, "state",
     "the panel as JSON: gauges and their areas, the panel, the simulation and its flight, variables, events "
     "sent since the last state, mouse rectangles in panel pixels"},
    {"reload", 0, 1, nullptr, reload, "reload [G]",
     "kill, free, load and start again every gauge, or gauge G, from its file"},
    {"names", 0, 0, nullptr, do_names, "names",
     "the names and meanings of the tokens and events, and the bounds of the commands (set's pairs, frames, "
     "rate, gauges, place and width), as JSON"},
    {"simulation", 1, 1, "on|off", do_simulation, "simulation on|off",
     "the simulated aircraft (events' effects, clock)"},
    {"rate", 1, 1, nullptr, do_rate, "rate N", "frames a second of its clock, 1 to 1000"},
    {"fly", 1, 1, nullptr, flight_command, "fly FILE", "plays the flight file from now (switches it on)"},
    {"play", 0, 0, nullptr, flight_command, "play", "the flight's clock runs"},
    {"pause", 0, 0, nullptr, flight_command, "pause", "the flight's clock stands"},
    {"step", 0, 1, nullptr, flight_command, "step [N]",
     "the flight's clock runs N frames (1 to 1000) and stands; refused while it plays"},
    {"place", 0, -1, nullptr, place, "place G X Y W",
     "gauge G's top-left to panel pixel X,Y, drawn W pixels wide (0: its own width)"},
    {"save", 0, 0, nullptr, do_save, "save",
     "the panel file written back, its comments and spacing kept, over the file a link names and with its "
     "permissions; refused without a panel file, for a file of more than one name (a hard link) and for one "
     "changed on disk since the host read it"},
};

/* Whether `word` is one of the words of "a|b|c". */
bool one_of(const char *words, const std::string &word)
{
    for (const char *at = words;;) {
        const char *end = std::strchr(at, '|');
        size_t n = end == nullptr ? std::strlen(at) : static_cast<size_t>(end - at);
        if (word.size() == n && word.compare(0, n, at, n) == 0)
            return true;
        if (end == nullptr)
            return false;
        at = end + 1;
    }
}

void command(Live &live, const std::vector<std::string> &w)
{
    const std::string &c = w[0];
    int n = static_cast<int>(w.size() - 1);
    for (const LiveCommand &row : COMMANDS) {
        if (c != row.name)
            continue;
        if (n < row.min_args || (row.max_args >= 0 && n > row.max_args) ||
            (row.first != nullptr && n > 0 && !one_of(row.first, w[1])))
            reply(live, "error usage: " + echo(c) + " takes other arguments (panelhost --help)");
        else
            row.run(live, w);
        return;
    }
    reply(live, "error unknown command '" + echo(c) + "'");
}

}

std::string live_commands_markdown()
{
    std::string out = "| command | what it does |\n| --- | --- |\n";
    for (const LiveCommand &row : COMMANDS)
        out += markdown_row(row.usage, row.help);
    return out;
}

namespace {

/* One line of standard input without its end; false at the end of input.
 * A longer line than MAX_LINE is read to its end and reported as too long. */
bool read_line(std::FILE *in, std::string &line, bool &too_long)
{
    line.clear();
    too_long = false;
    int c;
    while ((c = std::getc(in)) != EOF && c != '\n') {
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

/* The gauges of the panel file at `path`, loaded; false with the first
 * line of the reason. */
bool open_panel(Live &live, const std::string &path, const Places &places, std::string &why)
{
    clear_stale(path);
    if (!read_panel(path, live.file, why))
        return false;
    live.file_path = path;
    live.on_disk = panel_text(live.file);
    live.gauges.resize(live.file.gauges.size());
    for (size_t i = 0; i < live.gauges.size(); i++) {
        Shown &g = live.gauges[i];
        g.name = live.file.gauges[i].module;
        g.path = module_path(g.name, places, "");
        g.panel = std::make_unique<Gauge>();
    }
    for (size_t i = 0; i < live.gauges.size(); i++) {
        std::string problem;
        if (!load(live, i, problem)) {
            why = shown(path) + ": gauge " + live.gauges[i].name + ": " + shown(live.gauges[i].path) + ": " + problem;
            return false;
        }
    }
    return relayout(live, why);
}

bool open_modules(Live &live, const std::vector<std::string> &modules, const Places &places, std::string &why)
{
    if (modules.empty() || modules.size() > MAX_GAUGES) {
        why = "name 1 to " + std::to_string(MAX_GAUGES) + " modules, or --panel FILE";
        return false;
    }
    for (size_t i = 0; i < modules.size(); i++)
        for (size_t j = 0; j < i; j++)
            if (same_name(modules[i], modules[j])) {
                why = modules[i] + " is named twice (as module " + std::to_string(j + 1) + " and " +
                      std::to_string(i + 1) + "); " + MODULE_ONCE;
                return false;
            }
    live.gauges.resize(modules.size());
    for (size_t i = 0; i < modules.size(); i++) {
        Shown &g = live.gauges[i];
        g.name = modules[i];
        g.path = module_path(modules[i], places, "");
        g.panel = std::make_unique<Gauge>();
    }
    for (size_t i = 0; i < modules.size(); i++) {
        std::string problem;
        if (!load(live, i, problem)) {
            why = shown(live.gauges[i].path) + ": " + problem;
            return false;
        }
    }
    return modules_panel(live, why) && relayout(live, why);
}

}

int run_live(const std::vector<std::string> &args, const Places &places)
{
    return run_live(args, places, stdin, stdout);
}

int run_live(const std::vector<std::string> &args, const Places &places, std::FILE *in, std::FILE *out)
{
    Live live;
    live.out = out;
    std::string why;
    bool panel = !args.empty() && args[0] == "--panel";
    if (panel && args.size() != 2) {
        std::fprintf(out, "error live: --panel takes one panel file and no module\n");
        return BROKEN;
    }
    if (!(panel ? open_panel(live, args[1], places, why) : open_modules(live, args, places, why))) {
        std::fprintf(out, "error live: %s\n", why.c_str());
        for (Shown &g : live.gauges)
            if (g.panel)
                g.panel->unload();
        return BROKEN;
    }
    // A panel runs with its aircraft; modules alone change only what is set.
    if (panel)
        live.aircraft.switch_on(true);
    std::string names;
    for (const Shown &g : live.gauges)
        names += " " + g.name;
    reply(live, "ok live" + names);

    std::string line;
    bool too_long;
    while (read_line(in, line, too_long)) {
        if (too_long) {
            reply(live, "error line longer than " + std::to_string(MAX_LINE) + " bytes");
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
            reply(live, "error empty line");
        } else if (words.size() > MAX_WORDS) {
            reply(live, "error more than " + std::to_string(MAX_WORDS) + " words");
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
