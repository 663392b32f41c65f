// The panel host's script reader and runner (host/session/scenario_*.cpp), compiled
// natively over a double of the panel: what it refuses and how it says so,
// the numbers it reads, the bounds on counts and on what it keeps of a
// module's calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core.h"
#include "process.h"
#include "render.h"
#include "scenario.h"

namespace {

/* What the double saw, and how its module behaves: every frame it looks up
 * token 7 and sends event 0x100 with the frame's number. */
struct Double {
    uint64_t frames = 0;
    uint64_t mouse_calls = 0;
    std::unordered_map<uint32_t, double> store;     // what the last frame read
    size_t most_events_kept = 0;
    size_t most_lookups_kept = 0;
} seen;

}

// ---- the double of the panel ------------------------------------------------

namespace kx {

namespace {
struct NoModule : LoadedModule {
    bool inside(const void *, size_t) const override { return false; }
    void *symbol(const char *) const override { return nullptr; }
    bool bitmap(uint32_t, Bitmap &, std::string &) const override { return false; }
};
}

Gauge::Gauge() {}
Gauge::~Gauge() {}

bool Gauge::load(const std::string &path, std::string &why)
{
    if (path.find("missing") != std::string::npos) {
        why = "cannot load it";
        return false;
    }
    module_ = std::make_unique<NoModule>();
    width = height = 10;
    return true;
}

void Gauge::unload() { module_.reset(); }
void Gauge::service(int32_t) {}

void Gauge::frame()
{
    seen.frames++;
    seen.store = *store_;
    note_lookup(7);
    note_event({0x100, static_cast<int32_t>(seen.frames)});
    seen.most_events_kept = std::max(seen.most_events_kept, events.size());
    seen.most_lookups_kept = std::max(seen.most_lookups_kept, lookups.size());
}

// the button is held from the press to the release, as on a repeat rectangle
int32_t Gauge::press(int32_t, int32_t)
{
    seen.mouse_calls++;
    held_ = 0;
    return 0;
}
void Gauge::repeat() { seen.mouse_calls++; }
void Gauge::move(int32_t, int32_t) { seen.mouse_calls++; }
void Gauge::release() { held_ = -1; }
void render(const Gauge &, Image &out, bool)
{
    out.width = out.height = 1;
    out.pixels.assign(1, 0);
}

bool write_png(const Image &, const std::string &, std::string &) { return true; }
const KindDrawing *kind_drawing(uint32_t) { return nullptr; }

}

// ---- the tests ------------------------------------------------------------

