// Compositing the panel picture; see compose.h.
#include "compose.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kx {

namespace {

int64_t floor_div(int64_t a, int64_t b)     // b > 0
{
    int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}

/* The weights of one drawn pixel add up to ONE: eight bits of a source
 * pixel's share, as a texture unit's filter has. */
constexpr uint32_t ONE = 256;

/* Along one axis, the source pixels and weights that drawn pixels
 * first .. first + count - 1 are made of, when a picture `src` pixels long
 * is drawn `dst` pixels long.  Every drawn pixel takes a window of `width`
 * source pixels, from[i] to from[i] + width - 1, with the weights
 * weight[i * width ...], which add up to ONE (some may be 0). */
struct Taps {
    std::vector<int32_t> from;
    std::vector<uint32_t> weight;
    size_t width = 1;
    int32_t lowest = 0, highest = 0;    // the source pixels any window holds
};

class TapMaker {
public:
    TapMaker(Taps &t, int32_t src, int64_t count) : t_(t), src_(src)
    {
        t_.from.reserve(static_cast<size_t>(count));
        t_.weight.assign(static_cast<size_t>(count) * t_.width, 0);
        t_.lowest = src - 1, t_.highest = 0;
    }

    /* Drawn pixel i takes source pixels first, first + 1, ... with the
     * shares parts[k] / whole (adding up to 1, first + parts.size() <= src).
     * Each weight is the step of the rounded running total, so they add up
     * to ONE exactly and none is negative. */
    void add(size_t i, int32_t first, const std::vector<int64_t> &parts, int64_t whole)
    {
        int32_t start = std::min(first, src_ - static_cast<int32_t>(t_.width));
        uint32_t *w = &t_.weight[i * t_.width + static_cast<size_t>(first - start)];
        int64_t total = 0;
        uint32_t before = 0;
        for (size_t k = 0; k < parts.size(); k++) {
            total += parts[k];
            uint32_t upto = static_cast<uint32_t>((total * ONE + whole / 2) / whole);
            w[k] = upto - before;
            before = upto;
        }
        t_.from.push_back(start);
        t_.lowest = std::min(t_.lowest, start);
        t_.highest = std::max(t_.highest, start + static_cast<int32_t>(t_.width) - 1);
    }

private:
    Taps &t_;
    int32_t src_;
};

Taps taps(int32_t src, int32_t dst, int64_t first, int64_t count)
{
    Taps t;
    // a reduced pixel covers src/dst source pixels and touches one more
    t.width = static_cast<size_t>(std::min<int64_t>(dst < src ? (src + dst - 1) / dst + 1 : 2, src));
    TapMaker make(t, src, count);
    std::vector<int64_t> parts;
    for (int64_t i = first; i < first + count; i++) {
        parts.clear();
        size_t n = static_cast<size_t>(i - first);
        if (dst < src) {
            // Footprint [i, i+1) of the drawn pixel, in units of 1/dst of a
            // source pixel: [i*src, (i+1)*src); source pixel j spans
            // [j*dst, (j+1)*dst).  Each weighs its overlap.
            int64_t a = i * src, b = a + src;
            for (int64_t j = a / dst; j * dst < b; j++)
                parts.push_back(std::min(b, (j + 1) * dst) - std::max(a, j * dst));
            make.add(n, static_cast<int32_t>(a / dst), parts, src);
        } else {
            // The drawn pixel's centre in source pixels, less a half, is
            // j + r/den: linear between source pixels j and j + 1, the
            // edge ones repeated beyond the edges.
            int64_t num = (2 * i + 1) * src - dst, den = 2 * static_cast<int64_t>(dst);
            int64_t j = floor_div(num, den), r = num - j * den;
            parts.push_back(1);
            if (j < 0)
                make.add(n, 0, parts, 1);
            else if (j + 1 >= src)
                make.add(n, src - 1, parts, 1);
            else {
                parts = {den - r, r};
                make.add(n, static_cast<int32_t>(j), parts, den);
            }
        }
    }
    return t;
}

/* The taps of every drawn pixel of an axis drawn `dst` long from `src`,
 * made once and kept: a panel draws its gauges at the same sizes frame
 * after frame.  A few sizes are kept, the oldest let go first; a drawing
 * holds on to those it takes. */
std::shared_ptr<const Taps> axis_taps(int32_t src, int32_t dst)
{
    struct Kept {
        int32_t src, dst;
        std::shared_ptr<const Taps> taps;
    };
    constexpr size_t KEPT = 32;
    thread_local std::vector<Kept> kept;
    for (const Kept &k : kept)
        if (k.src == src && k.dst == dst)
            return k.taps;
    if (kept.size() >= KEPT)
        kept.erase(kept.begin());
    kept.push_back({src, dst, std::make_shared<const Taps>(taps(src, dst, 0, dst))});
    return kept.back().taps;
}

/* Drawn pixels first .. first + count - 1 of an axis's taps. */
struct Window {
    std::shared_ptr<const Taps> all;
    const int32_t *from;
    const uint32_t *weight;
    size_t width;
    int32_t lowest, highest;            // the source pixels any window holds

