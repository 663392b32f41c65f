/*
 * The panel picture: each gauge's picture laid over the panel colour and
 * its plate picture (drawn at its own size from the panel's top-left
 * corner) at its place and drawn size, in panel order, so a gauge's
 * see-through pixels show the plate and the gauges below it.
 *
 * Pictures are 0xAARRGGBB, top row first, with straight (not premultiplied)
 * alpha: 0 is see-through, 255 opaque, as the host's bitmaps and renders
 * hold them.  The panel picture is opaque throughout.
 *
 * A gauge drawn at its own size is laid pixel for pixel: an opaque pixel is
 * copied exactly, a see-through one leaves the panel, a part-transparent
 * one is mixed with the panel.  A scaled gauge is filtered in premultiplied
 * alpha, one axis after the other, each by its own ratio: reduced, each
 * panel pixel is the average of the gauge pixels its footprint covers,
 * weighted by how much of each it covers; enlarged, it is the bilinear
 * blend of the four gauge pixels around the point its centre maps back to,
 * the gauge's edge pixels repeated beyond its edge.  So an edge comes out
 * with in-between values instead of steps, a flat area stays exactly flat,
 * and an outline smooths its own alpha.  All of it is integer arithmetic:
 * each source pixel weighing in 256ths, levels of 0 to 255 rounded to the
 * nearest after each axis; colours are blended as they are stored, without
 * converting to linear light.
 */
#ifndef KX_HOST_COMPOSE_H
#define KX_HOST_COMPOSE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "panel_layout.h"

namespace kx {

/* A picture to read: width by height pixels at `pixels`. */
struct PictureView {
    int32_t width = 0, height = 0;
    const uint32_t *pixels = nullptr;

    bool empty() const { return width <= 0 || height <= 0 || pixels == nullptr; }
};

/* The view of anything with width, height and a vector of pixels, as the
 * host's bitmaps and rendered images are. */
template <class Picture>
PictureView view_of(const Picture &p)
{
    return {p.width, p.height, p.pixels.data()};
}

/* Pixels x0 <= x < x1, y0 <= y < y1 of a picture. */
struct Box {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const Box &) const = default;
};

/* The picture being drawn, with the members of the host's images. */
struct Canvas {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;       // 0xFFRRGGBB, top row first
};

/* Makes the canvas width by height (each clamped into 0..PANEL_MAX_SIZE),
 * all of it `colour`, opaque. */
void fill(Canvas &canvas, int32_t width, int32_t height, uint32_t colour);

/* Lays the picture over the canvas with its top-left at (x, y), drawn
 * width by height pixels, clipped to the canvas.  An empty picture, one
 * above GAUGE_MAX_NATIVE a side, or a drawn size that is not positive
 * draws nothing. */
void draw_picture(Canvas &canvas, const PictureView &picture, int32_t x, int32_t y, int32_t width, int32_t height);

/* The panel picture: the layout's size and colour, its plate, then `pictures[i]` in
 * gauge i's area for every gauge in order.  False, with the canvas
 * untouched and the reason in `error`, when there is not one picture per
 * gauge. */
bool compose(const PanelLayout &layout, const std::vector<PictureView> &pictures, Canvas &out, std::string &error);

/* The panel picture `out`, composed before from this layout, made again
 * where it can have changed: in the area of every gauge i whose
 * changed[i] is set, the panel colour and each gauge reaching into it, in
 * order, so that it comes out as compose() would make it.  An `out` that is
 * not the layout's size is composed whole.  False, with the reason and the
 * canvas untouched, when there is not one picture and one flag per gauge. */
bool recompose(const PanelLayout &layout, const std::vector<PictureView> &pictures, const std::vector<bool> &changed,
               Canvas &out, std::string &error);

/* The same within the panel boxes `areas` only: in each, the panel colour
 * and every gauge reaching into it, in order.  With the areas of
 * drawn_from() for every pixel a gauge's picture changed in, the panel
 * comes out as compose() would make it from the new pictures. */
bool recompose_within(const PanelLayout &layout, const std::vector<PictureView> &pictures,
                      const std::vector<Box> &areas, Canvas &out, std::string &error);

/* The panel box of a gauge's whole area (not clipped to the panel). */
Box area_of(const GaugeArea &area);

/* The panel pixels that a picture of width by height drawn in `area` makes
 * from any of its pixels within `changed`: those whose filter takes one of
 * them (compose's, above).  The whole area when the picture is empty or
 * too large to draw.  Not clipped to the panel. */
Box drawn_from(const GaugeArea &area, int32_t width, int32_t height, const Box &changed);

}

#endif
