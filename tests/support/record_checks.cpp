/*
 * Walks the records a loaded module exposes and reports breaches through gtest. The first check
 * goes from the header down the element chain to each element's axes, the second through the mouse
 * table as one flat array. EXPECT lets a check go on to the next field, while ASSERT guards
 * pointers about to be followed and ends the whole function, leaving later elements unchecked.
 */
#include "record_checks.h"

#include <gtest/gtest.h>

#include <map>

#include "kinds.h"

void expect_definition_rules(GaugeModule &gauge, const char *name)
{
    GAUGEHDR &h = gauge.header();
    EXPECT_EQ(h.gauge_header_version, 800u);
    EXPECT_STREQ(h.gauge_name, name);
    EXPECT_EQ(h.size_x_mm, 100u);
    EXPECT_EQ(h.size_y_mm, 0u);
    EXPECT_EQ(h.user_data, 0u);
    // These two must hold before the list's second entry and the root's type can be read.
    ASSERT_NE(h.elements_list, nullptr);
    ASSERT_NE(h.elements_list[0], nullptr) << "the root list is empty";
    EXPECT_EQ(h.elements_list[1], nullptr) << "the root list holds more than one element";
    EXPECT_EQ(h.elements_list[0]->element_type, ELEMENT_TYPE_STATIC_IMAGE) << "the root is no static image";

    const std::vector<ELEMENT_HEADER *> &chain = gauge.elements();
    // Filled across all elements, so a callback shared between two elements is caught as well as
    // one shared within an element.
    std::map<const void *, std::string> callbacks;  // every axis's callback, and whose it is
    for (size_t i = 0; i < chain.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "element " << i);
        ELEMENT_HEADER &e = *chain[i];
        EXPECT_EQ(e.gauge_header, &h);
        // Fields joined with | give zero only when every one of them is zero, so one check covers
        // them all.
        EXPECT_EQ(e.previous_position.x | e.previous_position.y, 0);
        EXPECT_EQ(e.previous_element, nullptr);
        EXPECT_EQ(e.image_flags, 0x83u);
        EXPECT_EQ(e.aircraft_special_instrumentation | e.reserved, 0u);
        if (i + 1 < chain.size())  // the chain was followed through next_element[0]
            EXPECT_EQ(e.next_element[1], nullptr) << "the child list names more than the next element";
        else
            EXPECT_EQ(e.next_element, nullptr) << "the last element has a child list";
        ASSERT_NE(e.failure_systems, nullptr);
        EXPECT_EQ(e.failure_systems[0].failure_key | e.failure_systems[0].failure_action |
                  e.failure_systems[0].reserved, 0u) << "the failure list holds more than its end record";
        // Compares addresses with the earlier elements only, which meets each pair once.
        for (size_t k = 0; k < i; k++)
            EXPECT_NE(e.failure_systems, chain[k]->failure_systems) << "shares its failure list with element " << k;

        // The kind supplies the list of axes, so an unknown type cannot be checked further.
        const ELEMENT_KIND *kind = element_kind(e.element_type);
        ASSERT_NE(kind, nullptr) << "kind " << e.element_type << " is no element kind";
        for (const ELEMENT_AXIS &axis : *kind) {
            SCOPED_TRACE(axis.name);
            const MODULE_VAR &var = axis_var(&e, axis);
            EXPECT_TRUE(var.var_ptr == nullptr && var.var_type == 0 && var.var_value.u == 0 && var.var_old.u == 0)
                << "the host's fields of the source variable are set in the file";
            const void *callback = axis_callback(&e, axis);
            ASSERT_NE(callback, nullptr) << "no callback";
            std::string whose = "element " + std::to_string(i) + " " + axis.name;
            // emplace keeps the first owner when the callback is already there, so the message can
            // name both axes.
            auto [at, fresh] = callbacks.emplace(callback, whose);
            EXPECT_TRUE(fresh) << "shares its callback with " << at->second;
        }
    }
}

void expect_mouse_rules(GaugeModule &gauge)
{
    const MOUSERECT *r = gauge.header().mouse_rect;
    ASSERT_NE(r, nullptr) << "no mouse table";
    const size_t children = gauge.rects().size();
    // Builds the expected sequence from the number of children the host found: two children give
    // parent, child, child, end of parent, end of table, five records in all.
    std::vector<UINT32> types = {MOUSE_RECT_PARENT};
    types.insert(types.end(), children, MOUSE_RECT_CHILD);
    types.insert(types.end(), {MOUSE_RECT_END_PARENT, MOUSE_RECT_EOL});
    for (size_t i = 0; i < types.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "mouse record " << i);
        EXPECT_EQ(r[i].rect_type, types[i]);
        EXPECT_EQ(r[i].help_id | r[i].event_id, 0u);
        EXPECT_EQ(r[i].api_data, nullptr);
        // Children are left out here because their cursor, flags and box differ from gauge to
        // gauge.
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
    for (size_t i = 0; i < children; i++) {
        SCOPED_TRACE(::testing::Message() << "child rectangle " << i);
        // Record 0 is the parent, so child i sits at record i + 1. An early end of table has
        // already left the function, so these records exist.
        const MOUSERECT &c = r[1 + i];
        EXPECT_NE(c.mouse_function, nullptr);
        for (size_t k = 0; k < i; k++)
            EXPECT_NE(c.mouse_function, r[1 + k].mouse_function) << "shares its function with rectangle " << k;
    }
}
