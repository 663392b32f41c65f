// Compositing the panel picture; see compose.h.
#include "compose.h"

#include <algorithm>

namespace kx {

namespace {

// C++ integer division truncates toward zero, so a negative quotient that came out too high is
// taken down by one: -2 over 8 gives 0, and 0 * 8 > -2 makes it -1. taps() needs this at the left
// and top edges of an enlarged picture, where its numerator is negative.
int64_t floor_div(int64_t a, int64_t b)     // b > 0
{
    int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}

/* Along one axis, the source pixels (and their weights) that drawn pixels
 * first .. first + count - 1 of a picture `src` pixels long drawn `dst`
 * pixels long are made of; the taps of drawn pixel first + i are
 * at[i] .. at[i+1]-1. */
struct Taps {
    std::vector<size_t> at;
    std::vector<int32_t> source;
    std::vector<float> weight;
    int32_t lowest = 0, highest = 0;    // the source pixels used

    // `at` must already hold the start of the current drawn pixel, since back() on an empty vector
    // is undefined. Weights of zero or less are dropped, so they neither add a tap nor widen
    // lowest..highest.
    void add(int32_t s, double w)
    {
        if (w <= 0.0)
            return;
        // The size test keeps the merge within the current drawn pixel; without it, the last tap
        // of the pixel before could absorb this weight.
        if (source.size() > at.back() && source.back() == s) {
            weight.back() += static_cast<float>(w);
            return;
        }
        source.push_back(s);
        weight.push_back(static_cast<float>(w));
        lowest = std::min(lowest, s), highest = std::max(highest, s);
    }
};

Taps taps(int32_t src, int32_t dst, int64_t first, int64_t count)
{
    Taps t;
    // The bounds start at the opposite ends, so that the first tap replaces both.
    t.lowest = src - 1, t.highest = 0;
    t.at.push_back(0);
    for (int64_t i = first; i < first + count; i++) {
        if (dst < src) {
            // Footprint [i, i+1) of the drawn pixel, in units of 1/dst of a
            // source pixel: [i*src, (i+1)*src); source pixel j spans
            // [j*dst, (j+1)*dst).  Each weighs its overlap.
            int64_t a = i * src, b = a + src;
            for (int64_t j = a / dst; j * dst < b; j++) {
                int64_t lo = std::max(a, j * dst), hi = std::min(b, (j + 1) * dst);
                t.add(static_cast<int32_t>(j), static_cast<double>(hi - lo) / static_cast<double>(src));
            }
        } else {
            // The drawn pixel's centre in source pixels, less a half:
            // ((2i+1)*src - dst) / (2*dst); linear between the two
            // source pixels around it, the edge ones repeated.
            int64_t num = (2 * i + 1) * src - dst, den = 2 * static_cast<int64_t>(dst);
            int64_t j = floor_div(num, den);
            double frac = static_cast<double>(num - j * den) / static_cast<double>(den);
            // For drawn pixel 0 of the 2 to 4 case, j is -1 and frac 0.75. Both indices clamp to
            // 0, and add() joins 0.25 and 0.75 into one tap of weight 1.
            int64_t j0 = std::clamp<int64_t>(j, 0, src - 1), j1 = std::clamp<int64_t>(j + 1, 0, src - 1);
            t.add(static_cast<int32_t>(j0), 1.0 - frac);
            t.add(static_cast<int32_t>(j1), frac);
        }
        t.at.push_back(t.source.size());
    }
    return t;
}

uint32_t channel(uint32_t p, int shift) { return p >> shift & 0xFFu; }

/* A straight-alpha pixel over an opaque one, in integers. */
uint32_t over(uint32_t p, uint32_t under)
{
    uint32_t a = p >> 24;
    if (a == 0xFFu)
        return p;
    if (a == 0)
        return under;
    uint32_t out = 0xFF000000u;
    // Adding 127 before the division rounds to nearest: 200 at alpha 128 over 100 is (25600 +
    // 12700 + 127) / 255 = 150.
    for (int shift = 0; shift < 24; shift += 8)
        out |= (channel(p, shift) * a + channel(under, shift) * (255 - a) + 127) / 255 << shift;
    return out;
}

// Rounds to nearest, and limits the range before the cast because converting a float that does not
// fit the integer type is undefined.
uint32_t to_byte(float v)
{
    v += 0.5f;
    return v <= 0.0f ? 0u : v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

// Needs a picture drawn at its own size and a rectangle already clipped to the canvas; y0 >= y and
// x0 >= x then keep the source indices from going negative.
void copy_exact(Canvas &c, const PictureView &p, int64_t x, int64_t y, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    for (int64_t py = y0; py < y1; py++) {
        const uint32_t *from = p.pixels + static_cast<size_t>(py - y) * static_cast<size_t>(p.width);
        uint32_t *to = c.pixels.data() + static_cast<size_t>(py) * static_cast<size_t>(c.width);
        for (int64_t px = x0; px < x1; px++)
            to[px] = over(from[px - x], to[px]);
    }
}

// Works in two passes per canvas row: the source rows it needs are blended into `row`, then `row`
// is blended across. Taps are built for the clipped rectangle alone, and `row` spans just the
// source columns those taps use, so column indices are offset by `first`.
void draw_scaled(Canvas &c, const PictureView &p, int64_t x, int64_t y, int32_t width, int32_t height, int64_t x0,
                 int64_t y0, int64_t x1, int64_t y1)
{
    Taps across = taps(p.width, width, x0 - x, x1 - x0);
    Taps down = taps(p.height, height, y0 - y, y1 - y0);
    const int32_t first = across.lowest;
    const size_t span = static_cast<size_t>(across.highest - across.lowest + 1);
    std::vector<float> row(4 * span);     // premultiplied r, g, b, a of one source row's blend

    for (int64_t py = y0; py < y1; py++) {
        size_t i = static_cast<size_t>(py - y0);
        std::fill(row.begin(), row.end(), 0.0f);
        for (size_t k = down.at[i]; k < down.at[i + 1]; k++) {
            const uint32_t *from = p.pixels + static_cast<size_t>(down.source[k]) * static_cast<size_t>(p.width) + first;
            float w = down.weight[k];
            for (size_t s = 0; s < span; s++) {
                uint32_t v = from[s];
                uint32_t a = v >> 24;
                if (a == 0)
                    continue;
                // Colours are weighted by their alpha, so the hidden colour of a see-through pixel
                // cannot tint an edge. Half opaque red and half nothing sums to red 127.5 and
                // alpha 127.5, which lets half of the canvas through.
                float wa = w * static_cast<float>(a) / 255.0f;
                float *r = &row[4 * s];
                r[0] += wa * static_cast<float>(channel(v, 16));
                r[1] += wa * static_cast<float>(channel(v, 8));
                r[2] += wa * static_cast<float>(channel(v, 0));
                r[3] += w * static_cast<float>(a);
            }
        }
        uint32_t *to = c.pixels.data() + static_cast<size_t>(py) * static_cast<size_t>(c.width);
        for (int64_t px = x0; px < x1; px++) {
            size_t j = static_cast<size_t>(px - x0);
            float sum[4] = {};
            for (size_t k = across.at[j]; k < across.at[j + 1]; k++) {
                const float *r = &row[4 * static_cast<size_t>(across.source[k] - first)];
                float w = across.weight[k];
                for (int ch = 0; ch < 4; ch++)
                    sum[ch] += w * r[ch];
            }
            if (sum[3] < 0.5f / 256.0f)
                continue;
            // Float weights can sum to slightly over 1; the limit stops `keep` from going
            // negative.
            float keep = 1.0f - std::min(sum[3], 255.0f) / 255.0f;
            uint32_t under = to[px];
            to[px] = 0xFF000000u | to_byte(sum[0] + keep * static_cast<float>(channel(under, 16))) << 16 |
                     to_byte(sum[1] + keep * static_cast<float>(channel(under, 8))) << 8 |
                     to_byte(sum[2] + keep * static_cast<float>(channel(under, 0)));
        }
    }
}

}

// A negative size becomes 0 and an oversized one PANEL_MAX_SIZE, so the canvas may differ from
// what was asked. The old pixels are discarded.
void fill(Canvas &canvas, int32_t width, int32_t height, uint32_t colour)
{
    canvas.width = std::clamp<int32_t>(width, 0, PANEL_MAX_SIZE);
    canvas.height = std::clamp<int32_t>(height, 0, PANEL_MAX_SIZE);
    canvas.pixels.assign(static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height), 0xFF000000u | colour);
}

// Draws nothing for an unusable size or a canvas whose pixel count disagrees with its dimensions,
// since the loops below index through raw pointers. The picture's own buffer must hold width *
// height pixels; that is not checked here.
void draw_picture(Canvas &canvas, const PictureView &picture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (picture.empty() || picture.width > GAUGE_MAX_NATIVE || picture.height > GAUGE_MAX_NATIVE || width <= 0 ||
        height <= 0 || canvas.width <= 0 || canvas.height <= 0 ||
        canvas.pixels.size() != static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height))
        return;
    // the drawn area on the canvas, x0 <= px < x1
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    // The sum is taken in 64 bits because x + width can exceed the 32-bit range.
    int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + width, canvas.width);
    int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + height, canvas.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    if (width == picture.width && height == picture.height)
        copy_exact(canvas, picture, x, y, x0, y0, x1, y1);
    else
        draw_scaled(canvas, picture, x, y, width, height, x0, y0, x1, y1);
}

// Pictures pair with gauges by index, and a later one covers an earlier one where they overlap. On
// a count mismatch `out` is left untouched.
bool compose(const PanelLayout &layout, const std::vector<PictureView> &pictures, Canvas &out, std::string &error)
{
    if (pictures.size() != layout.gauges.size()) {
        error = std::to_string(pictures.size()) + " pictures for " + std::to_string(layout.gauges.size()) + " gauges";
        return false;
    }
    fill(out, layout.width, layout.height, layout.background);
    for (size_t i = 0; i < pictures.size(); i++) {
        const GaugeArea &a = layout.gauges[i];
        draw_picture(out, pictures[i], a.x, a.y, a.width, a.height);
    }
    return true;
}

}
