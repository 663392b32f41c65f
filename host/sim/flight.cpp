// Reading and playing flights; see flight.h.
#include "flight.h"

#include "files.h"
#include "words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kx {

namespace {

// Carries the file name, the message slot and the current line number through parse_flight. Each
// check returns true or goes through wrong, so checks can be chained with || and the first failure
// ends the parse. Both references must outlive the reader.
struct Reader {
    const std::string &file;
    std::string &error;
    size_t line = 0;

    // Returns false in every case, so a caller can report and fail in one return statement. The
    // message takes whatever `line` holds, so checks made after the reading loop must first point
    // `line` at the command they blame.
    bool wrong(const std::string &what)
    {
        error = file + ":" + std::to_string(line) + ": " + what;
        return false;
    }

    // `out` may already be overwritten when this fails, which is harmless because parse_flight
    // passes fields of its own local flight.
    bool time(std::string_view word, double &out)
    {
        if (!read_finite(word, out))
            return wrong("not a time: " + quoted(word));
        if (out < 0.0 || out > MAX_FLIGHT_TIME)
            return wrong("time " + quoted(word) + " is outside 0 to " + number_text(MAX_FLIGHT_TIME) + " seconds");
        return true;
    }

    // `out` is set only on success and points at the table's row, which value() then needs for its
    // range check. An event's name gets its own message, since it is a known name of the wrong
    // kind.
    bool variable(std::string_view word, const Name *&out)
    {
        const Name *row = find_name(word);
        if (row && row->kind == Kind::token) {
            out = row;
            return true;
        }
        if (row)
            return wrong(quoted(word) + " is an event, not a variable");
        std::string near;
        for (const Name *n : nearest_names(word, 3, Kind::token))
            near += std::string(near.empty() ? "" : ", ") + n->name;
        return wrong("no variable is named " + quoted(word) + " (nearest: " + near + ")");
    }

    // Only a clamping token has its range checked here. A wrapping one may exceed it, so with a
    // range of 0 to 360 a value of 370 passes and is wrapped when played.
    bool value(std::string_view word, const Name &token, double &out)
    {
        if (!read_finite(word, out))
            return wrong("not a value: " + quoted(word));
        if (std::fabs(out) > MAX_FLIGHT_VALUE)
            return wrong("value " + quoted(word) + " is beyond +-" + number_text(MAX_FLIGHT_VALUE));
        if (token.ends == Ends::clamp && (out < token.minimum || out > token.maximum))
            return wrong("value " + quoted(word) + " is outside " + token.name + "'s range, " +
                         number_text(token.minimum) + " to " + number_text(token.maximum));
        return true;
    }
};

}

