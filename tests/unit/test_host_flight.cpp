// Flights (host/sim/flight.h): the reader on good and bad text with its
// messages and bounds, the player's ramps at their ends and midpoints, and
// the flight in flights/ played on the simulation's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "flight.h"

using namespace std::string_literals;

namespace {

// Parses text that should be good, under the file name "f". A failed parse is reported with its
// message but doesn't stop the test, so the caller still gets a Flight, and its own checks run on
// it.
kx::Flight parsed(const std::string &text)
{
    kx::Flight f;
    std::string error;
    EXPECT_TRUE(kx::parse_flight(text, "f", f, error)) << error;
    return f;
}

// The counterpart of parsed: the text must be refused, and the message is returned for comparison.
// Only the first 80 characters are shown on failure, since some of the texts run to a megabyte.
std::string error_of(const std::string &text)
{
    kx::Flight f;
    std::string error;
    EXPECT_FALSE(kx::parse_flight(text, "f", f, error)) << text.substr(0, 80);
    return error;
}

}

TEST(HostFlight, ReadsCommandsCommentsAndLineEnds)
{
    kx::Flight f = parsed("# a flight\n"
                          "\n"
                          "from 2 to 10 ramp altitude_ft 500 2500   # climb\r\n"
                          "\tat 0 set heading_deg 90\r\n"
                          "at   1.5   set  marker_signal\t1\n"
                          "from 0.25 to 1 ramp heading_deg 90 -10\n"
                          "at 10 set altitude_ft 2500");
    // Must stop here on another count, as the loop below indexes the five rows of want by the
    // flight's own lines.
    ASSERT_EQ(f.lines.size(), 5u);
    // by start time, the lines that start together in file order
    struct Want { size_t line; uint32_t token; bool ramp; double from, to, first, last; } want[] = {
        {4, 81, false, 0, 0, 90, 90},
        {6, 81, true, 0.25, 1, 90, -10},
        {5, 354, false, 1.5, 1.5, 1, 1},
        {3, 74, true, 2, 10, 500, 2500},
        {7, 74, false, 10, 10, 2500, 2500},
    };
    for (size_t i = 0; i < f.lines.size(); i++) {
        const kx::FlightLine &l = f.lines[i];
        EXPECT_EQ(l.line, want[i].line) << i;
        // Variables are kept by number: 81 is heading_deg, 354 marker_signal and 74 altitude_ft. A
        // set is stored like a ramp of no length, with from equal to to and first equal to last.
        EXPECT_EQ(l.token, want[i].token) << i;
        EXPECT_EQ(l.ramp, want[i].ramp) << i;
        EXPECT_EQ(l.from, want[i].from) << i;
        EXPECT_EQ(l.to, want[i].to) << i;
        EXPECT_EQ(l.first, want[i].first) << i;
        EXPECT_EQ(l.last, want[i].last) << i;
    }
    // Without an end command the flight lasts until its last line ends. An end command may come
    // later than that, as the 30 below does, or stand alone in a flight with no lines.
    EXPECT_EQ(f.end, 10.0);
    EXPECT_EQ(f.file, "f");
    EXPECT_EQ(parsed("at 1 set heading_deg 5\nend 30\n").end, 30.0);
    EXPECT_EQ(parsed("end 12").lines.size(), 0u);
}

