// Checks of the records a module hands the host: the gauge header and its
// element chain, the fixed head of each element record, needle tables and
// the mouse table.  Each reports through gtest and names the element, table
// entry or rectangle that differs.
//
// A check stops at its first fatal failure (a missing list, a count that
// differs); a caller that reads the records afterwards wraps the call in
// ASSERT_NO_FATAL_FAILURE so that it stops there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gauge_module.h"

// The bit pattern of v, to compare doubles bit for bit (the sign of a zero,
// a NaN's payload).
inline uint64_t bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The gauge header as the host reads it (version 800, the module's name,
// 100 mm wide, height 0, no user data, a root list of one) and the chain it
// starts: `elements` long, every element pointing back at the header, every
// child list naming one next element and the last element none, and every
// element with a failure list of its own.
void expect_gauge_header(GaugeModule &gauge, const char *name, size_t elements);

// The head that every element record starts with.  `ofs` is the pivot of a
// needle or sprite, 0 elsewhere.
struct ElementHead {
    UINT32 kind;
    UINT32 bitmap;
    PIXPOINT position;
    PIXPOINT ofs = {0, 0};
};

// One element's head: kind, bitmap, position and offset as given; no
// previous position or element, image flags 0x83, no special
// instrumentation, and a failure list holding only its end record.
void expect_element_head(const ELEMENT_HEADER &e, const ElementHead &want);
// The heads of the whole chain, in drawing order.
void expect_element_heads(GaugeModule &gauge, const std::vector<ElementHead> &want);

// A needle's source variable, its callback (present), no rate limit, and
// its nonlinearity table entry by entry (point and value; degrees and the
// reserved field 0).
void expect_needle(const ELEMENT_NEEDLE &n, UINT32 token, const std::vector<NONLINEARITY> &table);

// One child rectangle of the mouse table.
struct ChildRect {
    PIXBOX box;
    SINT32 cursor;
    FLAGS32 flags;
};

// The mouse table: a parent, the given children, end of parent and end of
// table.  No record has a help id, event id or extra data; the framing
// records have cursor -1, no flags, no function and an empty box; every
// child has the given box, cursor and flags and a function of its own.
void expect_mouse_table(GaugeModule &gauge, const std::vector<ChildRect> &children);
