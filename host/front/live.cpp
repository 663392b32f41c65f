// The live host: a line reader in front of the one command table, run on
// a script's run of the panel session, and the live view's own verbs and
// replies (the picture, the state); see live.h for its commands and replies.
#include "live.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "aircraft.h"
#include "compose.h"
#include "core.h"
#include "dump.h"
#include "files.h"
#include "frame_loop.h"
#include "kinds.h"
#include "mapping.h"
#include "names.h"
#include "panel_file.h"
#include "panel_host.h"
#include "panel_layout.h"
#include "process.h"
#include "read_tokens.h"
#include "record.h"
#include "render.h"
#include "runs.h"
#include "scenario_run.h"
#include "session.h"
#include "words.h"

namespace kx {

namespace {

// Bounds on what a line, a command and the host's memory of the session
// may hold, whatever comes in.
constexpr size_t MAX_LINE = 4096;           // bytes of a command line
constexpr size_t MAX_WORDS = 1 + 2 * MAX_SET_PAIRS;
constexpr size_t MAX_GAUGES = 16;           // modules named on the command line
constexpr size_t MAX_LOG = 1000;            // events kept between two states
constexpr size_t MAX_TOKENS = 4096;         // distinct variables listed
constexpr size_t MAX_RECT_EVENTS = 4;       // distinct events kept per rectangle

// The browser frame's header (live.h): its magic, then words.
constexpr char FRAME_MAGIC[] = "KXL1";
constexpr size_t FRAME_HEAD_WORDS = 6;
constexpr uint32_t FRAME_WHOLE = 1;         // the state and the picture whole

/* What the live view knows of a gauge besides the gauge itself. */
struct Seen {
    std::vector<std::vector<uint32_t>> rect_events;  // per mouse record: found on fresh loads, then as seen sent
};

struct Logged {
    int gauge;
    uint32_t id;
    int32_t value;
    uint64_t frame;
};

using script::Args;
using script::Run;
using script::broken;

/* The live host: a script's run of the panel (its session and the one
 * command table) and what the live view keeps besides, and the verbs only
 * it takes. */
struct Live final : script::LiveView {
    explicit Live(const Places &places) : run("", places) { run.live = this; }
    Live(const Live &) = delete;
    Live &operator=(const Live &) = delete;
    // the gauges' last calls (their unloading) tell no one that is gone
    ~Live()
    {
        session.heard = nullptr;
        panel.before_load = nullptr;
        session.close();
    }

    Outcome picture(Run &r, const Args &a) override;
    Outcome state(Run &r, const Args &a) override;
    Outcome names(Run &r, const Args &a) override;
    Outcome reload(Run &r, const Args &a) override;
    Outcome place(Run &r, const Args &a) override;
    Outcome save(Run &r, const Args &a) override;
    Outcome record(Run &r, const Args &a) override;
    void ticked(Run &r) override;

    // The panel, its variables, its aircraft and the frame loop.  Its file
    // (or, for modules named on the command line, one made up of their
    // rows, which has nowhere to be saved) is the panel's.
    Run run;
    Session &session = run.session;
    Panel &panel = session.panel();
    std::vector<Seen> seen;                 // one a gauge, in panel order
    std::set<uint32_t> tokens;              // every variable read or set
    std::deque<Logged> log;
    uint64_t dropped = 0;

    std::string file_path;                  // empty: the panel was given as modules
    std::string on_disk;                    // its text as last read or saved

    std::FILE *out = stdout;                // where the replies go

    // What has been done since the panel opened, as a script, for `record`.
    Recorder recorder;

    std::vector<Box> tick_areas;            // drawn again since the last tick's frame
    Canvas on_pages;                        // the panel as the last tick's frame left it
    std::string frame;                      // the last frame sent, its room kept for the next