TEST(HostFlight, BadLinesSayWhereAndWhat)
{
    // The text is a std::string so that a case can hold a NUL byte, which the s suffix keeps.
    // Literals such as "\x9b" "2J" are split because a hex escape would otherwise take the digit
    // after it as its own.
    struct Case { std::string text, error; } cases[] = {
        {"at 1 set heading_dg 5", "f:1: no variable is named 'heading_dg' (nearest: heading_deg, heading_bug_deg, "},
        {"at 1 set gyro_drift_up 5", "f:1: 'gyro_drift_up' is an event, not a variable"},
        {"at 1 set 81 5", "f:1: no variable is named '81' (nearest: "},
        {"\n\nat x set heading_deg 5", "f:3: not a time: 'x'"},
        {"at -1 set heading_deg 5", "f:1: time '-1' is outside 0 to 3600 seconds"},
        {"at 3600.5 set heading_deg 5", "f:1: time '3600.5' is outside 0 to 3600 seconds"},
        {"at nan set heading_deg 5", "f:1: not a time: 'nan'"},
        {"at 1 set heading_deg inf", "f:1: not a value: 'inf'"},
        {"at 1 set heading_deg 0x10", "f:1: not a value: '0x10'"},
        {"at 1 set heading_deg 1e999", "f:1: not a value: '1e999'"},
        {"at 1 set heading_deg 5x", "f:1: not a value: '5x'"},
        {"at 1 set heading_deg 2e9", "f:1: value '2e9' is beyond +-1000000000"},
        {"at 1 set pressure_setting_mb 900", "f:1: value '900' is outside pressure_setting_mb's range, 949 to 1071"},
        {"from 0 to 2 ramp marker_signal 0 4", "f:1: value '4' is outside marker_signal's range, 0 to 3"},
        {"from 2 to 2 ramp heading_deg 0 90", "f:1: the ramp must end after it starts (for a step, write at TIME set)"},
        {"from 3 to 2 ramp heading_deg 0 90", "f:1: the ramp must end after it starts (for a step, write at TIME set)"},
        {"at 1 set heading_deg", "f:1: write at TIME set NAME VALUE"},
        {"at 1 put heading_deg 5", "f:1: write at TIME set NAME VALUE"},
        {"from 1 to 2 ramp heading_deg 5", "f:1: write from TIME to TIME ramp NAME FROM TO"},
        {"set heading_deg 5", "f:1: unknown command 'set': at, from or end"},
        // a word's bytes beyond ASCII quoted as a panel file's are
        {"\x9b" "2J 1", "f:1: unknown command '\\x9b2J': at, from or end"},
        {"at 1 set heading_d\xC3\xA9g 5", "f:1: no variable is named 'heading_d\\xc3\\xa9g' (nearest: "},
        {"at 1 set heading_deg 5" + std::string(50, '\xFF'), "f:1: not a value: '5\\xff\\xff"},
        {"end", "f:1: end takes a time: end TIME"},
        {"end 5\nend 6", "f:2: a second end"},
        {"from 0 to 10 ramp altitude_ft 0 90\nend 5", "f:2: the flight ends before line 1 does, at 10"},
        {"", "f:1: the flight sets nothing and has no end"},
        {"# nothing\n\n", "f:2: the flight sets nothing and has no end"},
        // the lines of one variable one after the other, whatever the file's order
        {"from 0 to 10 ramp heading_deg 0 90\nat 5 set heading_deg 1",
         "f:2: heading_deg starts before its ramp of line 1 ends"},
        {"at 5 set heading_deg 1\nat 9 set altitude_ft 0\nfrom 0 to 10 ramp heading_deg 0 90",
         "f:1: heading_deg starts before its ramp of line 3 ends"},
        {"at 5 set marker_signal 1\nat 5 set marker_signal 2",
         "f:2: marker_signal starts at the same time as on line 1"},
        // the bounds of a file
        {"at 1 set heading_deg 5\nat 2 set\0 heading_deg 6"s, "f:2: a NUL byte"},
        {"at 1\r2 set heading_deg 5", "f:1: control character '\\x0d' at column 5"},
        {"at 1 set heading_deg \x1b[2J5", "f:1: control character '\\x1b' at column 22"},
        {"at 1 set heading_deg 5\x7f\r\n", "f:1: control character '\\x7f' at column 23"},
        {"#" + std::string(1000, 'x'), "f:1: longer than 1000 characters"},
        {std::string(10000, '\n') + "at 1 set heading_deg 5", "f:10001: more than 10000 lines"},
        {std::string(kx::MAX_FLIGHT_BYTES + 1, ' '), "f: more than 1048576 bytes"},
    };
    for (const Case &c : cases) {
        std::string error = error_of(c.text);
        // Only as much of the message is compared as the case gives, so a case may stop before the
        // list of nearest names or a long quoted word. A message shorter than expected still
        // fails.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text.substr(0, 80);
    }
    // the commands of a file: 4096 and no more
    std::string text;
    // Half a second apart, the starts run from 0 to 2048 seconds: inside the 3600 allowed, no two
    // the same, and on far fewer than 10000 lines. So the number of commands is the one bound this
    // text breaks.
    for (int i = 0; i < 4097; i++)
        text += "at " + std::to_string(i * 0.5) + " set heading_deg 1\n";
    EXPECT_EQ(error_of(text), "f:4097: more than 4096 commands");
    // Cuts off the last command, which leaves exactly 4096.
    text.resize(text.rfind("at "));
    EXPECT_EQ(parsed(text).lines.size(), 4096u);
}

