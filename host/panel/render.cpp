// Drawing the chain; see render.h.
#include "render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files.h"
#include "mapping.h"

#include "apng.h"

namespace kx {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr uint32_t HOTSPOT = 0xFFFF00FFu;

/* cos and sin of an angle in degrees, exact at the quarter turns so that a
 * needle at 0, 90, 180 or 270 is a plain copy of its bitmap. */
void cos_sin(double degrees, double &c, double &s)
{
    double q = degrees / 90.0;
    if (q == std::floor(q)) {
        static const double C[] = {1, 0, -1, 0}, S[] = {0, 1, 0, -1};
        int k = static_cast<int>(std::fmod(q, 4.0));
        k = (k + 4) % 4;
        c = C[k];
        s = S[k];
        return;
    }
    c = std::cos(degrees * PI / 180.0);
    s = std::sin(degrees * PI / 180.0);
}

struct Box {
    int32_t x0, y0, x1, y1;             // x0 <= x < x1
};

Box clip(const Image &img, double x0, double y0, double x1, double y1)
{
    auto lo = [](double v, int32_t limit) { return static_cast<int32_t>(std::clamp(std::floor(v), 0.0, static_cast<double>(limit))); };
    auto hi = [](double v, int32_t limit) { return static_cast<int32_t>(std::clamp(std::ceil(v), 0.0, static_cast<double>(limit))); };
    return {lo(x0, img.width), lo(y0, img.height), hi(x1, img.width), hi(y1, img.height)};
}

void put(Image &img, int32_t x, int32_t y, uint32_t colour)
{
    img.pixels[static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)] = colour;
}

uint32_t *row_of(Image &img, int32_t y)
{
    return img.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(img.width);
}

const uint32_t *row_of(const Bitmap &b, int64_t y)
{
    return b.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(b.width);
}

/* An unturned bitmap with its top-left pixel at (x, y). */
void copy(Image &img, const Bitmap &b, int64_t x, int64_t y)
{
    Box box = clip(img, static_cast<double>(x), static_cast<double>(y), static_cast<double>(x + b.width),
                   static_cast<double>(y + b.height));
    for (int32_t py = box.y0; py < box.y1; py++) {
        const uint32_t *from = row_of(b, py - y) - x;
        uint32_t *to = row_of(img, py);
        // without a branch, as see-through pixels come and go at random
        for (int32_t px = box.x0; px < box.x1; px++) {
            const uint32_t c = from[px], keep = c == 0 ? ~0u : 0u;
            to[px] = c | (to[px] & keep);
        }
    }
}

/* A colour with its coverage, the colour multiplied by it, each in 0..1:
 * what filtering averages, so that a see-through neighbour thins a pixel
 * instead of darkening it. */
struct Premultiplied {
    double r = 0, g = 0, b = 0, a = 0;
};

/* LEVEL[n] is n / 255, a level of 0..255 as a fraction. */
constexpr auto LEVEL = [] {
    struct {
        double v[256];
        double operator[](uint32_t n) const { return v[n]; }
    } t{};
    for (int n = 0; n < 256; n++)
        t.v[n] = n / 255.0;
    return t;
}();

Premultiplied premultiplied(uint32_t colour)
{
    double a = LEVEL[colour >> 24];
    return {LEVEL[(colour >> 16) & 0xFF] * a, LEVEL[(colour >> 8) & 0xFF] * a, LEVEL[colour & 0xFF] * a, a};
}

/* The largest whole number at or below v, for -2^31 < v < 2^31. */
int32_t floor_of(double v)
{
    auto n = static_cast<int32_t>(v);
    return static_cast<double>(n) > v ? n - 1 : n;
}

/* The bitmap at the point (u, v) of its own pixel grid, pixel (i, j) being
 * the square from (i, j) to (i + 1, j + 1): the four pixels whose centres
 * surround the point, weighted by nearness.  Outside the bitmap everything
 * is see-through, so the edges fade out over half a pixel. */
