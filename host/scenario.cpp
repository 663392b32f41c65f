// Reading and running a scenario script; see scenario.h.
#include "scenario.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

#include "core.h"
#include "process.h"
#include "kinds.h"
#include "render.h"

namespace kx {

namespace {

// ---- reading numbers ----------------------------------------------------

/* An integer in decimal or 0x hex, with an optional sign. */
bool integer(const std::string &s, long long &out)
{
    // An empty word is refused here because the next lines read s[0]; a lone sign passes this test
    // and is refused further down, where no digit is left after it.
    if (s.empty())
        return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    bool negative = s[0] == '-';
    int base = 10;
    // The prefix counts only when something follows it, so "0x" alone stays decimal and fails on
    // the 'x'. The sign comes before the prefix: "-0x10" is -16.
    if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // At most 16 digits, leading zeros included. Longer words are refused whatever their value.
    if (i >= s.size() || s.size() - i > 16)
        return false;
    long long v = 0;
    for (; i < s.size(); i++) {
        // Letters are digits only in base 16; in decimal they give -1 like any other stray
        // character, which refuses the whole word.
        int d = std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0'
              : base == 16 && std::isxdigit(static_cast<unsigned char>(s[i])) ? (std::tolower(s[i]) - 'a' + 10)
              : -1;
        if (d < 0)
            return false;
        v = v * base + d;
        // Testing after each digit keeps v at or below 0xFFFFFFFF before the next multiplication,
        // so the long long cannot overflow. The limit is on the magnitude, before the sign: the
        // results run from -4294967295 to 4294967295, and callers narrow that range for
        // themselves.
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    out = negative ? -v : v;
    return true;
}

}

// Accepts 0 to 0xFFFFFFFF in decimal or hex. "-0" passes too, as its value is 0, while "-1" does
// not. out is left alone on failure.
bool read_token(const std::string &s, uint32_t &out)
{
    long long v;
    if (!integer(s, v) || v < 0)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Three readings are tried in turn: nan by its spellings, then a whole number, then whatever
// strtod takes in full. Infinities and exponents get through by the last one, so a caller that
// needs a finite number must test for it.
bool read_value(const std::string &s, double &out)
{
    if (s == "nan" || s == "+nan" || s == "-nan") {
        out = std::nan("");
        return true;
    }
    long long v;
    if (integer(s, v)) {
        // An integer zero has no sign, so the minus is taken from the text: "-0" and "-0x0" become
        // -0.0. This matters because a value compared without a tolerance tells -0 from 0.
        out = v == 0 && s[0] == '-' ? -0.0 : static_cast<double>(v);
        return true;
    }
    // A word with an x that integer() refused must stop here, since strtod reads hex floats and
    // would accept it. So 0x100000000 is refused, while 4294967296 goes on to strtod and is read.
    if (s.empty() || s.find_first_of("xX") != std::string::npos)
        return false;
    char *end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The whole word has to be used up: "1.5" passes, "1.5deg" does not. out may already hold the
    // leading number when this returns false.
    return end == s.c_str() + s.size();
}

namespace {

/* A signed 32-bit number; 0x80000000 to 0xFFFFFFFF stand for their
 * two's-complement pattern. */
bool int32(const std::string &s, int32_t &out)
{
    long long v;
    if (!integer(s, v) || v < -2147483648LL)
        return false;
    if (v > 2147483647LL) {
        // Above 2147483647 only the hex spelling is a bit pattern; the same number in decimal is
        // taken as out of range and refused.
        if (s.find_first_of("xX") == std::string::npos)
            return false;
        // Subtracting 2^32 gives the signed reading: 0xFFFFFFFF is 4294967295, which becomes -1,
        // and 0x80000000 becomes -2147483648.
        v -= 0x100000000LL;
    }
    out = static_cast<int32_t>(v);
    return true;
}

// A token-style number capped at a thousand million, used for element indexes and call counts
// rather than for loops; those go through repeats(), which has its own limit.
bool count(const std::string &s, uint32_t &out)
{
    return read_token(s, out) && out <= 1000000000u;
}

/* How much of a script line, and of a path, a message quotes. */
constexpr size_t SHOWN_LINE = 80;
constexpr size_t SHOWN_PATH = 400;

std::string text(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    std::string s = buf;
    // the shortest of %.15g and %.17g that reads back the same
    std::snprintf(buf, sizeof buf, "%.15g", v);
    // 0.1 prints as 0.10000000000000001 with 17 digits but as 0.1 with 15, and the latter reads
    // back equal, so it is shown. The v != v test picks the short form for a NaN, which never
    // equals itself.
    if (std::strtod(buf, nullptr) == v || v != v)
        s = buf;
    return s;
}

/* Without a tolerance a value is the same double, so -0 is not 0. */
bool same(double a, double b, double tolerance)
{
    // NaN matches NaN and nothing else, whatever the tolerance; a plain comparison would make an
    // expected nan impossible to meet.
    if (a != a || b != b)
        return a != a && b != b;
    // Equal values are settled before the subtraction because two equal infinities would subtract
    // to NaN and fail. Any positive tolerance also makes -0 and 0 the same.
    if (a == b)
        return tolerance > 0.0 || std::signbit(a) == std::signbit(b);
    return std::fabs(a - b) <= tolerance;
}

// ---- the script ---------------------------------------------------------

struct Line {
    int number;
    std::string source;                 // as written, without the comment
    // Holds all the words at first; read_script then removes the command's name, so a handler's
    // a[0] is its first argument.
    std::vector<std::string> words;
};

// What the commands of one script share. Handlers get it by reference and leave their results
// here: load resets rendered, render fills last_render, and a passing expectation raises checks.
struct Run {
    std::string folder;                 // the script's, for the paths it names
    // A reference, not a copy, so the caller's Places must outlive the run.
    const Places &places;
    Gauge panel;
    Image last_render;
    // True only while last_render belongs to the module now loaded, or last loaded; do_load clears
    // it so that an expectation cannot read the picture of an earlier module.
    bool rendered = false;
    int checks = 0;
    std::string why;                    // set by a command that fails or cannot run
    bool loaded_once = false;
    ProcessState before_load;           // the process as it was before the first load
};

using Handler = Outcome (*)(Run &, const std::vector<std::string> &);

struct Command {
    const char *name;                   // the first word, or "expect" and the second
    int min_args, max_args;             // words after the name; -1: any number
    const char *usage;
    // Tested by run_scenario before each call, so handlers marked true use the panel without
    // checking that a module is there.
    bool needs_module;
    Handler run;
    const char *help;                   // what it does, in lines of the help's width
};

// For a command that cannot be carried out or an expectation that cannot be decided, as opposed to
// failed(), which is for a gauge that did something else than expected. Both end the script, with
// different reports.
Outcome broken(Run &r, const std::string &why)
{
    r.why = why;
    return BROKEN;
}

Outcome failed(Run &r, const std::string &saw)
{
    r.why = "saw " + saw;
    return FAILED;
}

// The one place where checks goes up. Plain commands return PASSED directly, so the total in the
// final report counts expectations alone.
Outcome checked(Run &r)
{
    r.checks++;
    return PASSED;
}

/* A count of frames, repeats or steps: at most MAX_COUNT. */
Outcome repeats(Run &r, const std::string &word, const char *what, uint32_t &out)
{
    if (!read_token(word, out))
        return broken(r, std::string("not a number of ") + what + ": " + excerpt(word));
    if (out > MAX_COUNT)
        return broken(r, "more " + std::string(what) + " than the " + std::to_string(MAX_COUNT) +
                             " one command runs: " + excerpt(word));
    // PASSED here means only that the number was read, and nothing is added to the checks. Callers
    // return BROKEN otherwise, with the reason already in r.why.
    return PASSED;
}

/* Element E of the chain (E, or E.x, E.y, E.r), and which axis was named. */
Outcome element(Run &r, const std::string &word, Element *&e, char &axis)
{
    std::string index = word;
    axis = 0;
    // "3.y" splits into index "3" and axis 'y'; "3" alone leaves axis 0, which callers read as no
    // axis named. "3." is refused, since the empty text after the dot is no axis.
    size_t dot = word.find('.');
    if (dot != std::string::npos) {
        std::string a = word.substr(dot + 1);
        if (a != "x" && a != "y" && a != "r")
            return broken(r, "no axis '" + excerpt(a) + "' (x, y or r)");
        axis = a[0];
        index = word.substr(0, dot);
    }
    uint32_t i;
    if (!count(index, i))
        return broken(r, "not an element: " + excerpt(word));
    if (i >= r.panel.elements.size())
        return broken(r, "no element " + index + " (the gauge has " + std::to_string(r.panel.elements.size()) + ")");
    // Points into the panel's own list, so it is for use within the current command and must not
    // be kept across a load or unload.
    e = &r.panel.elements[i];
    return PASSED;
}

/* "a needle", "an icon", as a message names an element's kind. */
std::string kind_name(uint32_t kind)
{
    const ELEMENT_KIND *k = element_kind(kind);
    if (k == nullptr)
        return "of an unknown kind";
    return std::string(std::strchr("aeiou", k->name[0]) != nullptr ? "an " : "a ") + k->name;
}

/* The slot of the kind's axis of that first letter, or -1. */
int axis_slot(const ELEMENT_KIND &kind, char letter)
{
    // The position found here is also the index into the element's value array, so the order of a
    // kind's axes has to match the order in which its values are stored.
    for (size_t i = 0; i < kind.axis_count; i++)
        if (kind.axes[i].name[0] == letter)
            return static_cast<int>(i);
    return -1;
}

// ---- commands -----------------------------------------------------------

Outcome do_load(Run &r, const std::vector<std::string> &a)
{
    std::string why;
    // Cleared before anything can fail, so the old picture is dropped even when the load does not
    // succeed.
    r.rendered = false;
    std::string path = module_path(a[0], r.places, r.folder);
    // The snapshot has to come before the first load, as it is what "expect process unchanged"
    // compares with. Later loads keep it: a script that loads, unloads and loads again is still
    // measured against its very start.
    if (!r.loaded_once && !process_state(r.before_load, why))
        return broken(r, why);
    r.loaded_once = true;
    if (!r.panel.load(path, why))
        return broken(r, excerpt(shown(path), SHOWN_PATH) + ": " + why);
    return PASSED;
}

Outcome do_unload(Run &r, const std::vector<std::string> &)
{
    r.panel.unload();
    return PASSED;
}

Outcome do_service(Run &r, int32_t id)
{
    r.panel.service(id);
    return PASSED;
}

Outcome do_init(Run &r, const std::vector<std::string> &) { return do_service(r, PANEL_SERVICE_PRE_INITIALIZE); }
Outcome do_kill(Run &r, const std::vector<std::string> &) { return do_service(r, PANEL_SERVICE_PRE_KILL); }

Outcome do_service_id(Run &r, const std::vector<std::string> &a)
{
    int32_t id;
    if (!int32(a[0], id))
        return broken(r, "not a signed 32-bit service id: " + excerpt(a[0]));
    return do_service(r, id);
}

Outcome do_frame(Run &r, const std::vector<std::string> &a)
{
    uint32_t n = 1;
    // Without an argument n stays 1. "frame 0" is allowed and runs nothing.
    if (!a.empty() && repeats(r, a[0], "frames", n) != PASSED)
        return BROKEN;
    for (uint32_t i = 0; i < n; i++)
        r.panel.frame();
    return PASSED;
}

/* N frames on the clock, for the bench: prints the mean time of a frame
 * and whether GaugeSound is in the process while they ran. */
Outcome do_time(Run &r, const std::vector<std::string> &a)
{
    uint32_t n;
    if (repeats(r, a[0], "frames", n) != PASSED)
        return BROKEN;
    // Zero frames are refused here, unlike in do_frame, because the mean divides by n.
    if (n == 0)
        return broken(r, "not a number of frames: 0");
    // The steady clock is used because it cannot be set back or forward while the frames run. Only
    // the frames lie between the two readings; parsing and printing stay outside.
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < n; i++)
        r.panel.frame();
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    std::printf("time: %u frames, %.3f us/frame, GaugeSound %s\n", n, spent.count() / n,
                sound_loaded() ? "loaded" : "not loaded");
    return PASSED;
}

Outcome do_set(Run &r, const std::vector<std::string> &a)
{
    uint32_t token;
    double v;
    if (!read_token(a[0], token))
        return broken(r, "not a variable token: " + excerpt(a[0]));
    // Refused rather than ignored: a value stored under token 0 could never be seen by the gauge,
    // and the script would seem to have set something.
    if (token == 0)
        return broken(r, "token 0 is no variable; it always reads 0");
    if (!read_value(a[1], v))
        return broken(r, "not a value: " + excerpt(a[1]));
    r.panel.set(token, v);
    return PASSED;
}

// Reads the first n words into out, which must have room for n numbers. The words are there
// because the command table's minimum count was checked when the script was read.
Outcome points(Run &r, const std::vector<std::string> &a, size_t n, int32_t *out)
{
    for (size_t i = 0; i < n; i++)
        if (!int32(a[i], out[i]))
            return broken(r, "not a gauge pixel: " + excerpt(a[i]));
    return PASSED;
}

Outcome do_click(Run &r, const std::vector<std::string> &a)
{
    int32_t p[2];
    if (points(r, a, 2, p) != PASSED)
        return BROKEN;
    r.panel.press(p[0], p[1]);
    r.panel.release();
    return PASSED;
}

/* The press, then N frames with the button down, each frame after a
 * repeat: a repeat rectangle is called on the press and once more per
 * frame held, N + 1 calls in all. */
Outcome do_hold(Run &r, const std::vector<std::string> &a)
{
    int32_t p[2];
    uint32_t n;
    if (points(r, a, 2, p) != PASSED)
        return BROKEN;
    if (repeats(r, a[2], "frames", n) != PASSED)
        return BROKEN;
    r.panel.press(p[0], p[1]);
    // With N = 0 the loop is skipped, leaving a press and a release as in do_click.
    for (uint32_t i = 0; i < n; i++) {
        r.panel.repeat();
        r.panel.frame();
    }
    r.panel.release();
    return PASSED;
}

/* The press at the start, STEPS equal moves to the end (each step's point
 * truncated toward zero), the release. */
Outcome do_drag(Run &r, const std::vector<std::string> &a)
{
    int32_t p[4];
    uint32_t steps;
    if (points(r, a, 4, p) != PASSED)
        return BROKEN;
    if (repeats(r, a[4], "steps", steps) != PASSED)
        return BROKEN;
    r.panel.press(p[0], p[1]);
    // Starting at 1 leaves out the press point, and ending at k == steps lands exactly on the end
    // point. With 0 steps the loop body, and so its division, is not reached, and the release
    // follows the press directly.
    for (uint32_t k = 1; k <= steps; k++) {
        // The difference is taken in 64 bits because two 32-bit ends can lie up to 4294967295
        // apart. The division truncates the distance travelled from the start: 0 to 10 in 4 steps
        // visits 2, 5, 7, 10, and 10 to 0 visits 8, 5, 3, 0.
        int64_t x = p[0] + (static_cast<int64_t>(p[2]) - p[0]) * k / steps;
        int64_t y = p[1] + (static_cast<int64_t>(p[3]) - p[1]) * k / steps;
        r.panel.move(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    r.panel.release();
    return PASSED;
}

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
    // The picture is kept in the run as well as written out, since expect_pixel reads it from
    // memory and not from the file.
    render(r.panel, r.last_render, hotspots);
    r.rendered = true;
    std::string why;
    if (!write_png(r.last_render, a[0], why))
        return broken(r, "cannot write " + excerpt(a[0], SHOWN_PATH));
    return PASSED;
}

// ---- expectations -------------------------------------------------------

Outcome expect_event(Run &r, const std::vector<std::string> &a)
{
    uint32_t id;
    int32_t value;
    if (!read_token(a[0], id))
        return broken(r, "not an event id: " + excerpt(a[0]));
    if (!int32(a[1], value))
        return broken(r, "not a signed 32-bit value: " + excerpt(a[1]));
    Event e;
    // A mismatch further down has already used up the event, which does no harm as the first
    // failure ends the script.
    if (!r.panel.take_event(e)) {
        // No event to take can mean two things. With a count of 0 nothing is waiting, which is a
        // failed expectation. With a count above 0 the kept events are used up and later ones were
        // counted but not stored, so their ids are unknown and the check cannot be decided.
        if (r.panel.events_unread == 0)
            return failed(r, "no event");
        return broken(r, "the host keeps the oldest " + std::to_string(Gauge::KEPT) + " unread events, and " +
                             std::to_string(r.panel.events_unread) + " more are unread");
    }
    if (e.id != id || e.value != value) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "event 0x%X %d", static_cast<unsigned>(e.id), static_cast<int>(e.value));
        return failed(r, buf);
    }
    return checked(r);
}

Outcome expect_no_event(Run &r, const std::vector<std::string> &)
{
    // Tests the count and not the list, because the list holds only the oldest events and can be
    // empty while others are still unread. The message looks at the front event without taking it.
    if (r.panel.events_unread != 0) {
        char buf[96];
        if (r.panel.events.empty()) {
            std::snprintf(buf, sizeof buf, "%llu unread, past the oldest %zu the host keeps",
                          static_cast<unsigned long long>(r.panel.events_unread), Gauge::KEPT);
        } else {
            Event e = r.panel.events.front();
            std::snprintf(buf, sizeof buf, "%llu unread, the oldest 0x%X %d",
                          static_cast<unsigned long long>(r.panel.events_unread), static_cast<unsigned>(e.id),
                          static_cast<int>(e.value));
        }
        return failed(r, buf);
    }
    return checked(r);
}

Outcome tolerance(Run &r, const std::vector<std::string> &a, size_t at, double fallback, double &out)
{
    out = fallback;
    // The argument is optional, and at is its place among the words. Writing !(out >= 0) instead
    // of out < 0 refuses a NaN tolerance too, since a NaN fails both comparisons.
    if (a.size() > at && (!read_value(a[at], out) || !(out >= 0)))
        return broken(r, "not a tolerance: " + excerpt(a[at]));
    return PASSED;
}

Outcome expect_value(Run &r, const std::vector<std::string> &a)
{
    Element *e;
    char axis;
    double want, tol;
    if (element(r, a[0], e, axis) != PASSED)
        return BROKEN;
    if (!read_value(a[1], want))
        return broken(r, "not a value: " + excerpt(a[1]));
    if (tolerance(r, a, 2, 0.0, tol) != PASSED)
        return BROKEN;

    // The kind decides how the element must be named: no axes means no value to expect, one axis
    // must be named without a letter, and several need a letter the kind has. These are mistakes
    // in the script, so they are BROKEN and come before any look at the value.
    const ELEMENT_KIND *kind = element_kind(e->kind);
    size_t axes = kind == nullptr ? 0 : kind->axis_count;
    if (axes == 0)
        return broken(r, "element " + a[0] + " is " + kind_name(e->kind) + ", which has no value");
    int slot = axis == 0 ? -1 : axis_slot(*kind, axis);
    if (axes == 1 && axis != 0)
        return broken(r, "element " + a[0] + " is " + kind_name(e->kind) + ", which has one axis: name it without .x, .y or .r");
    if (axes > 1 && slot < 0) {
        std::string names;
        // Lists the letters the kind has: three axes x, y and r give "E.x, E.y or E.r", two give
        // "E.x or E.y".
        for (size_t i = 0; i < axes; i++)
            names += (i == 0 ? "E." : i + 1 == axes ? " or E." : ", E.") + std::string(1, kind->axes[i].name[0]);
        return broken(r, "element " + a[0] + " is " + kind_name(e->kind) + ": name its axis, " + names);
    }
    // Before the callbacks have run the stored value is no result of the module, so comparing it
    // could pass by chance, for instance against 0.
    if (!e->updated)
        return failed(r, "no value: its callbacks have not run");
    // slot is -1 only for a kind with one axis here, whose value sits at index 0.
    double got = e->value[slot < 0 ? 0 : slot];
    if (!same(got, want, tol))
        return failed(r, text(got));
    return checked(r);
}

Outcome expect_angle(Run &r, const std::vector<std::string> &a)
{
    Element *e;
    char axis;
    double want, tol;
    if (element(r, a[0], e, axis) != PASSED)
        return BROKEN;
    if (axis != 0 || (e->kind != ELEMENT_TYPE_NEEDLE && e->kind != ELEMENT_TYPE_SPRITE))
        return broken(r, "element " + a[0] + " is " + kind_name(e->kind) + "; angles are of needles and sprites");
    // An infinite or NaN angle is refused because fmod would turn it into NaN, which no tolerance
    // test can judge.
    if (!read_value(a[1], want) || !std::isfinite(want))
        return broken(r, "not an angle: " + excerpt(a[1]));
    if (tolerance(r, a, 2, 0.01, tol) != PASSED)
        return BROKEN;
    // 359.999 and 0 are a thousandth apart
    double d = std::fabs(std::fmod(e->angle - want, 360.0));
    // The distance is measured the short way round the circle. Drawn at 359.995 with 0 expected, d
    // is 359.995 and 360 - d is 0.005, within the default 0.01. fmod first removes whole turns, so
    // 725 and 5 are the same angle.
    if (std::fmin(d, 360.0 - d) > tol)
        return failed(r, text(e->angle) + " degrees");
    return checked(r);
}

Outcome expect_image(Run &r, const std::vector<std::string> &a)
{
    Element *e;
    char axis;
    int32_t want;
    if (element(r, a[0], e, axis) != PASSED)
        return BROKEN;
    if (axis != 0 || e->kind != ELEMENT_TYPE_ICON)
        return broken(r, "element " + a[0] + " is " + kind_name(e->kind) + ", not an icon");
    if (!int32(a[1], want))
        return broken(r, "not an image number: " + excerpt(a[1]));
    if (e->image != want)
        return failed(r, "image " + std::to_string(e->image));
    return checked(r);
}

Outcome expect_offset(Run &r, const std::vector<std::string> &a)
{
    Element *e;
    char axis;
    double dx, dy, tol;
    if (element(r, a[0], e, axis) != PASSED)
        return BROKEN;
    if (axis != 0 || (e->kind != ELEMENT_TYPE_SLIDER && e->kind != ELEMENT_TYPE_MOVING_IMAGE &&
                      e->kind != ELEMENT_TYPE_SPRITE))
        return broken(r, "element " + a[0] + " is " + kind_name(e->kind) + "; offsets are of sliders, moving images and sprites");
    if (!read_value(a[1], dx) || !read_value(a[2], dy))
        return broken(r, "not an offset: " + excerpt(a[1]) + " " + excerpt(a[2]));
    if (tolerance(r, a, 3, 0.01, tol) != PASSED)
        return BROKEN;
    // Each direction is held to the tolerance by itself, not the length of the shift. An explicit
    // TOL of 0 asks for the same doubles, signs of zero included.
    if (!same(e->offset_x, dx, tol) || !same(e->offset_y, dy, tol))
        return failed(r, "offset " + text(e->offset_x) + " " + text(e->offset_y));
    return checked(r);
}

Outcome expect_lookups(Run &r, const std::vector<std::string> &a)
{
    // Beyond this many the list cannot hold what is needed for a comparison, so a longer
    // expectation could never be met.
    if (a.size() > Gauge::KEPT)
        return broken(r, "the host keeps " + std::to_string(Gauge::KEPT) + " lookups, not " + std::to_string(a.size()));
    std::vector<uint32_t> want;
    for (const std::string &w : a) {
        uint32_t t;
        if (!read_token(w, t))
            return broken(r, "not a variable token: " + excerpt(w));
        want.push_back(t);
    }
    std::vector<uint32_t> got;
    // Taking the list and zeroing the count together starts a new stretch for the next check.
    // Resetting one without the other would break the comparison of made with the tokens named.
    got.swap(r.panel.lookups);
    uint64_t made = r.panel.lookups_made;
    r.panel.lookups_made = 0;
    // all of them kept when there are as many as the tokens named
    if (made != want.size() || got != want) {
        std::string s = made == 0 ? "no lookups" : "lookups";
        // At most 40 tokens are quoted to keep the message readable; beyond that it gives the full
        // number made, which can exceed the number kept.
        for (size_t i = 0; i < got.size() && i < 40; i++)
            s += " " + std::to_string(got[i]);
        if (made > 40)
            s += " ... (" + std::to_string(made) + " in all)";
        return failed(r, s);
    }
    return checked(r);
}

Outcome expect_sound(Run &r, const std::vector<std::string> &a)
{
    if (a[0] != "loaded" && a[0] != "unloaded")
        return broken(r, "expect sound loaded or unloaded, not " + excerpt(a[0]));
    bool loaded = sound_loaded();
    if (loaded != (a[0] == "loaded"))
        return failed(r, loaded ? "GaugeSound loaded" : "GaugeSound not loaded");
    return checked(r);
}

Outcome expect_terminate(Run &r, const std::vector<std::string> &a)
{
    uint32_t n;
    if (!count(a[0], n))
        return broken(r, "not a number of calls: " + excerpt(a[0]));
    // The total runs from the start of the host, so calls made before this script count as well,
    // and a script expecting 1 after an earlier call would see more.
    if (terminate_calls() != n)
        return failed(r, std::to_string(terminate_calls()) + " calls");
    return checked(r);
}

/* The same modules and as many handles as before the first load. */
Outcome expect_process(Run &r, const std::vector<std::string> &a)
{
    if (a[0] != "unchanged")
        return broken(r, "expect process unchanged, not " + excerpt(a[0]));
    if (!r.loaded_once)
        return broken(r, "no module has been loaded yet");
    ProcessState now;
    std::string why;
    if (!process_state(now, why))
        return broken(r, why);
    std::string saw;
    auto note = [&](const std::string &what) { saw += (saw.empty() ? "" : ", ") + what; };
    // The two searches, one each way, find modules that stayed and modules that vanished. Both
    // need sorted lists, which process_state has to supply; on unsorted ones binary_search may
    // miss names that are there.
    for (const std::string &m : now.modules)
        if (!std::binary_search(r.before_load.modules.begin(), r.before_load.modules.end(), m))
            note(shown(m) + " still loaded");
    for (const std::string &m : r.before_load.modules)
        if (!std::binary_search(now.modules.begin(), now.modules.end(), m))
            note(shown(m) + " gone");
    // Only the numbers are compared, so one handle closed and another opened cancel out.
    if (now.handles != r.before_load.handles)
        note(std::to_string(now.handles) + " handles open, " + std::to_string(r.before_load.handles) +
             " before the first load");
    if (!saw.empty())
        return failed(r, saw);
    return checked(r);
}

Outcome expect_pixel(Run &r, const std::vector<std::string> &a)
{
    // The five words in order: X, Y, red, green, blue. points() fills the first two, and the loop
    // adds the channels with their own range test.
    int32_t v[5];
    if (points(r, a, 2, v) != PASSED)
        return BROKEN;
    for (int i = 2; i < 5; i++)
        if (!int32(a[static_cast<size_t>(i)], v[i]) || v[i] < 0 || v[i] > 255)
            return broken(r, "not a colour channel (0 to 255): " + excerpt(a[static_cast<size_t>(i)]));
    if (!r.rendered)
        return broken(r, "nothing rendered yet");
    // The test comes before at() is called, and a point outside is BROKEN because there is no
    // colour to compare.
    if (v[0] < 0 || v[1] < 0 || v[0] >= r.last_render.width || v[1] >= r.last_render.height)
        return broken(r, "pixel outside the " + std::to_string(r.last_render.width) + " x " +
                             std::to_string(r.last_render.height) + " render");
    uint32_t p = r.last_render.at(v[0], v[1]);
    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7. For p = 0x00FF8000 that gives
    // 255, 128, 0. The top byte takes no part in the comparison, but it does count for "nothing
    // drawn", which needs all 32 bits to be zero.
    int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
    if (red != v[2] || green != v[3] || blue != v[4])
        return failed(r, std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue) +
                             (p == 0 ? " (nothing drawn)" : ""));
    return checked(r);
}

/* The commands, "expect" ones by their two words. */
const Command COMMANDS[] = {
    {"load", 1, 1, "load MODULE", false, do_load,
     "load the module (no service call); a path is\n"
     "taken from the script's folder"},
    {"unload", 0, 0, "unload", true, do_unload,
     "free it; a later load starts from fresh state"},
    {"init", 0, 0, "init", true, do_init,
     "the service routine with 4 (pre-initialise)"},
    {"kill", 0, 0, "kill", true, do_kill,
     "the service routine with 12 (pre-kill)"},
    {"service", 1, 1, "service ID", true, do_service_id,
     "the service routine with any signed 32-bit id"},
    {"frame", 0, 1, "frame [N]", true, do_frame,
     "N frames (default 1): pre-update (6), every\n"
     "element's callbacks in drawing order, pre-draw (10)"},
    {"time", 1, 1, "time N", true, do_time,
     "N frames on the clock; prints the mean time of a\n"
     "frame and whether GaugeSound is loaded"},
    {"set", 2, 2, "set TOKEN VALUE", false, do_set,
     "a simulation variable (all are 0 until set)"},
    {"click", 2, 2, "click X Y", true, do_click,
     "press and release at gauge pixel X,Y; no frame"},
    {"hold", 3, 3, "hold X Y N", true, do_hold,
     "press, N frames with the button down, release: a\n"
     "repeat rectangle is called on the press and once\n"
     "more before every frame, N + 1 calls"},
    {"drag", 5, 5, "drag X1 Y1 X2 Y2 STEPS", true, do_drag,
     "press, STEPS equal moves to X2,Y2, release; no\n"
     "frame; the drag stays with the pressed rectangle"},
    {"sound", 1, 1, "sound present|absent|no-terminate", false, do_sound,
     "which GaugeSound the system finds from now on:\n"
     "one whose TerminateSounds the host counts (the\n"
     "start), none, or one without TerminateSounds"},
    {"render", 1, 2, "render FILE.png [hotspots]", true, do_render,
     "write the gauge as it stands; a relative FILE is\n"
     "taken from the current directory"},
    {"expect event", 2, 2, "expect event ID VALUE", false, expect_event,
     "the oldest unread event is ID with VALUE (signed\n"
     "32-bit; 0xFFFFFFFF is -1)"},
    {"expect no-event", 0, 0, "expect no-event", false, expect_no_event,
     "no event is left unread"},
    {"expect value", 2, 3, "expect value E[.x|.y|.r] V [TOL]", true, expect_value,
     "the last value of element E's callback (.x, .y or\n"
     ".r for sliders, moving images and sprites): the\n"
     "same double without TOL (-0 is not 0)"},
    {"expect angle", 2, 3, "expect angle E DEG [TOL]", true, expect_angle,
     "needle E (or sprite E's rotation) as drawn, in\n"
     "degrees clockwise from 12 o'clock (TOL 0.01)"},
    {"expect image", 2, 2, "expect image E N", true, expect_image,
     "the image icon E draws"},
    {"expect offset", 3, 4, "expect offset E DX DY [TOL]", true, expect_offset,
     "the offset in pixels of slider E, of moving image\n"
     "E's picture in its window, or sprite E's shift\n"
     "(TOL 0.01)"},
    {"expect lookups", 0, -1, "expect lookups TOKEN...", false, expect_lookups,
     "the tokens the module gave lookup_var since the\n"
     "last such check, in order (none: no lookups; at\n"
     "most 65536)"},
    {"expect sound", 1, 1, "expect sound loaded|unloaded", false, expect_sound,
     "whether GaugeSound is in the process"},
    {"expect terminate", 1, 1, "expect terminate N", false, expect_terminate,
     "TerminateSounds calls since the host started"},
    {"expect pixel", 5, 5, "expect pixel X Y R G B", false, expect_pixel,
     "the colour at X,Y in the last render (nothing\n"
     "drawn reads 0 0 0)"},
    {"expect process", 1, 1, "expect process unchanged", false, expect_process,
     "the process holds the same modules and as many\n"
     "open handles as just before the script's first\n"
     "load"},
};

// words must not be empty. name_words tells the caller how many words to strip, and is set only on
// a match. "expect" with no second word, or an unknown one, matches nothing and gives null.
const Command *find(const std::vector<std::string> &words, size_t &name_words)
{
    for (const Command &c : COMMANDS) {
        std::string name = c.name;
        size_t space = name.find(' ');
        if (space == std::string::npos) {
            if (words[0] == name) {
                name_words = 1;
                return &c;
            }
        } else if (words.size() >= 2 && words[0] == name.substr(0, space) && words[1] == name.substr(space + 1)) {
            name_words = 2;
            return &c;
        }
    }
    return nullptr;
}

}