TEST(HostFlight, TouchingLinesAndTheFullRangeAreGood)
{
    // a line may start as the one before it ends
    kx::Flight f = parsed("from 0 to 10 ramp heading_deg 0 90\nfrom 10 to 12 ramp heading_deg 1 2\n"
                          "at 12 set heading_deg 1\n"
                          "at 0 set pressure_setting_mb 949\nat 1 set pressure_setting_mb 1071\n"
                          "at 3600 set heading_deg -1000000000");
    // Both ends of a range belong to it: 949 and 1071 millibars, the time 3600 and the value
    // -1000000000 are all taken.
    EXPECT_EQ(f.lines.size(), 6u);
    EXPECT_EQ(f.end, 3600.0);
}

TEST(HostFlight, RampsRunBetweenTheirEndsAndThenLeaveTheVariable)
{
    // The altitude climbs 2000 feet in 8 seconds, 250 a second: at 2.5 seconds it is 500 + 0.5 *
    // 250 = 625, and at 9.5 it is 2375.
    kx::Flight f = parsed("from 2 to 10 ramp altitude_ft 500 2500\n"
                          "at 3 set marker_signal 2\n"
                          "from 0 to 1 ramp airspeed_ring_setting 0.1 0.3\n");
    kx::FlightPlayer player(f);
    kx::Variables v;
    struct Step { double time; double altitude, marker; } steps[] = {
        // before a line starts it writes nothing: 0 stands for not written
        {0, 0, 0}, {1.999, 0, 0}, {2, 500, 0}, {2.5, 625, 0}, {4, 1000, 2}, {6, 1500, 2},
        // a time before the latest acts as the latest
        {3, 1500, 2}, {9.5, 2375, 2}, {10, 2500, 2}, {11, 2500, 2},
    };
    // One player and one set of variables go through all the steps, so their order matters: the
    // step back to 3 seconds comes after 6 and must still show 1500.
    for (const Step &s : steps) {
        player.play(s.time, v);
        EXPECT_EQ(v[74], s.altitude) << s.time;
        EXPECT_EQ(v[354], s.marker) << s.time;
    }
    // the ramp's last value exactly
    EXPECT_EQ(v[62], 0.3);
    EXPECT_TRUE(player.finished());
    // once played, a variable is the pilot's until the flight moves it again
    v[74] = 777;
    v[354] = 0;
    // The lines were all played out by 11 seconds, so the call returns 0 and the values put in by
    // hand stay.
    EXPECT_EQ(player.play(20, v), 0u);
    EXPECT_EQ(v[74], 777);
    EXPECT_EQ(v[354], 0);
    // rewound, it all comes again
    player.rewind();
    EXPECT_FALSE(player.finished());
    // Time 6 is earlier than the 20 played before, so rewind must also forget the latest time;
    // otherwise this would act as 20 and give 2500.
    player.play(6, v);
    EXPECT_EQ(v[74], 1500);
    EXPECT_EQ(v[354], 2);
}

TEST(HostFlight, PlayerJumpsWrapsAndIgnoresNaN)
{
    // The heading turns 2 degrees a second and the bug 5, both through 360. The reader keeps the
    // 370 as written; it is the player that brings the values back into the circle.
    kx::Flight f = parsed("from 0 to 10 ramp heading_deg 350 370\n"
                          "at 20 set heading_deg 270\n"
                          "from 0 to 4 ramp heading_bug_deg 350 370\n");
    kx::FlightPlayer player(f);
    kx::Variables v;
    // A time that is not a number writes nothing, not even the ramps that start at 0.
    EXPECT_EQ(player.play(std::nan(""), v), 0u);
    EXPECT_TRUE(v.empty());
    // round through north
    player.play(2, v);
    // The bug is halfway at 2 seconds: 360, written as 0.
    EXPECT_EQ(v[107], 0);
    player.play(5, v);
    EXPECT_EQ(v[81], 0);
    player.play(7.5, v);
    // 350 + 7.5 * 2 = 365, which is 5.
    EXPECT_EQ(v[81], 5);
    // The bug's ramp ended at 4 seconds, between two calls, yet it still lands on its last value,
    // 370 or 10.
    EXPECT_EQ(v[107], 10);
    // a jump past everything: each variable at its latest value
    player.play(100, v);
    // The jump from 7.5 passes both the ramp's end at 10 seconds and the set at 20; the later one
    // must win.
    EXPECT_EQ(v[81], 270);
    EXPECT_TRUE(player.finished());
}

