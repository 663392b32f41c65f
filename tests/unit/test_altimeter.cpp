// kx_altimeter: its records as the host reads them, its callbacks and its
// knob, on the native build of the shipped sources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "gauge_module.h"
#include "journal.h"
#include "kernel_double.h"
#include "record_checks.h"

namespace {
const double inf = std::numeric_limits<double>::infinity();

class Altimeter : public ::testing::Test {
protected:
    void SetUp() override { kernel::reset(kernel::Sound::present); }
    GaugeModule alt{"kx_altimeter"};
};
}

TEST_F(Altimeter, HeaderAndChainAsTheHostReadsThem)
{
    ASSERT_NO_FATAL_FAILURE(expect_gauge_header(alt, "kx_altimeter", 6));
    expect_element_heads(alt, {
        {ELEMENT_TYPE_STATIC_IMAGE, 0x0100, {0, 0}},
        {ELEMENT_TYPE_MOVING_IMAGE, 0x1400, {26, 68}},
        {ELEMENT_TYPE_MOVING_IMAGE, 0x1600, {114, 68}},
        {ELEMENT_TYPE_NEEDLE, 0x1100, {79, 79}, {5, 7}},
        {ELEMENT_TYPE_NEEDLE, 0x1200, {79, 79}, {17, 8}},
        {ELEMENT_TYPE_NEEDLE, 0x1300, {79, 79}, {29, 5}},
    });

    for (size_t i : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "element " << i);
        auto &m = alt.element<ELEMENT_MOVING_IMAGE>(i);
        EXPECT_EQ(m.source_var_x.id, 0u);
        EXPECT_EQ(m.source_var_y.id, 75u);
        EXPECT_EQ(m.min_x, 0.0);
        EXPECT_EQ(m.max_x, 0.0);
        EXPECT_EQ(m.min_y, 949.0);
        EXPECT_EQ(m.max_y, 1071.0);
    }
    // all three on the altitude; up at 0, down at half a turn of each
    const struct { size_t element; std::vector<NONLINEARITY> table; } needles[] = {
        {3, {{{79, 18}, 0.0}, {{79, 142}, 50000.0}}},
        {4, {{{79, 17}, 0.0}, {{79, 142}, 5000.0}}},
        {5, {{{79, 17}, 0.0}, {{79, 144}, 500.0}}},
    };
    for (const auto &t : needles) {
        SCOPED_TRACE(::testing::Message() << "element " << t.element);
        expect_needle(alt.element<ELEMENT_NEEDLE>(t.element), 74, t.table);
    }
}

TEST_F(Altimeter, MouseTableFramesTwoRepeatingKnobHalves)
{
    expect_mouse_table(alt, {
        {{0, 113, 13, 25}, CURSOR_DOWNARROW, 0x20200000u},
        {{14, 113, 13, 25}, CURSOR_UPARROW, 0x20200000u},
    });
}

TEST_F(Altimeter, CallbacksHandTheVariablesOverUnchanged)
{
    for (double altitude : {0.0, 500.0, -1200.5, 123456.78, 1e12, inf, -inf}) {
        alt.set(74, altitude);
        for (size_t i : {3, 4, 5})
            EXPECT_EQ(alt.value(i), altitude) << "element " << i;
    }
    for (double setting : {949.0, 1013.25, 1071.0, 900.0, 1100.0, -5.0}) {
        alt.set(75, setting);
        for (size_t i : {1, 2}) {
            EXPECT_EQ(alt.value(i, 'y'), setting);
            EXPECT_EQ(alt.value(i, 'x'), 0.0);  // token 0: never set, stays 0
        }
    }
    alt.set(74, std::nan(""));
    alt.set(75, std::nan(""));
    for (size_t i : {3, 4, 5})
        EXPECT_TRUE(std::isnan(alt.value(i)));
    for (size_t i : {1, 2})
        EXPECT_TRUE(std::isnan(alt.value(i, 'y')));
}

TEST_F(Altimeter, KnobHalvesSendTheirEventWhateverThePointAndFlags)
{
    const struct { int x, y; bool hit; UINT32 event; } clicks[] = {
        {0, 113, true, 0x1015C},  {12, 137, true, 0x1015C}, {6, 125, true, 0x1015C},
        {14, 113, true, 0x1015B}, {26, 137, true, 0x1015B},
        {13, 120, false, 0},      {27, 120, false, 0},      {5, 112, false, 0},
        {5, 138, false, 0},       {-1, 120, false, 0},      {79, 79, false, 0},
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(::testing::Message() << "at " << c.x << "," << c.y);
        EXPECT_EQ(alt.click(c.x, c.y), c.hit);
        auto events = alt.take_events();
        if (c.hit)
            EXPECT_EQ(events, (std::vector<Event>{{c.event, 0}}));
        else
            EXPECT_TRUE(events.empty());
    }
    for (FLAGS32 flags : {0x20000000u, 0x00200000u, 0xFFFFFFFFu, 0u})
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(alt.mouse(i, INT32_MIN, INT32_MAX, flags), 0);
    std::vector<Event> want;
    for (int i = 0; i < 4; i++)
        want.insert(want.end(), {{0x1015C, 0}, {0x1015B, 0}});
    EXPECT_EQ(alt.take_events(), want);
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
    EXPECT_EQ(kernel::references(), 0);
    EXPECT_EQ(kernel::terminate_calls(), 1);
}
