// Checks of a gauge's standard event buttons through the mouse table, as
// the host calls them.  Each reports through gtest and names the point or
// the rectangle at fault.
#pragma once

#include <vector>

#include "gauge_module.h"

// A left click at a gauge point, and the event it sends with the value 0
// (0: no rectangle holds the point, and nothing is sent).
struct Click {
    int x, y;
    UINT32 event;
    const char *what = "";
};
void expect_clicks(GaugeModule &gauge, const std::vector<Click> &clicks);

// Child rectangle i is a standard event button sending events[i]: whatever
// the point and the flags, every call sends that event with the value 0,
// and nothing else, and returns 0.
void expect_standard_buttons(GaugeModule &gauge, const std::vector<UINT32> &events);