bool parse_flight(std::string_view text_in, const std::string &file, Flight &out, std::string &error)
{
    Reader r{file, error};
    // Checked before any line is counted, so this message carries the file name but no line
    // number.
    if (text_in.size() > MAX_FLIGHT_BYTES) {
        error = file + ": more than " + std::to_string(MAX_FLIGHT_BYTES) + " bytes";
        return false;
    }
    // a byte order mark before the first line, as editors write
    text_in = skip_bom(text_in);
    // Everything is gathered in a local flight and moved to `out` at the very end, so a failure at
    // any point leaves the caller's flight untouched.
    Flight flight;
    flight.file = file;
    std::string why;
    bool has_end = false;
    size_t end_line = 0;
    size_t at = 0;
    while (at < text_in.size()) {
        size_t stop = text_in.find('\n', at);
        if (stop == std::string_view::npos)
            stop = text_in.size();
        std::string_view line = text_in.substr(at, stop - at);
        // For a last line without a newline this lands past the end of the text and stops the
        // loop. A newline that ends the text does not count as one more empty line.
        at = stop + 1;
        r.line++;
        if (r.line > MAX_FLIGHT_LINES)
            return r.wrong("more than " + std::to_string(MAX_FLIGHT_LINES) + " lines");
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos)
            return r.wrong("a NUL byte");
        if (line.size() > MAX_FLIGHT_LINE)
            return r.wrong("longer than " + std::to_string(MAX_FLIGHT_LINE) + " characters");
        // no byte of a line may end a message's line or move a terminal's
        // cursor, and a word a message quotes shows any other as \xNN
        for (size_t i = 0; i < line.size(); i++) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // UTF-8 text would be refused as control characters.
            unsigned char c = static_cast<unsigned char>(line[i]);
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return r.wrong("control character " + quoted(line.substr(i, 1)) + " at column " +
                               std::to_string(i + 1));
        }
        std::vector<Word> split;
        if (!split_words(line, Hash::comment, split, why))
            return r.wrong(why);
        std::vector<std::string> w = texts(split);
        if (w.empty())
            continue;

        if (w[0] == "end") {
            if (w.size() != 2)
                return r.wrong("end takes a time: end TIME");
            if (has_end)
                return r.wrong("a second end");
            if (!r.time(w[1], flight.end))
                return false;
            has_end = true;
            end_line = r.line;
            continue;
        }
        FlightLine f{};
        f.line = r.line;
        const Name *token = nullptr;
        if (w[0] == "at") {
            if (w.size() != 5 || w[2] != "set")
                return r.wrong("write at TIME set NAME VALUE");
            // The order matters: variable() must succeed before *token is read, and || stops at
            // the first failure, so a null token is never dereferenced.
            if (!r.time(w[1], f.from) || !r.variable(w[3], token) || !r.value(w[4], *token, f.first))
                return false;
            f.to = f.from;
            f.last = f.first;
        } else if (w[0] == "from") {
            if (w.size() != 8 || w[2] != "to" || w[4] != "ramp")
                return r.wrong("write from TIME to TIME ramp NAME FROM TO");
            if (!r.time(w[1], f.from) || !r.time(w[3], f.to) || !r.variable(w[5], token) ||
                !r.value(w[6], *token, f.first) || !r.value(w[7], *token, f.last))
                return false;
            // Equal times are refused as well, because FlightPlayer::play divides by to - from for
            // a ramp.
            if (!(f.from < f.to))
                return r.wrong("the ramp must end after it starts (for a step, write at TIME set)");
            f.ramp = true;
        } else {
            return r.wrong("unknown command " + quoted(w[0]) + ": at, from or end");
        }
        if (flight.lines.size() == MAX_FLIGHT_COMMANDS)
            return r.wrong("more than " + std::to_string(MAX_FLIGHT_COMMANDS) + " commands");
        f.token = token->number;
        flight.lines.push_back(f);
    }
    if (flight.lines.empty() && !has_end) {
        r.line = std::max<size_t>(r.line, 1);
        return r.wrong("the flight sets nothing and has no end");
    }

    // play() begins commands by walking this order once, so it must be by start time. Stability
    // keeps lines with equal starts in file order, so the duplicate check below blames the one
    // written later.
    std::stable_sort(flight.lines.begin(), flight.lines.end(),
                     [](const FlightLine &a, const FlightLine &b) { return a.from < b.from; });
    // the lines of a variable one after the other
    for (size_t i = 0; i < flight.lines.size(); i++) {
        const FlightLine &later = flight.lines[i];
        // Looks back for the nearest earlier line of the same variable. That one is enough: the
        // lines are sorted and each has already been checked against its own predecessor. Touching
        // is allowed: after a ramp from 0 to 10, a set at 10 passes, since 10 < 10 is false.
        for (size_t j = i; j-- > 0;) {
            const FlightLine &before = flight.lines[j];
            if (before.token != later.token)
                continue;
            r.line = later.line;
            if (before.from == later.from)
                return r.wrong(std::string(find_token(later.token)->name) + " starts at the same time as on line " +
                               std::to_string(before.line));
            if (later.from < before.to)
                return r.wrong(std::string(find_token(later.token)->name) + " starts before its ramp of line " +
                               std::to_string(before.line) + " ends");
            break;
        }
    }
    // The line that ends last need not be the one that starts last: a ramp from 0 to 100 outlasts
    // a set at 50. So every end time is compared.
    double last = 0.0;
    size_t last_line = 0;
    for (const FlightLine &f : flight.lines)
        if (f.to >= last) {
            last = f.to;
            last_line = f.line;
        }
    if (has_end && flight.end < last) {
        r.line = end_line;
        return r.wrong("the flight ends before line " + std::to_string(last_line) + " does, at " + number_text(last));
    }
    if (!has_end)
        flight.end = last;
    out = std::move(flight);
    return true;
}

bool read_flight(const std::string &path, Flight &out, std::string &error, bool own)
{
    std::string text, why;
    // The size limit goes to the file reading too, so an oversized file fails here; parse_flight
    // keeps its own check because it can also be called directly with text.
    if (!(own ? read_own_file(path, MAX_FLIGHT_BYTES, text, why) : read_file(path, MAX_FLIGHT_BYTES, text, why))) {
        error = path + ": cannot be read: " + why;
        return false;
    }
    return parse_flight(text, path, out, error);
}

