// The simulated aircraft as the host drives it (host/sim/aircraft.h): events
// that land before the next frame and not within the one that sent them,
// the switch, the clock and a flight together, pause and step, flight files
// that cannot be flown; and the names of the host's input and output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "aircraft.h"
#include "name_number.h"

namespace {

struct Panel {
    kx::Variables vars;
    kx::Aircraft aircraft{vars};
    double operator[](const char *name) { return vars[number(name)]; }
    void send(const char *event, int32_t value = 0)
    {
        std::vector<kx::Event> sent{{number(event), value}};
        aircraft.after_call(sent);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; i++)
            aircraft.before_frame();
    }
};

std::string write_file(const std::string &name, const std::string &text)
{
    // other builds on the machine run the same tests
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    std::ofstream(path) << text;
    return path;
}

}

TEST(HostAircraft, EventsLandBeforeTheNextFrameInTheOrderSent)
{
    Panel p;
    p.aircraft.switch_on(true);
    p.send("altimeter_pressure_up");
    p.send("altimeter_pressure_up");
    // sent within a frame: what the rest of it reads stays as it was
    EXPECT_EQ(p["pressure_setting_mb"], 1013);
    EXPECT_EQ(p.aircraft.waiting(), 2u);
    p.frames(1);
    EXPECT_EQ(p["pressure_setting_mb"], 1015);
    EXPECT_EQ(p.aircraft.waiting(), 0u);
    p.frames(3);
    EXPECT_EQ(p["pressure_setting_mb"], 1015);

    // several at once, in order: the start-up offset sets the drift, then a
    // correction steps it; the other way round the set wins
    std::vector<kx::Event> call{{number("gyro_drift_set"), -18}, {number("gyro_drift_up"), 0}};
    p.aircraft.after_call(call);
    p.frames(1);
    EXPECT_EQ(p["gyro_drift"], -18 * 182 + 182);
    std::vector<kx::Event> reversed{{number("gyro_drift_up"), 0}, {number("gyro_drift_set"), -18}};
    p.aircraft.after_call(reversed);
    p.frames(1);
    EXPECT_EQ(p["gyro_drift"], -18 * 182);

    // a lever's value, signed, and an event that no row knows
    p.send("throttle_lever_set", -15322);
    p.aircraft.sent(0x12345, 7);
    p.frames(1);
    EXPECT_EQ(p["throttle_lever"], 531);
    EXPECT_EQ(p.vars.count(0x12345), 0u);
}

TEST(HostAircraft, OffChangesNothingAndTheFirstSwitchOnStarts)
{
    Panel p;
    p.vars[number("pressure_setting_mb")] = 1020;
    p.vars[number("tick_count")] = 40;
    p.send("altimeter_pressure_up");
    p.frames(5);
    EXPECT_EQ(p.aircraft.waiting(), 0u);
    EXPECT_EQ(p.vars.size(), 2u);
    EXPECT_EQ(p["pressure_setting_mb"], 1020);
    EXPECT_EQ(p["tick_count"], 40);
    EXPECT_EQ(p.aircraft.time(), 0.0);

    // on: every token at its start value, the clock at 0; an event sent
    // while off is not remembered
    p.aircraft.switch_on(true);
    EXPECT_EQ(p["pressure_setting_mb"], 1013);
    EXPECT_EQ(p["propeller_lever"], 16384);
    EXPECT_EQ(p["tick_count"], 0);
    p.frames(18);
    EXPECT_EQ(p["pressure_setting_mb"], 1013);
    EXPECT_EQ(p["tick_count"], 18);
    EXPECT_EQ(p["clock_second"], 1);

    // off drops what waits; on again goes on from where it stood
    p.vars[number("pressure_setting_mb")] = 1030;
    p.send("altimeter_pressure_up");
    p.aircraft.switch_on(false);
    p.frames(3);
    p.aircraft.switch_on(true);
    p.frames(1);
    EXPECT_EQ(p["pressure_setting_mb"], 1030);
    EXPECT_EQ(p["tick_count"], 19);
}

