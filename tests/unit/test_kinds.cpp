// The table of element kinds (kinds.h) against the records of gauge.h: for
// every kind, each axis by its name reaches its own source variable and its
// own callback, called as the kind's record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kinds.h"

namespace {

// Callbacks that answer which they are and what they were called with.
template <class R> double KXCALL first(R *r) { return 100.0 + (r != nullptr); }
// The hundreds tell which callback ran and the added 1 tells that a record pointer arrived: 201 is
// this one called with a record, 200 the same one called with null.
template <class R> double KXCALL second(R *r) { return 200.0 + (r != nullptr); }
template <class R> double KXCALL third(R *r) { return 300.0 + (r != nullptr); }

// Has no source variable and no callback to set, so its row below expects an empty list of axes.
ELEMENT_STATIC_IMAGE static_image = {.header = {.element_type = ELEMENT_TYPE_STATIC_IMAGE}};
ELEMENT_NEEDLE needle = {.header = {.element_type = ELEMENT_TYPE_NEEDLE}, .source_var = {.id = 1},
                         .update_cb = first<ELEMENT_NEEDLE>};
// Ids and callbacks are numbered in the order the axes are expected: x has id 1 and first, y has
// id 2 and second. A table row that swapped the two would answer 2 where 1 is wanted.
ELEMENT_SLIDER slider = {.header = {.element_type = ELEMENT_TYPE_SLIDER}, .source_var_x = {.id = 1},
                         .source_var_y = {.id = 2}, .update_x_cb = first<ELEMENT_SLIDER>,
                         .update_y_cb = second<ELEMENT_SLIDER>};
ELEMENT_ICON icon = {.header = {.element_type = ELEMENT_TYPE_ICON}, .source_var = {.id = 1},
                     .update_cb = first<ELEMENT_ICON>};
ELEMENT_MOVING_IMAGE moving_image = {.header = {.element_type = ELEMENT_TYPE_MOVING_IMAGE},
                                     .source_var_x = {.id = 1}, .source_var_y = {.id = 2},
                                     .update_x_cb = first<ELEMENT_MOVING_IMAGE>,
                                     .update_y_cb = second<ELEMENT_MOVING_IMAGE>};
// The pair ending in 0 gets id 3 and third, because the kind lists it last, under the name
// "rotation".
ELEMENT_SPRITE sprite = {.header = {.element_type = ELEMENT_TYPE_SPRITE}, .source_var_x = {.id = 1},
                         .source_var_y = {.id = 2}, .source_var_0 = {.id = 3},
                         .update_x_cb = first<ELEMENT_SPRITE>, .update_y_cb = second<ELEMENT_SPRITE>,
                         .update_0_cb = third<ELEMENT_SPRITE>};

}

TEST(ElementKinds, EveryAxisReachesItsOwnVariableAndCallback)
{
    const struct {
        // Each record is held by its header, which lets records of different types share one
        // table. The type inside the header then picks the kind.
        ELEMENT_HEADER *record;
        const char *name;
        size_t size;
        std::vector<std::string> axes;
    } kinds[] = {
        {&static_image.header, "static image", sizeof static_image, {}},
        {&needle.header, "needle", sizeof needle, {"value"}},
        {&slider.header, "slider", sizeof slider, {"x", "y"}},
        {&icon.header, "icon", sizeof icon, {"value"}},
        {&moving_image.header, "moving image", sizeof moving_image, {"x", "y"}},
        {&sprite.header, "sprite", sizeof sprite, {"x", "y", "rotation"}},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        const ELEMENT_KIND *kind = element_kind(k.record->element_type);
        // Stops the test here, since everything below dereferences kind.
        ASSERT_NE(kind, nullptr);
        EXPECT_STREQ(kind->name, k.name);
        EXPECT_EQ(kind->size, k.size);
        // Must stop on a mismatch: the loop below walks the kind's axes but indexes k.axes, so a
        // surplus axis would read past the end of the names.
        ASSERT_EQ(kind->axis_count, k.axes.size());
        // Serves as the index of the name before it is raised and as the expected id after it. The
        // first axis reads axes[0] and then wants id 1.
        UINT32 n = 0;
        for (const ELEMENT_AXIS &axis : *kind) {
            SCOPED_TRACE(axis.name);
            EXPECT_EQ(axis.name, k.axes[n]);
            n++;
            EXPECT_EQ(axis_var(k.record, axis).id, n);
            EXPECT_NE(axis_callback(k.record, axis), nullptr);
            // For the sprite's rotation n is 3 by now, so the answer must be 301: third ran and
            // was given the record. These are whole numbers, which a double holds exactly, so
            // comparing with EXPECT_EQ is sound.
            EXPECT_EQ(axis_call(k.record, *kind, axis), 100.0 * n + 1);
        }
    }
}

TEST(ElementKinds, ATypeThatIsNoKindHasNoRow)
{
    // The largest UINT32 has to give null just like the small numbers, so a lookup may not use the
    // type as an index without checking its range.
    for (UINT32 type : {2u, 7u, 0xFFFFFFFFu})
        EXPECT_EQ(element_kind(type), nullptr) << type;
}