namespace {

/* A time to the millisecond, a value to four places, as the writer gives them. */
std::string time_text(double t) { return number_text(std::round(t * 1000.0) / 1000.0); }
std::string value_text(double v)
{
    double r = std::round(v * 10000.0) / 10000.0;
    // A tiny negative such as -0.00001 rounds to negative zero, which would print as -0. The
    // writer compares these texts to detect change, so both zeros must give the same one.
    return number_text(r == 0.0 ? 0.0 : r);
}

}

FlightWriter::FlightWriter(std::vector<Track> tracks, std::vector<std::string> comment)
    : tracks_(std::move(tracks)), states_(tracks_.size()), comment_(std::move(comment))
{
    for (const Track &t : tracks_) {
        const Name *row = find_token(t.token);
        // One entry per track, so the indexes match tracks_. A range of 0 to 360 gives 0.072; a
        // token without a row or range gets 0 as a filler, and sample() skips it.
        tolerance_.push_back(row && row->ends != Ends::none ? (row->maximum - row->minimum) / 5000.0 : 0.0);
    }
}

// Needs at least one sample after t0, so that t1 > t0 and low <= high. `end` is set even when the
// result is false, because sample() starts its next line from it.
bool FlightWriter::close(const State &s, size_t track, Line &out, double &end) const
{
    const Name &row = *find_token(tracks_[track].token);
    // The direct slope to the last sample may miss an earlier one, so it is moved into the range
    // that passes them all.
    double slope = std::clamp((s.v1 - s.v0) / (s.t1 - s.t0), s.low, s.high);
    end = s.v0 + slope * (s.t1 - s.t0);
    // The tolerance can carry the end slightly past the range, and the reader refuses such a value
    // for a clamping token.
    if (row.ends == Ends::clamp)
        end = std::clamp(end, row.minimum, row.maximum);
    bool flat = value_text(end) == value_text(s.v0);
    // The previous line already leaves the variable at this value and the player holds it, so a
    // level stretch needs no line of its own.
    if (flat && s.written)
        return false;
    out.from = s.t0;
    out.track = track;
    out.text = flat ? "at " + time_text(s.t0) + " set " + row.name + " " + value_text(s.v0)
                    : "from " + time_text(s.t0) + " to " + time_text(s.t1) + " ramp " + row.name + " " +
                          value_text(s.v0) + " " + value_text(end);
    return true;
}

bool FlightWriter::sample(double time, const Variables &variables)
{
    // The spacing test waits for a first sample; otherwise a flight could not begin at time 0.
    if (full_ || !std::isfinite(time) || time < 0.0 || (sampled_ && time < last_time_ + 0.001))
        return false;
    // each track may end one line here and leave one under way for text()
    if (time > MAX_FLIGHT_TIME || lines_.size() + 2 * tracks_.size() > MAX_FLIGHT_COMMANDS) {
        full_ = true;
        return false;
    }
    for (size_t i = 0; i < tracks_.size(); i++) {
        const Name *row = find_token(tracks_[i].token);
        auto found = variables.find(tracks_[i].token);
        // A skipped token keeps its state, so its line under way simply spans the gap until the
        // next usable sample.
        if (row == nullptr || row->ends == Ends::none || found == variables.end() || !std::isfinite(found->second))
            continue;
        State &s = states_[i];
        double v = in_range(*row, found->second);
        if (row->ends == Ends::wrap && s.begun) {
            double span = row->maximum - row->minimum;
            // Shifts the value by whole turns to the one nearest the last sample. With a span of
            // 360, a last value of 359 and a new value of 1, round(358 / 360) is 1 and v becomes
            // 361. A move of more than half the range between samples is therefore taken as going
            // the other way round.
            v += span * std::round((s.v1 - v) / span);
        }
        if (tracks_[i].steps) {
            // Compared as written text, so a change too small for four places adds no line.
            if (!s.begun || value_text(v) != value_text(s.v1)) {
                lines_.push_back({time, i, "at " + time_text(time) + " set " + row->name + " " + value_text(v)});
                s.written = true;
            }
            s.begun = true;
            s.v1 = v;
            continue;
        }
        if (!s.begun) {
            s = State{};
            s.begun = true;
            s.t0 = s.t1 = time;
            s.v0 = s.v1 = v;
            continue;
        }
        double tol = tolerance_[i];
        if (s.points > 0) {
            // Each sample allows a band of slopes from the line's start, and the line lasts while
            // the bands overlap. With a tolerance of 0.072 and a start of 100 at 0 s, 101 at 1 s
            // allows 0.928 to 1.072. Then 102.1 at 2 s allows 1.014 to 1.086, leaving 1.014 to
            // 1.072, while 103 at 2 s would need at least 1.464 and so ends the line at 1 s.
            double low = (v - tol - s.v0) / (time - s.t0), high = (v + tol - s.v0) / (time - s.t0);
            if (std::max(low, s.low) <= std::min(high, s.high)) {
                s.low = std::max(low, s.low);
                s.high = std::min(high, s.high);
                s.t1 = time;
                s.v1 = v;
                s.points++;
                continue;
            }
            // the line ends at the last sample, and the next starts there
            Line line;
            double end;
            if (close(s, i, line, end)) {
                lines_.push_back(std::move(line));
                s.written = true;
            }
            s.t0 = s.t1;
            // Starts from the drawn end, not the sampled value, so that successive lines meet
            // without a jump. The new sample then opens a fresh band of slopes below.
            s.v0 = end;
        }
        s.low = (v - tol - s.v0) / (time - s.t0);
        s.high = (v + tol - s.v0) / (time - s.t0);
        s.t1 = time;
        s.v1 = v;
        s.points = 1;
    }
    last_time_ = time;
    sampled_ = true;
    return true;
}

