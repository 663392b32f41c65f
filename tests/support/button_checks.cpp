/*
 * Plays calls into a gauge's mouse table through GaugeModule and compares the events the gauge
 * recorded with the expected ones.
 */
#include "button_checks.h"

#include <gtest/gtest.h>

#include <climits>

void expect_clicks(GaugeModule &gauge, const std::vector<Click> &clicks)
{
    for (const Click &c : clicks) {
        SCOPED_TRACE(::testing::Message() << c.what << " at " << c.x << "," << c.y);
        EXPECT_EQ(gauge.click(c.x, c.y), c.event != 0);
        if (c.event != 0)
            EXPECT_EQ(gauge.take_events(), (std::vector<Event>{{c.event, 0}}));
        else
            EXPECT_EQ(gauge.take_events(), std::vector<Event>{});
    }
}

void expect_standard_buttons(GaugeModule &gauge, const std::vector<UINT32> &events)
{
    // A fatal check: a wrong count returns here, before the loop could ask for a rectangle that
    // does not exist.
    ASSERT_EQ(gauge.rects().size(), events.size()) << "child rectangles";
    std::vector<Event> want;
    // Events gather over all four flag values and are compared once, in call order: buttons A and
    // B give A, B four times over.
    for (FLAGS32 flags : {0x20000000u, 0x00200000u, 0xFFFFFFFFu, 0u}) {
        for (size_t i = 0; i < events.size(); i++) {
            EXPECT_EQ(gauge.mouse(i, INT32_MIN, INT32_MAX, flags), 0) << "rectangle " << i;
            want.push_back({events[i], 0});
        }
    }
    EXPECT_EQ(gauge.take_events(), want);
}
