// kx_DG: the knob halves and the gyro logic (start-up wait and offset,
// drift sum, gyro heading and bug) on the native build of the shipped
// sources; its records are its golden dump
// (tests/scenarios/directional_gyro/dump.expected).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "button_checks.h"
#include "gauge_module.h"
#include "journal.h"
#include "kernel_double.h"

namespace {
const double inf = std::numeric_limits<double>::infinity();
const double not_a_number = std::nan("");

enum : UINT32 { HEADING = 81, DRIFT = 85, BUG = 107, SECOND = 5, DRIFT_INPUT = 70 };
enum : UINT32 { CARD_UP = 0x10155, CARD_DOWN = 0x10156, BUG_UP = 0x10157, BUG_DOWN = 0x10158,
                START_OFFSET = 0x101FE };
enum : size_t { CARD = 1, BUG_NEEDLE = 2, CARD_KNOB = 4, BUG_KNOB = 5 };

using Events = std::vector<Event>;

class DirectionalGyro : public ::testing::Test {
protected:
    void SetUp() override { kernel::reset(kernel::Sound::present); }
    GaugeModule dg{"kx_DG"};

    // One pre-update with the clock second at s.
    void update_at(double s)
    {
        dg.set(SECOND, s);
        dg.update();
    }
    // Brings the card past its start-up wait: first draw at second 10, then
    // three changes of the second; the start-up offset is taken away.
    void past_start_up()
    {
        update_at(10);
        dg.draw();
        for (double s : {11, 12, 13, 13})
            update_at(s);
        ASSERT_EQ(dg.take_events(), (Events{{START_OFFSET, static_cast<UINT32>(-120)}}));
    }
};
}

TEST_F(DirectionalGyro, KnobHalvesSendTheirEventAndColumns16And144SendNothing)
{
    expect_clicks(dg, {
        {0, 129, CARD_UP},     {15, 165, CARD_UP},     {8, 150, CARD_UP},
        {17, 129, CARD_DOWN},  {32, 163, CARD_DOWN},
        {131, 129, BUG_DOWN},  {143, 162, BUG_DOWN},
        {145, 131, BUG_UP},    {158, 163, BUG_UP},
        {16, 129, 0},  {16, 150, 0},  {144, 131, 0}, {144, 150, 0},  // between the halves
        {8, 128, 0},   {20, 164, 0},  {33, 140, 0},  {130, 140, 0},
        {150, 130, 0}, {159, 140, 0}, {140, 163, 0}, {81, 78, 0},   {-1, 140, 0},
    });
    expect_standard_buttons(dg, {CARD_UP, CARD_DOWN, BUG_DOWN, BUG_UP});
}

TEST_F(DirectionalGyro, NineModuleVariablesRefreshedInOrderWithOrWithoutTheSoundLibrary)
{
    const std::vector<UINT32> order = {81, 85, 107, 5, 0, 1, 70, 4, 83};
    for (kernel::Sound sound : {kernel::Sound::present, kernel::Sound::absent}) {
        kernel::reset(sound);
        dg.update();
        dg.update();
        std::vector<UINT32> twice = order;
        twice.insert(twice.end(), order.begin(), order.end());
        EXPECT_EQ(dg.take_lookups(), twice);
        dg.init();
        dg.draw();
        dg.kill();
        EXPECT_EQ(dg.take_lookups(), std::vector<UINT32>{});
    }
}