    // What the last tick's frame said of the state, for the next tick to
    // send only what changed, and for a whole frame: each part's JSON in
    // the state's order, each variable's text.
    std::vector<std::pair<std::string, std::string>> said;
    std::map<uint32_t, std::string> said_values;
};

// ---- replies ------------------------------------------------------------

void reply(Live &live, const std::string &line)
{
    std::string s = line + "\n";
    std::fwrite(s.data(), 1, s.size(), live.out);
    std::fflush(live.out);
}

/* A command's reply whose header line is followed by `body`. */
void reply(Live &live, const std::string &header, const std::string &body)
{
    live.run.reply = header + "\n" + body;
}

/* `"key":value` added to the JSON object begun in `j`. */
void add_key(std::string &j, const char *key, const std::string &value)
{
    j += std::string(j.size() > 1 ? "," : "") + "\"" + key + "\":" + value;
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

/* The events of one call into gauge `g` (of its mouse record `rect`, or
 * -1), into the log and the recorder; the aircraft has them already
 * (Session::heard). */
void heard(Live &live, size_t g, int32_t rect, const std::vector<Event> &events)
{
    for (const Event &e : events) {
        live.recorder.sent(live.panel.named(g), e.id, e.value);
        if (live.log.size() >= MAX_LOG) {
            live.log.pop_front();
            live.dropped++;
        }
        live.log.push_back({static_cast<int>(g), e.id, e.value, live.session.frames()});
        if (g >= live.seen.size())
            continue;                   // still loading, before note_gauges
        std::vector<std::vector<uint32_t>> &by_rect = live.seen[g].rect_events;
        if (rect >= 0 && static_cast<size_t>(rect) < by_rect.size()) {
            auto &ids = by_rect[static_cast<size_t>(rect)];
            if (ids.size() < MAX_RECT_EVENTS && std::find(ids.begin(), ids.end(), e.id) == ids.end())
                ids.push_back(e.id);
        }
    }
}

/* After a command: the gauges' own queues emptied (the log has their
 * events) and the variables the modules looked up kept. */
void collect(Live &live)
{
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
        ReadTokens read;
        add_element_tokens(p, read);
        for (uint32_t t : read)
            if (live.tokens.size() < MAX_TOKENS)
                live.tokens.insert(t);
    }
}

// ---- frames ---------------------------------------------------------------

/* The panel's pixels as the gauges stand now (Panel::picture: a gauge
 * whose elements stand as they did is drawn as it was), the areas drawn
 * again kept until a tick's frame has sent them.  The areas are the
 * gauges' (or the whole panel's), so a tick that waits long keeps no more
 * than one of each. */
const Canvas &redraw(Live &live)
{
    std::vector<Box> areas;
    const Canvas &now = live.panel.picture(areas);
    std::vector<Box> &list = live.tick_areas;
    Box all{0, 0, now.width, now.height};
    if (areas.size() == 1 && areas[0] == all)
        list.clear();
    for (const Box &r : areas)
        if (std::find(list.begin(), list.end(), r) == list.end() &&
            !(list.size() == 1 && list[0] == all))
            list.push_back(r);
    return now;
}

/* The browser frame (live.h): its header, the state's JSON padded to whole
 * words, and the runs of the boxes, into `out`: against `shown`, which then
 * holds what the pages hold, or with every pixel written when it is null. */
void frame_bytes(Live &live, uint32_t flags, const std::string &json, uint32_t events, Canvas *shown,
                 const Canvas &now, const std::vector<Box> &boxes, std::string &out)
{
    size_t padded = (json.size() + 3) / 4 * 4;
    uint32_t head[FRAME_HEAD_WORDS] = {0, static_cast<uint32_t>(live.session.frames()),
                                       static_cast<uint32_t>(now.width) | static_cast<uint32_t>(now.height) << 16,
                                       flags, static_cast<uint32_t>(padded), events};
    out.clear();
    out.append(FRAME_MAGIC, 4);
    // the words little-endian, as the page reads them, whatever the machine
    for (size_t i = 1; i < FRAME_HEAD_WORDS; i++)
        for (int k = 0; k < 4; k++)
            out += static_cast<char>(head[i] >> (8 * k));
    out.append(json).append(padded - json.size(), ' ');
    for (const Box &b : boxes)
        if (shown)
            encode_runs_onto(*shown, view_of(now), b, out);
        else
            encode_runs(PictureView{}, view_of(now), b, out);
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
    std::string name = file_name(f->file);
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
    p.push_back({"running", live.run.running ? "true" : "false"});
    p.push_back({"sound", json_string(live.run.sound)});
    p.push_back({"sound_loaded", sound_loaded() ? "true" : "false"});
    p.push_back({"record", live.recorder.recording() ? "true" : "false"});
    p.push_back({"width", std::to_string(layout.width)});
    p.push_back({"height", std::to_string(layout.height)});
    p.push_back({"layout", std::to_string(panel.layouts())});
    p.push_back({"panel", "{\"file\":" + (live.file_path.empty() ? std::string("null") : json_string(shown(live.file_path))) +
                              ",\"width\":" + std::to_string(layout.width) + ",\"height\":" + std::to_string(layout.height) + "}"});
    p.push_back({"simulation", simulation_json(live)});
    int held = panel.held();
    p.push_back({"held", held < 0 ? std::string("null")
                                  : "{\"gauge\":" + std::to_string(held) + ",\"rect\":" +
                                        std::to_string(panel.gauge(static_cast<size_t>(held)).held_record()) + "}"});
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

/* The state's parts now, laid over what the last frame said; with
 * `delta`, the JSON of those that changed (the variables whose value
 * changed or that are new among them) goes there, in the state's order. */
void take_state(Live &live, std::string *delta)
{
    StateParts now;
    state_parts(live, now);
    std::string values;
    for (const auto &[token, text] : now.values) {
        auto it = live.said_values.find(token);
        if (it == live.said_values.end() || it->second != text) {
            values += std::string(values.empty() ? "" : ",") + "{\"token\":" + std::to_string(token) +
                      ",\"value\":" + text + "}";
            live.said_values[token] = text;
        }
    }
    for (size_t i = 0; i < now.parts.size(); i++) {
        const auto &[key, value] = now.parts[i];
        if (live.said.size() <= i)
            live.said.push_back({key, ""});
        std::string &before = live.said[i].second;
        bool changed = before != value;
        before = value;
        if (delta == nullptr)
            continue;
        if (changed)
            add_key(*delta, key, value);
        if (std::strcmp(key, "gauges") == 0 && !values.empty())
            add_key(*delta, "variables", "[" + values + "]");
    }
}

/* The events since the last frame, as JSON, the log emptied. */
std::string take_events(Live &live, uint32_t &count)
{
    std::string events;
    for (const Logged &e : live.log)
        events += std::string(events.empty() ? "" : ",") + "{\"gauge\":" + std::to_string(e.gauge) +
                  ",\"id\":" + std::to_string(e.id) + ",\"value\":" + std::to_string(e.value) +
                  ",\"frame\":" + std::to_string(e.frame) + "}";
    count = static_cast<uint32_t>(live.log.size());
    live.log.clear();
    return "[" + events + "]";
}

/* The state whole as the last frame said it (the variables after the
 * gauges, as in `state`), and no events. */
std::string said_json(Live &live)
{
    if (live.said.empty())
        take_state(live, nullptr);          // no tick yet: what the state is now
    std::string j = "{", values;
    for (const auto &[token, text] : live.said_values)
        values += std::string(values.empty() ? "" : ",") + "{\"token\":" + std::to_string(token) +
                  ",\"value\":" + text + "}";
    for (const auto &[key, value] : live.said) {
        add_key(j, key.c_str(), value);
        if (key == "gauges")
            add_key(j, "variables", "[" + values + "]");
    }
    return j + "}";
}

// ---- the live view's verbs ----------------------------------------------

/* The whole frame: the state as the last tick's frame said it and the
 * whole panel as runs against an empty picture. */
Outcome Live::picture(Run &, const Args &)
{
    std::string json = said_json(*this);
    const Canvas &now = redraw(*this);
    frame_bytes(*this, FRAME_WHOLE, json, 0, nullptr, now, {{0, 0, now.width, now.height}}, frame);
    run.reply = "picture " + std::to_string(session.frames()) + " " + std::to_string(frame.size()) + "\n" + frame;
    return PASSED;
}

/* The state as it stands whole, with the events waiting for the next
 * tick; what the ticks send is left as it is. */
Outcome Live::state(Run &, const Args &)
{
    StateParts now;
    state_parts(*this, now);
    std::string j = "{\"frame\":" + std::to_string(session.frames()), values, events;
    for (const auto &[token, text] : now.values)
        values += std::string(values.empty() ? "" : ",") + "{\"token\":" + std::to_string(token) +
                  ",\"value\":" + text + "}";
    for (const Logged &e : log)
        events += std::string(events.empty() ? "" : ",") + "{\"gauge\":" + std::to_string(e.gauge) +
                  ",\"id\":" + std::to_string(e.id) + ",\"value\":" + std::to_string(e.value) +
                  ",\"frame\":" + std::to_string(e.frame) + "}";
    for (const auto &[key, value] : now.parts) {
        add_key(j, key, value);
        if (std::strcmp(key, "gauges") == 0) {
            add_key(j, "variables", "[" + values + "]");
            add_key(j, "events", "[" + events + "]");
            add_key(j, "dropped", std::to_string(dropped));
        }
    }
    j += "}";
    reply(*this, "state " + std::to_string(j.size()), j);
    return PASSED;
}

/* What a tick changed, as the frame for every browser that has the frame
 * before: what changed of the state, the events since, the runs of the
 * areas drawn again. */
void Live::ticked(Run &r)
{
    std::string json = "{";
    take_state(*this, &json);
    uint32_t events = 0;
    std::string list = take_events(*this, events);
    if (events != 0)
        add_key(json, "events", list);
    if (dropped != 0)
        add_key(json, "dropped", std::to_string(dropped));
    dropped = 0;
    json += "}";
    const Canvas &now = redraw(*this);
    // written into the frame's own room, which the next tick finds again: a
    // moving panel's frame is tens of kilobytes, made every frame; the
    // pixels of its boxes that the pages already show are skipped
    frame_bytes(*this, 0, json, events, &on_pages, now, tick_areas, frame);
    tick_areas.clear();
    r.reply.append("tick " + std::to_string(session.frames()) + " " + std::to_string(frame.size()) + "\n");
    r.reply.append(frame);
}

/* A module's file by the name a panel gives it. */
Panel::ModuleFile module_file(const Live &live)
{
    return [&places = live.run.places](const std::string &name) { return module_path(name, places, ""); };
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
    return laid_out;
}

/* The panel as it stands (each gauge where it is now) as the script line
 * that states it, its plate by its whole path; false when the plate's
 * path cannot be made whole. */
bool panel_lines(const Live &live, std::string &out, std::string &why)
{
    const PanelFile &file = live.panel.file();
    std::vector<std::string> words{"panel-lines"};
    for (size_t i = 0; i < file.lines.size(); i++) {
        std::string line(i == 0 ? skip_bom(file.lines[i]) : file.lines[i]);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (!file.plate.file.empty() && i == file.plate.line) {
            std::string whole;
            if (!absolute_path(in_folder(file.plate.file, folder_of(live.file_path)), whole, why))
                return false;
            line = join_words({"plate", whole});
        }
        words.push_back(line);
    }
    out = join_words(words);
    return true;
}

/* The script lines that make the panel as it stands from nothing: the
 * simulation, its rate and the sound library as they are, every variable's
 * value, the panel, its gauges started. */
bool start_lines(Live &live, std::string &out, std::string &why)
{
    Aircraft &aircraft = live.session.aircraft();
    out.clear();
    if (aircraft.on())
        out += "simulation on\n";
    if (aircraft.rate() != 18)
        out += "rate " + std::to_string(aircraft.rate()) + "\n";
    if (live.run.sound != "present")
        out += "sound " + live.run.sound + "\n";
    // the variables the gauges read: the others change nothing they show,
    // and a script that sets them is warned of each
    ReadTokens read;
    for (size_t i = 0; i < live.panel.size(); i++)
        add_read_tokens(live.panel.gauge(i), read);
    std::vector<std::pair<uint32_t, double>> values(live.session.store().begin(), live.session.store().end());
    std::sort(values.begin(), values.end(), [](auto &a, auto &b) { return a.first < b.first; });
    std::vector<std::string> set{"set"};
    for (auto [token, value] : values) {
        if (token == 0 || read.count(token) == 0)
            continue;
        const Name *n = find_token(token);
        set.push_back(n != nullptr ? n->name : std::to_string(token));
        set.push_back(number_text(value));
        if (set.size() == 1 + 2 * MAX_SET_PAIRS) {
            out += join_words(set) + "\n";
            set.resize(1);
        }
    }
    if (set.size() > 1)
        out += join_words(set) + "\n";
    std::string lines;
    if (!panel_lines(live, lines, why))
        return false;
    out += lines + "\n";
    if (live.run.running)
        out += "init\n";
    return true;
}

/* reload with a panel file: the file read again (its gauges, their places,
 * its plate) and every gauge killed, freed, loaded and started again; the
 * variables stay.  A file that no longer reads leaves the panel as it was;
 * one that reads but does not lay out brings the panel back as it was
 * last read. */
Outcome reload_panel(Live &live)
{
    PanelFile file;
    std::string why;
    if (!read_panel(live.file_path, file, why))
        return broken(live.run, shown(why) + " (the panel stays as it was)");
    live.session.release();
    if (live.run.running) {
        live.session.service(PANEL_SERVICE_PRE_KILL);
        live.recorder.ran("kill");
    }
    PanelFile before = live.panel.file();
    std::string failures;
    if (rebuild(live, file, failures)) {
        live.on_disk = panel_text(file);
    } else {
        std::string again;
        rebuild(live, before, again);
        failures += " (the panel as it was read before)";
    }
    if (!failures.empty())
        live.recorder.spoil("a reload failed: " + failures);
    std::string lines;
    if (!panel_lines(live, lines, why))
        live.recorder.spoil(why);
    live.recorder.ran(lines);
    if (live.run.running) {
        live.session.service(PANEL_SERVICE_PRE_INITIALIZE);
        live.recorder.ran("init");
    }
    return failures.empty() ? PASSED : broken(live.run, failures);
}

Outcome reload_gauges(Live &live, const Args &a)
{
    size_t from = 0, to = live.panel.size();
    if (a.size() == 1) {
        long long g;
        if (!whole(a[0], 0, static_cast<long long>(live.panel.size()) - 1, g))
            return broken(live.run, "no gauge " + kx::quoted(a[0]) + " (0 to " + std::to_string(live.panel.size() - 1) + ")");
        from = static_cast<size_t>(g);
        to = from + 1;
    }
    std::string failures;
    for (size_t i = from; i < to; i++) {
        Gauge &g = live.panel.gauge(i);
        if (live.run.running && g.loaded())
            g.service(PANEL_SERVICE_PRE_KILL);
        std::string why;
        bool loaded = live.panel.reload(i, why);
        note_gauges(live);
        if (!why.empty())
            failures += (failures.empty() ? "" : "; ") + (loaded ? why : live.panel.named(i) + ": " + why);
        if (loaded && live.run.running)
            g.service(PANEL_SERVICE_PRE_INITIALIZE);
    }
    // the gauge's own state starts again, and no script can do that alone
    live.recorder.spoil(a.size() == 1 ? "gauge " + a[0] + " was reloaded alone" : "the modules were reloaded");
    return failures.empty() ? PASSED : broken(live.run, failures);
}

Outcome Live::reload(Run &, const Args &a)
{
    return a.empty() && !file_path.empty() ? reload_panel(*this) : reload_gauges(*this, a);
}

Outcome Live::place(Run &, const Args &a)
{
    if (recorder.recording())
        return broken(run, "recording; the gauges stay where they are until record off");
    long long g, x, y, width;
    size_t n = panel.size();
    if (!whole(a[0], 0, static_cast<long long>(n) - 1, g) || !whole(a[1], 0, PANEL_MAX_SIZE - 1, x) ||
        !whole(a[2], 0, PANEL_MAX_SIZE - 1, y) || !whole(a[3], 0, GAUGE_MAX_WIDTH, width))
        return broken(run, "place G X Y W: gauge 0 to " + std::to_string(n - 1) + ", X and Y 0 to " +
                               std::to_string(PANEL_MAX_SIZE - 1) + ", W 0 to " + std::to_string(GAUGE_MAX_WIDTH) +
                               ", 0: its own width");
    std::string why;
    if (!panel.place(static_cast<size_t>(g), static_cast<int32_t>(x), static_cast<int32_t>(y),
                     static_cast<int32_t>(width), why))
        return broken(run, why);
    run.said = a[0] + " " + a[1] + " " + a[2] + " " + a[3];
    return PASSED;
}

/* The names of the tokens and events (names.h), for a front end that
 * shows them; the bounds of the commands are their rows' (`rows`). */
Outcome Live::names(Run &, const Args &)
{
    std::string tokens, events;
    for (const Name &n : all_names()) {
        std::string &list = n.kind == Kind::token ? tokens : events;
        list += (list.empty() ? "" : ",") + json_string(std::to_string(n.number)) + ":[" + json_string(n.name) + "," +
                json_string(n.meaning) + "]";
    }
    std::string j = "{\"tokens\":{" + tokens + "},\"events\":{" + events + "}}";
    reply(*this, "names " + std::to_string(j.size()), j);
    return PASSED;
}

/* The lines of `a` that `b` lacks (as many times as `a` has them more),
 * quoted, the first few; blank lines left out. */
std::string lines_only_in(const std::string &a, const std::string &b)
{
    auto lines = [](const std::string &text) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find_first_not_of(" \t") != std::string::npos)
                out.push_back(line);
        }
        return out;
    };
    std::vector<std::string> left = lines(b), only;
    for (const std::string &line : lines(a)) {
        auto it = std::find(left.begin(), left.end(), line);
        if (it != left.end())
            left.erase(it);
        else
            only.push_back(line);
    }
    constexpr size_t SHOWN = 8;
    std::string out;
    for (size_t i = 0; i < only.size() && i < SHOWN; i++)
        out += (i == 0 ? "" : ", ") + kx::quoted(excerpt(only[i], 80));
    if (only.size() > SHOWN)
        out += " and " + std::to_string(only.size() - SHOWN) + " more";
    return out.empty() ? "none" : out;
}