Premultiplied bilinear(const Bitmap &b, double u, double v)
{
    double fx = u - 0.5, fy = v - 0.5;
    if (!(fx > -1.0 && fy > -1.0 && fx < b.width && fy < b.height))
        return {};
    const int32_t ix = floor_of(fx), iy = floor_of(fy);
    const double tx = fx - ix, ty = fy - iy;
    const double w[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    // the four pixels, see-through beyond the edges
    const bool left = ix >= 0, right = ix + 1 < b.width, top = iy >= 0, bottom = iy + 1 < b.height;
    const uint32_t *above = top ? row_of(b, iy) : nullptr, *below = bottom ? row_of(b, iy + 1) : nullptr;
    const uint32_t c[4] = {top && left ? above[ix] : 0, top && right ? above[ix + 1] : 0,
                           bottom && left ? below[ix] : 0, bottom && right ? below[ix + 1] : 0};
    Premultiplied out;
    for (int i = 0; i < 4; i++) {
        if (c[i] == 0 || w[i] == 0.0)
            continue;
        Premultiplied p = premultiplied(c[i]);
        out.r += w[i] * p.r, out.g += w[i] * p.g, out.b += w[i] * p.b, out.a += w[i] * p.a;
    }
    return out;
}

/* v in 0..1 as a level, rounded to the nearest, halves up. */
uint32_t channel(double v)
{
    const double y = (v > 0.0 ? std::min(v, 1.0) : 0.0) * 255.0;
    // y + 0.5 is exact but where it rounds up to the next whole number
    auto n = static_cast<uint32_t>(y + 0.5);
    return static_cast<double>(n) - 0.5 > y ? n - 1 : n;
}

/* Lays the premultiplied colour s over the pixel d. */
void blend(uint32_t &d, const Premultiplied &s)
{
    Premultiplied under = premultiplied(d);
    double k = 1.0 - s.a;
    double a = s.a + under.a * k;
    uint32_t alpha = channel(a);
    if (alpha == 0)
        return;
    if (a == 1.0) {
        d = alpha << 24 | channel(s.r + under.r * k) << 16 | channel(s.g + under.g * k) << 8 | channel(s.b + under.b * k);
        return;
    }
    d = alpha << 24 | channel((s.r + under.r * k) / a) << 16 | channel((s.g + under.g * k) / a) << 8 |
        channel((s.b + under.b * k) / a);
}

/* Samples per pixel along one axis for a bitmap drawn at `zoom`: one when it
 * is enlarged or kept, more as it shrinks, so that no source pixel is
 * skipped (up to four, a reduction to a quarter). */
int samples_for(double zoom)
{
    return zoom >= 1.0 ? 1 : static_cast<int>(std::min(4.0, std::ceil(1.0 / zoom)));
}

/* A texture scale that is not a positive finite number draws at 1. */
double zoom_of(float scale)
{
    return std::isfinite(scale) && scale > 0.0f ? static_cast<double>(scale) : 1.0;
}

// ---- each kind's drawing ----------------------------------------------

void draw_static(Image &img, const Element &e)
{
    copy(img, e.picture, e.record->position.x, e.record->position.y);
}

void draw_needle(Image &img, const Element &e)
{
    const ELEMENT_HEADER &h = *e.record;
    draw_turned(img, e.picture, h.ofs, h.position.x + 0.5, h.position.y + 0.5, e.angle - 90.0, 1.0, 1.0, nullptr, 0, 0);
}

void draw_slider(Image &img, const Element &e)
{
    const ELEMENT_HEADER &h = *e.record;
    copy(img, e.picture, h.position.x + nearest_pixel(e.offset_x), h.position.y + nearest_pixel(e.offset_y));
}

void draw_icon(Image &img, const Element &e)
{
    if (e.image >= 0 && static_cast<size_t>(e.image) < e.images.size())
        copy(img, e.images[static_cast<size_t>(e.image)], e.record->position.x, e.record->position.y);
}

void draw_moving(Image &img, const Element &e)
{
    if (e.window.empty())
        return;
    int64_t x = e.record->position.x, y = e.record->position.y;
    int64_t ox = x + nearest_pixel(e.offset_x), oy = y + nearest_pixel(e.offset_y);
    Box box = clip(img, static_cast<double>(x), static_cast<double>(y), static_cast<double>(x + e.window.width),
                   static_cast<double>(y + e.window.height));
    for (int32_t py = box.y0; py < box.y1; py++)
        for (int32_t px = box.x0; px < box.x1; px++)
            if (e.window.at(px - x, py - y) != 0)
                if (uint32_t c = e.picture.at(px - ox, py - oy))
                    put(img, px, py, c);
}

void draw_sprite(Image &img, const Element &e)
{
    if (e.window.empty())
        return;
    const ELEMENT_HEADER &h = *e.record;
    int64_t x = h.position.x, y = h.position.y;
    auto &s = *reinterpret_cast<const ELEMENT_SPRITE *>(e.record);
    double gx = x + h.ofs.x + 0.5 + e.offset_x, gy = y + h.ofs.y + 0.5 + e.offset_y;
    draw_turned(img, e.picture, h.ofs, gx, gy, e.angle, zoom_of(s.texture_scale_x), zoom_of(s.texture_scale_y),
                &e.window, x, y);
}

/* What the sprite's drawing reads of its record beyond the header. */
size_t key_sprite(const Element &e, double (&out)[KIND_KEY_MOST])
{
    auto &s = *reinterpret_cast<const ELEMENT_SPRITE *>(e.record);
    out[0] = s.texture_scale_x;
    out[1] = s.texture_scale_y;
    return 2;
}

const KindDrawing DRAWINGS[] = {
    {.kind = ELEMENT_TYPE_STATIC_IMAGE, .draw = draw_static},
    {.kind = ELEMENT_TYPE_NEEDLE, .draw = draw_needle},
    {.kind = ELEMENT_TYPE_SLIDER, .draw = draw_slider},
    {.kind = ELEMENT_TYPE_ICON, .draw = draw_icon},
    {.kind = ELEMENT_TYPE_MOVING_IMAGE, .draw = draw_moving},
    {.kind = ELEMENT_TYPE_SPRITE, .draw = draw_sprite, .key = key_sprite},
};

void draw(Image &img, const Element &e)
{
    if (const KindDrawing *k = kind_drawing(e.kind))
        k->draw(img, e);
}

void outline(Image &img, const PIXBOX &b)
{
    int64_t x0 = b.x, y0 = b.y, x1 = x0 + b.w - 1, y1 = y0 + b.h - 1;
    if (b.w <= 0 || b.h <= 0)
        return;
    for (int64_t py = std::max<int64_t>(y0, 0); py <= std::min<int64_t>(y1, img.height - 1); py++)
        for (int64_t px = std::max<int64_t>(x0, 0); px <= std::min<int64_t>(x1, img.width - 1); px++)
            if (px == x0 || px == x1 || py == y0 || py == y1)
                put(img, static_cast<int32_t>(px), static_cast<int32_t>(py), HOTSPOT);
}

/* A quarter turn at a scale of 1 whose pivot lands on a pixel's centre:
 * every sample is the centre of one bitmap pixel, whose filter weighs that
 * pixel alone, so each gauge pixel takes its bitmap pixel as it is, laid
 * over by its coverage, and an opaque one is simply copied.  False, with
 * nothing drawn, for any other drawing.  box is the non-empty reach. */
bool quarter_turn(const Bitmap &b, PIXPOINT centre, double gx, double gy, double c, double s, double zx, double zy,
                  Image &img, const Box &box, const Bitmap *window, int64_t wx, int64_t wy)
{
    constexpr double FAR = 1 << 30;
    const double ox = gx - 0.5, oy = gy - 0.5;
    if (zx != 1.0 || zy != 1.0 || c * s != 0.0 || std::fabs(c) + std::fabs(s) != 1.0 || !(std::fabs(ox) < FAR) ||
        !(std::fabs(oy) < FAR) || ox != std::floor(ox) || oy != std::floor(oy))
        return false;
    const auto ci = static_cast<int64_t>(c), si = static_cast<int64_t>(s);
    const auto px0 = static_cast<int64_t>(ox), py0 = static_cast<int64_t>(oy);
    for (int32_t py = box.y0; py < box.y1; py++) {
        uint32_t *to = row_of(img, py);
        const uint32_t *open = window != nullptr ? row_of(*window, py - wy) - wx : nullptr;
        // the bitmap pixel under (px, py), one step of (ci, -si) a pixel
        const int64_t dx0 = box.x0 - px0, dy = py - py0;
        int64_t u = centre.x + dx0 * ci + dy * si, v = centre.y + dy * ci - dx0 * si;
        for (int32_t px = box.x0; px < box.x1; px++, u += ci, v -= si) {
            if (u < 0 || v < 0 || u >= b.width || v >= b.height || (open != nullptr && open[px] == 0))
                continue;
            const uint32_t t = row_of(b, v)[u];
            if (t >= 0xFF000000u)
                to[px] = t;
            else if (t >= 0x01000000u)
                blend(to[px], premultiplied(t));
        }
    }
    return true;
}

}

