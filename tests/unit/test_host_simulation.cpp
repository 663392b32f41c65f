// The simulated aircraft (host/sim/simulation.h): each event's effect at the
// ends of its range and past them, values that are not finite in the store
// and in the event, the switch, the start, and the clock at several rates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "name_number.h"
#include "simulation.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

struct Aircraft {
    kx::Variables store;
    kx::Simulation sim{store};
    Aircraft() { sim.switch_on(true); }
};

}

TEST(HostSimulation, EventsChangeTheirTokenWithinItsRange)
{
    struct Case { const char *event; double value; const char *token; double before, after; } cases[] = {
        // the altimeter's knob: a millibar a click within 949 to 1071
        {"altimeter_pressure_up", 0, "pressure_setting_mb", 1013, 1014},
        {"altimeter_pressure_down", 0, "pressure_setting_mb", 1013, 1012},
        {"altimeter_pressure_up", 0, "pressure_setting_mb", 1071, 1071},
        {"altimeter_pressure_up", 0, "pressure_setting_mb", 1070.5, 1071},
        {"altimeter_pressure_down", 0, "pressure_setting_mb", 949, 949},
        {"altimeter_pressure_up", 0, "pressure_setting_mb", 2000, 1071},
        {"altimeter_pressure_up", 0, "pressure_setting_mb", 0, 950},
        // the airspeed ring: a unit a click within -17 to 120
        {"airspeed_ring_up", 0, "airspeed_ring_setting", 0, 1},
        {"airspeed_ring_up", 0, "airspeed_ring_setting", 120, 120},
        {"airspeed_ring_down", 0, "airspeed_ring_setting", -17, -17},
        {"airspeed_ring_down", 0, "airspeed_ring_setting", 5, 4},
        // the bug: a degree a click, round at 360
        {"heading_bug_up", 0, "heading_bug_deg", 359, 0},
        {"heading_bug_up", 0, "heading_bug_deg", 359.5, 0.5},
        {"heading_bug_down", 0, "heading_bug_deg", 0, 359},
        {"heading_bug_down", 0, "heading_bug_deg", 725, 4},
        // the card knob and the drift corrections: 182 units, round at half a turn each way
        {"gyro_drift_up", 0, "gyro_drift", 0, 182},
        {"gyro_drift_down", 0, "gyro_drift", 0, -182},
        {"gyro_drift_up", 0, "gyro_drift", 32578, -32760},
        {"gyro_drift_down", 0, "gyro_drift", -32760, 32578},
        // the start-up offset, in degrees
        {"gyro_drift_set", -180, "gyro_drift", 500, -32760},
        {"gyro_drift_set", 174, "gyro_drift", 0, 31668},
        {"gyro_drift_set", 0, "gyro_drift", 500, 0},
        {"gyro_drift_set", 200, "gyro_drift", 0, 36400 - 65520},
        // the levers from the drags: the throttle's signed axis halved and raised
        {"throttle_lever_set", 16300, "throttle_lever", 0, 16342},
        {"throttle_lever_set", 0, "throttle_lever", 0, 8192},
        {"throttle_lever_set", -15322, "throttle_lever", 0, 531},
        {"throttle_lever_set", 16626, "throttle_lever", 0, 16384},
        {"throttle_lever_set", -20000, "throttle_lever", 9000, 0},
        {"propeller_lever_set", 16300, "propeller_lever", 0, 16300},
        {"propeller_lever_set", 489, "propeller_lever", 0, 489},
        {"propeller_lever_set", -163, "propeller_lever", 5000, 0},
        {"mixture_lever_set", 16463, "mixture_lever", 0, 16384},
        {"mixture_lever_set", 8150, "mixture_lever", 0, 8150},
        // the audio keys: lit from 1 up, as the column shows it
        {"nav1_audio_toggle", 0, "nav1_audio", 0, 1},
        {"nav1_audio_toggle", 0, "nav1_audio", 1, 0},
        {"nav1_audio_toggle", 0, "nav1_audio", 0.5, 1},
        {"nav1_audio_toggle", 0, "nav1_audio", 7, 0},
        {"nav2_audio_toggle", 0, "nav2_audio", 0, 1},
        {"adf1_audio_toggle", 0, "adf1_audio", 1, 0},
        {"marker_audio_toggle", 0, "marker_audio", 0, 1},
        // a step and a toggle take no amount from the value
        {"altimeter_pressure_up", -5000, "pressure_setting_mb", 1013, 1014},
        {"heading_bug_down", NaN, "heading_bug_deg", 10, 9},
        {"adf1_audio_toggle", inf, "adf1_audio", 0, 1},
    };
    for (const Case &c : cases) {
        Aircraft a;
        a.store[number(c.token)] = c.before;
        EXPECT_EQ(a.sim.apply(number(c.event), c.value), kx::Applied::done) << c.event;
        EXPECT_EQ(a.store[number(c.token)], c.after) << c.event << " " << c.value << " from " << c.before;
        EXPECT_EQ(a.store.size(), 1u) << c.event << " changed another token";
    }
}

