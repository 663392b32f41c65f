// Checks of the rules every gauge definition follows whatever its values:
// the gauge header, the element chain, the fixed head of each element, the
// axes and the mouse table.  The values themselves (bitmaps, positions,
// tokens, tables, boxes) are each gauge's golden copy,
// tests/scenarios/<gauge>/dump.expected, which make test compares with the
// shipped module; these are what that copy cannot show.  Each reports
// through gtest and names the element, axis or rectangle at fault.
#pragma once

#include <cstdint>
#include <cstring>

#include "gauge_module.h"

// The bit pattern of v, to compare doubles bit for bit (the sign of a zero,
// a NaN's payload).
inline uint64_t bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The gauge header (version 800, the module's name, 100 mm wide, height 0,
// no user data, a root list of one static image) and the chain it starts:
// every element of a known kind, pointing back at the header, with no
// previous position or element, image flags 0x83, no special
// instrumentation, a child list naming only the next element (the last
// element none) and a failure list of its own holding only its end record;
// every axis with a callback that no other axis of the module shares and a
// source variable whose host fields are zero in the file.
void expect_definition_rules(GaugeModule &gauge, const char *name);

// The mouse table: a parent, its children, end of parent and end of table;
// no record has a help id, event id or extra data, the framing records have
// cursor -1, no flags, no function and an empty box, and every child has a
// mouse function that no other child shares.
void expect_mouse_rules(GaugeModule &gauge);
