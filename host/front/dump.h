// The definition of a loaded gauge as plain text (dump.cpp), and what a
// fresh load of its module does that the dump shows beside it.
#ifndef KX_HOST_DUMP_H
#define KX_HOST_DUMP_H

#include <functional>
#include <string>
#include <vector>

#include "core.h"

namespace kx {

/* What a module does on fresh loads, found by calling it: the module
 * variables one pre-update looks up, in the order first looked up, and for
 * each mouse record the events its function sends when it is called once,
 * pressed at the middle of its box, on a load of its own (so no record's
 * call sees another's).  A record without a function, or not a child
 * rectangle, sends nothing and is not called. */
struct Probe {
    std::vector<uint32_t> module_variables;
    std::vector<std::vector<uint32_t>> sends;   // one per mouse record
};

/* Loads the module afresh into the gauge it is given; false with the reason. */
using Loader = std::function<bool(Gauge &, std::string &why)>;

/* Each call on a load of its own, unloaded before the next load; false
 * with the reason when a load fails. */
bool probe(const Loader &load, Probe &out, std::string &why);

/* The definition, with the tokens and events named (shown_token,
 * shown_event) and the probe's findings beside what they are of. */
std::string dump(const Gauge &gauge, const Probe &probe);

}

#endif