TEST(HostSimulation, ValuesThatAreNotFiniteAreHandled)
{
    // in the store: a step or toggle counts from the start value, a set
    // replaces it
    struct Stored { const char *event; double value; const char *token; double stored, after; } stored[] = {
        {"altimeter_pressure_up", 0, "pressure_setting_mb", NaN, 1014},
        {"altimeter_pressure_down", 0, "pressure_setting_mb", inf, 1012},
        {"heading_bug_up", 0, "heading_bug_deg", -inf, 1},
        {"gyro_drift_down", 0, "gyro_drift", NaN, -182},
        {"marker_audio_toggle", 0, "marker_audio", NaN, 1},
        {"propeller_lever_set", 8150, "propeller_lever", NaN, 8150},
    };
    for (const Stored &c : stored) {
        Aircraft a;
        a.store[number(c.token)] = c.stored;
        EXPECT_EQ(a.sim.apply(number(c.event), c.value), kx::Applied::done) << c.event;
        EXPECT_EQ(a.store[number(c.token)], c.after) << c.event << " on " << c.stored;
    }
    // in the event: a set whose value converts to no number changes nothing
    for (double v : {NaN, inf, -inf, 1e308}) {
        Aircraft a;
        a.store[number("gyro_drift")] = 364;
        a.store[number("throttle_lever")] = 100;
        EXPECT_EQ(a.sim.apply(number("gyro_drift_set"), v), kx::Applied::not_finite) << v;
        EXPECT_EQ(a.store[number("gyro_drift")], 364) << v;
        // a finite value that only the range brings back is taken
        kx::Applied want = v == 1e308 ? kx::Applied::done : kx::Applied::not_finite;
        EXPECT_EQ(a.sim.apply(number("throttle_lever_set"), v), want) << v;
        EXPECT_EQ(a.store[number("throttle_lever")], v == 1e308 ? 16384 : 100) << v;
    }
}