std::string commands_help()
{
    // the usage in a column of its own, the text beside it or below a long one
    constexpr size_t INDENT = 4, COLUMN = 27;
    std::string out;
    bool expecting = false;
    for (const Command &c : COMMANDS) {
        bool expect = std::strncmp(c.name, "expect ", 7) == 0;
        if (expect && !expecting)
            out += "\n";
        expecting = expect;
        std::string line = std::string(INDENT, ' ') + c.usage;
        // The usage shares a row with its text only if a space is left before the column: 4 of
        // indent and up to 22 characters. "drag X1 Y1 X2 Y2 STEPS" is exactly 22 and fits; "render
        // FILE.png [hotspots]" is longer and gets a row of its own.
        if (line.size() + 1 > COLUMN) {
            out += line + "\n";
            line.clear();
        }
        line.resize(COLUMN, ' ');
        for (const char *text = c.help; *text != '\0';) {
            const char *end = std::strchr(text, '\n');
            size_t n = end == nullptr ? std::strlen(text) : static_cast<size_t>(end - text);
            out += line + std::string(text, n) + "\n";
            // From the second row of a help text on, the usage column is blank.
            line.assign(COLUMN, ' ');
            // Steps over the newline when there was one; at the last piece it adds 0 and stops on
            // the terminating NUL instead of passing it.
            text += n + (end != nullptr);
        }
    }
    return out;
}

