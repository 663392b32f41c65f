// The scenario expectations and their table; see scenario_run.h.
#include "scenario_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace kx::script {

namespace {

// Compares the oldest unread event with ID and VALUE. It indexes a[0] and a[1] without a size
// check because parse_script has already held the word count to the row's minimum and maximum in
// ROWS; the other expectations rely on the same rule.
Outcome expect_event(Run &r, const std::vector<std::string> &a)
{
    uint32_t id;
    int32_t value;
    // The helper has already put its reason in r.why through broken(), so the caller just passes
    // BROKEN on and adds no message of its own.
    if (event(r, a[0], id) != PASSED)
        return BROKEN;
    if (!int32(a[1], value))
        return broken(r, "not a signed 32-bit value: " + excerpt(a[1]));
    Gauge *g;
    if (addressed(r, g) != PASSED)
        return BROKEN;
    Event e;
    if (!g->take_event(e)) {
        // A zero count means nothing was sent, which is a plain failure. A count above zero with
        // no event to take means events were counted past those kept, so their contents cannot be
        // compared and the line is BROKEN instead of FAILED.
        if (g->events_unread == 0)
            return failed(r, "no event");
        return broken(r, "the host keeps the oldest " + std::to_string(Gauge::KEPT) + " unread events, and " +
                             std::to_string(g->events_unread) + " more are unread");
    }
    if (e.id != id || e.value != value)
        return failed(r, "event " + shown_event(e.id) + " " + std::to_string(e.value));
    return checked(r);
}

// Looks at the unread events without taking them. The test is on the count, not on the list,
// because events past the kept ones are still counted when the list has run empty.
Outcome expect_no_event(Run &r, const std::vector<std::string> &)
{
    Gauge *g;
    if (addressed(r, g) != PASSED)
        return BROKEN;
    if (g->events_unread != 0) {
        // Both messages fit: the longer first form needs at most 20 digits for each number and 40
        // characters of text, 81 bytes with the terminator.
        char buf[96];
        if (g->events.empty()) {
            std::snprintf(buf, sizeof buf, "%llu unread, past the oldest %zu the host keeps",
                          static_cast<unsigned long long>(g->events_unread), Gauge::KEPT);
        } else {
            Event e = g->events.front();
            std::snprintf(buf, sizeof buf, "%llu unread, the oldest 0x%X %d",
                          static_cast<unsigned long long>(g->events_unread), static_cast<unsigned>(e.id),
                          static_cast<int>(e.value));
        }
        return failed(r, buf);
    }
    return checked(r);
}

// Reads the optional tolerance at position `at`, or leaves `fallback` when the line has no such
// word. Written as !(out >= 0), the test refuses NaN as well as negative numbers, since a
// comparison with NaN is false.
Outcome tolerance(Run &r, const std::vector<std::string> &a, size_t at, double fallback, double &out)
{
    out = fallback;
    if (a.size() > at && (!read_value(a[at], out) || !(out >= 0)))
        return broken(r, "not a tolerance: " + excerpt(a[at]));
    return PASSED;
}

// Checks one axis of an element's value. The kind decides how E may be written: one axis takes a
// bare number, several need a suffix, and none makes the line BROKEN.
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

    const ELEMENT_KIND *kind = element_kind(e->kind);
    // An unknown kind has no descriptor and counts as having no axes, so it is refused at the next
    // test and `*kind` below is not reached with a null pointer.
    size_t axes = kind == nullptr ? 0 : kind->axis_count;
    if (axes == 0)
        return broken(r, "element " + a[0] + " is " + kind_name(e->kind) + ", which has no value");
    // The slot is -1 both for a bare E and for a letter this kind lacks. The two tests that follow
    // separate the cases: a single axis must be bare, and several axes need a slot that was found.
    int slot = axis == 0 ? -1 : axis_slot(*kind, axis);
    if (axes == 1 && axis != 0)
        return broken(r, "element " + a[0] + " is " + kind_name(e->kind) + ", which has one axis: name it without .x, .y or .r");
    if (axes > 1 && slot < 0) {
        std::string names;
        // Builds the list of choices for the message: axes x, y and r give "E.x, E.y or E.r", and
        // two axes give "E.x or E.y".
        for (size_t i = 0; i < axes; i++)
            names += (i == 0 ? "E." : i + 1 == axes ? " or E." : ", E.") + std::string(1, kind->axes[i].name[0]);
        return broken(r, "element " + a[0] + " is " + kind_name(e->kind) + ": name its axis, " + names);
    }
    // An element whose callbacks have not run has no value to compare, so this is tested before
    // reading it. It is FAILED, not BROKEN: the line itself is well formed.
    if (!e->updated)
        return failed(r, "no value: its callbacks have not run");
    // A slot of -1 can reach this line just for a kind with one axis, whose value is in slot 0.
    double got = e->value[slot < 0 ? 0 : slot];
    if (!same(got, want, tol))
        return failed(r, number_text(got));
    return checked(r);
}

