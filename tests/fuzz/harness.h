// One fuzz target per module: the fuzzer's bytes become a sequence of
// calls that the panel system could make, and after every call the module's
// answers are held against what its behaviour says they must be.
//
// Every input is one module load: a fresh copy of the sanitized native
// module (GaugeModule), the kernel double reset, the sound library absent
// until an operation makes it present.  The bytes are read from the front
// as operations, each an opcode byte and its arguments (every read past
// the end gives 0):
//
//   0 service  S         S % 5 picks 4, 6, 10, 12, or a raw 32-bit id
//   1 set      K V       token K % (n + 1): the module's n tokens or a raw
//                        32-bit token; value V (below)
//   2 frame              pre-update, every value callback, pre-draw
//   3 values             every value callback, nothing refreshed
//   4 mouse    R X Y F   child rectangle R with the relative point (X, Y)
//                        (coordinate below) and flags F % 4: the
//                        rectangle's own, 0, all bits, raw 32-bit
//   5 click    X Y       gauge point of two little-endian int16: the first
//                        rectangle that holds it, with its own flags
//   6 sound    M         M % 5: the search finds it absent, present,
//                        present without TerminateSounds (a loaded library
//                        stays loaded); 3 an outside holder (the simulator,
//                        another gauge) loads it, 4 gives back one of the
//                        references it took, if it took any
//   7 run      K V D C   C % 32 + 1 frames with token K at V, V + D, ...
//                        (D an int8 halved), C / 32 % 4 + 1 pre-updates each
//
//   value V: a byte, % 23: one of the 19 awkward doubles in harness.cpp, an
//   int8, an int16, an int16 and a byte of 1/256ths, or a raw double
//   coordinate: a byte, % 3: a byte inside the rectangle, an int8, a raw
//   int32
//
// After the last operation the host's pre-kill comes.  The checks, after
// every call: each value callback returns what the gauge's description
// gives for the state reached (bit for bit, any NaN for NaN); each call
// sends exactly the events the description gives and no others, and every
// event is one of the module's own, a once-per-load event at most once;
// each pre-update refreshes the module variables in list order and nothing
// else does; mouse functions return 0; the module holds at most one
// reference on the sound library, none after a pre-kill, never gives back
// more references than it took, whoever else holds the library, and calls
// TerminateSounds exactly when the library is there with it; ignored
// service ids make no call at all.  A failed check aborts, so the fuzzer
// keeps the input.
//
// The targets mirror their gauges on purpose.  A Target's tokens, module
// variables, events, standard axes and buttons, and a Model's arithmetic,
// are written again from the gauge's description, not read from the module
// or shared with its source, so that a module drifting from the
// description disagrees with them; where the two were written alike from
// one misreading, only the unit tests and the golden dumps can tell.  The
// checks that need no model are the real oracles, true of any gauge
// whatever its logic: no sanitizer report on any input; at most one
// reference on the sound library, none after a pre-kill, nothing freed
// that is not held, TerminateSounds exactly when the library has it;
// lookups only at pre-update, each module variable once in list order;
// ignored service ids make no call; callbacks and mouse functions look
// nothing up; mouse functions return 0; no event that is not the module's,
// and a once-per-load event at most once.
//
// The module is built without coverage instrumentation, since it is
// unloaded after every input and the fuzzer would read its counters after
// they are gone.  The guidance comes from the model instead: its branches
// follow the module's logic, so reaching a new state of the model is
// reaching a new state of the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "gauge_module.h"

namespace fuzz {

// The simulation's variables as the fuzzer last set them; 0 until set.
struct Store {
    std::map<UINT32, double> values;
    double operator[](UINT32 token) const
    {
        auto it = values.find(token);
        return it == values.end() ? 0.0 : it->second;
    }
};

// The module variables in list order, as the latest pre-update left them.
using Vars = std::vector<double>;
using Events = std::vector<Event>;

// Truncation toward zero to signed 32 bits, saturating; NaN gives 0.
int32_t trunc32(double v);

// A gauge's own logic as its description gives it, for the gauges that have
// any: what its hooks do, and what its callbacks and mouse functions answer
// beyond the standard ones (return nothing for an axis or rectangle that
// is not the model's).
class Model {
public:
    virtual ~Model() = default;
    virtual void first_draw(const Vars &) {}
    virtual void pre_update(const Vars &, Events &) {}
    virtual std::optional<double> value(size_t, char, const Store &, const Vars &) const { return {}; }
    virtual bool mouse(size_t, PIXPOINT, FLAGS32, Events &) const { return false; }
};

// An axis whose callback returns the element's own source variable.
struct StandardAxis {
    size_t element;
    char axis;  // 'v' the one axis, 'x', 'y', 'r' rotation
    UINT32 token;
};

struct Target {
    const char *module;
    std::vector<UINT32> tokens;       // what the fuzzer sets, besides raw tokens
    std::vector<UINT32> module_vars;  // refreshed in this order
    std::vector<UINT32> events;       // everything the module may send
    std::vector<UINT32> once_per_load;
    std::vector<StandardAxis> standard_axes;
    std::vector<UINT32> buttons;      // per child rectangle: its event, 0 if not a standard button
    std::unique_ptr<Model> (*make_model)();
};

int run(const Target &target, const uint8_t *data, size_t size);

}
