/*
 * The live picture's changed boxes as runs: each box of the panel picture
 * sent again is written as the pixels that differ from the picture shown
 * before, in runs, so what a picture costs to make, send and draw follows
 * the pixels that changed and not the size of the box.
 *
 * The format is 32-bit little-endian words.  A box is five words, X Y W H
 * and 0 (kept for a later use; a reader refuses another value), then runs
 * that cover its W * H pixels exactly, row after row from its top-left,
 * running on from the end of a row to the start of the next:
 *
 *   N << 2 | 0   skip N pixels: they are as the picture shown before
 *   N << 2 | 1   copy: N pixels follow, one word each
 *   N << 2 | 2   fill: one pixel follows, for all N
 *
 * with N from 1 and kind 3 unused.  A pixel word holds the bytes red,
 * green, blue, alpha in that order, as a canvas's image data holds a pixel,
 * so a reader copies words and never converts a pixel.  A picture is its
 * boxes one after another.
 *
 * The encoder reads each pixel of the box once against the one shown
 * before; an equal colour run of three or more becomes a fill (carried on
 * across unchanged pixels of the same colour, which it then writes again
 * as they are), a lone unchanged pixel inside changed ones is copied
 * rather than skipped.  At most two words a pixel and five a box.
 */
#ifndef KX_HOST_RUNS_H
#define KX_HOST_RUNS_H

#include <stdint.h>

#include <string>

#include "changes.h"
#include "compose.h"

namespace kx {

enum RunKind : uint32_t { RUN_SKIP = 0, RUN_COPY = 1, RUN_FILL = 2 };
constexpr uint32_t BOX_WORDS = 5;       // X Y W H 0 before a box's runs

/* 0xAARRGGBB as the format's word: red, green, blue, alpha in memory. */
constexpr uint32_t run_pixel(uint32_t argb)
{
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

/* Appends box `box` of `now` (which must lie within it) to `out`, as runs
 * against `before`.  With `before` empty or not of now's size, every pixel
 * is written.  A box that is empty or not within the picture adds
 * nothing. */
void encode_runs(const PictureView &before, const PictureView &now, const Box &box, std::string &out);

/* The same against `shown`, which then holds now's pixels within the box,
 * as a reader that laid the runs holds them: a writer that keeps what it
 * sent compares and keeps in one pass.  A `shown` not of now's size is
 * made a copy of `now` and every pixel of the box written. */
void encode_runs_onto(Canvas &shown, const PictureView &now, const Box &box, std::string &out);

}

#endif