std::string excerpt(const std::string &s, size_t most)
{
    if (s.size() <= most)
        return s;
    // The limit applies to the quoted bytes, so the result is longer than most once the ending is
    // added. The size given is that of the whole text.
    return s.substr(0, most) + "... (" + std::to_string(s.size()) + " bytes)";
}

void note(Progress *progress, int32_t line, const std::string &step)
{
    if (progress == nullptr)
        return;
    progress->line = line;
    // The step is cut to leave one byte for the NUL, so a long command line is shortened here
    // instead of running past the array.
    size_t n = std::min(step.size(), sizeof progress->step - 1);
    std::memcpy(progress->step, step.data(), n);
    progress->step[n] = '\0';
}

std::string shown(const std::string &path)
{
    // Only paths on drive Z are rewritten: Z:\tmp\a.gau is shown as /tmp/a.gau, while C:\tmp\a.gau
    // stays as it is. The result is for messages; files are opened by the original path.
    if (path.size() >= 3 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' && path[2] == '\\') {
        std::string s = path.substr(2);
        for (char &c : s)
            if (c == '\\')
                c = '/';
        return s;
    }
    return path;
}

std::string module_path(const std::string &name, const Places &places, const std::string &base)
{
    // A slash, a backslash or a .gau ending makes the name a path. Anything else is a bare name:
    // "fuel" becomes fuel.gau in the dist folder. The ending is compared with case, and a name
    // that is nothing but ".gau" counts as bare.
    bool is_path = name.find_first_of("\\/") != std::string::npos ||
                   (name.size() > 4 && name.compare(name.size() - 4, 4, ".gau") == 0);
    if (!is_path)
        return places.dist + "\\" + name + ".gau";
    // name[0] can be read because a path, as tested above, has at least one character. A colon in
    // second place marks a drive.
    bool absolute = name[0] == '\\' || name[0] == '/' || (name.size() > 1 && name[1] == ':');
    // A relative path is taken from base, here the script's folder; with no base it is left as it
    // is, for the current directory.
    return absolute || base.empty() ? name : base + "\\" + name;
}

