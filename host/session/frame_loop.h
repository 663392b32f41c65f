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

/* `gauge(i)` is gauge i of `count`, or null when it is not loaded; `held`
 * the one that holds the button, or -1; `repeats` the calls of its repeat
 * this frame; `turn()` the aircraft's turn. */
template <class GaugeAt, class Called, class Turn>
void panel_frame(size_t count, int held, uint32_t repeats, Turn turn, GaugeAt gauge, Called called)
{
    if (held >= 0 && static_cast<size_t>(held) < count)
        if (Gauge *g = gauge(static_cast<size_t>(held)))
            for (uint32_t k = 0; k < repeats && g->holding(); k++) {
                g->repeat();
                called(static_cast<size_t>(held), true);
            }
    turn();
    for (size_t i = 0; i < count; i++)
        if (Gauge *g = gauge(i)) {
            g->frame();
            called(i, false);
        }
}

template <class GaugeAt, class Called>
void panel_frame(Aircraft &aircraft, size_t count, int held, GaugeAt gauge, Called called)
{
    panel_frame(count, held, 1, [&aircraft] { aircraft.before_frame(); }, gauge, called);
}

/* A tick of `ms` (at most MAX_TICK_MS), the held rectangle's repeats by
 * `hold`. */
template <class GaugeAt, class Called>
void panel_tick(Aircraft &aircraft, uint32_t ms, Hold &hold, size_t count, int held, GaugeAt gauge, Called called)
{
    uint32_t repeats = held >= 0 ? hold.advance(ms) : 0;
    panel_frame(count, held, repeats, [&aircraft, ms] { aircraft.before_tick(ms); }, gauge, called);
}

/* A panel's gauge i for the loop: null while it is not loaded. */
inline Gauge *loaded_gauge(Panel &panel, size_t i)
{
    Gauge &g = panel.gauge(i);
    return g.loaded() ? &g : nullptr;
}

template <class Called = void (*)(size_t, bool)>
void panel_frame(Aircraft &aircraft, Panel &panel, Called called = [](size_t, bool) {})
{
    panel_frame(aircraft, panel.size(), panel.held(), [&panel](size_t i) { return loaded_gauge(panel, i); }, called);
}

template <class Called = void (*)(size_t, bool)>
void panel_tick(Aircraft &aircraft, uint32_t ms, Hold &hold, Panel &panel, Called called = [](size_t, bool) {})
{
    panel_tick(aircraft, ms, hold, panel.size(), panel.held(), [&panel](size_t i) { return loaded_gauge(panel, i); },
               called);
}

}

#endif
