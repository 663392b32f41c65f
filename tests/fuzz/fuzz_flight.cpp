// The flight reader and player under the fuzzer.  The input is a flight
// file's text.  A text the reader refuses gives one line naming the file,
// the line and the fault, and leaves the flight it was to fill alone.  A
// flight it takes holds what its description promises: commands in start
// order, times within bounds, values finite and in their token's range, the
// lines of one token one after the other, an end no earlier than the last
// command's.  Played at a few times (back in time and NaN among them), it
// writes only values in range, is over after its end, and leaves every
// token it moves at the last value of that token's last command.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "flight.h"
#include "reader_checks.h"

namespace {

using fuzz::check;

const std::string FILE_NAME = "fuzz.flight";
// bytes in a message: a word of a line is quoted whole
constexpr size_t MOST = kx::MAX_FLIGHT_LINE + 300;

void check_flight(const kx::Flight &flight)
{
    check(flight.file == FILE_NAME, "the flight is named %s", flight.file.c_str());
    check(flight.lines.size() <= kx::MAX_FLIGHT_COMMANDS, "%zu commands", flight.lines.size());
    check(std::isfinite(flight.end) && flight.end >= 0.0 && flight.end <= kx::MAX_FLIGHT_TIME, "end %g",
          flight.end);
    std::map<uint32_t, const kx::FlightLine *> latest;      // token: its command seen last
    for (size_t i = 0; i < flight.lines.size(); i++) {
        const kx::FlightLine &f = flight.lines[i];
        const kx::Name *row = kx::find_token(f.token);
        check(row != nullptr, "line %zu sets token %u, which has no name", f.line, f.token);
        check(f.from >= 0.0 && f.from <= f.to && f.to <= flight.end && (f.ramp ? f.from < f.to : f.from == f.to),
              "line %zu runs from %g to %g, the flight ends at %g", f.line, f.from, f.to, flight.end);
        check(i == 0 || flight.lines[i - 1].from <= f.from, "line %zu is out of start order", f.line);
        for (double v : {f.first, f.last}) {
            check(std::isfinite(v) && std::fabs(v) <= kx::MAX_FLIGHT_VALUE, "line %zu: value %g", f.line, v);
            check(row->ends != kx::Ends::clamp || (v >= row->minimum && v <= row->maximum),
                  "line %zu: value %g outside %s's range", f.line, v, row->name);
        }
        check(f.ramp || f.first == f.last, "line %zu: a set of two values", f.line);
        if (const kx::FlightLine *before = latest[f.token])
            check(before->from < f.from && before->to <= f.from, "line %zu: %s while line %zu still runs", f.line,
                  row->name, before->line);
        latest[f.token] = &f;
    }
}

/* A value as the simulation keeps it in the token. */
bool kept(const kx::Name &row, double v)
{
    switch (row.ends) {
    case kx::Ends::clamp:
        return v >= row.minimum && v <= row.maximum;
    case kx::Ends::wrap:
        return v >= row.minimum && v < row.maximum;
    case kx::Ends::none:
        break;
    }
    return std::isfinite(v);
}

void check_play(const kx::Flight &flight)
{
    kx::FlightPlayer player(flight);
    kx::Variables variables;
    for (double t : {0.0, flight.end / 3, std::nan(""), 0.0, flight.end / 2, flight.end, flight.end + 1.0}) {
        player.play(t, variables);
        for (const auto &[token, value] : variables) {
            const kx::Name *row = kx::find_token(token);
            check(row != nullptr && kept(*row, value), "at %g token %u holds %g, out of range", t,
                  token, value);
        }
    }
    check(player.finished(), "the flight is not over after its end");
    std::map<uint32_t, double> last;
    for (const kx::FlightLine &f : flight.lines)
        last[f.token] = kx::in_range(*kx::find_token(f.token), f.last);
    check(last.size() == variables.size(), "%zu tokens written, %zu moved", variables.size(), last.size());
    for (const auto &[token, value] : last)
        check(variables[token] == value, "token %u ends at %g, its last command says %g", token, variables[token],
              value);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    kx::Flight flight;
    flight.file = "left alone";
    flight.end = -1.0;
    std::string error;
    if (!kx::parse_flight(text, FILE_NAME, flight, error)) {
        check(flight.file == "left alone" && flight.end == -1.0 && flight.lines.empty(),
              "a refused flight changed the flight");
        // a text with no line at all is refused on its first
        fuzz::check_fault(error, FILE_NAME, std::max<size_t>(fuzz::line_count(text), 1), MOST);
        return 0;
    }
    check(error.empty(), "a message for a flight taken: %s", error.c_str());
    check_flight(flight);
    check_play(flight);
    return 0;
}
