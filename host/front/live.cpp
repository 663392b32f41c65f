// The live host; see live.h for its commands and replies.
#include "live.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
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
#include "dump.h"
#include "files.h"
#include "frame_loop.h"
#include "kinds.h"
#include "mapping.h"
#include "panel_file.h"
#include "panel_host.h"
#include "panel_layout.h"
#include "process.h"
#include "record.h"
#include "render.h"
#include "runs.h"
#include "session.h"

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

/* What the live view knows of a gauge besides the gauge itself. */
struct Seen {
    std::vector<uint32_t> source_tokens;    // what its elements read
    std::vector<std::vector<uint32_t>> rect_events;  // per mouse record: found on fresh loads, then as seen sent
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
    Live() = default;
    Live(const Live &) = delete;
    Live &operator=(const Live &) = delete;
    // the gauges' last calls (their unloading) tell no one that is gone
    ~Live()
    {
        session.heard = nullptr;
        panel.before_load = nullptr;
        session.close();
    }

    // The panel, its variables, its aircraft and the frame loop.  Its file
    // (or, for modules named on the command line, one made up of their
    // rows, which has nowhere to be saved) is the panel's.
    Session session;
    Panel &panel = session.panel();
    std::vector<Seen> seen;                 // one a gauge, in panel order
    struct Heard {
        size_t gauge;
        int32_t rect;                       // the mouse record called, or -1
        std::vector<Event> events;
    };
    std::vector<Heard> heard;               // sent by the calls not yet collected
    std::set<uint32_t> tokens;              // every variable read or set
    std::deque<Logged> log;
    uint64_t dropped = 0;
    uint64_t frames = 0;
    bool running = false;
    std::string sound = "present";

    std::string file_path;                  // empty: the panel was given as modules
    std::string on_disk;                    // its text as last read or saved

    std::FILE *out = stdout;                // where the replies go
    Places places;                          // where modules are found by name
    bool ok = false;                        // the last reply was "ok ..."

    // What has been done since the panel opened, as a script, for `record`.
    Recorder recorder;

    uint64_t laid_out = 0;                  // the panel's layout the pictures below were of
    std::vector<uint32_t> shown;            // as the last picture showed them, empty: none yet
    int32_t shown_w = 0;
    std::vector<Box> picture_areas;         // drawn again since the last picture
    std::vector<uint32_t> tick_shown;       // as the last tick's reply showed them
    int32_t tick_shown_w = 0;
    std::vector<Box> tick_areas;            // drawn again since the last tick's reply

    // What the last tick's or state's reply said of the state, for the next
    // tick to send only what changed: each part's JSON, each variable's text.
    std::map<std::string, std::string> said;
    std::map<uint32_t, std::string> said_values;
};

// ---- replies ------------------------------------------------------------

void reply(Live &live, const std::string &line)
{
    live.ok = line.compare(0, 3, "ok ") == 0;
    std::string s = line + "\n";
    std::fwrite(s.data(), 1, s.size(), live.out);
    std::fflush(live.out);
}