TEST(HostAircraft, TheFlightAndTheClockRunTogether)
{
    const std::string flight = write_file("aircraft_turn.flight",
                                          "from 0 to 1 ramp heading_deg 0 90\n"
                                          "at 0.5 set marker_signal 2\n"
                                          "from 1 to 2 ramp heading_bug_deg 0 100\n"
                                          "end 2\n");
    for (uint32_t rate : {18u, 36u, 7u}) {
        SCOPED_TRACE(rate);
        Panel p;
        ASSERT_TRUE(p.aircraft.set_rate(rate));
        // a few frames before the flight: it counts from when it is flown
        p.aircraft.switch_on(true);
        p.frames(static_cast<int>(rate));
        std::string error;
        ASSERT_TRUE(p.aircraft.fly(flight, "", error)) << error;
        EXPECT_EQ(p.aircraft.flight_frames(), 2 * rate);
        EXPECT_FALSE(p.aircraft.flight_over());
        for (uint32_t n = 1; n <= rate; n++) {
            p.frames(1);
            // frame n shows the flight at n / rate seconds, and the clock the same time
            EXPECT_NEAR(p["heading_deg"], 90.0 * n / rate, 1e-9) << n;
            EXPECT_EQ(p["marker_signal"], 2.0 * n >= rate ? 2 : 0) << n;
            EXPECT_EQ(p["tick_count"], 18 + 18 * n / rate) << n;
        }
        EXPECT_EQ(p["clock_second"], 2);
        // the pilot's bug knob against the flight's ramp: the flight's value stands
        p.send("heading_bug_up");
        p.frames(static_cast<int>(rate) / 2);
        EXPECT_NEAR(p["heading_bug_deg"], 100.0 * (rate / 2) / rate, 1e-9);
        p.frames(static_cast<int>(rate - rate / 2) - 1);
        EXPECT_FALSE(p.aircraft.flight_over());
        p.frames(1);
        EXPECT_TRUE(p.aircraft.flight_over());
        EXPECT_EQ(p["heading_bug_deg"], 100);
        EXPECT_NEAR(p.aircraft.flight_time(), 2.0, 1e-9);
        // past its end the flight leaves the variables to the pilot
        p.send("heading_bug_up");
        p.frames(1);
        EXPECT_EQ(p["heading_bug_deg"], 101);
    }
    std::remove(flight.c_str());
}

TEST(HostAircraft, PausedEventsLandAndTheClockStandsUntilAStep)
{
    Panel p;
    p.aircraft.switch_on(true);
    p.frames(2);
    p.aircraft.pause();
    p.send("nav1_audio_toggle");
    p.frames(5);
    EXPECT_EQ(p["nav1_audio"], 1);
    EXPECT_EQ(p["tick_count"], 2);
    p.aircraft.step(3);
    EXPECT_FALSE(p.aircraft.playing());
    p.frames(10);
    EXPECT_EQ(p["tick_count"], 5);
    p.aircraft.step();
    p.aircraft.pause();
    p.frames(1);
    EXPECT_EQ(p["tick_count"], 5);
    p.aircraft.play();
    p.frames(4);
    EXPECT_EQ(p["tick_count"], 9);

    // a restart: start values, the clock at 0, nothing waiting
    p.send("nav1_audio_toggle");
    p.aircraft.restart();
    p.frames(1);
    EXPECT_EQ(p["nav1_audio"], 0);
    EXPECT_EQ(p["tick_count"], 1);
}

