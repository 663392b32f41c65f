/*
 * How the panel host turns the values of an element's callbacks into what
 * it draws, and which mouse rectangle a point falls in.
 *
 * These are the host's rules, not the modules': a module hands over its
 * values unchanged and relies on the host for angles, offsets, images and
 * hit-testing.  Every function is defined for every input, NaN and the
 * infinities included; the comment on each says what such a value gives.
 * Plain functions over the records of gauge.h, so the native unit tests
 * compile them as they are.
 */
#ifndef KX_HOST_MAPPING_H
#define KX_HOST_MAPPING_H

#include <stddef.h>
#include <stdint.h>

#include "gauge.h"

namespace kx {

/* The direction from one gauge point to another, in degrees clockwise from
 * 12 o'clock, 0 <= d < 360 (screen y grows downwards).  A point seen from
 * itself is at 0. */
double direction(PIXPOINT from, PIXPOINT to);

/* The clockwise turn from direction a to direction b, 0 <= turn < 360. */
double clockwise_turn(double a, double b);

/* Wraps any finite angle into 0 <= a < 360; a non-finite one gives 0. */
double wrap_degrees(double a);

/* A needle's angle for a value, in degrees clockwise from 12 o'clock,
 * 0 <= angle < 360, through its table of dial points seen from the pivot.
 *
 * From each entry to the next the needle turns clockwise by the turn
 * between the two directions (0 to 360), spread linearly over the values
 * between them.  Segments are taken in table order: the value uses the
 * first segment whose two values enclose it.  A segment whose two values
 * are equal (or not finite) has no rate: running off it leaves the needle
 * at its entry.
 *
 * Beyond the table's ends the table says what it is:
 * - a scale, a table whose entries turn the needle less than a whole turn
 *   in all: a value below the first entry rests on the first; one above
 *   the last carries on at the rate of the last segment up to a stop pin
 *   10 degrees short of the first entry's direction, so the needle never
 *   comes round to it (the airspeed needle's table ends at 140, and it
 *   reads 160 at its red line and meets the pin at about 177); a last
 *   segment without a rate, or one whose values fall, leaves it at the
 *   last entry, and so does a table whose last entry is already past the
 *   pin;
 * - a rate, a table of two entries whose dial points stand opposite each
 *   other on a line through the pivot (half a turn), or any table of a
 *   whole turn or more: below the first entry the needle goes on at the
 *   rate of the first segment, past the last at the rate of the last, so a
 *   card or an altimeter pointer turns through whole circles.
 *
 * A NaN value, an infinite one, or any value whose angle is not finite
 * draws at the first entry's direction.  A table of one entry always points
 * there; an empty table leaves the needle as its bitmap is stored, at
 * 3 o'clock (90). */
double needle_angle(const NONLINEARITY *table, uint32_t entries, PIXPOINT pivot, double value);

/* A slider's (or a sprite's) shift along one axis in pixels: value times
 * scale; a product that is not finite gives 0. */
double slider_offset(double value, double scale);

/* The icon image a value picks: truncated toward zero, then clamped into
 * 0 .. count-1, and below 2^31 for a count beyond; NaN gives 0, and so does
 * a count of 0. */
int32_t icon_image(double value, uint32_t count);

/* Where a moving image's picture stands in its window along one axis: the
 * offset in pixels of the picture's first row (or column) from the
 * window's first.
 *
 * The value is clamped into minimum .. maximum; the point of the picture
 * that the value names runs linearly from the picture's start (its top or
 * left edge) at the minimum to its end (its bottom or right edge) at the
 * maximum, and that point stands on the middle line of the window.  So the
 * figure for the setting is read in the middle of the window, where the
 * altimeter face has its index mark.
 *
 * Why the middle and not the window's edges: the altimeter's strips are
 * 431 rows drawn at 3.5 rows a millibar (948 on the top row, 1071 on the
 * bottom) for the range 949 to 1071 in a window of 20 rows.  Read from the
 * middle they travel 431 rows over 122 millibars, 3.53 rows a millibar,
 * and the setting's tick stays within 3.5 rows of the window's middle over
 * the whole range (3.5 below it at 949, 0.5 above it at 1071).  Lining the
 * strip's first row up with the window's first at the minimum and its last
 * with the window's last at the maximum would travel only 411 rows, 3.37 a
 * millibar, so the figures would drift across the window: at 949 the tick
 * would stand 6.5 rows above the middle and at 1071 at the window's bottom
 * edge, 9.5 below it.  The airspeed strip agrees: its first 25 columns are
 * blank, which fills the left half of its 43-column window when the start
 * of its scale stands in the middle.  The price is that near the ends of
 * the range part of the window lies beyond the picture and shows what is
 * below the element.
 *
 * An axis whose minimum equals its maximum (the range 0 to 0 of a strip
 * that only moves the other way) is not a scale: the picture never moves
 * and stands as drawn, its first row on the window's first, offset 0.  A
 * NaN value stands at the minimum, as does any range that is not finite. */
double strip_offset(double value, double minimum, double maximum, int32_t picture_length,
                    int32_t window_length);

/* A sprite's rotation in degrees clockwise, 0 <= r < 360: value times scale
 * in radians (the airspeed ring, scale 1.0, turns a radian, about 57.3
 * degrees, a unit of its setting); a product that is not finite gives 0. */
double sprite_rotation(double value, double scale);

/* The pixel that a fractional offset lands on: the nearest whole pixel
 * (halves toward +infinity), kept within +-2^24 so that a huge offset still
 * places the element far off the gauge without overflowing; NaN gives 0. */
int32_t nearest_pixel(double offset);

/* The first child rectangle, in table order, that holds the gauge point
 * (x, y): x <= px < x+w and y <= py < y+h.  Only child records count; the
 * table is read up to its end record or `records` entries, whichever comes
 * first.  The index into the table, or -1 when none holds the point. */
int32_t hit_test(const MOUSERECT *table, size_t records, int32_t px, int32_t py);

}

#endif