namespace {

/* Every line of the script, its commands found and their words counted,
 * or the line that cannot be read, printed. */
bool read_script(const std::string &file, std::vector<Line> &lines, std::vector<const Command *> &commands)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::printf("%s: cannot read the file\n", excerpt(shown(file), SHOWN_PATH).c_str());
        return false;
    }
    std::string source;
    // The number goes up for blank and comment lines too, so messages give the line as an editor
    // shows it.
    for (int number = 1; std::getline(in, source); number++) {
        auto refuse = [&](const std::string &why) {
            std::printf("%s:%d: cannot read: %s\n", excerpt(shown(file), SHOWN_PATH).c_str(), number, why.c_str());
            return false;
        };
        // a NUL would end the word there for everything the host hands it to
        if (size_t nul = source.find('\0'); nul != std::string::npos)
            return refuse("a NUL byte at column " + std::to_string(nul + 1));
        // The file is opened in binary, so the carriage return of a CR LF ending is still there
        // and would otherwise stick to what follows the last word.
        if (!source.empty() && source.back() == '\r')
            source.pop_back();
        size_t hash = source.find('#');
        // There is no quoting: a # starts a comment even inside a word, so a file name containing
        // one cannot be written in a script. Words split at white space, so neither can one with a
        // space.
        if (hash != std::string::npos)
            source.erase(hash);
        size_t first = source.find_first_not_of(" \t"), last = source.find_last_not_of(" \t");
        source = first == std::string::npos ? std::string() : source.substr(first, last - first + 1);
        std::istringstream split(source);
        Line line{number, source, {}};
        for (std::string w; split >> w;)
            line.words.push_back(w);
        if (line.words.empty())
            continue;
        size_t name_words = 0;
        const Command *c = find(line.words, name_words);
        if (c == nullptr) {
            bool two = line.words[0] == "expect" && line.words.size() > 1;
            return refuse("no command '" + (two ? "expect " + excerpt(line.words[1]) : excerpt(line.words[0])) + "'");
        }
        // After this the count in n is of arguments alone, which is what min_args and max_args
        // refer to.
        line.words.erase(line.words.begin(), line.words.begin() + static_cast<long>(name_words));
        size_t n = line.words.size();
        if (n < static_cast<size_t>(c->min_args) || (c->max_args >= 0 && n > static_cast<size_t>(c->max_args)))
            return refuse(c->usage);
        lines.push_back(std::move(line));
        // lines and commands grow together, so the same index gives a line and its command;
        // run_scenario relies on that.
        commands.push_back(c);
    }
    return true;
}

}