// Compares directions, not numbers, so whole turns do not matter: a drawn angle of -10 matches a
// wanted 350, since the difference of -360 leaves a remainder of 0.
Outcome expect_angle(Run &r, const std::vector<std::string> &a)
{
    Element *e;
    char axis;
    double want, tol;
    if (element(r, a[0], e, axis) != PASSED)
        return BROKEN;
    if (axis != 0 || (e->kind != ELEMENT_TYPE_NEEDLE && e->kind != ELEMENT_TYPE_SPRITE))
        return broken(r, "element " + a[0] + " is " + kind_name(e->kind) + "; angles are of needles and sprites");
    // An infinite or NaN angle is refused here because fmod would turn it into NaN, and no
    // comparison with the tolerance could then fail.
    if (!read_value(a[1], want) || !std::isfinite(want))
        return broken(r, "not an angle: " + excerpt(a[1]));
    if (tolerance(r, a, 2, 0.01, tol) != PASSED)
        return BROKEN;
    // 359.999 and 0 are a thousandth apart
    double d = std::fabs(std::fmod(e->angle - want, 360.0));
    // The shorter way round the circle is what counts. For 359.999 against 0, d is 359.999 and 360
    // - d is 0.001, which is within the default 0.01.
    if (std::fmin(d, 360.0 - d) > tol)
        return failed(r, number_text(e->angle) + " degrees");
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

// Both coordinates must be within the same tolerance, each on its own: with TOL 1, an offset that
// is off by 1 in x and by 1 in y still passes.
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
    if (!same(e->offset_x, dx, tol) || !same(e->offset_y, dy, tol))
        return failed(r, "offset " + number_text(e->offset_x) + " " + number_text(e->offset_y));
    return checked(r);
}

