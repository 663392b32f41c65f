// The host's mapping rules; see mapping.h for what each gives.
#include "mapping.h"

#include <cmath>

namespace kx {

namespace {

constexpr double PI = 3.14159265358979323846;

// How far short of a whole turn from its first entry a scale's stop pin
// stands, in degrees.
constexpr double PIN_GAP = 10.0;

bool finite(double v) { return std::isfinite(v); }

/* A table of two entries whose dial points stand on one line through the
 * pivot, on either side of it: half a turn for the values between them. */
bool half_turn_rate(const NONLINEARITY *table, uint32_t entries, PIXPOINT pivot)
{
    if (entries != 2)
        return false;
    int64_t x0 = int64_t{table[0].pt.x} - pivot.x, y0 = int64_t{table[0].pt.y} - pivot.y;
    int64_t x1 = int64_t{table[1].pt.x} - pivot.x, y1 = int64_t{table[1].pt.y} - pivot.y;
    return x0 * y1 - y0 * x1 == 0 && x0 * x1 + y0 * y1 < 0;
}

}

double wrap_degrees(double a)
{
    if (!finite(a))
        return 0.0;
    double w = std::fmod(a, 360.0);
    if (w < 0.0)
        w += 360.0;
    // -1e-20 + 360 rounds to 360 itself
    return w >= 360.0 ? 0.0 : w;
}

double direction(PIXPOINT from, PIXPOINT to)
{
    double dx = static_cast<double>(to.x) - from.x;
    double dy = static_cast<double>(to.y) - from.y;
    if (dx == 0.0 && dy == 0.0)
        return 0.0;
    return wrap_degrees(std::atan2(dx, -dy) * 180.0 / PI);
}

double clockwise_turn(double a, double b)
{
    return wrap_degrees(b - a);
}

double needle_angle(const NONLINEARITY *table, uint32_t entries, PIXPOINT pivot, double value)
{
    if (entries == 0)
        return 90.0;
    double first = direction(pivot, table[0].pt);
    if (entries == 1 || !finite(value))
        return first;

    // Walk the segments, carrying the needle's unwrapped angle at each entry.
    uint32_t last = entries - 2;
    uint32_t seg = last;
    if (value <= table[0].value) {
        seg = 0;
    } else if (!(value >= table[entries - 1].value)) {
        for (uint32_t i = 0; i <= last; i++) {
            double lo = std::fmin(table[i].value, table[i + 1].value);
            double hi = std::fmax(table[i].value, table[i + 1].value);
            if (lo <= value && value <= hi) {
                seg = i;
                break;
            }
        }
    }
    double at = first;
    for (uint32_t i = 0; i < seg; i++)
        at += clockwise_turn(direction(pivot, table[i].pt), direction(pivot, table[i + 1].pt));
    double turn = clockwise_turn(direction(pivot, table[seg].pt), direction(pivot, table[seg + 1].pt));

    double span = table[seg + 1].value - table[seg].value;
    double rate = (finite(span) && span != 0.0) ? turn / span : 0.0;

    // A dial's scale rests on its first entry below it; past its last the
    // needle goes on at the last segment's rate to the stop pin, PIN_GAP
    // short of a whole turn from the first entry (or stays at the last
    // entry when that is already past the pin, or the rate does not carry
    // it onwards).
    double sweep = at + turn - first;
    for (uint32_t i = seg + 1; i <= last; i++)
        sweep += clockwise_turn(direction(pivot, table[i].pt), direction(pivot, table[i + 1].pt));
    if (sweep < 360.0 && !half_turn_rate(table, entries, pivot)) {
        if (seg == 0 && value < table[0].value)
            return first;
        if (seg == last && value > table[entries - 1].value) {
            double end = at + turn;
            double pin = std::fmax(end, first + 360.0 - PIN_GAP);
            double past = (value - table[entries - 1].value) * rate;
            if (!(past > 0.0))
                return wrap_degrees(end);
            return wrap_degrees(past < pin - end ? end + past : pin);
        }
    }

    double angle = rate == 0.0 ? at : at + (value - table[seg].value) * rate;
    if (!finite(angle))
        return first;
    return wrap_degrees(angle);
}

double slider_offset(double value, double scale)
{
    double v = value * scale;
    return finite(v) ? v : 0.0;
}

int32_t icon_image(double value, uint32_t count)
{
    if (count == 0 || !(value > 0.0))      // NaN, negative and zero
        return 0;
    // the last image, or the last an int32_t can name
    uint32_t last = count - 1 < uint32_t{INT32_MAX} ? count - 1 : uint32_t{INT32_MAX};
    return value >= static_cast<double>(last) ? static_cast<int32_t>(last) : static_cast<int32_t>(value);
}

double strip_offset(double value, double minimum, double maximum, int32_t picture_length,
                    int32_t window_length)
{
    if (!(minimum != maximum))             // equal, or either NaN
        return 0.0;
    double t = (value - minimum) / (maximum - minimum);
    if (!(t > 0.0))                        // NaN and below the minimum
        t = 0.0;
    if (t > 1.0)
        t = 1.0;
    return window_length / 2.0 - t * picture_length;
}

double sprite_rotation(double value, double scale)
{
    double r = value * scale;
    return finite(r) ? wrap_degrees(r * 180.0 / PI) : 0.0;
}

int32_t nearest_pixel(double offset)
{
    constexpr double LIMIT = 16777216.0;
    if (!(offset > -LIMIT))
        return offset != offset ? 0 : -16777216;
    if (offset >= LIMIT)
        return 16777216;
    return static_cast<int32_t>(std::floor(offset + 0.5));
}

int32_t hit_test(const MOUSERECT *table, size_t records, int32_t px, int32_t py)
{
    for (size_t i = 0; i < records && table[i].rect_type != MOUSE_RECT_EOL; i++) {
        const MOUSERECT &r = table[i];
        if (r.rect_type != MOUSE_RECT_CHILD)
            continue;
        int64_t x = r.relative_box.x, y = r.relative_box.y;
        if (x <= px && px < x + r.relative_box.w && y <= py && py < y + r.relative_box.h)
            return static_cast<int32_t>(i);
    }
    return -1;
}

}