    Window(int32_t src, int32_t dst, int64_t first, int64_t count) : all(axis_taps(src, dst))
    {
        width = all->width;
        from = all->from.data() + first;
        weight = all->weight.data() + static_cast<size_t>(first) * width;
        lowest = src - 1, highest = 0;
        for (int64_t i = 0; i < count; i++) {
            lowest = std::min(lowest, from[i]);
            highest = std::max(highest, from[i] + static_cast<int32_t>(width) - 1);
        }
    }
};

/* What a scaled drawing works in, kept from one to the next so that a
 * frame allocates nothing for it. */
struct ScalerRoom {
    std::vector<uint32_t> premultiplied, rows;
    std::vector<int32_t> held;
    std::vector<const uint32_t *> taken;
};

ScalerRoom &scaler_room()
{
    thread_local ScalerRoom room;
    return room;
}

uint32_t channel(uint32_t p, int shift) { return p >> shift & 0xFFu; }

/* c * a / 255, rounded, for c and a 0..255. */
uint32_t times_alpha(uint32_t c, uint32_t a) { return (c * a + 127) / 255; }

/* A part-transparent straight-alpha pixel over an opaque one. */
uint32_t over(uint32_t p, uint32_t under)
{
    uint32_t a = p >> 24;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (channel(p, shift) * a + channel(under, shift) * (255 - a) + 127) / 255 << shift;
    return out;
}

void copy_exact(Canvas &c, const PictureView &p, int64_t x, int64_t y, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    const size_t count = static_cast<size_t>(x1 - x0);
    for (int64_t py = y0; py < y1; py++) {
        const uint32_t *from = p.pixels + static_cast<size_t>(py - y) * static_cast<size_t>(p.width) +
                               static_cast<size_t>(x0 - x);
        uint32_t *to = c.pixels.data() + static_cast<size_t>(py) * static_cast<size_t>(c.width) + x0;
        for (size_t n = 0; n < count; n++) {
            uint32_t v = from[n];
            if (v >= 0xFF000000u)
                to[n] = v;
            else if (v >= 0x01000000u)
                to[n] = over(v, to[n]);
        }
    }
}

/* Two channels of a pixel in the low bytes of two 16-bit lanes, so that
 * one multiplication weighs both: red and blue, alpha and green. */
constexpr uint32_t LANES = 0x00FF00FFu;

/* The lanes of a weighted sum (each below 65536, as the weights add up to
 * ONE) rounded back to levels, as a pixel. */
uint32_t pack(uint32_t rb, uint32_t ag)
{
    return ((ag + 0x00800080u) & 0xFF00FF00u) | ((rb + 0x00800080u) >> 8 & LANES);
}

/* The sum of n pixels (N of them, when N is not 0), pixel(k) giving the
 * k-th, weighted by w[k]: both lanes at once, then rounded to levels. */
template <size_t N, class Pixel>
uint32_t weigh(Pixel pixel, const uint32_t *w, size_t n)
{
    uint32_t rb = 0, ag = 0;
    const size_t count = N != 0 ? N : n;
#pragma GCC unroll 4
    for (size_t k = 0; k < count; k++) {
        uint32_t v = pixel(k);
        rb += (v & LANES) * w[k];
        ag += (v >> 8 & LANES) * w[k];
    }
    return pack(rb, ag);
}

/* A premultiplied pixel over an opaque one. */
uint32_t over_premultiplied(uint32_t p, uint32_t under)
{
    uint32_t a = p >> 24;
    if (a == 0xFFu)
        return p;
    if (a == 0)
        return under;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= std::min<uint32_t>(channel(p, shift) + times_alpha(channel(under, shift), 255 - a), 255) << shift;
    return out;
}

/* A picture drawn at another size, in premultiplied alpha and integers:
 * across first, each source row premultiplied and filtered to the drawn
 * width, kept in a ring of as many rows as one drawn row takes; then down,
 * and over the canvas.  Each pass rounds to levels once.  The loops are
 * made for windows of 1 to 4 pixels, the ones of 1:4 reduction to any
 * enlargement, and work for any other. */
class Scaler {
public:
    Scaler(const PictureView &p, int32_t width, int32_t height, int64_t x, int64_t y, int64_t x0, int64_t y0,
           int64_t x1, int64_t y1)
        : p_(p), across_(p.width, width, x0 - x, x1 - x0), down_(p.height, height, y0 - y, y1 - y0),
          drawn_(static_cast<size_t>(x1 - x0)), ring_(down_.width), room_(scaler_room()),
          premultiplied_(room_.premultiplied), rows_(room_.rows), held_(room_.held), taken_(room_.taken)
    {
        premultiplied_.resize(static_cast<size_t>(across_.highest - across_.lowest + 1));
        rows_.resize(drawn_ * ring_);
        held_.assign(ring_, -1);
        taken_.resize(ring_);
    }

