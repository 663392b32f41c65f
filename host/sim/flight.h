/*
 * Flights: variables moved by name over time, read from a plain text file
 * and played against the simulation's clock.
 *
 * A flight file holds one command a line; `#` starts a comment, blank
 * lines are skipped, words are separated by spaces or tabs; a UTF-8 byte
 * order mark before the first line is skipped.  Times are in
 * seconds from the start, values in the unit of the variable (names.tsv):
 *
 *   at TIME set NAME VALUE                 NAME becomes VALUE at TIME
 *   from TIME to TIME ramp NAME FROM TO    NAME runs linearly from FROM to
 *                                          TO over the two times
 *   end TIME                               the flight lasts until TIME (at
 *                                          least its last line's end)
 *
 * NAME is a token of the table of names.  A value must lie in the token's
 * range if it clamps; a token that wraps (heading, bug) takes any value
 * and wraps it, so a ramp from 350 to 370 turns right through north.  The
 * lines of one variable must not overlap in time: each starts once the one
 * before it has ended, and no two start together.
 *
 * The reader is bounded: a file of at most MAX_FLIGHT_BYTES, MAX_FLIGHT_LINES
 * lines of at most MAX_FLIGHT_LINE characters, MAX_FLIGHT_COMMANDS commands
 * that set something, times 0 to MAX_FLIGHT_TIME, values finite and within
 * +-MAX_FLIGHT_VALUE; no NUL bytes or other control characters but tabs
 * (lines end in LF or CR LF).  The first thing wrong ends the reading with
 * FILE:LINE: and what is wrong.
 *
 * Portable C++; the file is read with the standard library alone.
 */
#ifndef KX_HOST_FLIGHT_H
#define KX_HOST_FLIGHT_H

#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "simulation.h"

namespace kx {

constexpr size_t MAX_FLIGHT_BYTES = 1 << 20;
constexpr size_t MAX_FLIGHT_LINES = 10000;
constexpr size_t MAX_FLIGHT_LINE = 1000;
constexpr size_t MAX_FLIGHT_COMMANDS = 4096;
constexpr double MAX_FLIGHT_TIME = 3600.0;
constexpr double MAX_FLIGHT_VALUE = 1e9;

/* One command that sets a variable: a set is a ramp of no time. */
struct FlightLine {
    size_t line;            // in its file, from 1
    uint32_t token;
    bool ramp;
    double from, to;        // seconds; equal for a set
    double first, last;     // the values at `from` and at `to`; equal for a set
};

struct Flight {
    std::string file;
    std::vector<FlightLine> lines;      // by start time, lines that start together in file order
    double end = 0.0;                   // seconds: the `end` line, or the last line's end
};

/* Reads a flight from its text; `file` names it in the messages.  False
 * with one message, FILE:LINE: what is wrong, when it cannot; `out` is then
 * left as it was. */
bool parse_flight(std::string_view text, const std::string &file, Flight &out, std::string &error);

/* The same from a file; `own`: a file of its own name only, opened without
 * following a link (read_own_file). */
bool read_flight(const std::string &path, Flight &out, std::string &error, bool own = false);

/* Plays a flight forward.  Each command acts once its time has come: a
 * set writes its value once, a ramp writes the value for the time at every
 * call while it runs and its last value once its end has passed.  So
 * between its commands the flight leaves a variable alone, and a knob the
 * pilot turns keeps its setting until the flight next moves it.  Commands
 * that have come act in start order, so a call that jumps far ends with
 * each variable at its latest value.  Values are written as in_range keeps
 * them. */
class FlightPlayer {
public:
    /* Keeps a reference: the flight must outlive the player. */
    explicit FlightPlayer(const Flight &flight);

    /* Sets the variables for `time`, seconds from the start; the number of
     * writes.  A time before the last one given acts as that one did; a NaN
     * time does nothing. */
    size_t play(double time, Variables &variables);

    /* Back to the start, every command to come again. */
    void rewind();

    /* Every command has acted to its end. */
    bool finished() const { return next_ == flight_.lines.size() && running_.empty(); }

private:
    const Flight &flight_;
    size_t next_ = 0;                   // the first command not yet begun
    std::vector<size_t> running_;       // ramps begun and not ended, in start order
    double latest_ = -INFINITY;         // the latest time played
};

}

#endif
