// kx_quadrant: its six callbacks and its three drag boxes, on the native
// build of the shipped sources; its records are its golden dump
// (tests/scenarios/control_quadrant/dump.expected).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "gauge_module.h"
#include "journal.h"
#include "kernel_double.h"
#include "record_checks.h"

namespace {
const double inf = std::numeric_limits<double>::infinity();

class Quadrant : public ::testing::Test {
protected:
    void SetUp() override { kernel::reset(kernel::Sound::present); }
    GaugeModule quad{"kx_quadrant"};
};

// The three levers: element, mouse rectangle, token and event.
struct Lever {
    const char *name;
    size_t element;
    UINT32 token;
    PIXBOX box;
    UINT32 event;
};
const Lever levers[] = {
    {"throttle", 1, 128, {1, 1, 32, 98}, 0x100E5},
    {"propeller", 2, 129, {34, 1, 35, 98}, 0x100E7},
    {"mixture", 3, 130, {70, 1, 29, 98}, 0x100ED},
};
}

// What the host keeps in a slider is zero in the file.
TEST_F(Quadrant, SlidersLeaveTheirHostFieldsZero)
{
    for (const Lever &l : levers) {
        SCOPED_TRACE(l.name);
        auto &s = quad.element<ELEMENT_SLIDER>(l.element);
        EXPECT_EQ(bits(s.save_x), 0u);
        EXPECT_EQ(bits(s.save_y), 0u);
        EXPECT_EQ(s.picture, nullptr);
    }
}

TEST_F(Quadrant, EachCallbackReturnsItsOwnAxisUnchanged)
{
    // token 0 gets a value of its own, so a horizontal callback that read
    // the vertical variable (or the reverse) shows
    quad.set(0, -7.25);
    for (double v : {0.0, 8192.0, 16384.0, -16384.0, 0.5, -1e-300, 1e308, inf, -inf}) {
        quad.set(128, v);
        quad.set(129, v + 1);
        quad.set(130, v + 2);
        for (const Lever &l : levers) {
            SCOPED_TRACE(::testing::Message() << l.name << " at " << v);
            EXPECT_EQ(quad.value(l.element, 'y'), v + (l.token - 128));
            EXPECT_EQ(quad.value(l.element, 'x'), -7.25);
        }
    }
    for (UINT32 token : {0u, 128u, 129u, 130u})
        quad.set(token, std::nan(""));
    for (const Lever &l : levers) {
        EXPECT_TRUE(std::isnan(quad.value(l.element, 'x')));
        EXPECT_TRUE(std::isnan(quad.value(l.element, 'y')));
    }
}

// The values for y within the box, just outside it and at the ends of the
// 32-bit range, where the result wraps as machine arithmetic does.
TEST_F(Quadrant, DragValueDependsOnTheRowAloneAndWrapsUnlimited)
{
    const struct { SINT32 y; SINT32 throttle, other; } rows[] = {
        {0, 16300, 16300},
        {1, 15974, 16137},
        {49, 326, 8313},
        {50, 0, 8150},
        {97, -15322, 489},
        {100, -16300, 0},
        {-1, 16626, 16463},
        {101, -16626, -163},
        {65536, -21348436, -10666068},
        {6587450, 2147474896, -1073738050},      // throttle past INT32_MIN
        {-6587400, -2147458596, 1073762500},     // throttle past INT32_MAX
        {13174800, -1204, -2147476100},
        {-13174800, 33804, -2147458596},         // the others past INT32_MAX
        {INT32_MAX, 16626, -2147467185},
        {INT32_MIN, 16300, -2147467348},
    };
    const struct { SINT32 x; FLAGS32 flags; } pointers[] = {
        {0, MOUSE_LEFTSINGLE}, {17, MOUSE_DRAG}, {-40, 0x20800000u},
        {INT32_MIN, 0u}, {INT32_MAX, 0xFFFFFFFFu},
    };
    for (const auto &row : rows) {
        for (const auto &p : pointers) {
            for (size_t i = 0; i < 3; i++) {
                SCOPED_TRACE(::testing::Message() << levers[i].name << " y " << row.y << " x " << p.x
                                                  << " flags " << std::hex << p.flags);
                EXPECT_EQ(quad.mouse(i, p.x, row.y, p.flags), 0);
                const SINT32 want = i == 0 ? row.throttle : row.other;
                EXPECT_EQ(quad.take_events(), (std::vector<Event>{{levers[i].event, (UINT32)want}}));
            }
        }
    }
}

TEST_F(Quadrant, ClicksHitOnlyTheThreeBoxes)
{
    const struct { int x, y; UINT32 event, value; } clicks[] = {
        {1, 1, 0x100E5, 16300},     {32, 98, 0x100E5, 0xFFFFC426}, {16, 51, 0x100E5, 0},
        {34, 1, 0x100E7, 16300},    {68, 98, 0x100E7, 489},        {50, 50, 0x100E7, 8313},
        {70, 1, 0x100ED, 16300},    {98, 98, 0x100ED, 489},        {84, 51, 0x100ED, 8150},
        {33, 50, 0, 0},  {69, 50, 0, 0},  {0, 50, 0, 0},   {50, 0, 0, 0},   {0, 0, 0, 0},
        {99, 50, 0, 0},  {50, 99, 0, 0},  {99, 99, 0, 0},  {-1, 50, 0, 0},  {68, 170, 0, 0},
        {160, 100, 0, 0}, {250, 190, 0, 0},
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(::testing::Message() << "at " << c.x << "," << c.y);
        EXPECT_EQ(quad.click(c.x, c.y, 0x20800000u), c.event != 0);
        auto events = quad.take_events();
        if (c.event != 0)
            EXPECT_EQ(events, (std::vector<Event>{{c.event, c.value}}));
        else
            EXPECT_TRUE(events.empty());
    }
}

TEST_F(Quadrant, DragSendsOneEventPerMoveAndNeverMovesAKnob)
{
    quad.set(128, 1000);
    quad.set(129, 2000);
    quad.set(130, 3000);
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(levers[i].name);
        const PIXBOX &b = levers[i].box;
        std::vector<Event> want;
        for (int row = 0; row < 98; row++) {
            // the pointer wanders sideways within the box as it goes down
            EXPECT_TRUE(quad.click(b.x + row % b.w, b.y + row, MOUSE_LEFTSINGLE | MOUSE_DRAG));
            const SINT32 v = i == 0 ? 16300 - 326 * row : 16300 - 163 * row;
            want.push_back({levers[i].event, (UINT32)v});
        }
        EXPECT_EQ(quad.take_events(), want);
        quad.frame();
        EXPECT_EQ(quad.value(levers[i].element, 'y'), 1000.0 * (i + 1));
    }
}

TEST_F(Quadrant, ServiceRoutineRefreshesNothingAndSendsNothing)
{
    journal::take();
    quad.set(128, 8192);
    quad.init();
    quad.frame();
    quad.frame();
    quad.service(7);
    quad.service(-1);
    quad.kill();
    EXPECT_TRUE(quad.take_lookups().empty());
    EXPECT_TRUE(quad.take_events().empty());
    EXPECT_EQ(kernel::references(), 0);
    EXPECT_EQ(kernel::terminate_calls(), 1);
    EXPECT_EQ(kernel::bad_frees(), 0);
}
