/*
 * Drawing a gauge as it stands: one image pixel per gauge pixel, the
 * elements in drawing order, each over the ones before it.
 *
 * Pure black in a bitmap is see-through.  A moving image or sprite shows
 * its picture only where its window bitmap is not see-through; one whose
 * window bitmap is missing draws nothing.  What is drawn 1:1 and unturned
 * (static images, icons, sliders, strips, and needles and sprites at a
 * quarter turn and a scale of 1) is copied pixel for pixel.  Turned and
 * scaled bitmaps (needles, sprites) are filtered: each gauge pixel's centre
 * maps back into the bitmap, where the four nearest pixels are mixed by
 * nearness, see-through ones as colour with no coverage (premultiplied),
 * so the see-through outline is filtered with the colours and a turned
 * edge is smooth; a bitmap that shrinks is sampled at more points per
 * pixel.  The result is laid over what lies below by its coverage.  Renders
 * are the same bytes every time.  Where nothing is drawn the image is
 * transparent, and reads as black.
 *
 * Placement: a static image, icon and slider put their top-left pixel at
 * their position (a slider moved by its offset, rounded to the nearest
 * pixel); a needle puts its pivot pixel (the offset in its bitmap) on its
 * position, turned from 3 o'clock, as its bitmap is stored, to its angle; a
 * moving image puts its window's top-left at its position and its picture
 * at the strip offset from there; a sprite puts its window's top-left at
 * its position and its texture centre (the offset in its picture) on the
 * gauge pixel at position plus offset, moved by its shifts, turned by its
 * rotation and scaled by its texture scale.
 */
#ifndef KX_HOST_RENDER_H
#define KX_HOST_RENDER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "core.h"

namespace kx {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;       // 0xAARRGGBB, not premultiplied; 0 where nothing is drawn

    uint32_t at(int32_t x, int32_t y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

/* Draws bitmap b scaled by (zx, zy) and turned by `degrees` clockwise about
 * its pixel `centre`, whose middle lands on the gauge point (gx, gy), over
 * what the image holds; only where the window, with its top-left at
 * (wx, wy), is not see-through (no window: everywhere).  Filtered as above;
 * zx and zy are positive. */
void draw_turned(Image &img, const Bitmap &b, PIXPOINT centre, double gx, double gy, double degrees, double zx,
                 double zy, const Bitmap *window, int64_t wx, int64_t wy);

/* What each element kind means to the drawing, one row a kind of
 * template/kinds.h: how it is drawn, and what its drawing reads of its
 * record beyond the header and the element's values (for the render key,
 * panel_host.h), when anything.  A kind without a row is not drawn. */
constexpr size_t KIND_KEY_MOST = 4;
struct KindDrawing {
    uint32_t kind;
    void (*draw)(Image &img, const Element &e);
    size_t (*key)(const Element &e, double (&out)[KIND_KEY_MOST]) = nullptr;  // how many it wrote
};
const KindDrawing *kind_drawing(uint32_t kind);

/* The gauge as it stands; `hotspots` outlines every child mouse rectangle
 * one pixel inside its box, magenta. */
void render(const Gauge &panel, Image &out, bool hotspots);

/* Writes the image as an RGBA PNG, transparent where nothing is drawn. */
bool write_png(const Image &image, const std::string &path, std::string &why);

}

#endif