    void draw(Canvas &c, int64_t x0, int64_t y0, int64_t y1)
    {
        for (int64_t py = y0; py < y1; py++) {
            size_t i = static_cast<size_t>(py - y0);
            for (size_t k = 0; k < ring_; k++)
                taken_[k] = across(down_.from[i] + static_cast<int32_t>(k));
            uint32_t *to = c.pixels.data() + static_cast<size_t>(py) * static_cast<size_t>(c.width) + x0;
            const uint32_t *w = &down_.weight[i * ring_];
            switch (ring_) {
            case 1: down<1>(to, w); break;
            case 2: down<2>(to, w); break;
            case 3: down<3>(to, w); break;
            case 4: down<4>(to, w); break;
            default: down<0>(to, w); break;
            }
        }
    }

private:
    template <size_t N>
    void down(uint32_t *to, const uint32_t *w)
    {
        const uint32_t *const *rows = taken_.data();
        size_t j = 0;
#if defined(__SSE2__)
        if constexpr (N == 2)
            j = down_two(to, rows[0], rows[1], w[0], w[1], drawn_);
#endif
        for (; j < drawn_; j++)
            to[j] = over_premultiplied(weigh<N>([rows, j](size_t k) { return rows[k][j]; }, w, ring_), to[j]);
    }

#if defined(__SSE2__)
    /* Two pixels' channels, each times its own weight, in 16-bit lanes. */
    static __m128i weighed(uint32_t p, uint32_t q, uint32_t wp, uint32_t wq)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i k = _mm_set_epi16(static_cast<int16_t>(wq), static_cast<int16_t>(wq), static_cast<int16_t>(wq),
                                        static_cast<int16_t>(wq), static_cast<int16_t>(wp), static_cast<int16_t>(wp),
                                        static_cast<int16_t>(wp), static_cast<int16_t>(wp));
        return _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int32_t>(q), static_cast<int32_t>(p)), zero), k);
    }

    /* across<2> two pixels at a time, as down_two; returns the pixels done. */
    size_t across_two(uint32_t *out)
    {
        const __m128i half = _mm_set1_epi16(0x80);
        const uint32_t *w = across_.weight;
        const int32_t *from = across_.from;
        const uint32_t *v = premultiplied_.data() - across_.lowest;
        size_t j = 0;
        for (; j + 2 <= drawn_; j += 2) {
            const uint32_t *a = v + from[j], *b = v + from[j + 1];
            __m128i sum = _mm_add_epi16(_mm_add_epi16(weighed(a[0], b[0], w[2 * j], w[2 * j + 2]),
                                                      weighed(a[1], b[1], w[2 * j + 1], w[2 * j + 3])), half);
            __m128i two = _mm_packus_epi16(_mm_srli_epi16(sum, 8), _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + j), two);
        }
        return j;
    }

    /* down<2> four pixels at a time, each channel in a 16-bit lane: the
     * same sums and rounding as weigh(), which never carry out of a lane
     * (255 * ONE + 128 < 65536).  Four that come out opaque are stored as
     * they are; others go over the canvas one by one.  Returns the pixels
     * done, a multiple of four. */
    static size_t down_two(uint32_t *to, const uint32_t *r0, const uint32_t *r1, uint32_t w0, uint32_t w1,
                           size_t n)
    {
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80);
        const __m128i k0 = _mm_set1_epi16(static_cast<int16_t>(w0)), k1 = _mm_set1_epi16(static_cast<int16_t>(w1));
        const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
        size_t j = 0;
        for (; j + 4 <= n; j += 4) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0 + j));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1 + j));
            __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), k0),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), k1)), half);
            __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), k0),
                                                     _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), k1)), half);
            __m128i v = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, opaque), opaque)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(to + j), v);
                continue;
            }
            uint32_t four[4];
            _mm_storeu_si128(reinterpret_cast<__m128i *>(four), v);
            for (size_t k = 0; k < 4; k++)
                to[j + k] = over_premultiplied(four[k], to[j + k]);
        }
        return j;
    }
