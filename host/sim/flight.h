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

/* Writes a flight from samples of the variables, as the reader above
 * reads it, so that whatever records one (the live host flown from
 * outside) writes the one format `fly` plays.  Each tracked token is
 * written one of two ways:
 *
 *   steps   an `at TIME set` line at its first sample and at every change
 *           (keys, the marker signal, the clock's seconds);
 *   ramps   straight `from .. to .. ramp` lines through its samples, each
 *           as long as one line stays within a tolerance of every sample
 *           it spans (a 5000th of the token's range), so that a steady
 *           climb or turn is one line however often it was sampled, and
 *           the replay moves the value between the samples too.  A token
 *           that wraps is written unwrapped (a turn through north runs on
 *           past 360), as the reader allows.
 *
 * A token takes part once it has a finite value in the variables (a clamped
 * token is kept within its range); a sample of its value that is not
 * finite is skipped.  Times are seconds from 0, to the millisecond, values
 * to four places.  The writer stays within the reader's bounds: a sample
 * that would take the flight past MAX_FLIGHT_TIME, or its commands past
 * MAX_FLIGHT_COMMANDS, is refused and the flight is full. */
class FlightWriter {
public:
    struct Track {
        uint32_t token;         // a token of the table of names with a range
        bool steps;
    };
    /* `comment`: lines written atop the file, each as a comment. */
    FlightWriter(std::vector<Track> tracks, std::vector<std::string> comment);

    /* The variables at `time` seconds.  False, and nothing taken, for a
     * time that is not a millisecond after the last sample's, or when the
     * flight is full. */
    bool sample(double time, const Variables &variables);
    bool full() const { return full_; }
    /* The last sample's time, 0 before any. */
    double time() const { return last_time_; }

    /* The flight so far, whole: every line, the ramps under way drawn to
     * their last sample, and its end at the last sample. */
    std::string text() const;

private:
    struct Line {
        double from;
        size_t track;
        std::string text;
    };
    struct State {
        bool begun = false;     // a sample taken
        bool written = false;   // a line written
        double t0 = 0, v0 = 0;  // where the line under way starts
        double t1 = 0, v1 = 0;  // the last sample (a wrapping token's unwrapped)
        double low = 0, high = 0;   // the slopes that pass every sample since t0
        size_t points = 0;      // samples since t0
    };
    /* The line from t0 to t1 that the samples allow, its end value; the
     * line's text in `out` when it is one to write. */
    bool close(const State &s, size_t track, Line &out, double &end) const;

    std::vector<Track> tracks_;
    std::vector<double> tolerance_;
    std::vector<State> states_;
    std::vector<std::string> comment_;
    std::vector<Line> lines_;
    double last_time_ = 0.0;
    bool sampled_ = false;
    bool full_ = false;
};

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
