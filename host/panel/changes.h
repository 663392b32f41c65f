/*
 * The changed areas of the panel picture: where the picture now differs
 * from the one shown before, as boxes to send again.
 *
 * The caller names the areas to look in (those of the gauges drawn again
 * since the picture shown before).  In each, the rows above the first and
 * below the last changed pixel are dropped and so are the columns left of
 * the left-most and right of the right-most one, so a box holds every
 * changed pixel of its area and is trimmed to them on all four sides.  Boxes
 * that overlap (gauges drawn over each other) are merged into the box that
 * holds both, until none overlap.  So there are never more boxes than
 * areas, each within its area's bounds, and finding them reads each area's
 * pixels about once: a row without change is one comparison of its run of
 * pixels, and in a changed row only the pixels outside the box so far are
 * looked at.
 *
 * Without a picture shown before of the same size everything is new: the
 * answer is one box of the whole picture.
 */
#ifndef KX_HOST_CHANGES_H
#define KX_HOST_CHANGES_H

#include <stdint.h>

#include <vector>

#include "compose.h"

namespace kx {

/* The box of `area` that lies within a picture of width by height. */
Box clip(const Box &area, int32_t width, int32_t height);

/* Sets `out` to the boxes of `now` that differ from `before` within the
 * areas (each clipped to the picture; empty ones are passed over), trimmed
 * and merged as above, in the order of their areas (a merged box at the
 * place of the last area it holds). */
void find_changes(const PictureView &before, const PictureView &now, const std::vector<Box> &areas,
                  std::vector<Box> &out);

}

#endif
