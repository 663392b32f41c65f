/*
 * The simulated aircraft as the host drives it: the simulation (the
 * events' effects and the clock) and a flight over the host's variables,
 * and the names that the host's input may use for tokens and events.
 *
 * The host's frame loop calls two things:
 *
 *   before_frame()      before each frame: the events that came since the
 *                       last frame take effect, the clock moves on one
 *                       frame, and the flight sets its variables for the
 *                       clock's new time.  So frame n after a `fly` shows
 *                       the flight at n / rate seconds, and a flight of T
 *                       seconds takes T * rate frames (flight_frames()).
 *   after_call(events)  after any call into a module (a service call, a
 *                       callback, a mouse function): the events it sent.
 *                       They wait for the next before_frame, as a
 *                       simulator takes its events between frames: what a
 *                       module sends in the middle of a frame changes
 *                       nothing the rest of that frame reads.
 *
 * Off, as it starts, the aircraft changes nothing: events are dropped,
 * frames move neither the clock nor the flight, and a script that sets
 * every variable itself means what it always meant.  The first switch on
 * starts the aircraft: every token of the table of names at its start
 * value (the pressure setting at 1013, propeller and mixture full forward),
 * the clock at 0; switched off and on again it goes on from where it
 * stood.  Paused, events still take effect but the clock and the flight
 * stand; a step lets them run for a given number of frames.
 *
 * Portable C++ with no system calls; the flight file is read with the
 * standard library alone.
 */
#ifndef KX_HOST_AIRCRAFT_H
#define KX_HOST_AIRCRAFT_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core.h"
#include "flight.h"
#include "names.h"
#include "words.h"
#include "simulation.h"

namespace kx {

class Aircraft {
public:
    /* Keeps a reference: the variables must outlive the aircraft. */
    explicit Aircraft(Variables &variables);
    Aircraft(const Aircraft &) = delete;
    Aircraft &operator=(const Aircraft &) = delete;

    /* `simulation on|off`.  The first switch on starts the aircraft;
     * switching off drops the events that wait. */
    void switch_on(bool on);
    bool on() const { return simulation_.on(); }

    /* `rate N`: the frames a second, 1 to MAX_RATE; false, and the rate
     * unchanged, for any other. */
    bool set_rate(uint32_t frames_a_second) { return simulation_.set_rate(frames_a_second); }
    uint32_t rate() const { return simulation_.rate(); }

    /* `fly FILE`: reads the flight and plays it from the clock's time now,
     * in place of any flight before it; a relative FILE is taken from
     * `base` (the script's folder; empty for the current one).  A flight
     * is the simulation's, so flying switches the aircraft on (starting it
     * the first time).  False with one message (FILE:LINE: what is wrong),
     * the aircraft then as it was.  `own`: the file is read only as a file
     * of its own name, no link followed (read_own_file). */
    bool fly(const std::string &file, const std::string &base, std::string &error, bool own = false);

    /* `play`, `pause`, `step [N]`.  Playing is how the aircraft starts; a
     * step pauses and lets the next N frames run on the clock. */
    void play();
    void pause();
    void step(uint32_t frames = 1);
    bool playing() const { return playing_; }

    /* The aircraft at its start again: every token at its start value, the
     * clock at 0, the flight (if any) from its beginning.  The rate, the
     * switch and play or pause stay. */
    void restart();

    /* Before each frame; see above.  Off: nothing. */
    void before_frame();
    /* Before a frame of `ms` milliseconds of real time (`tick`): as
     * before_frame, but the clock moves on by the frames that time holds
     * at the rate's speed (Simulation::frames_in), 0 or more; paused, by
     * no more than a step still lets run. */
    void before_tick(uint32_t ms);
    /* How many times real time the clock runs under ticks: rate / 18. */
    double speed() const { return static_cast<double>(simulation_.rate()) / DEFAULT_RATE; }

    /* The events a call sent, in the order sent.  Off: dropped. */
    void after_call(const std::vector<Event> &events)
    {
        for (const Event &e : events)
            sent(e.id, e.value);
    }
    /* One event a module sent; it waits for the next frame.  Off: dropped. */
    void sent(uint32_t event, int32_t value);
    /* The events that wait for the next frame. */
    size_t waiting() const { return waiting_.size(); }

    /* Seconds on the clock since the start, and since the flight began. */
    double time() const { return simulation_.time(); }
    double flight_time() const;
    /* The flight's end lies at or behind the clock (true with no flight). */
    bool flight_over() const;
    /* The frames from the flight's beginning to its end at the rate now:
     * its length times the rate, rounded up; 0 with no flight. */
    uint64_t flight_frames() const;
    const Flight *flight() const { return flight_.get(); }

private:
    Variables &variables_;
    Simulation simulation_;
    bool started_ = false;
    bool playing_ = true;
    uint64_t steps_ = 0;                    // frames a step still lets run
    std::vector<Event> waiting_;
    std::unique_ptr<Flight> flight_;
    std::unique_ptr<FlightPlayer> player_;  // over *flight_
    double flown_at_ = 0.0;                 // the clock's time when the flight began
};

// ---- names in the host's input and output ---------------------------------

// read_integer, the integers of the host's input, is words.h's

/* A token or an event as the host's input writes it: its name in the table
 * of names (exactly, lower case), or its number, decimal or 0x hex, at
 * most 32 bits, with no sign.  False with one message when it is neither:
 * a name that nothing knows gets the nearest names of its kind, a name of
 * the other kind says what it is.  The message does not end in a newline;
 * the host prints it (with its place) and exits 2. */
bool resolve(std::string_view word, Kind kind, uint32_t &number, std::string &error);
inline bool resolve_token(std::string_view word, uint32_t &token, std::string &error)
{
    return resolve(word, Kind::token, token, error);
}
inline bool resolve_event(std::string_view word, uint32_t &event, std::string &error)
{
    return resolve(word, Kind::event, event, error);
}

/* The tokens the loaded gauges read: every element's source variables and
 * every module variable, token 0 left out. */
using ReadTokens = std::set<uint32_t>;

/* The one-line warning for a token that no loaded gauge reads, empty when
 * one does.  The host takes the token all the same and prints the line. */
std::string unread_warning(uint32_t token, const ReadTokens &read);

/* A token or an event for the dump and the host's messages: the number
 * (tokens in decimal, events in 0x hex) with its name beside it, as in
 * `75 (pressure_setting_mb)` and `0x1015B (altimeter_pressure_up)`; the
 * number alone when the table does not know it. */
std::string shown_token(uint32_t token);
std::string shown_event(uint32_t event);

}

#endif
