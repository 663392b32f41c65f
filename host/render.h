/*
 * Drawing a gauge as it stands: one image pixel per gauge pixel, the
 * elements in drawing order, each over the ones before it.
 *
 * Pure black in a bitmap is see-through.  A moving image or sprite shows
 * its picture only where its window bitmap is not see-through; one whose
 * window bitmap is missing draws nothing.  Turned bitmaps (needles,
 * sprites) are sampled nearest-neighbour from the source pixel that each
 * gauge pixel's centre maps back to, see-through where that source pixel
 * is, so renders are crisp and the same bytes every time.  Where nothing
 * is drawn the image is transparent, and reads as black.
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

#include "panel.h"

namespace kx {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;       // 0xFFRRGGBB, 0 where nothing is drawn

    uint32_t at(int32_t x, int32_t y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

/* The gauge as it stands; `hotspots` outlines every child mouse rectangle
 * one pixel inside its box, magenta. */
void render(const Panel &panel, Image &out, bool hotspots);

/* Writes the image as an RGBA PNG, transparent where nothing is drawn. */
bool write_png(const Image &image, const std::string &path, std::string &why);

}

#endif
