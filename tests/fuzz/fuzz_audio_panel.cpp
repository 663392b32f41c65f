// kx_audiopanel under the fuzzer: the marker-lamp blink on the tick
// counter, against the blink as its description gives it, for any tick the
// host reports (NaN, beyond 32 bits, fractions, running backwards).
#include "harness.h"

namespace {

// Module variables: 881, 0, the tick counter, the marker signal.
enum { TICK = 2, MARKER = 3 };

class AudioPanel : public fuzz::Model {
public:
    void first_draw(const fuzz::Vars &v) override
    {
        next_blink_tick_ = fuzz::trunc32(v[TICK] + 9.0);
        blink_on_ = 0;
    }
    void pre_update(const fuzz::Vars &v, fuzz::Events &) override
    {
        const double n = next_blink_tick_, t = v[TICK];
        blink_on_ = n - t < 5.0 ? 1 : 0;
        if (n == t)
            next_blink_tick_ = fuzz::trunc32(t + 9.0);
    }
    // blink_on is seen through the lamps alone: the marker signal when it
    // is 1, 0.0 otherwise; after every step they must show the model's.
    std::optional<double> value(size_t element, char, const fuzz::Store &, const fuzz::Vars &v) const override
    {
        if (element != 1)
            return {};
        return blink_on_ == 1 ? v[MARKER] : 0.0;
    }

private:
    int32_t blink_on_ = 0;
    int32_t next_blink_tick_ = 0;
};

const fuzz::Target audio_panel = {
    .module = "kx_audiopanel",
    .tokens = {877, 878, 880, 881, 1, 354, 0},
    .module_vars = {881, 0, 1, 354},
    .events = {0x103AD, 0x10132, 0x10133, 0x10136},
    .once_per_load = {},
    .standard_axes = {{2, 'v', 877}, {3, 'v', 878}, {4, 'v', 880}, {5, 'v', 881}},
    .buttons = {0x103AD, 0x10132, 0x10133, 0x10136},  // MKR first, as stored
    .make_model = [] { return std::unique_ptr<fuzz::Model>(new AudioPanel); },
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::run(audio_panel, data, size);
}