TEST(HostAircraft, FlightsFromTheirFolderAndTheOnesThatCannotBeFlown)
{
    // the shipped flight, by a name taken from its folder; flying switches on
    Panel p;
    std::string error;
    ASSERT_TRUE(p.aircraft.fly("climb_and_approach.flight", KX_FLIGHTS, error)) << error;
    EXPECT_TRUE(p.aircraft.on());
    EXPECT_EQ(p.aircraft.flight_frames(), 60u * 18u);
    p.frames(1);
    EXPECT_EQ(p["clock_second"], 27);
    EXPECT_EQ(p["heading_deg"], 90);
    ASSERT_TRUE(p.aircraft.fly("climb_and_approach.flight", std::string(KX_FLIGHTS) + "/", error)) << error;

    struct Case { std::string file, base, message; } cases[] = {
        {"no_such.flight", KX_FLIGHTS, std::string(KX_FLIGHTS) + "/no_such.flight: cannot be read: cannot open"},
        {write_file("aircraft_bad.flight", "at 0 set heading_deg 10\nat 1 set no_such_name 3\n"), "/elsewhere",
         "aircraft_bad.flight:2:"},
    };
    for (const Case &c : cases) {
        Panel q;
        error.clear();
        EXPECT_FALSE(q.aircraft.fly(c.file, c.base, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // as it was: off, no flight
        EXPECT_FALSE(q.aircraft.on());
        EXPECT_EQ(q.aircraft.flight(), nullptr);
        EXPECT_TRUE(q.vars.empty());
    }
    std::remove(cases[1].file.c_str());
    // a flight that cannot be read leaves the one before it flying
    error.clear();
    EXPECT_FALSE(p.aircraft.fly("no_such.flight", KX_FLIGHTS, error));
    ASSERT_NE(p.aircraft.flight(), nullptr);
    EXPECT_EQ(p.aircraft.flight()->end, 60);
}

TEST(HostNamesInput, NamesAndNumbersOfEitherKind)
{
    struct Case { const char *word; kx::Kind kind; uint32_t number; } cases[] = {
        {"pressure_setting_mb", kx::Kind::token, 75},
        {"75", kx::Kind::token, 75},
        {"0x4B", kx::Kind::token, 75},
        {"altimeter_pressure_up", kx::Kind::event, 0x1015B},
        {"0x1015B", kx::Kind::event, 0x1015B},
        {"0x1015b", kx::Kind::event, 0x1015B},
        {"65883", kx::Kind::event, 0x1015B},
        // numbers that the table does not know are numbers all the same
        {"9999", kx::Kind::token, 9999},
        {"4294967295", kx::Kind::token, 0xFFFFFFFF},
        {"0XFFFFFFFF", kx::Kind::event, 0xFFFFFFFF},
        {"0", kx::Kind::token, 0},
        {"-0", kx::Kind::token, 0},
        {"+81", kx::Kind::token, 81},
        {"007", kx::Kind::token, 7},
    };
    for (const Case &c : cases) {
        uint32_t n = 12345;
        std::string error;
        EXPECT_TRUE(kx::resolve(c.word, c.kind, n, error)) << c.word << ": " << error;
        EXPECT_EQ(n, c.number) << c.word;
    }
    // every row by its name and by its number as the dump shows it
    for (const kx::Name &row : kx::all_names()) {
        uint32_t n = 0;
        std::string error;
        EXPECT_TRUE(kx::resolve(row.name, row.kind, n, error)) << row.name;
        EXPECT_EQ(n, row.number) << row.name;
        std::string shown = row.kind == kx::Kind::token ? kx::shown_token(row.number) : kx::shown_event(row.number);
        std::string word = shown.substr(0, shown.find(' '));
        EXPECT_TRUE(kx::resolve(word, row.kind, n, error)) << shown;
        EXPECT_EQ(n, row.number) << shown;
        EXPECT_EQ(shown, word + " (" + row.name + ")");
    }
}

TEST(HostNamesInput, WordsThatAreNeitherSayWhy)
{
    const std::string long_word(100, 'q');
    struct Case { std::string word; kx::Kind kind; std::string message; } cases[] = {
        {"pressure_seting", kx::Kind::token,
         "no token is named pressure_seting (nearest: pressure_setting_mb, "},
        {"Pressure_Setting_MB", kx::Kind::token, "no token is named Pressure_Setting_MB (nearest: pressure_setting_mb, "},
        {"pressure_up", kx::Kind::event, "no event is named pressure_up (nearest: altimeter_pressure_up, "},
        {"altitude", kx::Kind::token, "no token is named altitude (nearest: altitude_ft, "},
        {"altimeter_pressure_up", kx::Kind::token, "altimeter_pressure_up is an event, not a token"},
        {"pressure_setting_mb", kx::Kind::event, "pressure_setting_mb is a token, not an event"},
        {"4294967296", kx::Kind::token, "not a token number: 4294967296 (decimal or 0x hex, 0 to 0xFFFFFFFF)"},
        {"0x100000000", kx::Kind::event, "not an event number: 0x100000000"},
        {"-1", kx::Kind::token, "not a token number: -1"},
        {"75x", kx::Kind::token, "not a token number: 75x"},
        {"0x", kx::Kind::token, "not a token number: 0x"},
        {"1e3", kx::Kind::token, "not a token number: 1e3"},
        {"", kx::Kind::token, "an empty word names no token"},
        {long_word, kx::Kind::token, "no token is named " + std::string(40, 'q') + "... (100 bytes) (nearest: "},
        {"\x1b[2Jheading\r", kx::Kind::token, "no token is named \\x1b[2Jheading\\x0d (nearest: "},
        {"0x\x7f", kx::Kind::event, "not an event number: 0x\\x7f (decimal"},
    };
    for (const Case &c : cases) {
        uint32_t n = 12345;
        std::string error;
        EXPECT_FALSE(kx::resolve(c.word, c.kind, n, error)) << c.word;
        EXPECT_EQ(n, 12345u) << c.word;
        EXPECT_EQ(error.find(c.message), 0u) << c.word << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // the nearest are names of the kind asked for, three of them
    std::string error;
    uint32_t n;
    kx::resolve_event("gyro_drift_sett", n, error);
    EXPECT_EQ(error, "no event is named gyro_drift_sett (nearest: gyro_drift_set, gyro_drift_up, gyro_drift_down)");
}

TEST(HostNamesInput, AWarningForATokenNoLoadedGaugeReads)
{
    const kx::ReadTokens altimeter{74, 75};
    EXPECT_EQ(kx::unread_warning(75, altimeter), "");
    EXPECT_EQ(kx::unread_warning(74, altimeter), "");
    EXPECT_EQ(kx::unread_warning(61, altimeter),
              "warning: no loaded gauge reads token 61 (airspeed_kt); it is set all the same, since a gauge "
              "from elsewhere may read it");
    EXPECT_EQ(kx::unread_warning(9999, altimeter),
              "warning: no loaded gauge reads token 9999; it is set all the same, since a gauge from elsewhere "
              "may read it");
    EXPECT_NE(kx::unread_warning(75, {}), "");
}

TEST(HostNamesOutput, NumbersWithTheirNames)
{
    struct Case { bool token; uint32_t number; const char *shown; } cases[] = {
        {true, 75, "75 (pressure_setting_mb)"},
        {true, 1, "1 (tick_count)"},
        {true, 0, "0"},
        {true, 9999, "9999"},
        {false, 0x1015B, "0x1015B (altimeter_pressure_up)"},
        {false, 0x100E5, "0x100E5 (throttle_lever_set)"},
        {false, 0, "0x0"},
        {false, 0xFFFFFFFF, "0xFFFFFFFF"},
        // a token's number is no event's, and the other way round
        {false, 75, "0x4B"},
        {true, 0x1015B, "65883"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.token ? kx::shown_token(c.number) : kx::shown_event(c.number), c.shown);
}
