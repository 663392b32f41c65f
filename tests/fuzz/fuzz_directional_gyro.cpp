// kx_DG under the fuzzer: the start-up wait and offset, the drift sum and
// its correcting events, the card and bug angles, against the gyro as its
// description gives it, for any values the host reports.
#include <cmath>

#include "harness.h"

namespace {

// Module variables: 81, 85, 107, 5, 0, 1, 70, 4, 83.
enum { HEADING = 0, DRIFT = 1, BUG = 2, SECOND = 3, DRIFT_INPUT = 6 };

class DirectionalGyro : public fuzz::Model {
public:
    void first_draw(const fuzz::Vars &v) override
    {
        start_offset_ = fuzz::trunc32(6.0 * v[SECOND] - 180.0);
        second_count_ = 0;
    }
    void pre_update(const fuzz::Vars &v, fuzz::Events &sent) override
    {
        if (second_count_ == 3 && start_offset_ != 0) {
            sent.push_back({0x101FE, static_cast<UINT32>(start_offset_)});
            start_offset_ = 0;
        }
        if (!(previous_second_ == v[SECOND])) {
            // The count only grows: it stops at the top of its range.
            if (second_count_ < INT32_MAX)
                second_count_++;
            const double m = std::fabs(static_cast<double>(fuzz::trunc32(v[DRIFT_INPUT])));
            drift_sum_ = fuzz::trunc32(drift_sum_ + v[DRIFT_INPUT] * m / 10000.0);
        }
        if (drift_sum_ > 750) {
            sent.push_back({0x10155, 0});
            drift_sum_ = 0;
        }
        if (drift_sum_ < -750) {
            sent.push_back({0x10156, 0});
            drift_sum_ = 0;
        }
        gyro_heading_ = fuzz::trunc32(v[DRIFT] / 182.0 + v[HEADING]);
        bug_difference_ = fuzz::trunc32(v[BUG] - gyro_heading_);
        previous_second_ = fuzz::trunc32(v[SECOND]);
    }
    std::optional<double> value(size_t element, char, const fuzz::Store &, const fuzz::Vars &v) const override
    {
        switch (element) {
        case 1: return second_count_ <= 2 ? 0.0 : -static_cast<double>(gyro_heading_);
        case 2: return bug_difference_;
        case 4: return v[DRIFT] / 30.0;
        default: return {};
        }
    }

private:
    int32_t start_offset_ = 0, second_count_ = 0, previous_second_ = 0;
    int32_t drift_sum_ = 0, gyro_heading_ = 0, bug_difference_ = 0;
};

const fuzz::Target directional_gyro = {
    .module = "kx_DG",
    .tokens = {81, 85, 107, 5, 70, 1, 4, 83, 0},
    .module_vars = {81, 85, 107, 5, 0, 1, 70, 4, 83},
    .events = {0x10155, 0x10156, 0x10157, 0x10158, 0x101FE},
    .once_per_load = {0x101FE},
    .standard_axes = {{5, 'v', 107}},  // the bug knob's own source variable
    .buttons = {0x10155, 0x10156, 0x10158, 0x10157},
    .make_model = [] { return std::unique_ptr<fuzz::Model>(new DirectionalGyro); },
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::run(directional_gyro, data, size);
}
