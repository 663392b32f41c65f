#include "record_checks.h"

#include <gtest/gtest.h>

void expect_gauge_header(GaugeModule &gauge, const char *name, size_t elements)
{
    GAUGEHDR &h = gauge.header();
    EXPECT_EQ(h.gauge_header_version, 800u);
    EXPECT_STREQ(h.gauge_name, name);
    EXPECT_EQ(h.size_x_mm, 100u);
    EXPECT_EQ(h.size_y_mm, 0u);
    EXPECT_EQ(h.user_data, 0u);
    ASSERT_NE(h.elements_list, nullptr);
    ASSERT_NE(h.elements_list[0], nullptr) << "the root list is empty";
    EXPECT_EQ(h.elements_list[1], nullptr) << "the root list holds more than one element";

    const std::vector<ELEMENT_HEADER *> &chain = gauge.elements();
    ASSERT_EQ(chain.size(), elements) << "elements in the chain";
    for (size_t i = 0; i < chain.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "element " << i);
        const ELEMENT_HEADER &e = *chain[i];
        EXPECT_EQ(e.gauge_header, &h);
        if (i + 1 < chain.size()) {
            // the chain was followed through next_element[0]
            EXPECT_EQ(e.next_element[1], nullptr) << "the child list names more than the next element";
        } else {
            EXPECT_EQ(e.next_element, nullptr) << "the last element has a child list";
        }
        for (size_t k = 0; k < i; k++)
            EXPECT_NE(e.failure_systems, chain[k]->failure_systems)
                << "shares its failure list with element " << k;
    }
}

void expect_element_head(const ELEMENT_HEADER &e, const ElementHead &want)
{
    EXPECT_EQ(e.element_type, want.kind);
    EXPECT_EQ(e.resource_id, want.bitmap);
    EXPECT_EQ(e.position.x, want.position.x);
    EXPECT_EQ(e.position.y, want.position.y);
    EXPECT_EQ(e.ofs.x, want.ofs.x);
    EXPECT_EQ(e.ofs.y, want.ofs.y);
    EXPECT_EQ(e.previous_position.x | e.previous_position.y, 0);
    EXPECT_EQ(e.image_flags, 0x83u);
    EXPECT_EQ(e.aircraft_special_instrumentation | e.reserved, 0u);
    EXPECT_EQ(e.previous_element, nullptr);
    ASSERT_NE(e.failure_systems, nullptr);
    EXPECT_EQ(e.failure_systems[0].failure_key | e.failure_systems[0].failure_action |
              e.failure_systems[0].reserved, 0u) << "the failure list holds more than its end record";
}

void expect_element_heads(GaugeModule &gauge, const std::vector<ElementHead> &want)
{
    ASSERT_EQ(gauge.elements().size(), want.size()) << "elements in the chain";
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "element " << i);
        expect_element_head(*gauge.elements()[i], want[i]);
    }
}

void expect_needle(const ELEMENT_NEEDLE &n, UINT32 token, const std::vector<NONLINEARITY> &table)
{
    EXPECT_EQ(n.source_var.id, token);
    EXPECT_NE(n.update_cb, nullptr);
    EXPECT_EQ(n.max_degrees_per_tick, 0);
    ASSERT_EQ(n.nonlinearity_table_size, table.size()) << "entries in the needle table";
    ASSERT_NE(n.nonlinearity, nullptr);
    for (size_t k = 0; k < table.size(); k++) {
        SCOPED_TRACE(::testing::Message() << "needle table entry " << k);
        EXPECT_EQ(n.nonlinearity[k].pt.x, table[k].pt.x);
        EXPECT_EQ(n.nonlinearity[k].pt.y, table[k].pt.y);
        EXPECT_EQ(n.nonlinearity[k].value, table[k].value);
        EXPECT_EQ(n.nonlinearity[k].degrees | n.nonlinearity[k].reserved, 0);
    }
}

void expect_mouse_table(GaugeModule &gauge, const std::vector<ChildRect> &children)
{
    const MOUSERECT *r = gauge.header().mouse_rect;
    ASSERT_NE(r, nullptr) << "no mouse table";
    std::vector<UINT32> types = {MOUSE_RECT_PARENT};
    types.insert(types.end(), children.size(), MOUSE_RECT_CHILD);
    types.insert(types.end(), {MOUSE_RECT_END_PARENT, MOUSE_RECT_EOL});
    for (size_t i = 0; i < types.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "mouse record " << i);
        EXPECT_EQ(r[i].rect_type, types[i]);
        EXPECT_EQ(r[i].help_id | r[i].event_id, 0u);
        EXPECT_EQ(r[i].api_data, nullptr);
        if (types[i] != MOUSE_RECT_CHILD) {
            EXPECT_EQ(r[i].cursor, -1);
            EXPECT_EQ(r[i].mouse_flags, 0u);
            EXPECT_EQ(r[i].mouse_function, nullptr);
            EXPECT_EQ(r[i].relative_box.x | r[i].relative_box.y | r[i].relative_box.w | r[i].relative_box.h, 0);
        }
        // the records past an early end of table are not the module's
        if (r[i].rect_type == MOUSE_RECT_EOL && i + 1 < types.size())
            FAIL() << "the table ends after " << i << " records, not " << types.size();
    }
    ASSERT_EQ(gauge.rects().size(), children.size()) << "child rectangles";
    for (size_t i = 0; i < children.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "child rectangle " << i);
        const MOUSERECT &c = r[1 + i];
        EXPECT_EQ(c.relative_box.x, children[i].box.x);
        EXPECT_EQ(c.relative_box.y, children[i].box.y);
        EXPECT_EQ(c.relative_box.w, children[i].box.w);
        EXPECT_EQ(c.relative_box.h, children[i].box.h);
        EXPECT_EQ(c.cursor, children[i].cursor);
        EXPECT_EQ(c.mouse_flags, children[i].flags);
        EXPECT_NE(c.mouse_function, nullptr);
        for (size_t k = 0; k < i; k++)
            EXPECT_NE(c.mouse_function, r[1 + k].mouse_function) << "shares its function with rectangle " << k;
    }
}