/* A reply whose header line is followed by `body`. */
void reply(Live &live, const std::string &header, const std::string &body)
{
    live.ok = false;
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

/* The events the calls since the last collect sent, each from the gauge
 * whose call it was (and of its mouse record, when the call was one of
 * its rectangles'), into the log and the recorder, and the variables the
 * modules looked up.  The aircraft has the events already
 * (Session::heard). */
void collect(Live &live)
{
    for (const auto &[g, rect, events] : live.heard)
        for (const Event &e : events) {
            live.recorder.sent(live.panel.named(g), e.id, e.value);
            if (live.log.size() >= MAX_LOG) {
                live.log.pop_front();
                live.dropped++;
            }
            live.log.push_back({static_cast<int>(g), e.id, e.value, live.frames});
            std::vector<std::vector<uint32_t>> &by_rect = live.seen[g].rect_events;
            if (rect >= 0 && static_cast<size_t>(rect) < by_rect.size()) {
                auto &ids = by_rect[static_cast<size_t>(rect)];
                if (ids.size() < MAX_RECT_EVENTS && std::find(ids.begin(), ids.end(), e.id) == ids.end())
                    ids.push_back(e.id);
            }
        }
    live.heard.clear();
    for (size_t i = 0; i < live.panel.size(); i++) {
        Gauge &p = live.panel.gauge(i);
        for (Event e; p.take_event(e);) {
        }
        p.events_unread = 0;            // those past the kept ones are gone for good
        for (uint32_t t : p.lookups)
            if (t != 0 && live.tokens.size() < MAX_TOKENS)
                live.tokens.insert(t);
        p.lookups.clear();
    }
}

/* Before gauge i's module loads: what each of its rectangles sends, found
 * as the dump finds it, on fresh loads, for the page to name a
 * rectangle's events before any press.  The gauge's own load comes after,
 * or the probe's loads would be that one again, its state not fresh. */
void probe_gauge(Live &live, size_t i, const std::string &path)
{
    live.seen.resize(std::max(live.seen.size(), i + 1));
    Seen &g = live.seen[i];
    g.rect_events.clear();
    g.source_tokens.clear();
    Probe found;
    std::string unfound;
    if (!probe([&path](Gauge &fresh, std::string &reason) { return fresh.load(path, reason); }, found, unfound))
        return;
    g.rect_events = found.sends;
    for (auto &ids : g.rect_events)
        if (ids.size() > MAX_RECT_EVENTS)
            ids.resize(MAX_RECT_EVENTS);
}

/* After the gauges loaded: the variables their elements read without a
 * callback of the module, and room for every mouse record's events. */
void note_gauges(Live &live)
{
    live.seen.resize(live.panel.size());
    for (size_t i = 0; i < live.panel.size(); i++) {
        const Gauge &p = live.panel.gauge(i);
        Seen &g = live.seen[i];
        g.rect_events.resize(p.loaded() ? p.mouse_records : 0);
        g.source_tokens.clear();
        for (const Element &e : p.elements)
            if (const ELEMENT_KIND *kind = element_kind(e.kind))
                for (const ELEMENT_AXIS &axis : *kind)
                    if (uint32_t t = axis_var(e.record, axis).id; t != 0)
                        g.source_tokens.push_back(t);
        for (uint32_t t : g.source_tokens)
            if (live.tokens.size() < MAX_TOKENS)
                live.tokens.insert(t);
    }
}

/* The gauge that holds the button, -1 for none, and its record. */
int held_gauge(const Live &live) { return live.panel.held(); }

int held_rect(const Live &live)
{
    int g = held_gauge(live);
    return g < 0 ? -1 : live.panel.gauge(static_cast<size_t>(g)).held_record();
}

void release(Live &live) { live.session.release(); }

void service_all(Live &live, int32_t id)
{
    live.session.service(id);
    collect(live);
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

/* The panel's pixels as the gauges stand now (Panel::picture: a gauge
 * whose elements stand as they did is drawn as it was), the areas drawn
 * again waiting in each reader's list (the picture's, the tick's) until it
 * has sent them.  The areas are the gauges' (or the panel's), so a reader
 * that waits long keeps no more than one of each. */
const Canvas &redraw(Live &live)
{
    if (live.panel.layouts() != live.laid_out) {
        // a new layout is sent whole to every reader
        live.laid_out = live.panel.layouts();
        live.shown.clear();
        live.tick_shown.clear();
    }
    std::vector<Box> areas;
    const Canvas &now = live.panel.picture(areas);
    for (std::vector<Box> *list : {&live.picture_areas, &live.tick_areas}) {
        if (areas.size() == 1 && areas[0] == Box{0, 0, now.width, now.height})
            list->clear();
        for (const Box &r : areas)
            if (std::find(list->begin(), list->end(), r) == list->end())
                list->push_back(r);
    }
    return now;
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

/* The panel picture as PNG regions: all of it, or the trimmed boxes of
 * what changed since the last picture (changes.h). */
void picture(Live &live, bool changed_only)
{
    const Canvas &now = redraw(live);
    int32_t width = now.width, height = now.height;
    bool whole = !changed_only || live.shown.size() != now.pixels.size() || live.shown_w != width;
    std::vector<Box> boxes;
    if (whole)
        boxes.assign(1, {0, 0, width, height});
    else
        find_changes({width, height, live.shown.data()}, view_of(now), live.picture_areas, boxes);
    std::string body;
    for (const Box &b : boxes)
        body += encode(now.pixels, width, {b.x0, b.y0, b.x1, b.y1});
    keep_shown(live.shown, live.shown_w, now, live.picture_areas);
    live.picture_areas.clear();
    char head[96];
    std::snprintf(head, sizeof head, "picture %d %d %zu %zu", static_cast<int>(width), static_cast<int>(height),
                  boxes.size(), body.size());
    reply(live, head, body);
}

/* What changed of the panel picture since the last tick's, as runs
 * (runs.h) over the trimmed boxes of the areas drawn again (changes.h);
 * the first tick, and the first after a new layout, sends all of it. */
std::string tick_picture(Live &live)
{
    const Canvas &now = redraw(live);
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

std::string simulation_json(Live &live)
{
    const Aircraft &a = live.session.aircraft();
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

void state_parts(Live &live, StateParts &out)
{
    const Panel &panel = live.panel;
    const PanelLayout &layout = panel.layout();
    auto &p = out.parts;
    p.push_back({"running", live.running ? "true" : "false"});
    p.push_back({"sound", json_string(live.sound)});
    p.push_back({"sound_loaded", sound_loaded() ? "true" : "false"});
    p.push_back({"record", live.recorder.recording() ? "true" : "false"});
    p.push_back({"width", std::to_string(layout.width)});
    p.push_back({"height", std::to_string(layout.height)});
    p.push_back({"layout", std::to_string(panel.layouts())});
    p.push_back({"panel", "{\"file\":" + (live.file_path.empty() ? std::string("null") : json_string(shown(live.file_path))) +
                              ",\"width\":" + std::to_string(layout.width) + ",\"height\":" + std::to_string(layout.height) + "}"});
    p.push_back({"simulation", simulation_json(live)});
    int held = held_gauge(live);
    p.push_back({"held", held < 0 ? std::string("null")
                                  : "{\"gauge\":" + std::to_string(held) + ",\"rect\":" + std::to_string(held_rect(live)) + "}"});
    std::string j = "[";
    for (size_t i = 0; i < panel.size(); i++) {
        const Gauge &gp = panel.gauge(i);
        const GaugeArea &a = layout.gauges[i];
        std::string name = gp.loaded() && gp.header != nullptr && gp.header->gauge_name != nullptr ? gp.header->gauge_name : "";
        std::string box = ",\"x\":" + std::to_string(a.x) + ",\"y\":" + std::to_string(a.y);
        j += std::string(i ? "," : "") + "{\"index\":" + std::to_string(i) + ",\"module\":" + json_string(panel.named(i)) +
             ",\"gauge\":" + json_string(name) + ",\"file\":" + json_string(shown(panel.path(i))) +
             ",\"loaded\":" + (gp.loaded() ? "true" : "false") + ",\"problem\":" + json_string(panel.problem(i)) + box +
             ",\"width\":" + std::to_string(a.width) + ",\"height\":" + std::to_string(a.height) +
             ",\"native_width\":" + std::to_string(a.native.width) +
             ",\"native_height\":" + std::to_string(a.native.height) + "}";
    }
    p.push_back({"gauges", j + "]"});
    // every variable a gauge reads or was set, and every one the aircraft keeps
    std::set<uint32_t> listed = live.tokens;
    const Store &store = live.session.store();
    for (const auto &[t, v] : store)
        if (t != 0 && listed.size() < MAX_TOKENS)
            listed.insert(t);
    for (uint32_t t : listed) {
        auto it = store.find(t);
        out.values.push_back({t, json_string(number_text(it == store.end() ? 0.0 : it->second))});
    }
    j = "[";
    bool first = true;
    for (size_t i = 0; i < panel.size(); i++) {
        const Gauge &gp = panel.gauge(i);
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
            static const std::vector<uint32_t> none;
            const std::vector<std::vector<uint32_t>> &by_rect = live.seen[i].rect_events;
            const auto &seen = k < by_rect.size() ? by_rect[k] : none;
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
    // The topmost gauge whose area holds the point takes it, in its own
    // pixels, and holds the button when its rectangle there takes a press.
    Panel::Pressed at = live.session.press(x, y);
    if (at.rect < 0) {
        release(live);
        collect(live);
        reply(live, "ok press none");
        return;
    }
    collect(live);
    if (held_gauge(live) < 0)
        release(live);
    reply(live, "ok press " + std::to_string(at.gauge) + " " + std::to_string(at.rect));
}

void move(Live &live, int32_t x, int32_t y)
{
    // A drag may take the pointer anywhere: the held gauge has it, in its
    // own pixels wherever it lies.
    live.session.move(x, y);
    collect(live);
    reply(live, "ok move");
}

/* One frame of the frame loop, what each call sent collected: counted
 * (`ms` null) or a tick of *ms of real time. */
void one_frame(Live &live, const uint32_t *ms)
{
    if (ms == nullptr)
        live.session.frame();
    else
        live.session.tick(*ms);
    collect(live);
    live.frames++;
    // a counted frame is one more of a `frame N`; a tick is its own line
    if (ms == nullptr)
        live.recorder.framed(1);
    else
        live.recorder.ran("tick " + std::to_string(*ms));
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


/* The file name of a path, without its folder. */
std::string base_name(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/* A module's file by the name a panel gives it. */
Panel::ModuleFile module_file(const Live &live)
{
    return [&places = live.places](const std::string &name) { return module_path(name, places, ""); };
}

/* The gauges of `file` in place of those loaded, each from its module
 * file (one that does not load stays, with its problem, at a pixel's
 * size), laid out; false when the panel does not lay out. */
bool rebuild(Live &live, const PanelFile &file, std::string &failures)
{
    std::string why;
    bool laid_out = live.session.open_file(file, module_file(live), true, why, &failures);
    if (!laid_out)
        failures += (failures.empty() ? "" : "; ") + why;
    note_gauges(live);
    collect(live);
    return laid_out;
}

/* reload with a panel file: the file read again (its gauges, their places,
 * its plate) and every gauge killed, freed, loaded and started again; the
 * variables stay.  A file that no longer reads leaves the panel as it was;
 * one that reads but does not lay out brings the panel back as it was
 * last read. */
void reload_panel(Live &live)
{
    PanelFile file;
    std::string why;
    if (!read_panel(live.file_path, file, why)) {
        reply(live, "error reload: " + shown(why) + " (the panel stays as it was)");
        return;
    }
    release(live);
    if (live.running) {
        service_all(live, PANEL_SERVICE_PRE_KILL);
        live.recorder.ran("kill");
    }
    PanelFile before = live.panel.file();
    std::string failures;
    bool laid_out = rebuild(live, file, failures);
    if (laid_out) {
        live.on_disk = panel_text(file);
    } else {
        std::string again;
        rebuild(live, before, again);
        failures += " (the panel as it was read before)";
    }
    if (!failures.empty())
        live.recorder.spoil("a reload failed: " + failures);
    live.recorder.ran("panel " + base_name(live.file_path));
    if (live.running) {
        service_all(live, PANEL_SERVICE_PRE_INITIALIZE);
        live.recorder.ran("init");
    }
    if (!failures.empty())
        reply(live, "error reload: " + failures);
    else
        reply(live, "ok reload");
}

void reload_gauges(Live &live, const std::vector<std::string> &w)
{
    size_t from = 0, to = live.panel.size();
    if (w.size() == 2) {
        long long g;
        if (!whole(w[1], 0, static_cast<long long>(live.panel.size()) - 1, g)) {
            reply(live, "error reload: no gauge " + echo(w[1]) + " (0 to " + std::to_string(live.panel.size() - 1) + ")");
            return;
        }
        from = static_cast<size_t>(g);
        to = from + 1;
    }
    std::string failures;
    for (size_t i = from; i < to; i++) {
        Gauge &g = live.panel.gauge(i);
        if (live.running && g.loaded()) {
            g.service(PANEL_SERVICE_PRE_KILL);
            collect(live);
        }
        std::string why;
        bool loaded = live.panel.reload(i, why);
        note_gauges(live);
        if (!why.empty())
            failures += (failures.empty() ? "" : "; ") + (loaded ? why : live.panel.named(i) + ": " + why);
        if (loaded && live.running) {
            g.service(PANEL_SERVICE_PRE_INITIALIZE);
            collect(live);
        }
    }
    // the gauge's own state starts again, and no script can do that alone
    live.recorder.spoil(w.size() == 2 ? "gauge " + w[1] + " was reloaded alone" : "the modules were reloaded");
    if (!failures.empty())
        reply(live, "error reload: " + failures);
    else
        reply(live, "ok reload");
}

void do_reload(Live &live, const std::vector<std::string> &w)
{
    if (w.size() == 1 && !live.file_path.empty())
        reload_panel(live);
    else
        reload_gauges(live, w);
}

void place(Live &live, const std::vector<std::string> &w)
{
    if (live.recorder.recording()) {
        reply(live, "error place: recording; the gauges stay where they are until record off");
        return;
    }
    long long g, x, y, width;
    size_t n = live.panel.size();
    if (w.size() != 5 || !whole(w[1], 0, static_cast<long long>(n) - 1, g) ||
        !whole(w[2], 0, PANEL_MAX_SIZE - 1, x) || !whole(w[3], 0, PANEL_MAX_SIZE - 1, y) ||
        !whole(w[4], 0, GAUGE_MAX_WIDTH, width)) {
        reply(live, "error usage: place G X Y W (gauge 0 to " + std::to_string(n - 1) + ", X and Y 0 to " +
              std::to_string(PANEL_MAX_SIZE - 1) + ", W 0 to " + std::to_string(GAUGE_MAX_WIDTH) + ", 0: its own width)");
        return;
    }
    std::string why;
    if (!live.panel.place(static_cast<size_t>(g), static_cast<int32_t>(x), static_cast<int32_t>(y),
                          static_cast<int32_t>(width), why)) {
        reply(live, "error place: " + why);
        return;
    }
    live.recorder.spoil("a gauge was moved (place), which a script cannot do; open the panel again to record");
    reply(live, "ok place " + w[1] + " " + w[2] + " " + w[3] + " " + w[4]);
}

/* fly FILE, play, pause and step [N]. */
void flight_command(Live &live, const std::vector<std::string> &w)
{
    const std::string &c = w[0];
    Aircraft &a = live.session.aircraft();
    if (c == "fly") {
        std::string why;
        if (!a.fly(w[1], "", why)) {
            reply(live, "error fly: " + why);
            return;
        }
        // a script takes a relative path from its own folder
        std::error_code ec;
        std::u8string given(w[1].begin(), w[1].end());
        std::u8string full = std::filesystem::absolute(std::filesystem::path(given), ec).u8string();
        live.recorder.ran("fly " + (ec ? w[1] : std::string(full.begin(), full.end())));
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
        live.session.set(token, v);
        if (live.tokens.size() < MAX_TOKENS)
            live.tokens.insert(token);
        const Name *name = find_token(token);
        live.recorder.ran("set " + (name != nullptr ? std::string(name->name) : std::to_string(token)) + " " +
                          number_text(v));
        said += " " + std::to_string(token) + " " + number_text(v);
    }
    reply(live, said);
}

void do_service(Live &live, const std::vector<std::string> &w)
{
    const std::string &c = w[0];
    if (held_gauge(live) >= 0)
        live.recorder.ran("release");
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
    live.recorder.ran(c + " " + std::to_string(x) + " " + std::to_string(y));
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
    live.session.aircraft().switch_on(w[1] == "on");
    reply(live, "ok simulation " + w[1]);
}

void do_rate(Live &live, const std::vector<std::string> &w)
{
    long long r;
    if (!whole(w[1], 1, MAX_RATE, r) || !live.session.aircraft().set_rate(static_cast<uint32_t>(r))) {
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
    else if (std::string text = panel_text(live.panel.file()); !save_file(live.file_path, text, live.on_disk, why))
        reply(live, "error save: " + shown(live.file_path) + ": " + why);
    else {
        live.on_disk = text;
        reply(live, "ok save " + shown(live.file_path));
    }
}

/* The values of every gauge's elements as they stand, for the recorder. */
PanelValues panel_values(const Live &live)
{
    PanelValues out;
    for (size_t i = 0; i < live.panel.size(); i++)
        out.push_back(gauge_values(live.panel.named(i), live.panel.gauge(i)));
    return out;
}

/* record on: what is done from now on is kept; record off: it is written
 * as a script beside the panel file, which replays the session and checks
 * what the panel then shows (record.h). */
void do_record(Live &live, const std::vector<std::string> &w)
{
    std::string why;
    if (w[1] == "on") {
        // the script replays the panel as its file reads
        PanelFile disk;
        if (live.file_path.empty())
            why = "no panel file (the panel was given as modules), so nowhere to write the script";
        else if (live.recorder.recording())
            why = "already recording";
        else if (!read_panel(live.file_path, disk, why))
            why = shown(why);
        else if (panel_text(disk) != panel_text(live.panel.file()))
            why = "the panel file on disk is not the panel shown; save or reload it first";
        if (why.empty() && live.recorder.start(panel_values(live), why)) {
            reply(live, "ok record on");
            return;
        }
        reply(live, "error record: " + why);
        return;
    }
    if (!live.recorder.recording()) {
        reply(live, "error record: not recording (record on first)");
        return;
    }
    if (!live.recorder.spoiled().empty()) {
        live.recorder.stop();
        reply(live, "error record: this session cannot be replayed by a script: " + live.recorder.spoiled() +
                        " (the recording ends, and nothing is written)");
        return;
    }
    std::string panel = base_name(live.file_path), path;
    std::string script = live.recorder.script(panel, "Recorded on the live panel " + panel, panel_values(live));
    if (!write_record(live.file_path, script, path, why)) {
        reply(live, "error record: " + why + " (still recording)");
        return;
    }
    live.recorder.stop();
    reply(live, "ok record " + shown(path));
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
    bool again;                         // its line, once taken, is what a script does to do it again
    Handler run;
    const char *usage;
    const char *help;
};

const LiveCommand COMMANDS[] = {
    {"set", 0, -1, nullptr, false, do_set, "set TOKEN VALUE [TOKEN VALUE]...",
     "variables (up to 32 pairs), by name or number; a bad pair sets none"},
    {"init", 0, 0, nullptr, true, do_service, "init", "the service routine of every gauge with 4 (pre-initialise)"},
    {"kill", 0, 0, nullptr, true, do_service, "kill", "the service routine of every gauge with 12 (pre-kill)"},
    {"frame", 0, 1, nullptr, false, do_frame, "frame [N]",
     "N frames (0 to 100000, as in a script), each in the frame loop's order: the held repeat rectangle called, what the gauges "
     "sent taking effect on the aircraft and its clock moving on, then every gauge's frame"},
    {"tick", 1, 1, nullptr, false, do_tick, "tick MS",
     "one frame of MS milliseconds (0 to 1000) of real time, in the frame loop's order: the clock moves on MS "
     "times the speed (rate / 18), a held repeat rectangle repeats after 0.5 s and then 10 a second; the reply "
     "`tick N BYTES` and BYTES: a line of JSON with what changed of the state since the last tick or state "
     "(the frame always, variables whose value changed, events since), then the changed picture as runs"},
    {"sound", 1, 1, "present|absent|no-terminate", true, do_sound, "sound present|absent|no-terminate",
     "which GaugeSound the system finds from now on"},
    {"press", 0, -1, nullptr, false, do_pointer, "press X Y",
     "the left button goes down at panel pixel X,Y: the topmost gauge there takes it, in its own pixels "
     "(scaled back when it is drawn scaled)"},
    {"move", 0, -1, nullptr, false, do_pointer, "move X Y",
     "the pointer moves there: a held drag rectangle is called wherever the pointer is, the gauge pressed "
     "keeping the button until the release"},
    {"release", 0, 0, nullptr, true, do_release, "release", "the button comes up"},
    {"picture", 0, 1, "changed", false, do_picture, "picture [changed]",
     "the panel as it stands as PNG regions: all of it, or only what changed since the last picture"},
    {"state", 0, 0, nullptr, false, do_state, "state",
     "the panel as JSON: gauges and their areas, the panel, the simulation and its flight, variables, events "
     "sent since the last state, mouse rectangles in panel pixels"},
    {"reload", 0, 1, nullptr, false, do_reload, "reload [G]",
     "the panel file read again (its gauges, places and plate) and every gauge killed, freed, loaded and started "
     "again from its file, or gauge G alone; the variables stay"},
    {"names", 0, 0, nullptr, false, do_names, "names",
     "the names and meanings of the tokens and events, and the bounds of the commands (set's pairs, frames, "
     "rate, gauges, place and width), as JSON"},
    {"simulation", 1, 1, "on|off", true, do_simulation, "simulation on|off",
     "the simulated aircraft (events' effects, clock)"},
    {"rate", 1, 1, nullptr, true, do_rate, "rate N", "frames a second of its clock, 1 to 1000"},
    {"fly", 1, 1, nullptr, false, flight_command, "fly FILE", "plays the flight file from now (switches it on)"},
    {"play", 0, 0, nullptr, true, flight_command, "play", "the flight's clock runs"},
    {"pause", 0, 0, nullptr, true, flight_command, "pause", "the flight's clock stands"},
    {"step", 0, 1, nullptr, true, flight_command, "step [N]",
     "the flight's clock runs N frames (1 to 1000) and stands; refused while it plays"},
    {"place", 0, -1, nullptr, false, place, "place G X Y W",
     "gauge G's top-left to panel pixel X,Y, drawn W pixels wide (0: its own width)"},
    {"record", 1, 1, "on|off", false, do_record, "record on|off",
     "on: what is done from now on is recorded; off: written beside the panel file as a script that replays "
     "the session and expects what the panel then shows (its path in the reply)"},
    {"save", 0, 0, nullptr, false, do_save, "save",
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
        if (row.again && live.ok) {
            std::string line = w[0];
            for (size_t i = 1; i < w.size(); i++)
                line += " " + w[i];
            live.recorder.ran(line);
        }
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

/* The gauges of the panel file at `path`, loaded; false with the message
 * render gives for the same file: FILE:LINE: MODULE: reason, or the
 * panel file's own fault, its path as the user knows it. */
bool open_panel(Live &live, const std::string &path, std::string &why)
{
    clear_stale(path);
    PanelFile file;
    if (!read_panel(path, file, why) || !live.session.open_file(file, module_file(live), false, why)) {
        why = excerpt(shown(why), 400);
        return false;
    }
    live.file_path = path;
    live.on_disk = panel_text(file);
    return true;
}

bool open_modules(Live &live, const std::vector<std::string> &modules, std::string &why)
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
    size_t failed;
    if (live.session.open_modules(modules, module_file(live), why, failed))
        return true;
    if (failed < modules.size())
        why = excerpt(shown(module_path(modules[failed], live.places, "")), 400) + ": " + why;
    return false;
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
    live.places = places;
    std::string why;
    bool panel = !args.empty() && args[0] == "--panel";
    if (panel && args.size() != 2) {
        std::fprintf(out, "error live: --panel takes one panel file and no module\n");
        return BROKEN;
    }
    live.session.heard = [&live](size_t g, int32_t rect, const std::vector<Event> &events) {
        live.heard.push_back({g, rect, events});
    };
    live.panel.before_load = [&live](size_t g, const std::string &path) { probe_gauge(live, g, path); };
    if (!(panel ? open_panel(live, args[1], why) : open_modules(live, args, why))) {
        std::fprintf(out, "error live: %s\n", why.c_str());
        return BROKEN;
    }
    note_gauges(live);
    collect(live);
    // A panel runs with its aircraft; modules alone change only what is set.
    if (panel) {
        live.session.aircraft().switch_on(true);
        live.recorder.ran("simulation on");
    }
    std::string names;
    for (size_t i = 0; i < live.panel.size(); i++)
        names += " " + live.panel.named(i);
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
    live.session.close();
    return PASSED;
}

}
