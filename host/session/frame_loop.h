/*
 * The frame loop: one frame of a panel, in the one order every front end
 * runs it (the scripts, render, animate and the live host):
 *
 *   1. the repeat of the held rectangle, on the gauge that holds the
 *      button (while a repeat rectangle is held);
 *   2. the aircraft's turn (aircraft.h): the events sent so far, the
 *      repeat's among them, take effect, and the clock and the flight move
 *      on one frame;
 *   3. every loaded gauge's frame (pre-update, its elements' callbacks,
 *      pre-draw), in panel order.
 *
 * So a repeat shows in the frame it is called before, and a value set
 * before a frame is what every gauge reads in it.  A single module is a
 * panel of one gauge.  `called(i, repeat)` runs after each call on gauge i,
 * for a front end that collects what the call sent or looked up.
 */
#ifndef KX_HOST_FRAME_LOOP_H
#define KX_HOST_FRAME_LOOP_H

#include <stddef.h>

#include "aircraft.h"
#include "core.h"
#include "panel_host.h"

namespace kx {

/* `gauge(i)` is gauge i of `count`, or null when it is not loaded; `held`
 * the one that holds the button, or -1. */
template <class GaugeAt, class Called>
void panel_frame(Aircraft &aircraft, size_t count, int held, GaugeAt gauge, Called called)
{
    if (held >= 0 && static_cast<size_t>(held) < count)
        if (Gauge *g = gauge(static_cast<size_t>(held))) {
            g->repeat();
            called(static_cast<size_t>(held), true);
        }
    aircraft.before_frame();
    for (size_t i = 0; i < count; i++)
        if (Gauge *g = gauge(i)) {
            g->frame();
            called(i, false);
        }
}

inline void panel_frame(Aircraft &aircraft, Panel &panel)
{
    panel_frame(aircraft, panel.size(), panel.held(), [&panel](size_t i) { return &panel.gauge(i); },
                [](size_t, bool) {});
}

inline void panel_frame(Aircraft &aircraft, Gauge &gauge)
{
    panel_frame(aircraft, 1, gauge.holding() ? 0 : -1, [&gauge](size_t) { return &gauge; }, [](size_t, bool) {});
}

}

#endif