TEST(HostFlight, FilesAreReadOrSaySo)
{
    kx::Flight f;
    std::string error;
    EXPECT_FALSE(kx::read_flight("/nonexistent/x.flight", f, error));
    EXPECT_EQ(error, "/nonexistent/x.flight: cannot be read: cannot open: No such file or directory");
    EXPECT_TRUE(f.lines.empty());
    // a device's name is no flight, natively as under Windows
    EXPECT_FALSE(kx::read_flight("flights/COM1.flight", f, error));
    // The name is refused for what it is, whatever its folder, extension or case.
    EXPECT_EQ(error, "flights/COM1.flight: cannot be read: 'COM1' names a device, not a file, and the host reads "
                     "and writes files only");
    // a byte order mark before the first line is skipped, as a panel file's
    EXPECT_EQ(parsed("\xEF\xBB\xBF" "at 1 set heading_deg 5\n").lines.size(), 1u);
    // On a later line the same three bytes are part of the first word, which is then no known
    // command and is quoted with escapes.
    EXPECT_EQ(error_of("\xEF\xBB\xBF" "at 1 set heading_deg 5\n\xEF\xBB\xBF" "at 2 set heading_deg 6\n"),
              "f:2: unknown command '\\xef\\xbb\\xbfat': at, from or end");
}

TEST(HostFlight, TheFlightMovesEveryGaugeAndPassesTheMarkersInTurn)
{
    const std::string path = std::string(KX_FLIGHTS) + "/climb_and_approach.flight";
    kx::Flight flight;
    std::string error;
    ASSERT_TRUE(kx::read_flight(path, flight, error)) << error;
    EXPECT_EQ(flight.end, 60.0);

    // played on the clock at 18 frames a second from the start
    kx::Variables v;
    // The simulation and the player write to the same variables. The player is given the
    // simulation's time once before the first frame and again after each one, so what is collected
    // below shows both at work.
    kx::Simulation sim(v);
    sim.switch_on(true);
    sim.start();
    kx::FlightPlayer player(flight);
    std::map<uint32_t, std::set<double>> seen;
    std::vector<double> markers;
    player.play(sim.time(), v);
    while (sim.time() < flight.end) {
        sim.advance_frame();
        player.play(sim.time(), v);
        // Collects the different values each variable takes over the flight, as they stand after a
        // frame; two or more mean that it moved.
        for (const auto &[token, value] : v)
            seen[token].insert(value);
        // Notes the marker only when it changes, so a signal held over many frames counts once.
        if (markers.empty() || markers.back() != v[354])
            markers.push_back(v[354]);
    }
    EXPECT_TRUE(player.finished());
    // 1080 frames exactly: a clock that fell just short of 60 through rounding would run one more.
    EXPECT_EQ(sim.frames(), 60u * 18);
    // what every needle, card, bug, strip, lever, key and lamp shows
    for (const char *name : {"airspeed_kt", "airspeed_ring_setting", "gyro_drift_input", "altitude_ft",
                             "pressure_setting_mb", "heading_deg", "gyro_drift", "heading_bug_deg",
                             "throttle_lever", "propeller_lever", "mixture_lever", "nav1_audio", "nav2_audio",
                             "adf1_audio", "marker_audio"}) {
        const kx::Name *row = kx::find_name(name);
        // Stops on a name that is not in the table, before row is used.
        ASSERT_NE(row, nullptr) << name;
        EXPECT_GT(seen[row->number].size(), 1u) << name << " does not move";
    }
    // Markers 1, 2 and 3 each come once and in this order, with silence before, between and after
    // them.
    EXPECT_EQ(markers, (std::vector<double>{0, 1, 0, 2, 0, 3, 0}));
}

