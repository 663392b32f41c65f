// kx_altimeter under the fuzzer: every callback hands its source variable
// on unchanged and each knob half sends its one event; no logic of its own.
#include "harness.h"

static const fuzz::Target altimeter = {
    .module = "kx_altimeter",
    .tokens = {74, 75, 0},
    .module_vars = {},
    .events = {0x1015C, 0x1015B},
    .once_per_load = {},
    .standard_axes = {
        {1, 'x', 0}, {1, 'y', 75},  // millibar window
        {2, 'x', 0}, {2, 'y', 75},  // inch window: the same setting
        {3, 'v', 74}, {4, 'v', 74}, {5, 'v', 74},
    },
    .buttons = {0x1015C, 0x1015B},
    .make_model = nullptr,
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::run(altimeter, data, size);
}
