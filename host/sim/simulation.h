/*
 * A small simulated aircraft behind the panel: what the gauges' events do
 * to the variables, and a clock.
 *
 * The variables are the host's store, token to double.  An event's effect
 * is the one that host/names.tsv gives it (a step, a set from the event's
 * value, a toggle), and every value the simulation writes is kept within
 * its token's range there.  The clock counts frames at a stated rate and
 * moves the tick counter (token 1) 18 ticks a second and the clock's
 * seconds (token 5) one a second.
 *
 * Switched off, which is how it starts, the simulation changes nothing:
 * events are not applied and frames do not move the clock, so a script
 * that sets every variable itself means what it always meant.
 *
 * Deterministic: time is counted in frames, never read from a clock of the
 * system, and the arithmetic of the clock is in whole numbers.  Portable
 * C++ with no system calls.
 */
#ifndef KX_HOST_SIMULATION_H
#define KX_HOST_SIMULATION_H

#include <stdint.h>

#include <unordered_map>

#include "names.h"

namespace kx {

/* The host's variables, token to double; a token not in it reads 0. */
using Variables = std::unordered_map<uint32_t, double>;

constexpr uint32_t TICK_TOKEN = 1;
constexpr uint32_t CLOCK_SECOND_TOKEN = 5;
constexpr uint32_t TICKS_PER_SECOND = 18;
constexpr uint32_t DEFAULT_RATE = 18;
constexpr uint32_t MAX_RATE = 1000;

/* A value as the simulation keeps it in a token: a value that is not
 * finite is the token's start value; then clamped into minimum..maximum,
 * or wrapped into minimum <= v < maximum, as the token's ends say; a token
 * without a range keeps any finite value. */
double in_range(const Name &token, double value);

enum class Applied {
    done,               // the effect is in the variables
    off,                // the simulation is off: nothing changed
    unknown,            // no row of the table has the event: nothing changed
    not_finite,         // a set whose value converts to NaN or infinity: nothing changed
};

class Simulation {
public:
    explicit Simulation(Variables &variables) : variables_(variables) {}

    void switch_on(bool on) { on_ = on; }
    bool on() const { return on_; }

    /* The frames a second that the clock counts, 1 to MAX_RATE; false,
     * and the rate unchanged, for any other.  Within a second the frames
     * already counted are rescaled to the new rate (truncated), so the
     * time runs back by less than one frame of the new rate, and that
     * second still gives its 18 ticks in all. */
    bool set_rate(uint32_t frames_a_second);
    uint32_t rate() const { return rate_; }

    /* The aircraft at its start: every token of the table at its start
     * value, the clock at time 0.  Works whether on or off; the rate and
     * the switch stay. */
    void start();

    /* Applies one event's effect to the variables at once; the host calls
     * it for each event a module sent, before the next frame.  Steps and
     * toggles ignore the value; a set converts it (value * scale + offset)
     * and keeps it in range. */
    Applied apply(uint32_t event, double value);

    /* One frame: the clock moves on by 1/rate seconds.  The tick counter
     * gains the ticks that fall in the frame (at 18 frames a second one a
     * frame; above it some frames give none, below it some give more than
     * one, and a counter that skips a count stops the audio panel's blink
     * on its lit phase); the clock's seconds gain one at each whole second.
     * Both go on from what the store holds, so a value a script set is
     * counted on from, and both wrap within their ranges.  Off: nothing. */
    void advance_frame();

    /* The frames of the rate that `ms` milliseconds of real time hold at
     * the speed rate / DEFAULT_RATE (so at the default rate one clock
     * second a second, 18 ticks), for the caller to advance: the clock
     * seconds MS * rate / 18000, each of `rate` frames.  What falls short
     * of a frame is kept for the next call, in whole numbers.  Off: 0. */
    uint64_t frames_in(uint32_t ms);

    /* Seconds since the start: whole seconds plus the frames of this one. */
    double time() const;
    uint64_t frames() const { return frames_; }

private:
    /* Adds `amount` to a token, from its value as in_range keeps it. */
    void add(uint32_t token, double amount);

    Variables &variables_;
    bool on_ = false;
    uint32_t rate_ = DEFAULT_RATE;
    uint64_t frames_ = 0;
    uint64_t seconds_ = 0;              // whole seconds since the start
    uint32_t frame_in_second_ = 0;      // frames of the current second, 0 .. rate-1
    uint32_t ticks_in_second_ = 0;      // ticks given in the current second, 0 .. 17
    uint64_t part_frame_ = 0;           // of frames_in: 1/(1000 * 18)ths of a frame not yet due
};

}

#endif
