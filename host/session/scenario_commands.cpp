// The scenario commands that act on the gauge, the variables and the
// process, and their table; see scenario_run.h.
#include "read_tokens.h"
#include "scenario_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <set>

namespace kx::script {

/* The module of `load` as it renders (see-through where it draws nothing),
 * a panel file's whole picture. */
void draw(Run &r, Image &out, bool hotspots)
{
    if (r.drawn_alone)
        render(r.session.panel().gauge(static_cast<size_t>(r.picked)), out, hotspots);
    else
        r.session.draw(out, hotspots);
}

namespace {

/* A file a script names: a relative path from the script's folder. */
std::string script_file(const Run &r, const std::string &name)
{
    return in_folder(name, r.folder);
}

/* The process as it was before the first module came into it. */
Outcome first_load(Run &r)
{
    std::string why;
    if (!r.loaded_once && !process_state(r.before_load, why))
        return broken(r, why);
    r.loaded_once = true;
    return PASSED;
}

/* A module or panel in place of whatever was loaded. */
void unload_all(Run &r)
{
    r.session.close();
    r.picked = -1;
    r.drawn_alone = false;
    r.rendered = false;
}

/* The module as a panel of that one gauge, named by the script's word for
 * it and picked. */
Outcome do_load(Run &r, const std::vector<std::string> &a)
{
    if (first_load(r) != PASSED)
        return BROKEN;
    unload_all(r);
    std::string why;
    size_t failed;
    std::string path = module_path(a[0], r.places, r.folder);
    auto module_file = [&path](const std::string &) { return path; };
    if (!r.session.open_modules({a[0]}, module_file, why, failed))
        return broken(r, excerpt(shown(path), SHOWN_PATH) + ": " + why);
    r.picked = 0;
    r.drawn_alone = true;
    warn_unread(r, r.unchecked);
    r.unchecked.clear();
    return PASSED;
}

Outcome do_panel(Run &r, const std::vector<std::string> &a)
{
    if (first_load(r) != PASSED)
        return BROKEN;
    unload_all(r);
    std::string why;
    const Places &places = r.places;
    auto module_file = [&places](const std::string &name) { return module_path(name, places, ""); };
    if (!r.session.open_panel(script_file(r, a[0]), module_file, why))
        return broken(r, excerpt(shown(why), SHOWN_PATH));
    warn_unread(r, r.unchecked);
    r.unchecked.clear();
    return PASSED;
}

/* A panel stated in the script, a word a line of a panel file; its plate
 * line names the picture by a path from the script's folder, so that a
 * script carries its panel wherever it is copied. */
Outcome do_panel_lines(Run &r, const std::vector<std::string> &a)
{
    if (first_load(r) != PASSED)
        return BROKEN;
    unload_all(r);
    std::string text, plate, why;
    for (const std::string &line : a) {
        std::vector<Word> split;
        if (!split_words(line, Hash::letter, split, why))
            return broken(r, "cannot read the panel line " + excerpt(line) + ": " + why);
        if (!split.empty() && split[0].text == "plate") {
            if (split.size() != 2)
                return broken(r, "plate FILE.png, not " + excerpt(line));
            plate = split[1].text;
            continue;
        }
        text += line + "\n";
    }
    PanelFile file;
    if (!parse_panel(text, "the panel stated in the script", file, why) ||
        (!plate.empty() && !read_plate_at(script_file(r, plate), file, why)))
        return broken(r, excerpt(shown(why), SHOWN_PATH));
    const Places &places = r.places;
    auto module_file = [&places](const std::string &name) { return module_path(name, places, ""); };
    if (!r.session.open_file(file, module_file, false, why))
        return broken(r, excerpt(shown(why), SHOWN_PATH));
    warn_unread(r, r.unchecked);
    r.unchecked.clear();
    return PASSED;
}

Outcome do_gauge(Run &r, const std::vector<std::string> &a)
{
    const Panel &board = r.session.panel();
    if (!r.session.loaded())
        return broken(r, "no panel is loaded");
    int i = board.find(a[0]);
    if (i < 0) {
        std::string names;
        for (size_t k = 0; k < board.size(); k++)
            names += (k == 0 ? "" : ", ") + board.named(k);
        return broken(r, "no gauge " + excerpt(a[0]) + " on the panel (" + names + ")");
    }
    r.picked = i;
    return PASSED;
}

Outcome do_unload(Run &r, const std::vector<std::string> &)
{
    unload_all(r);
    return PASSED;
}

/* The service call on the module, on every gauge of the panel in its
 * order, or on the panel's gauge named after it. */
Outcome do_service(Run &r, int32_t id, const std::vector<std::string> &a, size_t at)
{
    // the gauges start or end afresh, the button not held
    if (id == PANEL_SERVICE_PRE_INITIALIZE || id == PANEL_SERVICE_PRE_KILL) {
        r.session.release();
        r.running = id == PANEL_SERVICE_PRE_INITIALIZE;
    }
    if (a.size() <= at) {
        r.session.service(id);
        return PASSED;
    }
    int i = r.session.panel().find(a[at]);
    if (i < 0)
        return broken(r, "no gauge " + excerpt(a[at]) + " on the panel");
    r.session.panel().gauge(static_cast<size_t>(i)).service(id);
    return PASSED;
}

Outcome do_init(Run &r, const std::vector<std::string> &a) { return do_service(r, PANEL_SERVICE_PRE_INITIALIZE, a, 0); }
Outcome do_kill(Run &r, const std::vector<std::string> &a) { return do_service(r, PANEL_SERVICE_PRE_KILL, a, 0); }

Outcome do_service_id(Run &r, const std::vector<std::string> &a)
{
    int32_t id;
    if (!int32(a[0], id))
        return broken(r, "not a signed 32-bit service id: " + excerpt(a[0]));
    return do_service(r, id, a, 1);
}


Outcome do_frame(Run &r, const std::vector<std::string> &a)
{
    uint32_t n = 1;
    if (!a.empty() && repeats(r, a[0], "frames", n) != PASSED)
        return BROKEN;
    for (uint32_t i = 0; i < n; i++)
        frame(r);
    r.said = std::to_string(r.session.frames());
    return PASSED;
}

/* A frame of MS milliseconds of real time for each MS (frame_loop.h);
 * the live host ticks one at a time. */
Outcome do_tick(Run &r, const std::vector<std::string> &a)
{
    if (r.live != nullptr && a.size() != 1)
        return broken(r, "the live host ticks one frame at a time: tick MS");
    std::vector<uint32_t> ticks;
    for (const std::string &w : a) {
        uint32_t ms;
        if (!read_token(w, ms) || ms > MAX_TICK_MS)
            return broken(r, "not a tick of 0 to " + std::to_string(MAX_TICK_MS) + " milliseconds: " + excerpt(w));
        ticks.push_back(ms);
    }
    for (uint32_t ms : ticks)
        tick(r, ms);
    if (r.live != nullptr)
        r.live->ticked(r);
    return PASSED;
}

/* N frames on the clock, for the bench: prints the mean time of a frame
 * (with `draw`, of a frame and drawing the picture after it) and whether
 * GaugeSound is in the process while they ran. */
Outcome do_time(Run &r, const std::vector<std::string> &a)
{
    uint32_t n;
    if (repeats(r, a[0], "frames", n) != PASSED)
        return BROKEN;
    if (n == 0)
        return broken(r, "not a number of frames: 0");
    bool drawing = a.size() == 2;
    if (drawing && a[1] != "draw")
        return broken(r, "time N [draw], not " + excerpt(a[1]));
    Image picture;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < n; i++) {
        frame(r);
        if (drawing)
            draw(r, picture, false);
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    std::printf("time: %u frames, %.3f us/frame, GaugeSound %s\n", n, spent.count() / n,
                sound_loaded() ? "loaded" : "not loaded");
    return PASSED;
}

/* Live, the variables are the panel's: a token the table of names knows
 * or one a loaded gauge reads.  Anything else is refused, the reason naming
 * it and the known tokens nearest it by number, so that what a page sets
 * cannot grow the store, and every frame's list, past the panel's own. */
bool live_variable(Run &r, uint32_t t, std::string &why)
{
    if (find_token(t) != nullptr)
        return true;
    ReadTokens read;
    Panel &panel = r.session.panel();
    for (size_t i = 0; i < panel.size(); i++)
        add_read_tokens(panel.gauge(i), read);
    if (read.count(t) != 0)
        return true;
    for (const Name &n : all_names())
        if (n.kind == Kind::token)
            read.insert(n.number);
    std::vector<uint32_t> known(read.begin(), read.end());
    auto distance = [t](uint32_t k) { return k > t ? k - t : t - k; };
    std::stable_sort(known.begin(), known.end(),
                     [&distance](uint32_t x, uint32_t y) { return distance(x) < distance(y); });
    why = "token " + std::to_string(t) + " is no variable of this panel (the table of names has it not and no "
          "loaded gauge reads it); nearest:";
    for (size_t i = 0; i < known.size() && i < 3; i++)
        why += (i ? ", " : " ") + shown_token(known[i]);
    return false;
}

/* Every pair is read before any is set: a bad one sets none. */
Outcome do_set(Run &r, const std::vector<std::string> &a)
{
    if (a.size() % 2 != 0)
        return broken(r, "set takes TOKEN VALUE pairs, not " + std::to_string(a.size()) + " words");
    std::vector<std::pair<uint32_t, double>> pairs;
    for (size_t i = 0; i + 1 < a.size(); i += 2) {
        uint32_t t;
        double v;
        if (token(r, a[i], t) != PASSED)
            return BROKEN;
        if (t == 0)
            return broken(r, "token 0 is no variable; it always reads 0");
        if (std::string why; r.live != nullptr && !live_variable(r, t, why))
            return broken(r, why);
        if (!read_value(a[i + 1], v))
            return broken(r, "not a value: " + excerpt(a[i + 1]));
        pairs.push_back({t, v});
    }
    for (auto [t, v] : pairs) {
        r.session.set(t, v);
        if (!r.said.empty())
            r.said += ' ';
        r.said += std::to_string(t);
        r.said += ' ';
        r.said += number_text(v);
        // a module not yet loaded is asked once it is
        if (r.loaded())
            warn_unread(r, {t});
        else if (r.unchecked.size() < Gauge::KEPT)
            r.unchecked.push_back(t);
    }
    return PASSED;
}

Outcome do_simulation(Run &r, const std::vector<std::string> &a)
{
    if (a[0] != "on" && a[0] != "off")
        return broken(r, "simulation on or off, not " + excerpt(a[0]));
    r.session.aircraft().switch_on(a[0] == "on");
    r.said = a[0];
    return PASSED;
}

/* A page has drawn frame F, MS after its display's refresh began: a web
 * server paces its frames by it and keeps the line to itself; taken here,
 * it is checked to name a frame made. */
Outcome do_drawn(Run &r, const std::vector<std::string> &a)
{
    uint32_t f, ms;
    if (!read_token(a[0], f) || f > r.session.frames())
        return broken(r, "not a frame made (0 to " + std::to_string(r.session.frames()) + "): " + excerpt(a[0]));
    if (!read_token(a[1], ms) || ms > 1000)
        return broken(r, "not 0 to 1000 milliseconds after a refresh: " + excerpt(a[1]));
    r.said = a[0] + " " + a[1];
    return PASSED;
}

Outcome do_rate(Run &r, const std::vector<std::string> &a)
{
    uint32_t n;
    if (!read_token(a[0], n) || !r.session.aircraft().set_rate(n))
        return broken(r, "not a rate of 1 to " + std::to_string(MAX_RATE) + " frames a second: " + excerpt(a[0]));
    r.said = a[0];
    return PASSED;
}

Outcome do_fly(Run &r, const std::vector<std::string> &a)
{
    std::string why;
    // live, a flight is a file of its own name, opened without following
    // a link: what the server offered by its name is what is read
    if (!r.session.aircraft().fly(a[0], r.folder, why, r.live != nullptr))
        return broken(r, excerpt(shown(why), SHOWN_PATH));
    r.said = excerpt(a[0]);
    // a script that replays it takes the file from wherever it lies
    std::string full;
    if (!r.folder.empty() || !absolute_path(a[0], full, why))
        full = a[0];
    r.replay = join_words({"fly", full});
    return PASSED;
}

/* What a recorded flight holds: every token of the table of names with a
 * range, but those the host moves itself again in the replay: the tick
 * counter (the clock's) and the gyro's drift (made by the gyro's own
 * events).  The keys (what a toggle switches), the marker signal and the
 * clock's seconds go in steps, the rest in ramps. */
std::vector<FlightWriter::Track> flight_tracks()
{
    std::set<uint32_t> stepped;
    for (const Name &n : all_names())
        if (n.kind == Kind::event && n.effect == Effect::toggle)
            stepped.insert(n.target);
    for (const char *name : {"marker_signal", "clock_second"})
        stepped.insert(find_name(name)->number);
    std::vector<FlightWriter::Track> tracks;
    for (const Name &n : all_names())
        if (n.kind == Kind::token && n.ends != Ends::none && n.number != find_name("tick_count")->number &&
            n.number != find_name("gyro_drift")->number)
            tracks.push_back({n.number, stepped.count(n.number) != 0});
    return tracks;
}

bool write_recorded(FlightRecording &f)
{
    f.failed.clear();
    return write_file(f.path, f.writer->text(), f.failed);
}

std::string seconds_text(double t) { return number_text(std::round(t * 1000.0) / 1000.0); }

/* record-flight on FILE [RATE], record-flight off. */
Outcome do_record_flight(Run &r, const std::vector<std::string> &a)
{
    FlightRecording &f = r.flight_record;
    if (a[0] == "off" && a.size() == 1) {
        if (!f.writer)
            return broken(r, "record-flight off: no flight is being recorded");
        bool wrote = write_recorded(f);
        std::string path = f.path, why = f.failed;
        bool full = f.writer->full();
        double length = f.writer->time();
        f = FlightRecording{};
        if (!wrote)
            return broken(r, "cannot write the recorded flight " + excerpt(shown(path), SHOWN_PATH) + ": " + why);
        r.said = join_words({"off", path, seconds_text(length)}) + (full ? " full" : "");
        return PASSED;
    }
    if (a[0] != "on" || a.size() < 2)
        return broken(r, "record-flight on FILE [RATE] or record-flight off");
    if (f.writer)
        return broken(r, "a flight is being recorded already, into " + excerpt(shown(f.path), SHOWN_PATH));
    uint32_t rate = 10;
    if (a.size() == 3 && (!read_token(a[2], rate) || rate < 1 || rate > MAX_RECORD_RATE))
        return broken(r, "not a rate of 1 to " + std::to_string(MAX_RECORD_RATE) + " samples a second: " +
                             excerpt(a[2]));
    Aircraft &air = r.session.aircraft();
    if (!air.on())
        return broken(r, "the simulation is off, and its clock times a recorded flight: simulation on first");
    f.path = script_file(r, a[1]);
    f.rate = rate;
    f.start = air.time();
    f.writer = std::make_unique<FlightWriter>(
        flight_tracks(), std::vector<std::string>{
                             "Recorded by the panel host from its variables, " + std::to_string(rate) +
                             " samples a second;", "times in seconds of the simulation's clock from the start."});
    sample_flight(r);
    if (!write_recorded(f)) {
        std::string why = "cannot write " + excerpt(shown(f.path), SHOWN_PATH) + ": " + f.failed;
        f = FlightRecording{};
        return broken(r, why);
    }
    r.said = join_words({"on", f.path, std::to_string(rate)});
    return PASSED;
}

/* The mouse on the module, in its pixels, or on the panel, in its points.
 * A press that no rectangle takes holds nothing. */
void press(Run &r, int32_t x, int32_t y)
{
    Panel::Pressed at = r.session.press(x, y);
    if (r.session.panel().held() < 0)
        r.session.release();
    r.said = at.rect < 0 ? "none" : std::to_string(at.gauge) + " " + std::to_string(at.rect);
}
void move(Run &r, int32_t x, int32_t y) { r.session.move(x, y); }
void release(Run &r) { r.session.release(); }

Outcome do_click(Run &r, const std::vector<std::string> &a)
{
    int32_t p[2];
    if (points(r, a, 2, p) != PASSED)
        return BROKEN;
    press(r, p[0], p[1]);
    release(r);
    return PASSED;
}

/* A hold's or a drag's N coordinates and the count after them (WHAT it
 * counts), then the press at its first point. */
Outcome stroke(Run &r, const std::vector<std::string> &a, size_t n, int32_t *p, const char *what, uint32_t &count)
{
    if (points(r, a, n, p) != PASSED || repeats(r, a[n], what, count) != PASSED)
        return BROKEN;
    press(r, p[0], p[1]);
    return PASSED;
}

/* The press, then N frames with the button down, each frame's first call
 * the repeat (frame_loop.h): a repeat rectangle is called on the press and
 * once more per frame held, N + 1 calls in all. */
Outcome do_hold(Run &r, const std::vector<std::string> &a)
{
    int32_t p[2];
    uint32_t n;
    if (stroke(r, a, 2, p, "frames", n) != PASSED)
        return BROKEN;
    for (uint32_t i = 0; i < n; i++)
        frame(r);
    release(r);
    return PASSED;
}

/* The press at the start, STEPS equal moves to the end (each step's point
 * truncated toward zero), the release. */
Outcome do_drag(Run &r, const std::vector<std::string> &a)
{
    int32_t p[4];
    uint32_t steps;
    if (stroke(r, a, 4, p, "steps", steps) != PASSED)
        return BROKEN;
    for (uint32_t k = 1; k <= steps; k++) {
        int64_t x = p[0] + (static_cast<int64_t>(p[2]) - p[0]) * k / steps;
        int64_t y = p[1] + (static_cast<int64_t>(p[3]) - p[1]) * k / steps;
        move(r, static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    release(r);
    return PASSED;
}

/* The button down, the pointer moved and the button up, one at a time,
 * as the live panel takes them: frames may run between them.  A press
 * first lets go of a button still held. */
Outcome do_press(Run &r, const std::vector<std::string> &a)
{
    int32_t p[2];
    if (points(r, a, 2, p) != PASSED)
        return BROKEN;
    release(r);
    press(r, p[0], p[1]);
    return PASSED;
}

Outcome do_move(Run &r, const std::vector<std::string> &a)
{
    int32_t p[2];
    if (points(r, a, 2, p) != PASSED)
        return BROKEN;
    move(r, p[0], p[1]);
    return PASSED;
}

Outcome do_release(Run &r, const std::vector<std::string> &)
{
    release(r);
    return PASSED;
}

/* play, pause and step [N]: the flight's clock, as on the live panel. */
Outcome do_flight_clock(Run &r, const std::vector<std::string> &a, const char *what)
{
    Aircraft &air = r.session.aircraft();
    if (air.flight() == nullptr)
        return broken(r, std::string(what) + ": no flight (fly FILE first)");
    std::string c = what;
    if (c == "play") {
        air.play();
    } else if (c == "pause") {
        air.pause();
    } else {
        uint32_t n = 1;
        if (!a.empty() && repeats(r, a[0], "frames", n) != PASSED)
            return BROKEN;
        if (air.playing() && !air.flight_over())
            return broken(r, "step: the flight is playing; pause it first");
        air.step(n);
    }
    return PASSED;
}

Outcome do_play(Run &r, const std::vector<std::string> &a) { return do_flight_clock(r, a, "play"); }
Outcome do_pause(Run &r, const std::vector<std::string> &a) { return do_flight_clock(r, a, "pause"); }
Outcome do_step(Run &r, const std::vector<std::string> &a) { return do_flight_clock(r, a, "step"); }

Outcome do_sound(Run &r, const std::vector<std::string> &a)
{
    Sound s;
    if (a[0] == "present")
        s = Sound::present;
    else if (a[0] == "absent")
        s = Sound::absent;
    else if (a[0] == "no-terminate")
        s = Sound::no_terminate;
    else
        return broken(r, "sound present, absent or no-terminate, not " + excerpt(a[0]));
    std::string why;
    if (!choose_sound(s, why))
        return broken(r, why);
    r.sound = r.said = a[0];
    return PASSED;
}

/* The host's process as a user of GaugeSound besides the gauges: it takes
 * a reference on the library (loading it when no one holds it) or gives
 * one of its own back. */
Outcome do_sound_holder(Run &r, const std::vector<std::string> &a)
{
    std::string why;
    if (a[0] == "take") {
        if (!take_sound(why))
            return broken(r, why);
        r.sound_held++;
        return PASSED;
    }
    if (a[0] != "give")
        return broken(r, "sound-holder take or give, not " + excerpt(a[0]));
    if (r.sound_held == 0)
        return broken(r, "the process holds no reference of its own on GaugeSound");
    if (!give_sound(why))
        return broken(r, why);
    r.sound_held--;
    return PASSED;
}

Outcome do_render(Run &r, const std::vector<std::string> &a)
{
    bool hotspots = false;
    if (a.size() == 2) {
        if (a[1] != "hotspots")
            return broken(r, "render FILE.png [hotspots], not " + excerpt(a[1]));
        hotspots = true;
    }
    draw(r, r.last_render, hotspots);
    r.rendered = true;
    std::string why;
    if (!write_png(r.last_render, script_file(r, a[0]), why))
        return broken(r, "cannot write " + excerpt(a[0], SHOWN_PATH));
    return PASSED;
}

// The live view's own verbs are its (LiveView, live.cpp).
Outcome do_picture(Run &r, const Args &a) { return r.live->picture(r, a); }
Outcome do_state(Run &r, const Args &a) { return r.live->state(r, a); }
Outcome do_names(Run &r, const Args &a) { return r.live->names(r, a); }
Outcome do_reload(Run &r, const Args &a) { return r.live->reload(r, a); }
Outcome do_place(Run &r, const Args &a) { return r.live->place(r, a); }
Outcome do_save(Run &r, const Args &a) { return r.live->save(r, a); }
Outcome do_record(Run &r, const Args &a) { return r.live->record(r, a); }

// The words of the rows the live page's messages name (PAGE), by the keys
// of those messages.
constexpr long long INT32_LOW = -2147483648LL, INT32_HIGH = 2147483647LL;
constexpr PageWord POINT_WORDS[] = {{"x", WordKind::WHOLE, INT32_LOW, INT32_HIGH},
                                {"y", WordKind::WHOLE, INT32_LOW, INT32_HIGH}, {}};
constexpr PageWord SET_WORDS[] = {{"token", WordKind::WHOLE, 1, 0xFFFFFFFFLL}, {"value", WordKind::NUMBER}, {}};
constexpr PageWord SWITCH_WORDS[] = {{"on", WordKind::SWITCH}, {}};
constexpr PageWord RATE_WORDS[] = {{"rate", WordKind::WHOLE, 1, MAX_RATE}, {}};
constexpr PageWord FLY_WORDS[] = {{"flight", WordKind::NAME}, {}};
constexpr PageWord STEP_WORDS[] = {{"frames", WordKind::WHOLE, 1, MAX_COUNT}, {}};
constexpr PageWord SOUND_WORDS[] = {{"library", WordKind::CHOICE, 0, 0, "present|absent|no-terminate"}, {}};
constexpr PageWord RECORD_WORDS[] = {{"on", WordKind::SWITCH}, {"picture", WordKind::CHOICE, 0, 0, "picture"}, {}};
constexpr PageWord SAVE_WORDS[] = {{"how", WordKind::CHOICE, 0, 0, "over"}, {}};
constexpr PageWord RELOAD_WORDS[] = {{"gauge", WordKind::WHOLE, 0, PANEL_MAX_GAUGES - 1}, {}};
constexpr PageWord PLACE_WORDS[] = {{"gauge", WordKind::WHOLE, 0, PANEL_MAX_GAUGES - 1},
                                {"x", WordKind::WHOLE, 0, PANEL_MAX_SIZE - 1},
                                {"y", WordKind::WHOLE, 0, PANEL_MAX_SIZE - 1},
                                {"width", WordKind::WHOLE, 0, GAUGE_MAX_WIDTH}, {}};
constexpr PageWord NO_WORDS[] = {{}};
constexpr PageWord TICK_WORDS[] = {{"ms", WordKind::WHOLE, 0, MAX_TICK_MS}, {}};
constexpr PageWord DRAWN_WORDS[] = {{"frame", WordKind::WHOLE, 0, 0xFFFFFFFFLL}, {"late", WordKind::WHOLE, 0, 1000}, {}};

Outcome do_rows(Run &r, const Args &);

/* The verbs of the scripts and of the live host, in the order the help
 * lists them: each its name, the words it takes, where it is taken, its
 * handler and its help.  A script takes the SCRIPT rows, the live host the
 * LIVE rows, both the same handler. */
const Command ROWS[] = {
    {"load", 1, 1, "load MODULE", SCRIPT, do_load,
     "load the module (no service call); a path is\n"
     "taken from the script's folder"},
    {"panel", 1, 1, "panel FILE", SCRIPT, do_panel,
     "load every module of the panel file (a path from\n"
     "the script's folder) into this process, in place\n"
     "of what was loaded; no service call"},
    {"panel-lines", 1, -1, "panel-lines LINE...", SCRIPT, do_panel_lines,
     "load the panel these words state, each a line of\n"
     "a panel file, as panel FILE does; a plate line\n"
     "names its picture by a path from the script's\n"
     "folder (a recording states its panel so)"},
    {"gauge", 1, 1, "gauge NAME", SCRIPT, do_gauge,
     "the panel's gauge of module NAME is the one that\n"
     "expectations of elements, events and lookups\n"
     "address from now on"},
    {"unload", 0, 0, "unload", SCRIPT | MODULE, do_unload,
     "free it (every gauge of a panel); a later load\n"
     "starts from fresh state"},
    {"init", 0, 1, "init [GAUGE]", SCRIPT | LIVE | MODULE | REPLAYS, do_init,
     "the service routine with 4 (pre-initialise); on a\n"
     "panel every gauge's in order, or GAUGE's; a held\n"
     "button is released first"},
    {"kill", 0, 1, "kill [GAUGE]", SCRIPT | LIVE | MODULE | REPLAYS, do_kill,
     "the service routine with 12 (pre-kill), likewise"},
    {"service", 1, 2, "service ID [GAUGE]", SCRIPT | LIVE | MODULE | REPLAYS, do_service_id,
     "the service routine with any signed 32-bit id"},
    {"frame", 0, 1, "frame [N]", SCRIPT | LIVE | MODULE | REPLAYS, do_frame,
     "N frames (default 1): pre-update (6), every\n"
     "element's callbacks in drawing order, pre-draw (10);\n"
     "on a panel each gauge's frame in panel order"},
    {"tick", 1, MAX_TICKS_A_LINE, "tick MS [MS]...", SCRIPT | LIVE | MODULE | REPLAYS, do_tick,
     "a frame of MS milliseconds (0 to 1000) of real\n"
     "time for each MS: the clock moves on MS times the\n"
     "speed (rate / 18); a held repeat rectangle repeats\n"
     "0.5 s after the press, then 10 a second; live, one\n"
     "MS, and the reply is what the frame changed (tick\n"
     "F N, below)", TICK_WORDS},
    {"time", 1, 2, "time N [draw]", SCRIPT | MODULE, do_time,
     "N frames on the clock, each drawn with draw;\n"
     "prints the mean time of a frame and whether\n"
     "GaugeSound is loaded"},
    {"set", 2, 2 * MAX_SET_PAIRS, "set TOKEN VALUE [TOKEN VALUE]...", SCRIPT | LIVE | REPLAYS | PAGE, do_set,
     "simulation variables (all are 0 until set), up to\n"
     "32 pairs, by name or number; a bad pair sets none;\n"
     "a token no loaded gauge reads is set with a warning;\n"
     "live, only a named token or one a loaded gauge\n"
     "reads is taken", SET_WORDS},
    {"simulation", 1, 1, "simulation on|off", SCRIPT | LIVE | REPLAYS | PAGE, do_simulation,
     "the simulated aircraft (off at the start): on, the\n"
     "events sent take effect before the next frame and\n"
     "every frame moves the clock (tokens 1 and 5); the\n"
     "first switch on sets every named token to its\n"
     "start value", SWITCH_WORDS},
    {"rate", 1, 1, "rate N", SCRIPT | LIVE | REPLAYS | PAGE, do_rate,
     "the simulation's frames a second (18 at the start)", RATE_WORDS},
    {"fly", 1, 1, "fly FILE", SCRIPT | LIVE | REPLAYS | PAGE, do_fly,
     "play the flight from the clock's time now (the\n"
     "simulation switched on); a relative FILE is taken\n"
     "from the script's folder; live, only a file of its\n"
     "own name, opened without following a link", FLY_WORDS},
    {"record-flight", 1, 3, "record-flight on FILE [RATE] | off", SCRIPT | LIVE, do_record_flight,
     "on: the variables recorded as a flight into FILE\n"
     "(from the script's folder), RATE samples a second\n"
     "(1 to 60, default 10) of the simulation's clock,\n"
     "which must be on: each sample a line's end, keys,\n"
     "markers and clock seconds as steps, the rest as\n"
     "ramps; the file is written whole once a clock\n"
     "second; off: written with its end, the reply its\n"
     "path and length (full: it reached a reader's\n"
     "bound and stopped there); fly plays it"},
    {"click", 2, 2, "click X Y", SCRIPT | LIVE | MODULE | REPLAYS, do_click,
     "press and release at gauge pixel X,Y (panel point\n"
     "once a panel is loaded); no frame"},
    {"hold", 3, 3, "hold X Y N", SCRIPT | LIVE | MODULE | REPLAYS, do_hold,
     "press, N frames with the button down, release: a\n"
     "repeat rectangle is called on the press and once\n"
     "more before every frame, N + 1 calls"},
    {"drag", 5, 5, "drag X1 Y1 X2 Y2 STEPS", SCRIPT | LIVE | MODULE | REPLAYS, do_drag,
     "press, STEPS equal moves to X2,Y2, release; no\n"
     "frame; the drag stays with the pressed gauge and\n"
     "rectangle"},
    {"press", 2, 2, "press X Y", SCRIPT | LIVE | MODULE | REPLAYS | PAGE, do_press,
     "the button goes down at X,Y (gauge pixel, or\n"
     "panel point once a panel is loaded); frames may\n"
     "run before the release, a held repeat rectangle\n"
     "called before each; live, the reply names the\n"
     "gauge and the rectangle pressed (or none)", POINT_WORDS},
    {"move", 2, 2, "move X Y", SCRIPT | LIVE | MODULE | REPLAYS | PAGE, do_move,
     "the pointer to X,Y: a held drag rectangle is\ncalled", POINT_WORDS},
    {"release", 0, 0, "release", SCRIPT | LIVE | MODULE | REPLAYS | PAGE, do_release, "the button comes up", NO_WORDS},
    {"play", 0, 0, "play", SCRIPT | LIVE | REPLAYS | PAGE, do_play, "the flight's clock runs", NO_WORDS},
    {"pause", 0, 0, "pause", SCRIPT | LIVE | REPLAYS | PAGE, do_pause, "the flight's clock stands; events still take\neffect", NO_WORDS},
    {"step", 0, 1, "step [N]", SCRIPT | LIVE | REPLAYS | PAGE, do_step,
     "the flight's clock runs the next N frames\n(default 1) and stands; refused while it plays", STEP_WORDS},
    {"sound", 1, 1, "sound present|absent|no-terminate", SCRIPT | LIVE | REPLAYS | PAGE, do_sound,
     "which GaugeSound the system finds from now on:\n"
     "one whose TerminateSounds the host counts (the\n"
     "start), none, or one without TerminateSounds", SOUND_WORDS},
    {"sound-holder", 1, 1, "sound-holder take|give", SCRIPT, do_sound_holder,
     "the host's process takes a reference on\n"
     "GaugeSound, as another user of it would, or gives\n"
     "one of its own back"},
    {"render", 1, 2, "render FILE.png [hotspots]", SCRIPT | MODULE, do_render,
     "write the module of load (or the whole panel) as\n"
     "it stands; a relative FILE is taken from the\n"
     "script's folder"},
    {"picture", 0, 0, "picture", LIVE, do_picture,
     "the whole frame (picture F N, below): the state as\n"
     "the last tick left it and the panel as runs\n"
     "against an empty picture, for a client that joins\n"
     "or has fallen behind"},
    {"drawn", 2, 2, "drawn F MS", LIVE | PAGE, do_drawn,
     "a page has put frame F on its screen, MS\n"
     "milliseconds after its display's refresh began;\n"
     "the web server sends the next frame once every\n"
     "page that says so has drawn the last, in time for\n"
     "their next refresh, and passes no drawn on", DRAWN_WORDS},
    {"state", 0, 0, "state", LIVE, do_state,
     "the panel as JSON: gauges and their areas, the\n"
     "panel, the simulation and its flight, variables,\n"
     "events sent since the last tick, mouse\n"
     "rectangles in panel pixels"},
    {"rows", 0, 0, "rows", LIVE, do_rows,
     "the rows the live host takes as JSON: each its\n"
     "name, word counts and usage, and for those the\n"
     "live page's messages name (page) and tick the\n"
     "keys and ranges of their words"},
    {"names", 0, 0, "names", LIVE, do_names,
     "the names and meanings of the tokens and events,\n"
     "as JSON"},
    {"reload", 0, 1, "reload [G]", LIVE | PAGE, do_reload,
     "the panel file read again (its gauges, places and\n"
     "plate) and every gauge killed, freed, loaded and\n"
     "started again from its file, or gauge G alone;\n"
     "the variables stay", RELOAD_WORDS},
    {"place", 4, 4, "place G X Y W", LIVE | PAGE, do_place,
     "gauge G's top-left to panel pixel X,Y, drawn W\n"
     "pixels wide (0: its own width)", PLACE_WORDS},
    {"record", 1, 2, "record on|off [picture]", LIVE | PAGE, do_record,
     "on: every gauge started again from its file, and\n"
     "what is done from then on recorded; off: written\n"
     "beside the panel file as a script that states the\n"
     "panel and its variables as they stood, replays\n"
     "what was done and expects what the panel then\n"
     "shows, with picture its picture too, a PNG beside\n"
     "it (the script's path in the reply)", RECORD_WORDS},
    {"save", 0, 1, "save [over]", LIVE | PAGE, do_save,
     "the panel file written back, its comments and\n"
     "spacing kept, over the file a link names and with\n"
     "its permissions; refused without a panel file,\n"
     "for a file of more than one name (a hard link)\n"
     "and for one changed on disk since the host read it,\n"
     "saying the lines only on disk and only here; save\n"
     "over writes over that change", SAVE_WORDS},
};

/* A text of the table (names, usages, keys, choices) as a JSON string. */
std::string json_text(const char *s)
{
    std::string q = "\"";
    for (; *s != '\0'; s++) {
        if (*s == '"' || *s == '\\')
            q += '\\';
        q += *s;
    }
    return q + "\"";
}

const char *kind_word(WordKind k)
{
    switch (k) {
    case WordKind::WHOLE: return "whole";
    case WordKind::NUMBER: return "number";
    case WordKind::CHOICE: return "choice";
    case WordKind::SWITCH: return "switch";
    case WordKind::NAME: return "name";
    }
    return "";
}

/* Every LIVE row as JSON, in the table's order: {"name", "min", "max",
 * "usage", "page"}, and for a PAGE row its "words", each {"key", "kind"}
 * with "low" and "high" for a whole number, "choices" for a choice. */
Outcome do_rows(Run &r, const Args &)
{
    std::string j = "[";
    for (const Command &c : ROWS) {
        if ((c.where & LIVE) == 0)
            continue;
        j += std::string(j.size() > 1 ? "," : "") + "{\"name\":" + json_text(c.name) +
             ",\"min\":" + std::to_string(c.min_args) + ",\"max\":" + std::to_string(c.max_args) +
             ",\"usage\":" + json_text(c.usage) + ",\"page\":" + ((c.where & PAGE) ? "true" : "false");
        if (c.words != nullptr) {
            j += ",\"words\":[";
            for (const PageWord *w = c.words; w->key != nullptr; w++) {
                j += std::string(w == c.words ? "" : ",") + "{\"key\":" + json_text(w->key) + ",\"kind\":\"" +
                     kind_word(w->kind) + "\"";
                if (w->kind == WordKind::WHOLE)
                    j += ",\"low\":" + std::to_string(w->lo) + ",\"high\":" + std::to_string(w->hi);
                if (w->choices != nullptr) {
                    j += ",\"choices\":[";
                    std::string all = w->choices;
                    for (size_t at = 0, n = 0; at <= all.size(); n++) {
                        size_t end = std::min(all.find('|', at), all.size());
                        j += std::string(n ? "," : "") + json_text(all.substr(at, end - at).c_str());
                        at = end + 1;
                    }
                    j += "]";
                }
                j += "}";
            }
            j += "]";
        }
        j += "}";
    }
    j += "]";
    r.reply = "rows " + std::to_string(j.size()) + "\n" + j;
    return PASSED;
}

}

extern const Commands COMMANDS = {ROWS, std::size(ROWS)};

void sample_flight(Run &r)
{
    FlightRecording &f = r.flight_record;
    if (!f.writer || f.writer->full())
        return;
    double t = r.session.aircraft().time() - f.start;
    if (t + 1e-9 < f.next)
        return;
    f.writer->sample(t, r.session.store());
    f.next = (std::floor(t * f.rate + 1e-9) + 1.0) / f.rate;
    if (t >= f.written + 1.0 || f.writer->full()) {
        write_recorded(f);
        f.written = t;
    }
}

}