// Compares the whole sequence, so order and repeats matter. With no tokens on the line, `want`
// stays empty and the check passes just when no lookup was made.
Outcome expect_lookups(Run &r, const std::vector<std::string> &a)
{
    Gauge *g;
    if (addressed(r, g) != PASSED)
        return BROKEN;
    // A longer list could not match what the gauge keeps, so it is refused as a line that cannot
    // be checked.
    if (a.size() > Gauge::KEPT)
        return broken(r, "the host keeps " + std::to_string(Gauge::KEPT) + " lookups, not " + std::to_string(a.size()));
    std::vector<uint32_t> want;
    for (const std::string &w : a) {
        uint32_t t;
        if (token(r, w, t) != PASSED)
            return BROKEN;
        want.push_back(t);
    }
    std::vector<uint32_t> got;
    // Taking the list and zeroing the count together starts a new period for the next check. This
    // comes after the tokens are resolved, so a line with a bad token leaves the record as it was.
    got.swap(g->lookups);
    uint64_t made = g->lookups_made;
    g->lookups_made = 0;
    // all of them kept when there are as many as the tokens named
    if (made != want.size() || got != want) {
        std::string s = made == 0 ? "no lookups" : "lookups";
        // The message shows at most 40 tokens. With 100 lookups it prints the first 40 held and
        // then "... (100 in all)".
        for (size_t i = 0; i < got.size() && i < 40; i++) {
            s += ' ';
            s += std::to_string(got[i]);
        }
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
    // The state is read once so that the verdict and the message agree. No gauge is asked for, so
    // this check also works with no module loaded.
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
    if (terminate_calls() != n)
        return failed(r, std::to_string(terminate_calls()) + " calls");
    return checked(r);
}

/* The same modules and as many handles as before the first load. */
Outcome expect_process(Run &r, const std::vector<std::string> &a)
{
    if (a[0] != "unchanged")
        return broken(r, "expect process unchanged, not " + excerpt(a[0]));
    // The state to compare with is the one in r.before_load, which means something only once a
    // load has been tried, hence this test before it is used.
    if (!r.loaded_once)
        return broken(r, "no module has been loaded yet");
    ProcessState now;
    std::string why;
    if (!process_state(now, why))
        return broken(r, why);
    std::string saw;
    // Differences are gathered with commas between them, so a single failure names every module
    // that came or went and the handle count too.
    auto note = [&](const std::string &what) { saw += (saw.empty() ? "" : ", ") + what; };
    // One pass finds modules that were added and the next those that are gone. binary_search needs
    // both lists sorted in string order; an unsorted list would report differences that are not
    // there.
    for (const std::string &m : now.modules)
        if (!std::binary_search(r.before_load.modules.begin(), r.before_load.modules.end(), m))
            note(shown(m) + " still loaded");
    for (const std::string &m : r.before_load.modules)
        if (!std::binary_search(now.modules.begin(), now.modules.end(), m))
            note(shown(m) + " gone");
    // Handles are compared by count alone and must be equal, so fewer than before fails just as
    // more does.
    if (now.handles != r.before_load.handles)
        note(std::to_string(now.handles) + " handles open, " + std::to_string(r.before_load.handles) +
             " before the first load");
    if (!saw.empty())
        return failed(r, saw);
    return checked(r);
}

// Reads the picture kept from the last render and draws nothing itself, unlike expect_picture. The
// indexes of v match those of a: 0 and 1 are the point, 2 to 4 the colour.
Outcome expect_pixel(Run &r, const std::vector<std::string> &a)
{
    int32_t v[5];
    if (points(r, a, 2, v) != PASSED)
        return BROKEN;
    for (int i = 2; i < 5; i++)
        if (!int32(a[static_cast<size_t>(i)], v[i]) || v[i] < 0 || v[i] > 255)
            return broken(r, "not a colour channel (0 to 255): " + excerpt(a[static_cast<size_t>(i)]));
    if (!r.rendered)
        return broken(r, "nothing rendered yet");
    // The bounds are tested before at() is called; a point outside is BROKEN, since there is no
    // colour to compare.
    if (v[0] < 0 || v[1] < 0 || v[0] >= r.last_render.width || v[1] >= r.last_render.height)
        return broken(r, "pixel outside the " + std::to_string(r.last_render.width) + " x " +
                             std::to_string(r.last_render.height) + " render");
    uint32_t p = r.last_render.at(v[0], v[1]);
    // Red, green and blue are the low three bytes from high to low, so 0xFF102030 reads 16 32 48.
    // The top byte is not compared, and the message marks a fully zero pixel to tell it from
    // opaque black, 0xFF000000.
    int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
    if (red != v[2] || green != v[3] || blue != v[4])
        return failed(r, std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue) +
                             (p == 0 ? " (nothing drawn)" : ""));
    return checked(r);
}

/* The path of the difference picture of `expected`: beside it, its name
 * with -diff before the extension. */
std::string diff_path(const std::string &expected)
{
    size_t dot = expected.find_last_of('.');
    size_t slash = expected.find_last_of("/\\");
    // A dot before the last slash belongs to a folder, not to an extension. So "v1.2/a" becomes
    // "v1.2/a-diff.png", while "out/a.png" becomes "out/a-diff.png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return expected + "-diff.png";
    return expected.substr(0, dot) + "-diff" + expected.substr(dot);
}

/* The picture as render draws it now against the PNG FILE: the same
 * pixels, or at most N of them changed.  A failure writes the difference
 * beside FILE: the pixels that differ in red over the picture now, dimmed. */