#endif

    template <size_t N>
    void across(uint32_t *out)
    {
        const size_t m = across_.width;
        size_t j = 0;
#if defined(__SSE2__)
        if constexpr (N == 2)
            j = across_two(out);
#endif
        for (; j < drawn_; j++) {
            const uint32_t *v = &premultiplied_[static_cast<size_t>(across_.from[j] - across_.lowest)];
            out[j] = weigh<N>([v](size_t k) { return v[k]; }, &across_.weight[j * m], m);
        }
    }

    /* Source row s filtered across, from the ring. */
    const uint32_t *across(int32_t s)
    {
        size_t slot = static_cast<size_t>(s) % ring_;
        uint32_t *out = &rows_[drawn_ * slot];
        if (held_[slot] == s)
            return out;
        held_[slot] = s;
        const uint32_t *from = p_.pixels + static_cast<size_t>(s) * static_cast<size_t>(p_.width) + across_.lowest;
        for (size_t n = 0; n < premultiplied_.size(); n++) {
            uint32_t v = from[n], a = v >> 24;
            premultiplied_[n] = a == 0xFFu ? v
                                : a == 0   ? 0
                                           : a << 24 | times_alpha(channel(v, 16), a) << 16 |
                                               times_alpha(channel(v, 8), a) << 8 | times_alpha(channel(v, 0), a);
        }
        switch (across_.width) {
        case 1: across<1>(out); break;
        case 2: across<2>(out); break;
        case 3: across<3>(out); break;
        case 4: across<4>(out); break;
        default: across<0>(out); break;
        }
        return out;
    }

    const PictureView &p_;
    Window across_, down_;
    size_t drawn_, ring_;
    ScalerRoom &room_;
    std::vector<uint32_t> &premultiplied_;      // one source row
    std::vector<uint32_t> &rows_;               // ring_ source rows filtered across, drawn_ pixels each
    std::vector<int32_t> &held_;                // the source row in each slot of the ring
    std::vector<const uint32_t *> &taken_;      // the rows one drawn row takes
};

}