TEST(HostSimulation, KeepingInRangeClampsWrapsOrLeaves)
{
    const kx::Name &pressure = *kx::find_name("pressure_setting_mb");
    const kx::Name &heading = *kx::find_name("heading_deg");
    const kx::Name &drift = *kx::find_name("gyro_drift");
    const kx::Name &unread = *kx::find_name("dg_refreshed_83");
    struct Case { const kx::Name *token; double in, out; } cases[] = {
        {&pressure, 949, 949}, {&pressure, 1071, 1071}, {&pressure, 948.999, 949}, {&pressure, -1e308, 949},
        {&pressure, 1e308, 1071}, {&pressure, NaN, 1013}, {&pressure, inf, 1013},
        {&heading, 0, 0}, {&heading, 360, 0}, {&heading, -0.25, 359.75}, {&heading, -1e-20, 0}, {&heading, 1080.5, 0.5},
        {&heading, 1e300, std::fmod(1e300, 360.0)}, {&heading, -inf, 0},
        {&drift, 32760, -32760}, {&drift, -32761, 32759}, {&drift, 65520, 0},
        {&unread, 1e300, 1e300}, {&unread, -5, -5}, {&unread, NaN, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kx::in_range(*c.token, c.in), c.out) << c.token->name << " " << c.in;
}

TEST(HostSimulation, OffChangesNothing)
{
    kx::Variables store{{75, 1013}, {1, 40}, {5, 12}};
    kx::Simulation sim(store);
    EXPECT_FALSE(sim.on());
    EXPECT_EQ(sim.apply(number("altimeter_pressure_up"), 0), kx::Applied::off);
    for (int i = 0; i < 40; i++)
        sim.advance_frame();
    EXPECT_EQ(store, (kx::Variables{{75, 1013}, {1, 40}, {5, 12}}));
    EXPECT_EQ(sim.time(), 0.0);
    EXPECT_EQ(sim.frames(), 0u);
    // switched on, it works on what was there
    sim.switch_on(true);
    sim.apply(number("altimeter_pressure_up"), 0);
    sim.advance_frame();
    EXPECT_EQ(store, (kx::Variables{{75, 1014}, {1, 41}, {5, 12}}));
}

TEST(HostSimulation, UnknownEventsChangeNothing)
{
    Aircraft a;
    a.store[75] = 1013;
    for (uint32_t id : {0u, 75u, 0x1015Au, 0xFFFFFFFFu})
        EXPECT_EQ(a.sim.apply(id, 0), kx::Applied::unknown) << id;
    EXPECT_EQ(a.store, (kx::Variables{{75, 1013}}));
}

TEST(HostSimulation, StartPutsTheAircraftAtItsStartValues)
{
    Aircraft a;
    a.store[999] = 7;           // no token of the table: left alone
    a.store[75] = 1040;
    for (int i = 0; i < 50; i++)
        a.sim.advance_frame();
    a.sim.start();
    EXPECT_EQ(a.store[75], 1013);
    EXPECT_EQ(a.store[128], 0);
    EXPECT_EQ(a.store[129], 16384);
    EXPECT_EQ(a.store[130], 16384);
    EXPECT_EQ(a.store[1], 0);
    EXPECT_EQ(a.store[999], 7);
    EXPECT_EQ(a.sim.time(), 0.0);
    EXPECT_EQ(a.sim.frames(), 0u);
    EXPECT_TRUE(a.sim.on());
}

TEST(HostSimulation, ClockGivesEighteenTicksAndOneSecondASecondAtEveryRate)
{
    // after every frame n: ticks floor(18n/rate), seconds floor(n/rate)
    for (uint32_t rate : {18u, 1u, 7u, 9u, 25u, 30u, 36u, 60u, 1000u}) {
        Aircraft a;
        ASSERT_TRUE(a.sim.set_rate(rate));
        a.sim.start();
        for (uint64_t n = 1; n <= 3u * rate; n++) {
            a.sim.advance_frame();
            ASSERT_EQ(a.store[kx::TICK_TOKEN], static_cast<double>(n * 18 / rate)) << rate << " frame " << n;
            ASSERT_EQ(a.store[kx::CLOCK_SECOND_TOKEN], static_cast<double>(n / rate)) << rate << " frame " << n;
            ASSERT_NEAR(a.sim.time(), static_cast<double>(n) / rate, 1e-12) << rate << " frame " << n;
        }
        EXPECT_EQ(a.sim.frames(), 3u * rate);
    }
}

TEST(HostSimulation, RealTimeHoldsTheFramesOfTheRatesSpeedWithNothingLost)
{
    // milliseconds in ticks of any length: the frames due after T ms are
    // floor(T * rate * rate / 18000), so a second at rate r is r * r / 18
    // frames (r / 18 clock seconds); off, none
    for (uint32_t rate : {18u, 1u, 7u, 36u, 1000u})
        for (uint32_t step : {1u, 16u, 17u, 1000u}) {
            Aircraft a;
            ASSERT_TRUE(a.sim.set_rate(rate));
            uint64_t due = 0, ms = 0;
            for (int k = 0; k < 40; k++) {
                due += a.sim.frames_in(step);
                ms += step;
                ASSERT_EQ(due, ms * rate * rate / 18000) << rate << " in steps of " << step << " at " << ms;
            }
        }
    kx::Variables store;
    kx::Simulation off(store);
    EXPECT_EQ(off.frames_in(1000), 0u);
}

TEST(HostSimulation, ClockCountsOnFromTheStoreAndWraps)
{
    Aircraft a;
    a.store[kx::TICK_TOKEN] = 100;
    a.store[kx::CLOCK_SECOND_TOKEN] = 58;
    for (int i = 0; i < 36; i++)
        a.sim.advance_frame();
    EXPECT_EQ(a.store[kx::TICK_TOKEN], 136);
    EXPECT_EQ(a.store[kx::CLOCK_SECOND_TOKEN], 0);      // 58, 59, round to 0
    // the tick counter goes round at 2^31
    a.store[kx::TICK_TOKEN] = 2147483647.0;
    a.sim.advance_frame();
    EXPECT_EQ(a.store[kx::TICK_TOKEN], 0);
    // a fraction a script set is counted on
    a.store[kx::TICK_TOKEN] = 100.5;
    a.sim.advance_frame();
    EXPECT_EQ(a.store[kx::TICK_TOKEN], 101.5);
    // values that are not finite count from the start value
    a.store[kx::TICK_TOKEN] = NaN;
    a.store[kx::CLOCK_SECOND_TOKEN] = -inf;
    a.sim.advance_frame();
    EXPECT_EQ(a.store[kx::TICK_TOKEN], 1);
    EXPECT_EQ(a.store[kx::CLOCK_SECOND_TOKEN], 0);
}

TEST(HostSimulation, RateChangesWithinASecondKeepTheClock)
{
    Aircraft a;
    a.sim.start();
    EXPECT_EQ(a.sim.rate(), kx::DEFAULT_RATE);
    for (uint32_t bad : {0u, kx::MAX_RATE + 1})
        EXPECT_FALSE(a.sim.set_rate(bad)) << bad;
    EXPECT_EQ(a.sim.rate(), 18u);
    // half a second at 18, then at 36: the second ends after 18 more frames
    for (int i = 0; i < 9; i++)
        a.sim.advance_frame();
    ASSERT_TRUE(a.sim.set_rate(36));
    EXPECT_EQ(a.sim.time(), 0.5);
    for (int i = 0; i < 18; i++)
        a.sim.advance_frame();
    EXPECT_EQ(a.sim.time(), 1.0);
    EXPECT_EQ(a.store[kx::TICK_TOKEN], 18);
    EXPECT_EQ(a.store[kx::CLOCK_SECOND_TOKEN], 1);
    // a rate that does not divide the frames so far: the time runs back by
    // less than a frame, and the second still gives its 18 ticks
    for (int i = 0; i < 5; i++)
        a.sim.advance_frame();
    double before = a.sim.time();
    ASSERT_TRUE(a.sim.set_rate(7));
    EXPECT_LE(a.sim.time(), before);
    EXPECT_GT(a.sim.time(), before - 1.0 / 7);
    while (a.store[kx::CLOCK_SECOND_TOKEN] == 1)
        a.sim.advance_frame();
    EXPECT_EQ(a.store[kx::TICK_TOKEN], 36);
    EXPECT_EQ(a.sim.time(), 2.0);
}