/* save: the panel file written back, unless it changed on disk since the
 * host read it, when the refusal says what each side has that the other
 * has not, so that neither is lost unseen; save over writes over it. */
Outcome Live::save(Run &, const Args &a)
{
    std::string why, text = panel_text(panel.file());
    if (file_path.empty())
        return broken(run, "no panel file (the panel was given as modules)");
    bool over = !a.empty();
    if (over && a[0] != "over")
        return broken(run, "save [over], not " + kx::quoted(a[0]));
    std::string disk = on_disk;
    if (!read_file(file_path, PANEL_MAX_FILE, disk, why))
        disk = on_disk;                 // save_file says why
    else if (!over && disk != on_disk)
        return broken(run, shown(file_path) + " changed on disk since the host read it; not saved. Only on disk: " +
                               lines_only_in(disk, text) + ". Only here: " + lines_only_in(text, disk) +
                               ". Keep this panel's with save over (what is only on disk is lost), or take the "
                               "disk's with reload (what is only here is lost)");
    if (!save_file(file_path, text, over ? disk : on_disk, why))
        return broken(run, shown(file_path) + ": " + why);
    on_disk = text;
    run.said = shown(file_path) + (over && disk != text ? " (written over the file's change on disk)" : "");
    return PASSED;
}

/* The values of every gauge's elements as they stand, for the recorder. */
PanelValues panel_values(const Live &live)
{
    PanelValues out;
    for (size_t i = 0; i < live.panel.size(); i++)
        out.push_back(gauge_values(live.panel.named(i), live.panel.gauge(i)));
    return out;
}