/* See render.h.  Every gauge pixel in reach is sampled back in the bitmap
 * at its centre (or at an even grid of points inside it when the bitmap
 * shrinks), filtered and laid over what is there.  At a quarter turn and a
 * scale of 1 every sample lands on a pixel's centre and the drawing is a
 * plain copy. */
void draw_turned(Image &img, const Bitmap &b, PIXPOINT centre, double gx, double gy, double degrees, double zx,
                 double zy, const Bitmap *window, int64_t wx, int64_t wy)
{
    double c, s;
    cos_sin(degrees, c, s);
    double cx = centre.x + 0.5, cy = centre.y + 0.5;

    // The bounding box of the turned bitmap on the gauge, and a pixel more
    // for the filter's reach.
    double xs[4] = {0, static_cast<double>(b.width), 0, static_cast<double>(b.width)};
    double ys[4] = {0, 0, static_cast<double>(b.height), static_cast<double>(b.height)};
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (int i = 0; i < 4; i++) {
        double dx = (xs[i] - cx) * zx, dy = (ys[i] - cy) * zy;
        double X = gx + dx * c - dy * s, Y = gy + dx * s + dy * c;
        x0 = std::min(x0, X), x1 = std::max(x1, X), y0 = std::min(y0, Y), y1 = std::max(y1, Y);
    }
    Box box = clip(img, x0 - 1, y0 - 1, x1 + 1, y1 + 1);
    if (window != nullptr) {
        Box w = clip(img, static_cast<double>(wx), static_cast<double>(wy), static_cast<double>(wx + window->width),
                     static_cast<double>(wy + window->height));
        box = {std::max(box.x0, w.x0), std::max(box.y0, w.y0), std::min(box.x1, w.x1), std::min(box.y1, w.y1)};
    }

    if (box.x0 >= box.x1 || box.y0 >= box.y1)
        return;
    if (quarter_turn(b, centre, gx, gy, c, s, zx, zy, img, box, window, wx, wy))
        return;

    const int nx = samples_for(zx), ny = samples_for(zy);
    const double share = 1.0 / (nx * ny);
    double at_x[4], at_y[4];            // the sample points across a pixel
    for (int i = 0; i < nx; i++)
        at_x[i] = (i + 0.5) / nx;
    for (int j = 0; j < ny; j++)
        at_y[j] = (j + 0.5) / ny;
    for (int32_t py = box.y0; py < box.y1; py++) {
        uint32_t *to = row_of(img, py);
        const uint32_t *open = window != nullptr ? row_of(*window, py - wy) - wx : nullptr;
        for (int32_t px = box.x0; px < box.x1; px++) {
            if (open != nullptr && open[px] == 0)
                continue;
            Premultiplied sum;
            for (int j = 0; j < ny; j++) {
                for (int i = 0; i < nx; i++) {
                    // back from the point in the gauge pixel into the bitmap
                    double dx = px + at_x[i] - gx, dy = py + at_y[j] - gy;
                    Premultiplied p = bilinear(b, cx + (dx * c + dy * s) / zx, cy + (dy * c - dx * s) / zy);
                    sum.r += p.r, sum.g += p.g, sum.b += p.b, sum.a += p.a;
                }
            }
            if (nx * ny > 1)
                sum = {sum.r * share, sum.g * share, sum.b * share, sum.a * share};
            if (sum.a > 0.0)
                blend(to[px], sum);
        }
    }
}

void render(const Gauge &panel, Image &out, bool hotspots)
{
    out.width = panel.width;
    out.height = panel.height;
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
    for (const Element &e : panel.elements)
        draw(out, e);
    if (hotspots && panel.mouse != nullptr)
        for (size_t i = 0; i < panel.mouse_records; i++)
            if (panel.mouse[i].rect_type == MOUSE_RECT_CHILD)
                outline(out, panel.mouse[i].relative_box);
}

bool write_png(const Image &image, const std::string &path, std::string &why)
{
    std::vector<uint8_t> png = encode_png(image.width, image.height, image.pixels.data(), image.pixels.size());
    if (png.empty()) {
        why = "cannot make the PNG";
        return false;
    }
    return write_file(path, std::string(png.begin(), png.end()), why);
}

const KindDrawing *kind_drawing(uint32_t kind)
{
    for (const KindDrawing &k : DRAWINGS)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

}