// One fresh load per case below: the start-up runs once per module load.
TEST(DirectionalGyroLoads, StartUpWaitsForThreeChangesThenSendsTheOffsetOnce)
{
    kernel::reset(kernel::Sound::present);
    // before: the second that the first draw sees, and whether a pre-update
    // came first; after: the seconds of the four updates after the draw.
    const struct { const char *name; double before; bool update_first; double after[4]; Events sent; } cases[] = {
        {"second 0", 0, true, {1, 2, 3, 3}, {{START_OFFSET, 0xFFFFFF4Cu}}},
        {"second 30: offset 0, nothing sent", 30, true, {31, 32, 33, 33}, {}},
        {"second 59", 59, true, {0, 1, 2, 2}, {{START_OFFSET, 174}}},
        {"draw before any update sees second 0", 30, false, {30, 31, 32, 32}, {{START_OFFSET, 0xFFFFFF4Cu}}},
        {"fractional second counts every update", 12.5, true, {12.5, 12.5, 12.5, 12.5},
         {{START_OFFSET, static_cast<UINT32>(-105)}}},
        {"12.7 leaves 12 behind and gives -103 (-103.8 truncated)", 12.7, true, {13, 14, 15, 15},
         {{START_OFFSET, static_cast<UINT32>(-103)}}},
        {"NaN: offset 0, every update counts", not_a_number, true,
         {not_a_number, not_a_number, not_a_number, not_a_number}, {}},
        {"infinity", inf, true, {inf, inf, inf, inf}, {{START_OFFSET, 0x7FFFFFFFu}}},
        {"minus infinity", -inf, true, {-inf, -inf, -inf, -inf}, {{START_OFFSET, 0x80000000u}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GaugeModule fresh("kx_DG");
        fresh.set(HEADING, 123);
        fresh.set(SECOND, c.before);
        if (c.update_first)
            fresh.update();
        fresh.draw();
        for (int k = 0; k < 4; k++) {
            fresh.set(SECOND, c.after[k]);
            fresh.update();
            EXPECT_EQ(fresh.value(CARD), k < 2 ? 0.0 : -123.0) << "update " << k;
            EXPECT_EQ(fresh.take_events(), k < 3 ? Events{} : c.sent) << "update " << k;
        }
        for (double s : {40, 41, 42, 43, 43}) {
            fresh.set(SECOND, s);
            fresh.update();
        }
        fresh.kill();
        fresh.init();
        fresh.draw();  // not a first draw any more: the wait does not start again
        fresh.update();
        EXPECT_EQ(fresh.value(CARD), -123.0);
        EXPECT_EQ(fresh.take_events(), Events{});
    }
}

// The drift sum, watched through its events.  Every phase runs `steps`
// pre-updates with the drift input at `input`; `event` comes at the last
// of them and at no other (0: nothing at all).  The clock second takes a
// new whole value at every update unless the phase holds it or sets 12.5.
TEST(DirectionalGyroLoads, DriftSumFollowsTheSignedSquareLawAndItsThresholds)
{
    kernel::reset(kernel::Sound::absent);
    enum Second { next, hold, fraction };
    struct Phase { double input; int steps; UINT32 event; Second second = next; };
    const struct { const char *name; std::vector<Phase> phases; } cases[] = {
        {"100 adds exactly 1: 750 is quiet, 751 sends and starts again from 0",
         {{100, 751, CARD_UP}, {100, 751, CARD_UP}}},
        {"99.9 (t = 99) adds 0.98901, which never moves a sum of 0",
         {{99.9, 3000, 0}, {100, 751, CARD_UP}}},
        {"-150 adds -2.25: -2, -4, -6, ..., -752 at step 376", {{-150, 376, CARD_DOWN}}},
        {"the magnitude is of the truncated input: 141.5 adds 1.995, not 2.01", {{141.5, 751, CARD_UP}}},
        {"the sign and the first factor are the full input: 316.5 adds 10.0014", {{316.5, 76, CARD_UP}}},
        {"-5 plus 0.495 goes to -4 (-4.5 truncated toward zero)",
         {{-100, 5, 0}, {70.71, 1, 0}, {-150, 374, CARD_DOWN}}},
        {"5 plus 0.495 stays 5", {{100, 5, 0}, {70.71, 1, 0}, {100, 746, CARD_UP}}},
        {"700 to 1600 in one step: one event, the rest dropped",
         {{1000, 7, 0}, {3000, 1, CARD_UP}, {100, 751, CARD_UP}}},
        {"-700 to -1600 in one step", {{-1000, 7, 0}, {-3000, 1, CARD_DOWN}, {-100, 751, CARD_DOWN}}},
        {"a steady second adds nothing", {{1000, 7, 0}, {3000, 5, 0, hold}, {100, 51, CARD_UP}}},
        {"a fractional second adds at every update", {{100, 751, CARD_UP, fraction}}},
        {"-2147483648 has magnitude 2147483648 and keeps its sign",
         {{-2147483648.0, 1, CARD_DOWN}, {100, 751, CARD_UP}}},
        {"-1e300 saturates below", {{-1e300, 1, CARD_DOWN}, {100, 751, CARD_UP}}},
        {"1e300 saturates above", {{1e300, 1, CARD_UP}, {100, 751, CARD_UP}}},
        {"infinity", {{inf, 1, CARD_UP}, {-100, 751, CARD_DOWN}}},
        {"minus infinity", {{-inf, 1, CARD_DOWN}, {-100, 751, CARD_DOWN}}},
        {"NaN clears the sum and sends nothing", {{100, 700, 0}, {not_a_number, 1, 0}, {100, 751, CARD_UP}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GaugeModule fresh("kx_DG");
        double second = 0;
        for (const Phase &p : c.phases) {
            fresh.set(DRIFT_INPUT, p.input);
            Events got;
            int at = 0;
            for (int step = 1; step <= p.steps; step++) {
                second = p.second == fraction ? 12.5 : p.second == hold ? second : second + 1;
                fresh.set(SECOND, second);
                fresh.update();
                for (const Event &e : fresh.take_events()) {
                    got.push_back(e);
                    at = step;
                }
            }
            SCOPED_TRACE(::testing::Message() << "phase with input " << p.input);
            if (p.event == 0) {
                EXPECT_EQ(got, Events{});
            } else {
                EXPECT_EQ(got, (Events{{p.event, 0}}));
                EXPECT_EQ(at, p.steps);
            }
        }
    }
}

TEST_F(DirectionalGyro, DriftRunsBeforeTheFirstDrawAndCountsTheFirstUpdateUnlessTheSecondIs0)
{
    dg.set(DRIFT_INPUT, 3000);  // 900 a step
    update_at(0);
    EXPECT_EQ(dg.take_events(), Events{});
    update_at(1);
    EXPECT_EQ(dg.take_events(), (Events{{CARD_UP, 0}}));
}

TEST_F(DirectionalGyro, GyroHeadingAndBugTruncateTowardZeroAndDoNotWrap)
{
    past_start_up();
    // heading, drift, bug setting -> card value, bug value
    const struct { double heading, drift, bug; double card, bug_value; } cases[] = {
        {10, -2000, 0, 0.0, 0.0},          // 10 - 10.989 = -0.989 -> 0, not -1
        {350, 3640, 0, -370.0, -370.0},    // 370, not 10
        {0, 18200, 0, -100.0, -100.0},     // 182 to the degree, not 65536/360
        {-10.5, 0, 0, 10.0, 10.0},         // toward zero, not floor
        {10, 0, 5.5, -10.0, -4.0},         // 5.5 - 10 = -4.5 -> -4
        {123, 0, 200, -123.0, 77.0},
        {0, 0, 90, 0.0, 90.0},
        {0, -65520, 0, 360.0, 360.0},
        {359.9, 0, 1000, -359.0, 641.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.heading << ", " << c.drift << ", " << c.bug);
        dg.set(HEADING, c.heading);
        dg.set(DRIFT, c.drift);
        dg.set(BUG, c.bug);
        dg.update();
        EXPECT_EQ(dg.value(CARD), c.card);
        EXPECT_EQ(dg.value(BUG_NEEDLE), c.bug_value);
    }
    EXPECT_EQ(dg.take_events(), Events{});
}

TEST_F(DirectionalGyro, NotANumberAndInfinitiesGiveDefinedAngles)
{
    // with the others at heading 100, drift 0, bug 150, second changing
    const double big = 2147483647.0, low = -2147483648.0;
    const struct { UINT32 token; double value; double card, bug; } cases[] = {
        {HEADING, not_a_number, 0.0, 150.0},
        {HEADING, inf, -big, 150.0 - big},
        {HEADING, -inf, -low, big},        // 150 + 2147483648 saturates
        {DRIFT, not_a_number, 0.0, 150.0},
        {DRIFT, inf, -big, 150.0 - big},
        {DRIFT, -inf, -low, big},
        {BUG, not_a_number, -100.0, 0.0},
        {BUG, inf, -100.0, big},
        {BUG, -inf, -100.0, low},
        {SECOND, not_a_number, -100.0, 50.0},
        {SECOND, inf, -100.0, 50.0},
        {SECOND, -inf, -100.0, 50.0},
    };
    past_start_up();
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "token " << c.token << " at " << c.value);
        dg.set(HEADING, 100);
        dg.set(DRIFT, 0);
        dg.set(BUG, 150);
        update_at(20);
        dg.set(c.token, c.value);
        dg.update();
        EXPECT_EQ(dg.value(CARD), c.card);
        EXPECT_EQ(dg.value(BUG_NEEDLE), c.bug);
        dg.set(SECOND, 21);
        dg.update();  // and back from a special second
    }
    EXPECT_EQ(dg.take_events(), Events{});
}

TEST_F(DirectionalGyro, KnobFacesTurnWithTheDriftAndTheBugSetting)
{
    const struct { double drift, bug; double card_knob; } cases[] = {
        {45, 123.4, 1.5}, {-7, -0.25, -7 / 30.0}, {1e300, 1e300, 1e300 / 30.0},
        {inf, -inf, inf}, {-inf, inf, -inf},
    };
    for (const auto &c : cases) {
        dg.set(DRIFT, c.drift);
        dg.set(BUG, c.bug);
        dg.update();
        EXPECT_EQ(dg.value(CARD_KNOB), c.card_knob);
        EXPECT_EQ(dg.value(BUG_KNOB), c.bug);
    }
    // the left face follows the refreshed module variable, the right face
    // its own source variable
    dg.set(DRIFT, 300);
    dg.set(BUG, 7);
    EXPECT_EQ(dg.value(CARD_KNOB), -inf);
    EXPECT_EQ(dg.value(BUG_KNOB), 7.0);
    dg.update();
    EXPECT_EQ(dg.value(CARD_KNOB), 10.0);
    dg.set(DRIFT, not_a_number);
    dg.set(BUG, not_a_number);
    dg.update();
    EXPECT_TRUE(std::isnan(dg.value(CARD_KNOB)));
    EXPECT_TRUE(std::isnan(dg.value(BUG_KNOB)));
}