// Works on a copy of the finished lines and changes no state, so it can be called in mid-recording
// and sampling can go on. Without a sample it gives just the comments and an end at 0, which the
// reader accepts.
std::string FlightWriter::text() const
{
    std::vector<Line> lines = lines_;
    for (size_t i = 0; i < tracks_.size(); i++) {
        const State &s = states_[i];
        if (!s.begun || tracks_[i].steps)
            continue;
        Line line;
        double end;
        if (s.points == 0 && !s.written)
            lines.push_back({s.t0, i, "at " + time_text(s.t0) + " set " + find_token(tracks_[i].token)->name + " " +
                                          value_text(s.v0)});
        else if (s.points > 0 && close(s, i, line, end))
            lines.push_back(std::move(line));
    }
    // Lines are stored as they finish, so a long ramp comes after shorter ones that began later.
    // Sorting restores start order, with ties by track.
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) {
        return a.from != b.from ? a.from < b.from : a.track < b.track;
    });
    std::string out;
    for (const std::string &c : comment_)
        out += "# " + c + "\n";
    for (const Line &l : lines)
        out += l.text + "\n";
    // Rounded by the same function as the ramps' ends, so the end cannot fall before the last
    // line.
    out += "end " + time_text(last_time_) + "\n";
    return out;
}

FlightPlayer::FlightPlayer(const Flight &flight) : flight_(flight) {}

void FlightPlayer::rewind()
{
    next_ = 0;
    running_.clear();
    // Without this reset, play() would raise each new time to the latest one from the previous
    // run. The variables themselves are not restored.
    latest_ = -INFINITY;
}

size_t FlightPlayer::play(double time, Variables &variables)
{
    if (std::isnan(time))
        return 0;
    time = std::max(time, latest_);
    latest_ = time;
    // begin what has come: a set is over as it begins, a ramp runs
    while (next_ < flight_.lines.size() && flight_.lines[next_].from <= time)
        running_.push_back(next_++);
    size_t writes = 0;
    std::vector<size_t> still;
    // A ramp that ends at 10 and a set at 10 on the same variable can both act in this call; the
    // set comes later in start order, so its value stays.
    for (size_t i : running_) {
        const FlightLine &f = flight_.lines[i];
        double v = f.last;
        // A ramp from 350 to 370 over 10 s to 20 s gives 360 at 15 s, which in_range stores as 0
        // for a range of 0 to 360. Once its end has passed, even if the call jumped over the whole
        // ramp, it writes `last` and is dropped.
        if (f.ramp && time < f.to) {
            v = std::lerp(f.first, f.last, (time - f.from) / (f.to - f.from));
            still.push_back(i);
        }
        const Name *row = find_token(f.token);
        variables[f.token] = row ? in_range(*row, v) : v;
        writes++;
    }
    running_ = std::move(still);
    return writes;
}

}