Outcome expect_picture(Run &r, const std::vector<std::string> &a)
{
    uint32_t most = 0;
    if (a.size() == 2 && !count(a[1], most))
        return broken(r, "not a number of pixels: " + excerpt(a[1]));
    std::string path = in_folder(a[0], r.folder), why;
    Image want;
    if (!read_png(path, 4 * PANEL_MAX_SIZE, want.width, want.height, want.pixels, why))
        return broken(r, excerpt(why, SHOWN_PATH));
    Image now;
    draw(r, now, false);
    // Equal sizes are required before the loop because one index serves both pixel arrays. A size
    // mismatch ends here, without a difference picture.
    if (now.width != want.width || now.height != want.height)
        return failed(r, std::to_string(now.width) + " x " + std::to_string(now.height) + " pixels, the picture " +
                             std::to_string(want.width) + " x " + std::to_string(want.height));
    uint64_t changed = 0;
    // The box around the changes starts inside out, so the first changed pixel sets all four
    // sides. It is printed only when more than `most` pixels changed, thus at least one, and then
    // holds real coordinates.
    int32_t x0 = now.width, y0 = now.height, x1 = -1, y1 = -1;
    Image diff = now;
    for (int32_t y = 0; y < now.height; y++)
        for (int32_t x = 0; x < now.width; x++) {
            size_t i = static_cast<size_t>(y) * static_cast<size_t>(now.width) + static_cast<size_t>(x);
            uint32_t p = now.pixels[i], q = want.pixels[i];
            // nothing drawn is nothing drawn, whatever colour it would have
            bool same_pixel = p == q || (p >> 24 == 0 && q >> 24 == 0);
            if (same_pixel) {
                // Each channel is moved to the light end: 0 becomes 767 / 4 = 191, 128 becomes 223
                // and 255 stays 255. The opaque pale picture lets the red pixels stand out.
                uint32_t dim = 0xFF000000u;
                for (int c = 0; c < 24; c += 8)
                    dim |= ((((p >> c) & 0xFF) + 0x2FFu) / 4) << c;
                diff.pixels[i] = dim;
                continue;
            }
            diff.pixels[i] = 0xFFFF0000u;
            changed++;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (changed <= most)
        return checked(r);
    std::string saw = std::to_string(changed) + " pixels differ (at most " + std::to_string(most) + "), within " +
                      std::to_string(x0) + "," + std::to_string(y0) + " to " + std::to_string(x1) + "," +
                      std::to_string(y1);
    std::string out = diff_path(path);
    // Whether the file can be written changes just the message; the outcome is FAILED either way.
    if (write_png(diff, out, why))
        saw += "; the difference in red: " + excerpt(shown(out), SHOWN_PATH);
    else
        saw += "; the difference could not be written: " + excerpt(why);
    return failed(r, saw);
}

/* The expectations by their two words, in the order the help lists them. */
const Command ROWS[] = {
    {"expect event", 2, 2, "expect event ID VALUE", SCRIPT, expect_event,
     "the oldest unread event is ID (a name or number)\n"
     "with VALUE (signed 32-bit; 0xFFFFFFFF is -1)"},
    {"expect no-event", 0, 0, "expect no-event", SCRIPT, expect_no_event,
     "no event is left unread"},
    {"expect value", 2, 3, "expect value E[.x|.y|.r] V [TOL]", SCRIPT | MODULE, expect_value,
     "the last value of element E's callback (.x, .y or\n"
     ".r for sliders, moving images and sprites): the\n"
     "same double without TOL (-0 is not 0)"},
    {"expect angle", 2, 3, "expect angle E DEG [TOL]", SCRIPT | MODULE, expect_angle,
     "needle E (or sprite E's rotation) as drawn, in\n"
     "degrees clockwise from 12 o'clock (TOL 0.01)"},
    {"expect image", 2, 2, "expect image E N", SCRIPT | MODULE, expect_image,
     "the image icon E draws"},
    {"expect offset", 3, 4, "expect offset E DX DY [TOL]", SCRIPT | MODULE, expect_offset,
     "the offset in pixels of slider E, of moving image\n"
     "E's picture in its window, or sprite E's shift\n"
     "(TOL 0.01)"},
    {"expect lookups", 0, -1, "expect lookups TOKEN...", SCRIPT, expect_lookups,
     "the tokens (names or numbers) the module gave\n"
     "lookup_var since the last such check, in order\n"
     "(none: no lookups; at most 65536)"},
    {"expect sound", 1, 1, "expect sound loaded|unloaded", SCRIPT, expect_sound,
     "whether GaugeSound is in the process"},
    {"expect terminate", 1, 1, "expect terminate N", SCRIPT, expect_terminate,
     "TerminateSounds calls since the host started"},
    {"expect pixel", 5, 5, "expect pixel X Y R G B", SCRIPT, expect_pixel,
     "the colour at X,Y in the last render, a panel\n"
     "point in a panel's (nothing drawn reads 0 0 0)"},
    {"expect picture", 1, 2, "expect picture FILE.png [N]", SCRIPT | MODULE, expect_picture,
     "the picture render would write now against the\n"
     "PNG FILE (from the script's folder): the same, or\n"
     "at most N pixels changed; a failure writes\n"
     "FILE-diff.png beside it, what differs in red"},
    {"expect process", 1, 1, "expect process unchanged", SCRIPT, expect_process,
     "the process holds the same modules and as many\n"
     "open handles as just before the script's first\n"
     "load"},
};

}

// A const object at namespace scope is private to its source file by default; `extern` makes the
// table visible to the others. std::size keeps the count in step with ROWS when a row is added.
extern const Commands EXPECTATIONS = {ROWS, std::size(ROWS)};

}