/* record on: every gauge started again from its module file, as the
 * script's start will, and what is done from then on kept; record off
 * [picture]: written beside the panel file as a script that makes the
 * panel as it stood, replays what was done and expects what the panel
 * then shows, with its picture beside it when asked (record.h). */
Outcome Live::record(Run &, const Args &a)
{
    std::string why;
    if (a[0] == "on") {
        if (a.size() > 1)
            return broken(run, "record on takes nothing more");
        if (file_path.empty())
            return broken(run, "no panel file (the panel was given as modules), so nowhere to write the script");
        if (recorder.recording())
            return broken(run, "already recording");
        std::string start;
        if (!start_lines(*this, start, why))
            return broken(run, why);
        Outcome o = reload_gauges(*this, {});
        if (o != PASSED)
            return o;
        recorder.start(start, panel_values(*this));
        run.said = "on";
        return PASSED;
    }
    if (a[0] != "off")
        return broken(run, "record on or off, not " + kx::quoted(a[0]));
    bool picture = a.size() == 2;
    if (picture && a[1] != "picture")
        return broken(run, "record off [picture], not " + kx::quoted(a[1]));
    if (!recorder.recording())
        return broken(run, "not recording (record on first)");
    if (!recorder.spoiled().empty()) {
        recorder.stop();
        return broken(run, "this recording cannot be replayed by a script: " + recorder.spoiled() +
                               " (the recording ends, and nothing is written)");
    }
    std::string name = file_name(file_path), path, png;
    PanelValues now = panel_values(*this);
    auto script = [&](const std::string &pic) {
        return recorder.script("Recorded on the live panel " + name, now, pic);
    };
    if (!write_record(file_path, script, picture, path, png, why))
        return broken(run, why + " (still recording)");
    if (picture) {
        Image drawn;
        script::draw(run, drawn, false);
        if (!write_png(drawn, png, why))
            return broken(run, "cannot write " + shown(png) + ": " + why + " (still recording)");
    }
    recorder.stop();
    run.said = shown(path);
    return PASSED;
}