namespace {

/* A file of this process's own in the temporary folder: the native and the
 * sanitized builds on the machine run the same tests at the same time. */
std::string temp_file(const std::string &name)
{
    return testing::TempDir() + "host_script_" + std::to_string(getpid()) + "_" + name;
}

struct Ran {
    kx::Outcome outcome;
    std::string output;
    std::string file;
    kx::Progress progress;
};

/* Runs the script text from a file of its own, what it prints captured. */
Ran run(const std::string &text)
{
    static int serial = 0;
    std::string file = temp_file(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                                 std::to_string(serial++) + ".txt");
    std::ofstream(file, std::ios::binary) << text;
    seen = Double{};
    kx::Progress progress = {};
    progress.reported = -1;
    kx::Places places{"dist"};
    testing::internal::CaptureStdout();
    kx::Outcome o = kx::run_scenario(file, places, &progress);
    std::string output = testing::internal::GetCapturedStdout();
    std::remove(file.c_str());
    return {o, output, file, progress};
}

TEST(HostScript, LinesItCannotReadStopTheScriptBeforeAnything)
{
    const std::string huge(50 << 20, 'w');
    struct Case { std::string text; int line; std::string says; } cases[] = {
        {"load m\nsoar 3\n", 2, "cannot read: no command 'soar'"},
        {"load m\nexpect miracle\n", 2, "cannot read: no command 'expect miracle'"},
        // the live host's own verbs are rows of the one table, not a script's
        {"load m\npicture\n", 2, "cannot read: 'picture' is the live host's command, not a script's"},
        {"load m\nframe 1 2\n", 2, "cannot read: frame [N]"},
        // a byte order mark is no part of the first word; a quote is closed
        {"\xEF\xBB\xBFsoar 3\n", 1, "cannot read: no command 'soar'"},
        {"load m\nload \"kx altimeter\n", 2, "cannot read: a quote not closed at column 6"},
        {std::string("load kx_altimeter\0garbage\nframe\n", 32), 1, "cannot read: a NUL byte at column 18"},
        {std::string("load m\n# a comment\0\n", 20), 2, "cannot read: a NUL byte at column 12"},
        {"load m\n" + huge + "\n", 2,
         "cannot read: no command '" + std::string(40, 'w') + "... (52428800 bytes)'"},
        {"load m\nexpect " + huge + "\n", 2,
         "cannot read: no command 'expect " + std::string(40, 'w') + "... (52428800 bytes)'"},
    };
    for (const Case &c : cases) {
        Ran r = run(c.text);
        EXPECT_EQ(r.outcome, kx::BROKEN) << c.says;
        EXPECT_EQ(r.output, r.file + ":" + std::to_string(c.line) + ": " + c.says + "\n");
        EXPECT_EQ(seen.frames, 0u) << c.says;
    }
}

TEST(HostScript, MessagesQuoteOnlyTheStartOfALongLine)
{
    const std::string long_value(1 << 20, '7');
    Ran r = run("load m\nset 74 x" + long_value + "\n");
    EXPECT_EQ(r.outcome, kx::BROKEN);
    std::string line = "set 74 x" + long_value;
    EXPECT_EQ(r.output, r.file + ":2: cannot run '" + line.substr(0, 80) + "... (1048584 bytes)': not a value: x" +
                            long_value.substr(0, 39) + "... (1048577 bytes)\n");
}

TEST(HostScript, ValuesAndTokens)
{
    struct Case { const char *text; bool ok; double value; } values[] = {
        {"-0", true, -0.0}, {"-0x0", true, -0.0}, {"0", true, 0.0}, {"+0", true, 0.0}, {"-0.0", true, -0.0},
        {"0x10", true, 16.0}, {"-12.75", true, -12.75}, {"4.9e-324", true, 4.9e-324}, {"-inf", true, -INFINITY},
        {"0x1p3", false, 0}, {"", false, 0}, {"1e", false, 0}, {"twelve", false, 0},
    };
    for (const Case &c : values) {
        double v = 12345.0;
        ASSERT_EQ(kx::read_value(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
        }
    }
    double nan_value;
    ASSERT_TRUE(kx::read_value("-nan", nan_value));
    EXPECT_TRUE(std::isnan(nan_value));

    uint32_t token;
    EXPECT_TRUE(kx::read_token("0xFFFFFFFF", token));
    EXPECT_EQ(token, 0xFFFFFFFFu);
    for (const char *bad : {"-1", "0x100000000", "4294967296", "1.5", "0x", "+"})
        EXPECT_FALSE(kx::read_token(bad, token)) << bad;

    // a script's -0 reaches the panel as negative zero, and an expectation
    // without a tolerance tells it from 0
    Ran r = run("load m\nset 74 -0\nset 75 0\nframe\n");
    EXPECT_EQ(r.outcome, kx::PASSED) << r.output;
    ASSERT_EQ(seen.store.count(74), 1u);
    ASSERT_EQ(seen.store.count(75), 1u);
    EXPECT_TRUE(std::signbit(seen.store[74]));
    EXPECT_FALSE(std::signbit(seen.store[75]));
}

TEST(HostScript, CountsStopAtTheirLimit)
{
    struct Case { std::string line; bool runs; uint64_t frames, mouse_calls; std::string says; } cases[] = {
        {"frame 100000", true, 100000, 0, ""},
        {"hold 1 1 100000", true, 100000, 100001, ""},
        {"drag 0 0 9 9 100000", true, 0, 100001, ""},
        {"frame 100001", false, 0, 0, "more frames than the 100000 one command runs: 100001"},
        {"frame 1000000000", false, 0, 0, "more frames than the 100000 one command runs: 1000000000"},
        {"time 4294967295", false, 0, 0, "more frames than the 100000 one command runs: 4294967295"},
        {"hold 20 125 1000000000", false, 0, 0, "more frames than the 100000 one command runs: 1000000000"},
        {"drag 0 0 9 9 100001", false, 0, 0, "more steps than the 100000 one command runs: 100001"},
        {"frame 4294967296", false, 0, 0, "not a number of frames: 4294967296"},
        {"time 0", false, 0, 0, "not a number of frames: 0"},
    };
    for (const Case &c : cases) {
        Ran r = run("load m\n" + c.line + "\n");
        EXPECT_EQ(r.outcome, c.runs ? kx::PASSED : kx::BROKEN) << c.line;
        std::string report = c.runs ? "ok " + r.file + " (0 expectations)\n"
                                    : r.file + ":2: cannot run '" + c.line + "': " + c.says + "\n";
        EXPECT_EQ(r.output, report);
        EXPECT_EQ(seen.frames, c.frames) << c.line;
        EXPECT_EQ(seen.mouse_calls, c.mouse_calls) << c.line;
    }
}

TEST(HostScript, WhatTheModuleCallsIsKeptWithinBounds)
{
    // 300,000 frames: every lookup and event counted, at most KEPT of each held
    Ran r = run("load m\nframe 100000\nframe 100000\nframe 100000\nexpect no-event\n");
    EXPECT_EQ(r.outcome, kx::FAILED);
    EXPECT_EQ(r.output, r.file + ":5: expect no-event: saw 300000 unread, the oldest 0x100 1\n");
    EXPECT_EQ(seen.most_events_kept, kx::Gauge::KEPT);
    EXPECT_EQ(seen.most_lookups_kept, kx::Gauge::KEPT);

    r = run("load m\nframe 100000\nexpect lookups 7 7\n");
    EXPECT_EQ(r.outcome, kx::FAILED);
    EXPECT_EQ(r.output, r.file + ":3: expect lookups 7 7: saw lookups" + [] {
        std::string s;
        for (int i = 0; i < 40; i++)
            s += " 7";
        return s;
    }() + " ... (100000 in all)\n");

    // few enough, and the expectations read them exactly
    r = run("load m\nframe 2\nexpect lookups 7 7\nexpect lookups\nexpect event 0x100 1\nexpect event 0x100 2\n"
            "expect no-event\n");
    EXPECT_EQ(r.outcome, kx::PASSED) << r.output;
    EXPECT_EQ(r.output, "ok " + r.file + " (5 expectations)\n");
}

TEST(HostScript, EventsPastTheKeptOnesAreCountedNotGuessed)
{
    kx::Gauge panel;
    const size_t more = 10;
    for (size_t i = 0; i < kx::Gauge::KEPT + more; i++)
        panel.note_event({1, static_cast<int32_t>(i)});
    EXPECT_EQ(panel.events.size(), kx::Gauge::KEPT);
    EXPECT_EQ(panel.events_unread, kx::Gauge::KEPT + more);
    // once one is left out, a later one is not taken in its place
    kx::Event e;
    ASSERT_TRUE(panel.take_event(e));
    EXPECT_EQ(e.value, 0);
    panel.note_event({2, -1});
    EXPECT_EQ(panel.events.back().value, static_cast<int32_t>(kx::Gauge::KEPT - 1));
    while (panel.take_event(e)) {
    }
    EXPECT_EQ(e.value, static_cast<int32_t>(kx::Gauge::KEPT - 1));
    EXPECT_EQ(panel.events_unread, more + 1);

    // a script that reads past them is told so
    std::string text = "load m\nframe 70000\n";
    for (size_t i = 1; i <= kx::Gauge::KEPT; i++)
        text += "expect event 0x100 " + std::to_string(i) + "\n";
    text += "expect event 0x100 65537\n";
    Ran r = run(text);
    EXPECT_EQ(r.outcome, kx::BROKEN);
    EXPECT_EQ(r.output, r.file + ":65539: cannot run 'expect event 0x100 65537': the host keeps the oldest 65536 "
                                 "unread events, and 4464 more are unread\n");
}

TEST(HostScript, APanelsGaugesRunInItsOrderAndAreAddressedByName)
{
    // two gauges of the double, 10 x 10, the second drawn at twice its size
    std::string panel = temp_file("panel.panel");
    std::ofstream(panel, std::ios::binary) << "size 60 30\ngauge a 0 0\ngauge B 20 0 width 20\n";
    std::string twice = temp_file("twice.panel");
    std::ofstream(twice, std::ios::binary) << "gauge a 0 0\ngauge A 20 0\n";
    const std::string load = "panel " + panel + "\n";

    // each gauge's frame in panel order, its events its own
    Ran r = run(load + "frame\ngauge b\nexpect event 0x100 2\nexpect no-event\ngauge a\nexpect event 0x100 1\n"
                       "init a\nkill B\nservice 7 a\nunload\n");
    EXPECT_EQ(r.outcome, kx::PASSED) << r.output;
    EXPECT_EQ(seen.frames, 2u);

    // panel points: the first gauge, the background between, the second
    r = run(load + "click 5 5\nclick 15 5\nclick 39 19\nclick 40 5\ndrag 15 5 5 5 3\nhold 15 5 2\n");
    EXPECT_EQ(r.outcome, kx::PASSED) << r.output;
    EXPECT_EQ(seen.mouse_calls, 2u);

    struct Case { std::string text; int line; std::string says; } cases[] = {
        {"gauge a\n", 1, "no panel is loaded"},
        // a module alone is a panel of that one gauge, named as the script named it
        {"load m\ninit a\n", 2, "no gauge a on the panel"},
        {load + "gauge c\n", 2, "no gauge c on the panel (a, B)"},
        {load + "kill c\n", 2, "no gauge c on the panel"},
        {load + "expect value 0 1\n", 2, "no gauge of the panel is picked (gauge NAME)"},
        {load + "expect no-event\n", 2, "no gauge of the panel is picked (gauge NAME)"},
        // the module of load renders as itself (the double's picture is one pixel)
        {"load m\nrender x.png\nexpect pixel 5 5 0 0 0\n", 3, "pixel outside the 1 x 1 render"},
        {"panel " + twice + "\n", 1,
         twice + ":2: A is on the panel already (line 1); a module can be on a panel once: its records are static, so two instances would share one state"},
        {"sound-holder give\n", 1, "the process holds no reference of its own on GaugeSound"},
        {"load m\ntime 5 drawn\n", 2, "time N [draw], not drawn"},
    };
    for (const Case &c : cases) {
        r = run(c.text);
        EXPECT_EQ(r.outcome, kx::BROKEN) << c.says;
        std::string line = c.text;
        for (int i = 1; i < c.line; i++)
            line = line.substr(line.find('\n') + 1);
        line = line.substr(0, line.find('\n'));
        EXPECT_EQ(r.output, r.file + ":" + std::to_string(c.line) + ": cannot run '" + kx::excerpt(line, 80) +
                                "': " + c.says + "\n");
    }
    // after a load the gauge-level expectations read the module again
    // a panel file renders whole, its colour beyond the gauges, a gauge picked or not
    r = run(load + "render x.png\nexpect pixel 59 29 48 48 48\ngauge a\nrender x.png\nexpect pixel 59 29 48 48 48\n");
    EXPECT_EQ(r.outcome, kx::PASSED) << r.output;
    r = run(load + "load m\ninit m\ngauge m\nframe\nexpect event 0x100 1\n");
    EXPECT_EQ(r.outcome, kx::PASSED) << r.output;
    std::remove(panel.c_str());
    std::remove(twice.c_str());
}

TEST(HostScript, ProgressFollowsTheLinesUntilTheReport)
{
    struct Case { std::string text; int32_t line; kx::Outcome outcome; } cases[] = {
        {"load m\n\n# nothing\nframe 3\n", 4, kx::PASSED},
        {"load m\nframe\nexpect no-event\nframe\n", 3, kx::FAILED},
        {"load missing\nframe\n", 1, kx::BROKEN},
        {"load m\nsoar\n", 0, kx::BROKEN},                // nothing ran
    };
    for (const Case &c : cases) {
        Ran r = run(c.text);
        EXPECT_EQ(r.outcome, c.outcome) << c.text;
        EXPECT_EQ(r.progress.line, c.line) << c.text;
    }
}

TEST(HostScript, ExcerptsAreShort)
{
    EXPECT_EQ(kx::excerpt("frame"), "frame");
    EXPECT_EQ(kx::excerpt(std::string(40, 'a')), std::string(40, 'a'));
    EXPECT_EQ(kx::excerpt(std::string(41, 'a')), std::string(40, 'a') + "... (41 bytes)");
    EXPECT_EQ(kx::excerpt("abcdef", 3), "abc... (6 bytes)");
    // a long step is cut to fit the shared memory, closed by a NUL
    kx::Progress p;
    kx::note(&p, 9, std::string(1000, 's'));
    EXPECT_EQ(p.line, 9);
    EXPECT_EQ(std::string(p.step), std::string(sizeof p.step - 1, 's'));
    kx::note(nullptr, 1, "nothing to note in");
}

}

TEST(HostScript, AFlightRecordedFromTheVariablesFliesAgain)
{
    // a flight played and a key switched by hand, recorded at 10 a second
    // of the clock (18 frames a second), then flown again in a script of
    // its own: every variable as it was at the same frame
    std::string source = temp_file("source.flight"), recorded = temp_file("recorded.flight");
    std::ofstream(source) << "from 0 to 3 ramp airspeed_kt 0 90\n"
                             "from 1 to 4 ramp heading_deg 350 380\n"
                             "at 2.5 set throttle_lever 12000\n";
    Ran r = run("load m\nsimulation on\nfly " + source + "\nrecord-flight on " + recorded +
                "\nframe 36\nset nav1_audio 1\nframe 54\nrecord-flight off\n");
    ASSERT_EQ(r.outcome, kx::PASSED) << r.output;
    std::unordered_map<uint32_t, double> live = seen.store;

    struct Case { uint32_t frames; double airspeed, heading, throttle, key; } cases[] = {
        {9, 15, 0, 0, 0}, {27, 45, 355, 0, 0}, {45, 75, 5, 12000, 1}, {90, 90, 20, 12000, 1}};
    for (const Case &c : cases) {
        Ran again = run("load m\nfly " + recorded + "\nframe " + std::to_string(c.frames) + "\n");
        ASSERT_EQ(again.outcome, kx::PASSED) << again.output;
        EXPECT_NEAR(seen.store[61], c.airspeed, 0.05) << c.frames;
        EXPECT_NEAR(seen.store[81], c.heading, 0.1) << c.frames;
        EXPECT_EQ(seen.store[128], c.throttle) << c.frames;
        EXPECT_EQ(seen.store[877], c.key) << c.frames;
    }
    for (uint32_t t : {61u, 81u, 128u, 877u, 75u, 129u})
        EXPECT_NEAR(seen.store[t], live[t], 0.05) << t;

    struct Bad { std::string lines; std::string says; } bad[] = {
        {"record-flight on " + recorded, "the simulation is off, and its clock times a recorded flight: simulation "
                                         "on first"},
        {"simulation on\nrecord-flight on " + recorded + " 61", "not a rate of 1 to 60 samples a second: 61"},
        {"simulation on\nrecord-flight off", "record-flight off: no flight is being recorded"},
        {"simulation on\nrecord-flight on /nonexistent/x.flight", "cannot write /nonexistent/x.flight: "},
        {"simulation on\nrecord-flight at " + recorded, "record-flight on FILE [RATE] or record-flight off"},
    };
    for (const Bad &b : bad) {
        Ran refused = run("load m\n" + b.lines + "\n");
        EXPECT_EQ(refused.outcome, kx::BROKEN) << b.lines;
        EXPECT_NE(refused.output.find("': " + b.says), std::string::npos) << refused.output;
    }
    Ran twice = run("load m\nsimulation on\nrecord-flight on " + recorded + "\nrecord-flight on " + source + "\n");
    EXPECT_NE(twice.output.find("a flight is being recorded already, into " + recorded), std::string::npos)
        << twice.output;
    std::remove(source.c_str());
    std::remove(recorded.c_str());
}
