// The simulated aircraft as the host drives it, and names in the host's
// input and output; see aircraft.h.
#include "aircraft.h"

#include "files.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace kx {

namespace {


}

Aircraft::Aircraft(Variables &variables) : variables_(variables), simulation_(variables) {}

void Aircraft::switch_on(bool on)
{
    if (on && !started_) {
        simulation_.start();
        started_ = true;
    }
    if (!on)
        waiting_.clear();
    simulation_.switch_on(on);
}

bool Aircraft::fly(const std::string &file, const std::string &base, std::string &error, bool own)
{
    // Read into a fresh Flight, so that a file that fails leaves the current flight, its player
    // and the switch untouched.
    auto flight = std::make_unique<Flight>();
    if (!read_flight(in_folder(file, base), *flight, error, own))
        return false;
    // The old player refers to *flight_, so it goes before that flight is replaced, and the new
    // one is built only once the new flight is in place.
    player_.reset();
    flight_ = std::move(flight);
    player_ = std::make_unique<FlightPlayer>(*flight_);
    switch_on(true);
    // Taken after switch_on, because a first switch on starts the clock. With the clock at 10 s
    // here, a clock of 12.5 s later gives a flight time of 2.5 s.
    flown_at_ = simulation_.time();
    return true;
}

void Aircraft::play()
{
    playing_ = true;
    steps_ = 0;
}

void Aircraft::pause()
{
    playing_ = false;
    steps_ = 0;
}

void Aircraft::step(uint32_t frames)
{
    playing_ = false;
    // Replaces what was left of an earlier step instead of adding to it: step 5 with 2 frames
    // still to run leaves 5.
    steps_ = frames;
}

void Aircraft::restart()
{
    simulation_.start();
    started_ = true;
    waiting_.clear();
    if (player_)
        player_->rewind();
    flown_at_ = 0.0;
}

void Aircraft::sent(uint32_t event, int32_t value)
{
    if (on())
        waiting_.push_back({event, value});
}

void Aircraft::before_frame()
{
    if (!on())
        return;
    // what the modules sent since the last frame, in the order sent; an
    // event the table does not know changes nothing
    for (const Event &e : waiting_)
        simulation_.apply(e.id, e.value);
    waiting_.clear();
    // The waiting events have taken effect by now even when paused. After step 2, two calls move
    // the clock on and the third returns here.
    if (!playing_) {
        if (steps_ == 0)
            return;
        steps_--;
    }
    simulation_.advance_frame();
    if (player_)
        player_->play(flight_time(), variables_);
}

void Aircraft::before_tick(uint32_t ms)
{
    if (!on())
        return;
    for (const Event &e : waiting_)
        simulation_.apply(e.id, e.value);
    waiting_.clear();
    uint64_t due = simulation_.frames_in(ms);
    if (!playing_) {
        // Holds the count to the frames left, so the unsigned subtraction cannot wrap: 5 due with
        // 2 left runs 2 and leaves 0.
        due = std::min(due, steps_);
        steps_ -= due;
    }
    for (uint64_t i = 0; i < due; i++)
        simulation_.advance_frame();
    // However many frames ran, the flight sets its variables once, for the final time. With none
    // due the clock has not moved, and the variables keep what they hold.
    if (player_ && due > 0)
        player_->play(flight_time(), variables_);
}

double Aircraft::flight_time() const
{
    return flight_ ? simulation_.time() - flown_at_ : 0.0;
}

bool Aircraft::flight_over() const
{
    // half a frame of slack for the sums of the clock's fractions
    return !flight_ || flight_time() + 0.5 / simulation_.rate() >= flight_->end;
}

uint64_t Aircraft::flight_frames() const
{
    if (!flight_)
        return 0;
    // The small subtraction keeps a rounding error from adding a frame: 2.5 s at 18 a second is 45
    // frames even if the product comes out a hair above 45, while 45.9 still rounds up to 46.
    return static_cast<uint64_t>(std::ceil(flight_->end * simulation_.rate() - 1e-9));
}

// ---- names in the host's input and output ---------------------------------

namespace {

const char *kind_word(Kind kind) { return kind == Kind::token ? "token" : "event"; }
const char *a_kind(Kind kind) { return kind == Kind::token ? "a token" : "an event"; }

}

bool resolve(std::string_view word, Kind kind, uint32_t &number, std::string &error)
{
    const char *what = kind_word(kind);
    if (word.empty()) {
        error = std::string("an empty word names no ") + what;
        return false;
    }
    // A leading digit or sign settles that the word is a number, so a bad one such as -5 gets the
    // message about numbers and is never looked up as a name.
    if ((word[0] >= '0' && word[0] <= '9') || word[0] == '-' || word[0] == '+') {
        if (read_token(word, number))
            return true;
        error = std::string("not ") + a_kind(kind) + " number: " + excerpt(word) + " (decimal or 0x hex, 0 to 0xFFFFFFFF)";
        return false;
    }
    if (const Name *row = find_name(word)) {
        if (row->kind == kind) {
            number = row->number;
            return true;
        }
        error = excerpt(word) + " is " + a_kind(row->kind) + ", not " + a_kind(kind);
        return false;
    }
    error = std::string("no ") + what + " is named " + excerpt(word);
    std::vector<const Name *> nearest = nearest_names(word, 3, kind);
    for (size_t i = 0; i < nearest.size(); i++)
        error += (i == 0 ? " (nearest: " : ", ") + std::string(nearest[i]->name);
    if (!nearest.empty())
        error += ")";
    return false;
}

std::string unread_warning(uint32_t token, const ReadTokens &read)
{
    if (read.count(token) != 0)
        return {};
    return "warning: no loaded gauge reads token " + shown_token(token) +
           "; it is set all the same, since a gauge from elsewhere may read it";
}

std::string shown_token(uint32_t token)
{
    std::string s = std::to_string(token);
    if (const Name *row = find_token(token))
        s += std::string(" (") + row->name + ")";
    return s;
}

std::string shown_event(uint32_t event)
{
    char buf[16];
    // Eight hex digits at most, with 0x and the closing null, take 11 of the 16 bytes.
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(event));
    std::string s = buf;
    if (const Name *row = find_event(event))
        s += std::string(" (") + row->name + ")";
    return s;
}

}