/* One line of the live host's input: its row of the one command table
 * taken as a script takes it, answered with one reply, and, when the row
 * says it replays, kept by the recorder as the script line that does it
 * again. */
void command(Live &live, const Args &words, const std::string &line)
{
    size_t name_words = 0;
    const script::Command *c = script::find_command(words, name_words);
    if (c == nullptr) {
        reply(live, "error unknown command " + kx::quoted(words[0]));
        return;
    }
    if ((c->where & script::LIVE) == 0) {
        reply(live, "error '" + std::string(c->name) + "' is a script's command, not the live host's");
        return;
    }
    Args a(words.begin() + static_cast<long>(name_words), words.end());
    if (a.size() < static_cast<size_t>(c->min_args) || (c->max_args >= 0 && a.size() > static_cast<size_t>(c->max_args))) {
        reply(live, "error usage: " + std::string(c->usage));
        return;
    }
    Run &r = live.run;
    r.said.clear();
    r.reply.clear();
    r.replay.clear();
    r.why.clear();
    Outcome o;
    try {
        o = c->run(r, a);
    } catch (const std::bad_alloc &) {
        o = broken(r, "out of memory");
    }
    collect(live);
    if (o != PASSED) {
        reply(live, "error " + std::string(c->name) + ": " + r.why);
        return;
    }
    if (c->where & script::REPLAYS)
        live.recorder.ran(r.replay.empty() ? line : r.replay);
    if (!r.reply.empty()) {
        std::fwrite(r.reply.data(), 1, r.reply.size(), live.out);
        std::fflush(live.out);
        return;
    }
    reply(live, "ok " + std::string(c->name) + (r.said.empty() ? "" : " " + r.said));
}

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
        why = excerpt(shown(module_path(modules[failed], live.run.places, "")), 400) + ": " + why;
    return false;
}

}