void fill(Canvas &canvas, int32_t width, int32_t height, uint32_t colour)
{
    canvas.width = std::clamp<int32_t>(width, 0, PANEL_MAX_SIZE);
    canvas.height = std::clamp<int32_t>(height, 0, PANEL_MAX_SIZE);
    const size_t w = static_cast<size_t>(canvas.width), h = static_cast<size_t>(canvas.height);
    canvas.pixels.resize(w * h);
    // one row, then copies of it
    std::fill_n(canvas.pixels.begin(), w * std::min<size_t>(h, 1), 0xFF000000u | colour);
    for (size_t y = 1; y < h; y++)
        std::memcpy(&canvas.pixels[y * w], canvas.pixels.data(), w * sizeof(uint32_t));
}

namespace {

/* A canvas area, x0 <= px < x1 and y0 <= py < y1. */
struct Area {
    int64_t x0, y0, x1, y1;
};

/* draw_picture, drawing only inside `within` (inside the canvas). */
void draw_within(Canvas &canvas, const PictureView &picture, int32_t x, int32_t y, int32_t width, int32_t height,
                 const Area &within)
{
    if (picture.empty() || picture.width > GAUGE_MAX_NATIVE || picture.height > GAUGE_MAX_NATIVE || width <= 0 ||
        height <= 0 || canvas.width <= 0 || canvas.height <= 0 ||
        canvas.pixels.size() != static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height))
        return;
    // the drawn area on the canvas, x0 <= px < x1
    int64_t x0 = std::max<int64_t>(x, within.x0), y0 = std::max<int64_t>(y, within.y0);
    int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + width, within.x1);
    int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + height, within.y1);
    if (x0 >= x1 || y0 >= y1)
        return;
    if (width == picture.width && height == picture.height)
        copy_exact(canvas, picture, x, y, x0, y0, x1, y1);
    else
        Scaler(picture, width, height, x, y, x0, y0, x1, y1).draw(canvas, x0, y0, y1);
}

Area whole(const Canvas &c) { return {0, 0, c.width, c.height}; }

/* The layout's plate picture, empty when it has none. */
PictureView plate_of(const PanelLayout &layout)
{
    return layout.plate ? view_of(*layout.plate) : PictureView{};
}

}

void draw_picture(Canvas &canvas, const PictureView &picture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    draw_within(canvas, picture, x, y, width, height, whole(canvas));
}

bool compose(const PanelLayout &layout, const std::vector<PictureView> &pictures, Canvas &out, std::string &error)
{
    if (pictures.size() != layout.gauges.size()) {
        error = std::to_string(pictures.size()) + " pictures for " + std::to_string(layout.gauges.size()) + " gauges";
        return false;
    }
    fill(out, layout.width, layout.height, layout.background);
    draw_picture(out, plate_of(layout), 0, 0, plate_of(layout).width, plate_of(layout).height);
    for (size_t i = 0; i < pictures.size(); i++) {
        const GaugeArea &a = layout.gauges[i];
        draw_picture(out, pictures[i], a.x, a.y, a.width, a.height);
    }
    return true;
}

}

