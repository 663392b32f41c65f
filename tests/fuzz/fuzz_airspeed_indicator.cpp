// kx_ASI under the fuzzer: two module variables refreshed and never read,
// callbacks that hand on their source variables, two knob halves.
#include "harness.h"

static const fuzz::Target airspeed_indicator = {
    .module = "kx_ASI",
    .tokens = {61, 62, 0},
    .module_vars = {62, 0},
    .events = {0x1015E, 0x1015D},
    .once_per_load = {},
    .standard_axes = {
        {1, 'x', 0}, {1, 'y', 0}, {1, 'r', 62},  // ring
        {2, 'x', 62}, {2, 'y', 0},                // strip: the same setting
        {3, 'v', 61},                             // needle
    },
    .buttons = {0x1015E, 0x1015D},
    .make_model = nullptr,
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::run(airspeed_indicator, data, size);
}
