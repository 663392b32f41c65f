/*
 * The names of the tokens the gauges read and the events they send, with
 * what the panel's simulated aircraft does with them.
 *
 * host/names.tsv is the one place these are written; the build turns it
 * into the table below (cmake/names_table.cmake), so the host and the file
 * cannot disagree.  The file's header says what each column means and why
 * each range and step is what it is.
 *
 * Portable C++ with no system calls: the host and the native tests compile
 * it as it is.
 */
#ifndef KX_HOST_NAMES_H
#define KX_HOST_NAMES_H

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nearest.h"

namespace kx {

enum class Kind : uint8_t { token, event };

/* What an event does to its target token. */
enum class Effect : uint8_t {
    none,       // a token, which has no effect
    step,       // target + step
    set,        // value * scale + offset
    toggle,     // 0 when the target is 1 or more, else 1
};

/* How a token is kept within its range. */
enum class Ends : uint8_t {
    none,       // no range: left as it is set
    clamp,      // minimum <= v <= maximum
    wrap,       // minimum <= v < maximum, going round
};

/* One row of the table.  The fields of the other kind are zero. */
struct Name {
    Kind kind = Kind::token;
    uint32_t number = 0;
    const char *name = "";
    const char *gauges = "";        // comma-separated module names
    const char *meaning = "";

    // events
    Effect effect = Effect::none;
    uint32_t target = 0;            // the token it changes
    double step = 0.0;
    double scale = 0.0;
    double offset = 0.0;

    // tokens
    double minimum = 0.0;
    double maximum = 0.0;
    Ends ends = Ends::none;
    double start = 0.0;
};

/* Every row, in the file's order. */
std::span<const Name> all_names();

/* The row of a name (exactly as written, lower case), or null. */
const Name *find_name(std::string_view name);
/* The row of a number of the given kind, or null. */
const Name *find_number(Kind kind, uint32_t number);
inline const Name *find_token(uint32_t number) { return find_number(Kind::token, number); }
inline const Name *find_event(uint32_t number) { return find_number(Kind::event, number); }

/* The names nearest to one that nothing knows (nearest.h), best first, at
 * most `count` of them (of one kind when `kind` is given); ties in table
 * order.  Empty for a count of 0. */
std::vector<const Name *> nearest_names(std::string_view unknown, size_t count = 3,
                                        std::optional<Kind> kind = std::nullopt);

/* A value as the host prints it everywhere: the shorter of %.15g and %.17g
 * that reads back as the same double, and nan, inf and -inf by name. */
std::string number_text(double v);

}

#endif
