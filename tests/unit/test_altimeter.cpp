// kx_altimeter: its records as the host reads them, its callbacks and its
// knob, on the native build of the shipped sources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "gauge_module.h"
#include "journal.h"
#include "kernel_double.h"

namespace {
const double inf = std::numeric_limits<double>::infinity();

class Altimeter : public ::testing::Test {
protected:
    void SetUp() override { kernel::reset(kernel::Sound::present); }
    GaugeModule alt{"kx_altimeter"};
};

void expect_header(const ELEMENT_HEADER &e, UINT32 kind, UINT32 bitmap, PIXPOINT pos, PIXPOINT ofs)
{
    EXPECT_EQ(e.element_type, kind);
    EXPECT_EQ(e.resource_id, bitmap);
    EXPECT_EQ(e.position.x, pos.x);
    EXPECT_EQ(e.position.y, pos.y);
    EXPECT_EQ(e.ofs.x, ofs.x);
    EXPECT_EQ(e.ofs.y, ofs.y);
    EXPECT_EQ(e.previous_position.x | e.previous_position.y, 0);
    EXPECT_EQ(e.image_flags, 0x83u);
    EXPECT_EQ(e.previous_element, nullptr);
    ASSERT_NE(e.failure_systems, nullptr);
    EXPECT_EQ(e.failure_systems[0].failure_key | e.failure_systems[0].failure_action |
              e.failure_systems[0].reserved, 0u);
}
}

TEST_F(Altimeter, HeaderAndChainAsTheHostReadsThem)
{
    GAUGEHDR &h = alt.header();
    EXPECT_EQ(h.gauge_header_version, 800u);
    EXPECT_STREQ(h.gauge_name, "kx_altimeter");
    EXPECT_EQ(h.size_x_mm, 100u);
    EXPECT_EQ(h.size_y_mm, 0u);
    EXPECT_EQ(h.user_data, 0u);
    EXPECT_EQ(h.elements_list[1], nullptr);
    ASSERT_EQ(alt.elements().size(), 6u);
    for (ELEMENT_HEADER *e : alt.elements())
        EXPECT_EQ(e->gauge_header, &h);
    EXPECT_EQ(alt.elements()[5]->next_element, nullptr);
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ(alt.elements()[i]->next_element[1], nullptr);

    expect_header(*alt.elements()[0], ELEMENT_TYPE_STATIC_IMAGE, 0x0100, {0, 0}, {0, 0});
    expect_header(*alt.elements()[1], ELEMENT_TYPE_MOVING_IMAGE, 0x1400, {26, 68}, {0, 0});
    expect_header(*alt.elements()[2], ELEMENT_TYPE_MOVING_IMAGE, 0x1600, {114, 68}, {0, 0});
    expect_header(*alt.elements()[3], ELEMENT_TYPE_NEEDLE, 0x1100, {79, 79}, {5, 7});
    expect_header(*alt.elements()[4], ELEMENT_TYPE_NEEDLE, 0x1200, {79, 79}, {17, 8});
    expect_header(*alt.elements()[5], ELEMENT_TYPE_NEEDLE, 0x1300, {79, 79}, {29, 5});

    for (size_t i : {1, 2}) {
        auto &m = alt.element<ELEMENT_MOVING_IMAGE>(i);
        EXPECT_EQ(m.source_var_x.id, 0u);
        EXPECT_EQ(m.source_var_y.id, 75u);
        EXPECT_EQ(m.min_x, 0.0);
        EXPECT_EQ(m.max_x, 0.0);
        EXPECT_EQ(m.min_y, 949.0);
        EXPECT_EQ(m.max_y, 1071.0);
    }
    const struct { size_t element; NONLINEARITY first, second; } tables[] = {
        {3, {{79, 18}, 0.0}, {{79, 142}, 50000.0}},
        {4, {{79, 17}, 0.0}, {{79, 142}, 5000.0}},
        {5, {{79, 17}, 0.0}, {{79, 144}, 500.0}},
    };
    for (const auto &t : tables) {
        auto &n = alt.element<ELEMENT_NEEDLE>(t.element);
        EXPECT_EQ(n.source_var.id, 74u);
        ASSERT_EQ(n.nonlinearity_table_size, 2u);
        for (int k = 0; k < 2; k++) {
            const NONLINEARITY &want = k == 0 ? t.first : t.second;
            EXPECT_EQ(n.nonlinearity[k].pt.x, want.pt.x);
            EXPECT_EQ(n.nonlinearity[k].pt.y, want.pt.y);
            EXPECT_EQ(n.nonlinearity[k].value, want.value);
            EXPECT_EQ(n.nonlinearity[k].degrees | n.nonlinearity[k].reserved, 0);
        }
    }
}

TEST_F(Altimeter, MouseTableFramesTwoRepeatingKnobHalves)
{
    const MOUSERECT *r = alt.header().mouse_rect;
    const UINT32 types[] = {MOUSE_RECT_PARENT, MOUSE_RECT_CHILD, MOUSE_RECT_CHILD,
                            MOUSE_RECT_END_PARENT, MOUSE_RECT_EOL};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(r[i].rect_type, types[i]);
        EXPECT_EQ(r[i].help_id | r[i].event_id, 0u);
        EXPECT_EQ(r[i].api_data, nullptr);
        if (types[i] != MOUSE_RECT_CHILD) {
            EXPECT_EQ(r[i].cursor, -1);
            EXPECT_EQ(r[i].mouse_flags, 0u);
            EXPECT_EQ(r[i].mouse_function, nullptr);
            EXPECT_EQ(r[i].relative_box.x | r[i].relative_box.y | r[i].relative_box.w | r[i].relative_box.h, 0);
        }
    }
    const struct { PIXBOX box; SINT32 cursor; } children[] = {
        {{0, 113, 13, 25}, CURSOR_DOWNARROW},
        {{14, 113, 13, 25}, CURSOR_UPARROW},
    };
    for (int i = 0; i < 2; i++) {
        const MOUSERECT &c = r[1 + i];
        EXPECT_EQ(c.relative_box.x, children[i].box.x);
        EXPECT_EQ(c.relative_box.y, children[i].box.y);
        EXPECT_EQ(c.relative_box.w, children[i].box.w);
        EXPECT_EQ(c.relative_box.h, children[i].box.h);
        EXPECT_EQ(c.cursor, children[i].cursor);
        EXPECT_EQ(c.mouse_flags, 0x20200000u);
    }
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
