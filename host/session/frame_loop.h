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
 * panel of one gauge.  What each call sends reaches the aircraft (and a
 * front end's log) through the gauge's after_call (session.h).
 *
 * A frame comes in two kinds, with the same order:
 *
 *   frame      the scripts' frame, counted: the held repeat rectangle is
 *              called once a frame, so `hold X Y N` is N + 1 calls, and
 *              the clock moves one frame of the rate;
 *   tick MS    a frame of MS milliseconds of real time, as the live view
 *              runs: the clock moves by what that time holds at the rate's
 *              speed (Aircraft::before_tick), and the held rectangle
 *              repeats on a person's schedule, counted in those MS (Hold):
 *              nothing in the first REPEAT_DELAY_MS after the press, then
 *              one call each REPEAT_EVERY_MS.  A click is the one call of
 *              its press; a hold of a second is 1 + 6 calls.  Since the
 *              schedule follows only the MS given, the same ticks give the
 *              same calls wherever they are replayed.
 */
#ifndef KX_HOST_FRAME_LOOP_H
#define KX_HOST_FRAME_LOOP_H

#include <stddef.h>

#include "aircraft.h"
#include "core.h"
#include "panel_host.h"

namespace kx {

constexpr uint32_t REPEAT_DELAY_MS = 500;     // a held repeat rectangle's first repeat
constexpr uint32_t REPEAT_EVERY_MS = 100;     // and then ten a second
constexpr uint32_t MAX_TICK_MS = 1000;        // the most one tick may run

/* How long the button has been down, in the ticks' milliseconds. */
class Hold {
public:
    /* At each press. */
    void pressed() { down_ms_ = 0; }
    /* The repeats due in the next `ms` of the button held. */
    uint32_t advance(uint32_t ms)
    {
        uint64_t before = due(down_ms_);
        down_ms_ += ms;
        return static_cast<uint32_t>(due(down_ms_) - before);
    }

private:
    static uint64_t due(uint64_t ms) { return ms < REPEAT_DELAY_MS ? 0 : 1 + (ms - REPEAT_DELAY_MS) / REPEAT_EVERY_MS; }
    uint64_t down_ms_ = 0;
};

/* One frame of the panel: `repeats` calls of the held rectangle's repeat
 * (while it stays held), `turn()`, the aircraft's, then every loaded
 * gauge's frame.  `panel` is a Panel, or whatever holds gauges as one does
 * (size(), gauge(i), held()): the frame bench's one gauge over its own
 * back end (bench/frame_bench.cpp). */
template <class Gauges, class Turn>
void panel_frame(Gauges &panel, uint32_t repeats, Turn turn)
{
    if (int held = panel.held(); held >= 0) {
        Gauge &g = panel.gauge(static_cast<size_t>(held));
        for (uint32_t k = 0; k < repeats && g.holding(); k++)
            g.repeat();
    }
    turn();
    for (size_t i = 0; i < panel.size(); i++)
        if (Gauge &g = panel.gauge(i); g.loaded())
            g.frame();
}

/* A counted frame: the held rectangle repeats once. */
inline void panel_frame(Aircraft &aircraft, Panel &panel)
{
    panel_frame(panel, 1, [&aircraft] { aircraft.before_frame(); });
}

/* A tick of `ms` (at most MAX_TICK_MS), the held rectangle's repeats by
 * `hold`. */
inline void panel_tick(Aircraft &aircraft, uint32_t ms, Hold &hold, Panel &panel)
{
    uint32_t repeats = panel.held() >= 0 ? hold.advance(ms) : 0;
    panel_frame(panel, repeats, [&aircraft, ms] { aircraft.before_tick(ms); });
}

}

#endif