int run_live(const std::vector<std::string> &args, const Places &places)
{
    return run_live(args, places, stdin, stdout);
}

int run_live(const std::vector<std::string> &args, const Places &places, std::FILE *in, std::FILE *out)
{
    // a module that does not return, or crashes the host, is its line and
    // status 2 (process.h)
    watch_calls(nullptr);
    Live live(places);
    live.out = out;
    std::string why;
    bool panel = !args.empty() && args[0] == "--panel";
    if (panel && args.size() != 2) {
        std::fprintf(out, "error live: --panel takes one panel file and no module\n");
        return BROKEN;
    }
    live.session.heard = [&live](size_t g, int32_t rect, const std::vector<Event> &events) {
        heard(live, g, rect, events);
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
        std::vector<Word> split;
        std::string why;
        bool read = split_words(line, Hash::letter, split, why);
        std::vector<std::string> words = texts(split);
        if (!read) {
            reply(live, "error cannot read the line: " + why);
        } else if (words.empty()) {
            reply(live, "error empty line");
        } else if (words.size() > MAX_WORDS) {
            reply(live, "error more than " + std::to_string(MAX_WORDS) + " words");
        } else {
            command(live, words, join_words(words));
        }
    }
    live.session.release();
    if (live.run.running)
        live.session.service(PANEL_SERVICE_PRE_KILL);
    live.session.close();
    return PASSED;
}

}