Outcome run_scenario(const std::string &file, const Places &places, Progress *progress)
{
    const std::string name = excerpt(shown(file), SHOWN_PATH);
    note(progress, 0, "reading the script");
    // Read every line first: a script that cannot be read does nothing.
    std::vector<Line> lines;
    std::vector<const Command *> commands;
    // Running out of memory here is reported without any unloading, as no module can be loaded
    // yet.
    try {
        if (!read_script(file, lines, commands))
            return BROKEN;
    } catch (const std::bad_alloc &) {
        std::printf("%s: cannot read: out of memory\n", name.c_str());
        return BROKEN;
    }

    size_t cut = file.find_last_of("\\/");
    // The values follow the order of Run's fields, so a field added or moved there needs the same
    // change here.
    Run r{cut == std::string::npos ? std::string() : file.substr(0, cut), places, {}, {}, false, 0, {}, false, {}};
    // The report comes once nothing of the module can run any more.
    auto report = [&](const std::string &text, Outcome o) {
        // The line number of the last command is kept, so the progress still points at it while
        // the module is being freed.
        note(progress, progress != nullptr ? progress->line : 0, "freeing the module before the report");
        r.panel.unload();
        std::printf("%s\n", text.c_str());
        return o;
    };
    for (size_t i = 0; i < lines.size(); i++) {
        const Line &line = lines[i];
        const Command &c = *commands[i];
        const std::string shown_line = excerpt(line.source, SHOWN_LINE);
        note(progress, line.number, "running '" + shown_line + "'");
        // Emptied for each command, so that a report cannot quote a reason left by an earlier one.
        r.why.clear();
        Outcome o;
        try {
            // Tested when the command's turn comes, not when the script is read, because load and
            // unload change the answer along the way.
            o = (c.needs_module && !r.panel.loaded()) ? broken(r, "no module is loaded") : c.run(r, line.words);
        } catch (const std::bad_alloc &) {
            // bad_alloc derives from std::exception, so this handler has to stand before the
            // general one to be reached.
            o = broken(r, "out of memory");
        } catch (const std::exception &e) {
            o = broken(r, std::string("the host failed: ") + e.what());
        }
        // The first command that does not pass ends the script, since later ones would run on a
        // state the script did not intend.
        if (o == PASSED)
            continue;
        std::string at = name + ":" + std::to_string(line.number) + ": ";
        if (o == FAILED)
            return report(at + shown_line + ": " + r.why, FAILED);
        return report(at + "cannot run '" + shown_line + "': " + r.why, BROKEN);
    }
    return report("ok " + name + " (" + std::to_string(r.checks) + " expectations)", PASSED);
}

}
