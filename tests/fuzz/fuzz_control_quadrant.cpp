// kx_quadrant under the fuzzer: three sliders that hand on their lever
// tokens, and three drag boxes whose value comes from the row alone, worked
// in 32-bit two's complement for any row the host may pass.
#include "harness.h"

namespace {

class Quadrant : public fuzz::Model {
public:
    bool mouse(size_t rect, PIXPOINT p, FLAGS32, fuzz::Events &sent) const override
    {
        // The exact value, then its low 32 bits: the event's pattern.
        const int64_t y = p.y;
        switch (rect) {
        case 0: sent.push_back({0x100E5, static_cast<UINT32>(16300 - 326 * y)}); return true;
        case 1: sent.push_back({0x100E7, static_cast<UINT32>(163 * (100 - y))}); return true;
        case 2: sent.push_back({0x100ED, static_cast<UINT32>(163 * (100 - y))}); return true;
        default: return false;
        }
    }
};

const fuzz::Target control_quadrant = {
    .module = "kx_quadrant",
    .tokens = {128, 129, 130, 0},
    .module_vars = {},
    .events = {0x100E5, 0x100E7, 0x100ED},
    .once_per_load = {},
    .standard_axes = {
        {1, 'x', 0}, {1, 'y', 128},  // throttle
        {2, 'x', 0}, {2, 'y', 129},  // propeller
        {3, 'x', 0}, {3, 'y', 130},  // mixture
    },
    .buttons = {0, 0, 0},
    .make_model = [] { return std::unique_ptr<fuzz::Model>(new Quadrant); },
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::run(control_quadrant, data, size);
}