namespace kx {

namespace {

/* The canvas within `area` afresh: the panel colour and plate, then every
 * gauge that reaches into it, in order. */
void redo(const PanelLayout &layout, const std::vector<PictureView> &pictures, const Area &area, Canvas &out)
{
    if (area.x0 >= area.x1 || area.y0 >= area.y1)
        return;
    const uint32_t colour = 0xFF000000u | layout.background;
    for (int64_t y = area.y0; y < area.y1; y++)
        std::fill_n(out.pixels.begin() + y * out.width + area.x0, area.x1 - area.x0, colour);
    const PictureView plate = plate_of(layout);
    draw_within(out, plate, 0, 0, plate.width, plate.height, area);
    for (size_t j = 0; j < pictures.size(); j++) {
        const GaugeArea &g = layout.gauges[j];
        draw_within(out, pictures[j], g.x, g.y, g.width, g.height, area);
    }
}

/* The part of x0 <= x < x1, y0 <= y < y1 within the canvas. */
Area within(const Canvas &c, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return {std::max<int64_t>(x0, 0), std::max<int64_t>(y0, 0), std::min<int64_t>(x1, c.width),
            std::min<int64_t>(y1, c.height)};
}

/* Whether `out` is this layout's canvas, to be made again in parts. */
bool laid_out(const PanelLayout &layout, const Canvas &out)
{
    return out.width == std::clamp<int32_t>(layout.width, 0, PANEL_MAX_SIZE) &&
           out.height == std::clamp<int32_t>(layout.height, 0, PANEL_MAX_SIZE) &&
           out.pixels.size() == static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
}

/* Along one axis drawn `dst` long from `src` pixels, the drawn pixels
 * [first, second) whose filter window takes any of source pixels
 * s0 <= s < s1.  The windows move right as the drawn pixel does, so those
 * are one run of them. */
std::pair<int64_t, int64_t> reach(int32_t src, int32_t dst, int32_t s0, int32_t s1)
{
    if (src == dst)
        return {s0, s1};
    const std::shared_ptr<const Taps> t = axis_taps(src, dst);
    const int64_t w = static_cast<int64_t>(t->width);
    int64_t first = 0, second = dst;
    while (first < dst && t->from[static_cast<size_t>(first)] + w <= s0)
        first++;
    while (second > first && t->from[static_cast<size_t>(second - 1)] >= s1)
        second--;
    return {first, second};
}

int32_t panel_edge(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -PANEL_MAX_SIZE, 2 * int64_t{PANEL_MAX_SIZE})); }

}

bool recompose(const PanelLayout &layout, const std::vector<PictureView> &pictures, const std::vector<bool> &changed,
               Canvas &out, std::string &error)
{
    if (pictures.size() != layout.gauges.size() || changed.size() != layout.gauges.size()) {
        error = std::to_string(pictures.size()) + " pictures and " + std::to_string(changed.size()) +
                " changes for " + std::to_string(layout.gauges.size()) + " gauges";
        return false;
    }
    std::vector<Box> areas;
    for (size_t i = 0; i < pictures.size(); i++)
        if (changed[i])
            areas.push_back(area_of(layout.gauges[i]));
    return recompose_within(layout, pictures, areas, out, error);
}

bool recompose_within(const PanelLayout &layout, const std::vector<PictureView> &pictures,
                      const std::vector<Box> &areas, Canvas &out, std::string &error)
{
    if (pictures.size() != layout.gauges.size()) {
        error = std::to_string(pictures.size()) + " pictures for " + std::to_string(layout.gauges.size()) + " gauges";
        return false;
    }
    if (!laid_out(layout, out))
        return compose(layout, pictures, out, error);
    for (const Box &b : areas)
        redo(layout, pictures, within(out, b.x0, b.y0, b.x1, b.y1), out);
    return true;
}

Box area_of(const GaugeArea &area)
{
    return {area.x, area.y, panel_edge(int64_t{area.x} + std::max(area.width, 0)),
            panel_edge(int64_t{area.y} + std::max(area.height, 0))};
}

Box drawn_from(const GaugeArea &area, int32_t width, int32_t height, const Box &changed)
{
    if (width <= 0 || height <= 0 || width > GAUGE_MAX_NATIVE || height > GAUGE_MAX_NATIVE || area.width <= 0 ||
        area.height <= 0 || area.width > PANEL_MAX_SIZE || area.height > PANEL_MAX_SIZE)
        return area_of(area);
    Box c = {std::clamp(changed.x0, 0, width), std::clamp(changed.y0, 0, height), std::clamp(changed.x1, 0, width),
             std::clamp(changed.y1, 0, height)};
    if (c.empty())
        return {};
    auto [x0, x1] = reach(width, area.width, c.x0, c.x1);
    auto [y0, y1] = reach(height, area.height, c.y0, c.y1);
    return {panel_edge(area.x + x0), panel_edge(area.y + y0), panel_edge(area.x + x1), panel_edge(area.y + y1)};
}

}
