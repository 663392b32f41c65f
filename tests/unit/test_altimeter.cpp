// kx_altimeter: its callbacks and its knob, on the native build of the
// shipped sources; its records are its golden dump
// (tests/scenarios/altimeter/dump.expected).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "button_checks.h"
#include "gauge_module.h"
#include "journal.h"
#include "kernel_double.h"

namespace {
const double inf = std::numeric_limits<double>::infinity();

class Altimeter : public ::testing::Test {
protected:
    // gtest constructs the fixture, and with it alt, before calling SetUp, so this reset runs
    // after the module object exists; each test gets a new pair.
    void SetUp() override { kernel::reset(kernel::Sound::present); }
    GaugeModule alt{"kx_altimeter"};
};
}

TEST_F(Altimeter, CallbacksHandTheVariablesOverUnchanged)
{
    for (double altitude : {0.0, 500.0, -1200.5, 123456.78, 1e12, inf, -inf}) {
        alt.set(74, altitude);
        for (size_t i : {3, 4, 5})
            EXPECT_EQ(alt.value(i), altitude) << "element " << i;
    }
    // 900, 1100 and -5 lie outside the span of the first three settings and must still arrive
    // exactly, neither clamped nor rounded.
    for (double setting : {949.0, 1013.25, 1071.0, 900.0, 1100.0, -5.0}) {
        alt.set(75, setting);
        for (size_t i : {1, 2}) {
            EXPECT_EQ(alt.value(i, 'y'), setting);
            EXPECT_EQ(alt.value(i, 'x'), 0.0);  // token 0: never set, stays 0
        }
    }
    // NaN compares unequal even to itself, so it can't join the EXPECT_EQ loops above.
    alt.set(74, std::nan(""));
    alt.set(75, std::nan(""));
    for (size_t i : {3, 4, 5})
        EXPECT_TRUE(std::isnan(alt.value(i)));
    for (size_t i : {1, 2})
        EXPECT_TRUE(std::isnan(alt.value(i, 'y')));
}

TEST_F(Altimeter, KnobHalvesSendTheirEventWhateverThePointAndFlags)
{
    // Both boxes include their corners: x 0 to 12 and 14 to 26, y 113 to 137. Column 13 belongs to
    // neither, so it expects 0, no event, as do points one pixel outside.
    expect_clicks(alt, {
        {0, 113, 0x1015C},  {12, 137, 0x1015C}, {6, 125, 0x1015C},
        {14, 113, 0x1015B}, {26, 137, 0x1015B},
        {13, 120, 0},       {27, 120, 0},       {5, 112, 0},
        {5, 138, 0},        {-1, 120, 0},       {79, 79, 0},
    });
    expect_standard_buttons(alt, {0x1015C, 0x1015B});
}

TEST_F(Altimeter, ServiceRoutineHasNothingToRefreshAndSendsNothing)
{
    journal::take();
    alt.set(74, 3000);
    alt.init();
    alt.frame();
    alt.frame();
    alt.kill();
    EXPECT_TRUE(alt.take_lookups().empty());
    EXPECT_TRUE(alt.take_events().empty());
    // Read after kill: no references may remain, and two frames still end in exactly one terminate
    // call.
    EXPECT_EQ(kernel::references(), 0);
    EXPECT_EQ(kernel::terminate_calls(), 1);
}
