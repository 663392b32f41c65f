// The simulated aircraft; see simulation.h.
#include "simulation.h"

#include <cmath>

namespace kx {

double in_range(const Name &token, double value)
{
    if (!std::isfinite(value))
        return token.start;
    switch (token.ends) {
    case Ends::clamp:
        return value < token.minimum ? token.minimum : value > token.maximum ? token.maximum : value;
    case Ends::wrap: {
        double span = token.maximum - token.minimum;
        // fmod keeps the sign of the value, so a negative remainder is moved up by one span. In a
        // range of 0 to 360, 370 gives 10, and -10 gives -10 and then 350.
        double w = std::fmod(value - token.minimum, span);
        if (w < 0.0)
            w += span;
        // a tiny negative remainder plus the span rounds to the span itself
        return w >= span ? token.minimum : token.minimum + w;
    }
    case Ends::none:
        break;
    }
    return value;
}

bool Simulation::set_rate(uint32_t frames_a_second)
{
    if (frames_a_second < 1 || frames_a_second > MAX_RATE)
        return false;
    // Nine frames at rate 18 become 18 at rate 36, still half a second. The ticks already given
    // are left as they are, so they are not given twice.
    frame_in_second_ = static_cast<uint32_t>(uint64_t{frame_in_second_} * frames_a_second / rate_);
    part_frame_ = part_frame_ * frames_a_second / rate_;
    rate_ = frames_a_second;
    return true;
}

void Simulation::start()
{
    for (const Name &n : all_names())
        if (n.kind == Kind::token)
            variables_[n.number] = n.start;
    frames_ = 0;
    seconds_ = 0;
    frame_in_second_ = 0;
    ticks_in_second_ = 0;
    part_frame_ = 0;
}

void Simulation::add(uint32_t token, double amount)
{
    const Name *row = find_token(token);
    double &v = variables_[token];
    // The stored value is brought into range before the addition, so a NaN put in the store counts
    // on from the token's start value instead of staying NaN.
    v = row ? in_range(*row, in_range(*row, v) + amount) : v + amount;
}

Applied Simulation::apply(uint32_t event, double value)
{
    if (!on_)
        return Applied::off;
    const Name *row = find_event(event);
    if (!row)
        return Applied::unknown;
    const Name *target = find_token(row->target);
    if (!target)                        // the table's build checks every target
        return Applied::unknown;
    double &v = variables_[target->number];
    switch (row->effect) {
    case Effect::step:
        v = in_range(*target, in_range(*target, v) + row->step);
        break;
    case Effect::set: {
        double converted = value * row->scale + row->offset;
        // Tested before in_range, which would turn a value that is not finite into the token's
        // start value and hide the failure.
        if (!std::isfinite(converted))
            return Applied::not_finite;
        v = in_range(*target, converted);
        break;
    }
    case Effect::toggle:
        // lit, as the key shows it, from 1 up; NaN is dark
        v = in_range(*target, v >= 1.0 ? 0.0 : 1.0);
        break;
    case Effect::none:
        return Applied::unknown;
    }
    return Applied::done;
}

void Simulation::advance_frame()
{
    if (!on_)
        return;
    frames_++;
    frame_in_second_++;
    // the ticks due by the end of this frame within its second: 18 at its end
    uint32_t due = static_cast<uint32_t>(uint64_t{frame_in_second_} * TICKS_PER_SECOND / rate_);
    // Several rate changes in a row can truncate the frame count below the ticks already given.
    // From 17 frames at rate 18, going to rate 2 and back leaves 9; the next frame has 10 ticks
    // due against 17 given, and the unsigned difference would wrap.
    uint32_t ticks = due > ticks_in_second_ ? due - ticks_in_second_ : 0;
    ticks_in_second_ += ticks;
    bool second = frame_in_second_ >= rate_;
    if (second) {
        seconds_++;
        frame_in_second_ = 0;
        ticks_in_second_ = 0;
    }
    add(TICK_TOKEN, ticks);
    add(CLOCK_SECOND_TOKEN, second ? 1.0 : 0.0);
}

uint64_t Simulation::frames_in(uint32_t ms)
{
    if (!on_)
        return 0;
    constexpr uint64_t WHOLE = uint64_t{1000} * DEFAULT_RATE;
    // Kept in 18000ths of a frame so that nothing is rounded away. At rate 18, 100 ms adds 32400,
    // which is one frame with 14400 carried to the next call.
    part_frame_ += uint64_t{ms} * rate_ * rate_;
    uint64_t due = part_frame_ / WHOLE;
    part_frame_ %= WHOLE;
    return due;
}

double Simulation::time() const
{
    return static_cast<double>(seconds_) + static_cast<double>(frame_in_second_) / rate_;
}

}