namespace {

/* The tokens the writer tests track: airspeed, altitude, heading and
 * throttle in ramps, the NAV 1 key in steps. */
const std::vector<kx::FlightWriter::Track> TRACKS = {
    {61, false}, {74, false}, {81, false}, {128, false}, {877, true}};

/* What was sampled at a time: a climb that levels off, a curved altitude,
 * a turn through north, a throttle dragged past its end, the key pressed
 * once; the altitude is not a number for a second. */
kx::Variables sampled(double t)
{
    return {{61, t < 20 ? 60 + 2 * t : 100.0},
            {74, t >= 30 && t < 31 ? std::nan("") : 3000 * std::sin(t / 60 * 3.14159265 / 2)},
            {81, std::fmod(300 + 3 * t, 360.0)},
            {128, t < 40 ? 8192.0 : 20000.0},
            {877, t >= 12.3 ? 1.0 : 0.0}};
}

}

TEST(HostFlight, AWrittenFlightPlaysBackWhatWasSampled)
{
    kx::FlightWriter w(TRACKS, {"a test"});
    std::vector<double> times;
    for (int i = 0; i <= 600; i++) {
        double t = i / 10.0;
        ASSERT_TRUE(w.sample(t, sampled(t))) << t;
        times.push_back(t);
        // the file is whole at any moment: it reads, and ends at the last sample
        if (i % 97 == 0 || i == 600) {
            kx::Flight f = parsed(w.text());
            EXPECT_EQ(f.end, t);
        }
    }
    // a time that is not a millisecond later is refused
    EXPECT_FALSE(w.sample(60.0005, sampled(60)));
    EXPECT_EQ(w.time(), 60.0);

    std::string text = w.text();
    EXPECT_EQ(text.rfind("# a test\n", 0), 0u) << text.substr(0, 40);
    kx::Flight f = parsed(text);
    std::map<uint32_t, size_t> lines;
    for (const kx::FlightLine &l : f.lines)
        lines[l.token]++;
    // straight stretches are one line each, the curve and the turn a few;
    // the key is set at the start and when pressed
    EXPECT_LE(lines[61], 3u);
    EXPECT_LE(lines[81], 3u);
    EXPECT_LT(lines[74], 60u);
    EXPECT_EQ(lines[877], 2u);

    kx::FlightPlayer player(f);
    kx::Variables v;
    for (double t : times) {
        player.play(t, v);
        kx::Variables want = sampled(t);
        EXPECT_NEAR(v[61], want[61], 200 / 5000.0 + 1e-4) << t;
        if (!std::isnan(want[74])) {
            EXPECT_NEAR(v[74], want[74], 51000 / 5000.0 + 1e-4) << t;
        }
        double turn = std::fmod(v[81] - want[81] + 540.0, 360.0) - 180.0;
        EXPECT_NEAR(turn, 0, 360 / 5000.0 + 1e-4) << t;
        EXPECT_NEAR(v[128], std::min(want[128], 16384.0), 16384 / 5000.0 + 1e-4) << t;
        EXPECT_EQ(v[877], want[877]) << t;
    }
}

TEST(HostFlight, AWrittenFlightStopsAtTheReadersBounds)
{
    // every token moving back and forth at random: no line spans two samples
    std::vector<kx::FlightWriter::Track> tracks = {{61, false}, {74, false}, {881, true}};
    kx::FlightWriter w(tracks, {});
    unsigned seed = 1;
    auto noise = [&seed] { return (seed = seed * 1103515245 + 12345) % 1000 / 1000.0; };
    int taken = 0;
    for (int i = 0; i < 100000 && w.sample(i / 60.0, {{61, 200 * noise()}, {74, 50000 * noise()}, {881, i % 2}});
         i++)
        taken++;
    EXPECT_TRUE(w.full());
    EXPECT_GT(taken, 1000);
    EXPECT_FALSE(w.sample(10000, {}));
    kx::Flight f = parsed(w.text());
    EXPECT_LE(f.lines.size(), kx::MAX_FLIGHT_COMMANDS);
    EXPECT_NEAR(f.end, (taken - 1) / 60.0, 0.001);

    // and at the reader's longest time
    kx::FlightWriter late({{61, false}}, {});
    EXPECT_TRUE(late.sample(0, {{61, 1}}));
    EXPECT_TRUE(late.sample(kx::MAX_FLIGHT_TIME, {{61, 2}}));
    EXPECT_FALSE(late.sample(kx::MAX_FLIGHT_TIME + 1, {{61, 3}}));
    EXPECT_EQ(parsed(late.text()).end, kx::MAX_FLIGHT_TIME);
}
