#!/usr/bin/python3
"""Draws the altimeter's eight bitmaps into resources/altimeter/.

The face is a 157 x 157 picture whose dial centre is the needles' pivot,
gauge pixel (79,79), so the dial is drawn about (79.5,79.5), the middle of
that pixel, and sits half a pixel right of and below the picture's middle.
The three needles are drawn pointing to 3 o'clock with their hubs on their
pivot pixels; the host turns them about those pixels onto the dial centre.

The two strips slide behind the windows at (26,68) and (114,68) and are
read at the windows' middle row.  Both are lettered to one scale: the
millibar strip puts millibar m on row 6.5 + (m - 950) * 3.5, the inch strip
puts 28.1 inches on row 11.5 and every further 0.1 inch 12 rows lower.  A
row here is a pixel row index, so a figure "on row 6.5" has its middle on
the line between rows 6 and 7.

Pure black is see-through: it fills the face outside the bezel, the
needles' backgrounds and the inch strip's one-pixel frame, and nothing
else.  The windows are drawn pixel by pixel, since their (1,1,1) opening
must stay exact.

Run with /usr/bin/python3; the output is the same bytes on every run.
"""
import math
import os
import sys

import cairo
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kxdraw  # noqa: E402

OUT = kxdraw.resource_dir("altimeter")

WHITE = (244, 244, 240)
DIAL = kxdraw.DIAL
ORANGE = (255, 168, 64)
HUB = (46, 47, 48)
# The tails and counterweights, a black a shade off the dial's, so that at
# 1:1 they stay behind the white hands instead of reading as grey smudges.
TAIL_INK = (14, 14, 15)

# The face: dial centre on the pivot pixel (79,79).
CX, CY = 79.5, 79.5
DIAL_R = 68.0
WINDOWS = ((26, 68), (114, 68))
KNOB = (13.5, 125.5, 12.4)

# The digits stand on a ring inside the graduations and outside the reach of
# the thousands needle; the ten-thousands pointer's triangle lies beyond
# them, over the graduations, and the needles' tails stay inside the hatched
# patch, which lies below their reach.
DIGIT_R = 53.5
DIGIT_H = 7
TRIANGLE = (59.8, 63.4)     # the pointer's triangle, from its base to its tip
TRIANGLE_HALF = 3.6         # and its half width at the base
TAIL = 13.0                 # the longest tail, from the pivot's middle
PATCH_TOP = CY + 16.5


# Where the windows run part empty: the host stands the setting's point of a
# strip on its window's middle row, from the strip's first row at 949 to its
# last at 1071, so within 10 rows (three millibars) of either end a part of
# the 20-row window lies beyond the strip and shows the face under it.  The
# guide quotes these, and the legibility check holds the strips to them.
PART_EMPTY = ((949, 951), (1069, 1071))


# -- face ---------------------------------------------------------------------

def draw_bezel(c):
    c.bezel(CX, CY, DIAL_R + 1.6)


def draw_dial(c):
    c.disc(CX, CY, DIAL_R, DIAL)


# The frame of each window, two pixels round its opening on whole pixels:
# outside, a raised rim whose upper and left sides face the light; inside
# it, the wall of the cut down to the strip, in shadow at the top and left
# and catching the light at the bottom and right.
RIM_LIT, RIM_SHADED = (104, 106, 108), (44, 45, 47)
WALL_SHADED, WALL_LIT = (6, 6, 7), (74, 76, 78)


def draw_windows(c):
    """A bevelled frame round each setting window, a cut into the dial."""
    cr = c.cr

    def ring(x0, y0, x1, y1, upper_left, lower_right):
        c.rgb(*upper_left)
        c.rect(x0, y0, x1 - x0 + 1, 1)
        c.rect(x0, y0, 1, y1 - y0 + 1)
        cr.fill()
        c.rgb(*lower_right)
        c.rect(x0 + 1, y1, x1 - x0, 1)
        c.rect(x1, y0 + 1, 1, y1 - y0)
        cr.fill()

    for x, y in WINDOWS:
        ring(x - 2, y - 2, x + 21, y + 21, RIM_LIT, RIM_SHADED)
        ring(x - 1, y - 1, x + 20, y + 20, WALL_SHADED, WALL_LIT)
        c.rect(x, y, 20, 20)
        c.rgb(8, 8, 8)
        cr.fill()


def draw_graduations(c):
    cr = c.cr
    c.rgb(*WHITE)
    for i in range(50):
        deg = i * 7.2
        major = i % 5 == 0
        r0 = DIAL_R - (8.0 if major else 4.5)
        r1 = DIAL_R - 1.0
        cr.set_line_width(2.0 if major else 1.0)
        cr.move_to(*c.polar(CX, CY, r0, deg))
        cr.line_to(*c.polar(CX, CY, r1, deg))
        cr.stroke()


def draw_digits(c):
    for d in range(10):
        x, y = c.polar(CX, CY, DIGIT_R, d * 36)
        c.label(str(d), x, y, DIGIT_H, WHITE, weight=1.5, bold=True)


def draw_hatched_patch(c):
    """The low-altitude warning patch below the hub: white and dark bars
    running diagonally, in a thin frame."""
    cr = c.cr
    x, y, w, h = CX - 13, PATCH_TOP, 26, 8
    c.rect(x - 1, y - 1, w + 2, h + 2)
    c.rgb(20, 20, 20)
    cr.fill()
    cr.save()
    c.rect(x, y, w, h)
    cr.clip()
    c.rgb(22, 22, 22)
    c.rect(x, y, w, h)
    cr.fill()
    c.rgb(*WHITE)
    pitch = 4.0
    k = -h
    while k < w + h:
        cr.move_to(x + k, y + h)
        cr.line_to(x + k + pitch / 2, y + h)
        cr.line_to(x + k + pitch / 2 + h, y)
        cr.line_to(x + k + h, y)
        cr.close_path()
        k += pitch
    cr.fill()
    cr.restore()


def draw_encoding(c):
    c.label("ENCODING", CX, PATCH_TOP + 14.5, 5, ORANGE, weight=1.0, bold=True)


# The index marks at each window's middle line, where the setting is read:
# a short bar with a pointed end at the inch window's left edge, and its
# mirror at the millibar window's left edge, the side of that strip's ticks,
# each pointing in at the window from outside its frame.  (first column, last column) of each.
INDEX_MARKS = ((WINDOWS[0][0] - 9, WINDOWS[0][0] - 3), (WINDOWS[1][0] - 10, WINDOWS[1][0] - 3))


def draw_index_mark(c):
    cr = c.cr
    c.rgb(*WHITE)
    for x, y in WINDOWS:
        mid = y + 10
        cr.move_to(x - 10 + (1 if x == WINDOWS[0][0] else 0), mid - 1.1)
        cr.line_to(x - 5.5, mid - 1.1)
        cr.line_to(x - 2.8, mid)
        cr.line_to(x - 5.5, mid + 1.1)
        cr.line_to(x - 10 + (1 if x == WINDOWS[0][0] else 0), mid + 1.1)
        cr.close_path()
        cr.fill()


def draw_knob(c):
    """The knurled setting knob seen end-on, with a soft shadow on the
    bezel below it: the instruments' one knob."""
    c.knob(*KNOB, teeth=26)


def face():
    c = kxdraw.Canvas(157, 157)
    draw_bezel(c)
    draw_dial(c)
    draw_windows(c)
    draw_graduations(c)
    draw_hatched_patch(c)
    draw_index_mark(c)
    draw_knob(c)
    draw_digits(c)
    draw_encoding(c)
    return c


# -- needles ------------------------------------------------------------------

def draw_hub(c, x, y, r):
    cr = c.cr
    c.circle(x, y, r)
    c.rgb(*HUB)
    cr.fill()
    c.circle(x, y, r - 0.5)
    cr.set_source(kxdraw.gradient(cairo.RadialGradient(x - 1.2, y - 1.2, 0.2, x - 1.2, y - 1.2, r),
                                  [(0.0, (92, 92, 94)), (0.7, (50, 50, 52)), (1.0, (36, 36, 38))]))
    cr.fill()
    c.circle(x, y, 1.0)
    c.rgb(24, 24, 26)
    cr.fill()


# The three needles turn on one arbor under one cap: the hundreds needle,
# drawn last, carries the domed cap, and the hubs of the two below it lie
# within the cap at every turn.
CAP_R = 5.3
UNDER_CAP = 3.6


def draw_hub_cap(c, x, y):
    """The common hub cap: a black dome with a bright ring of light towards
    the upper left, the same at every turn."""
    cr = c.cr
    c.circle(x, y, CAP_R)
    c.rgb(14, 14, 15)
    cr.fill()
    c.circle(x, y, CAP_R - 0.6)
    cr.set_source(kxdraw.gradient(cairo.RadialGradient(x - 1.6, y - 1.8, 0.2, x, y, CAP_R),
                                  [(0.0, (150, 150, 152)), (0.35, (70, 70, 72)), (1.0, (22, 22, 24))]))
    cr.fill()


def white_shape(c, points):
    c.polygon(points)
    c.rgb(*WHITE)
    c.cr.fill()


def needle_ten_thousands():
    """A thin shaft from the hub out to the triangle, which lies beyond the
    digits, over the graduations."""
    c = kxdraw.Canvas(69, 15)
    x, y = 5.5, 7.5
    base, tip = x + TRIANGLE[0], x + TRIANGLE[1]
    white_shape(c, [(x, y - 0.5), (base + 0.5, y - 0.5), (base + 0.5, y + 0.5), (x, y + 0.5)])
    white_shape(c, [(base, y - TRIANGLE_HALF), (tip, y), (base, y + TRIANGLE_HALF)])
    draw_hub(c, x, y, UNDER_CAP)
    return c


def needle_thousands():
    """A short broad blade; behind the hub a counterweight close in."""
    c = kxdraw.Canvas(52, 17)
    x, y = 17.5, 8.5
    cr = c.cr
    c.rgb(*TAIL_INK)
    c.rect(x - TAIL + 5.0, y - 1.4, TAIL - 5.0, 2.8)
    cr.fill()
    c.circle(x - TAIL + 3.2, y, 3.2)
    cr.fill()
    c.circle(x - TAIL + 3.2, y, 2.5)
    cr.set_source(kxdraw.gradient(cairo.RadialGradient(x - TAIL + 2.4, y - 1.0, 0.2, x - TAIL + 3.2, y, 3.2),
                                  [(0.0, (46, 46, 48)), (1.0, (16, 16, 17))]))
    cr.fill()
    white_shape(c, [(x, y - 2.4), (26.0, y - 4.6), (36.0, y - 4.4), (51.8, y),
                    (36.0, y + 4.4), (26.0, y + 4.6), (x, y + 2.4)])
    draw_hub(c, x, y, UNDER_CAP)
    return c


def needle_hundreds():
    """A long narrow blade, narrowest where it crosses the digits; a short
    dark tail with a small counterweight."""
    c = kxdraw.Canvas(91, 11)
    x, y = 29.5, 5.5
    cr = c.cr
    c.rgb(*TAIL_INK)
    c.rect(x - TAIL + 4.0, y - 1.0, TAIL - 4.0, 2.0)
    cr.fill()
    c.circle(x - TAIL + 2.6, y, 2.6)
    cr.fill()
    white_shape(c, [(x, y - 1.6), (x + 30.0, y - 1.1), (x + 47.0, y - 0.7), (90.8, y),
                    (x + 47.0, y + 0.7), (x + 30.0, y + 1.1), (x, y + 1.6)])
    draw_hub_cap(c, x, y)
    return c


# -- strips -------------------------------------------------------------------

def millibar_row(m):
    return 6.5 + (m - 950) * 3.5


def inch_row(tenths):
    return 11.5 + (tenths - 281) * 12


# The strips are 22 wide and the windows 20, and a window shows the strip's
# columns 0 to 19: the figures end a column clear of the window's edge (the
# millibar window's right side is its cut one) and start a column clear of
# the ticks.  They are seven rows tall, set pixel by pixel three columns a
# glyph, so that four figures fit the millibar window in solid white.
FIGURES_END = 19
MILLIBAR_END = 18

def strip_millibar():
    c = kxdraw.Canvas(22, 431)
    cr = c.cr
    c.rect(0, 0, 22, 431)
    c.rgb(52, 54, 54)
    cr.fill()
    c.rgb(*WHITE)
    for m in range(948, 1072):
        # one crisp pixel row per tick: a tick on a half row takes the lower
        # of its two rows, which puts 948 on the top row and 1071 on the last
        row = math.floor(millibar_row(m) + 0.5)
        length = 2.0 if (m - 950) % 3 == 0 else 1.0
        c.rect(0, row, length, 1)
        cr.fill()
    for m in range(950, 1071, 3):
        c.pixel_label(str(m), MILLIBAR_END, millibar_row(m) + 0.5, WHITE, kxdraw.PIXEL_FIGURES_3, anchor="right")
    return c


def strip_inch():
    c = kxdraw.Canvas(22, 431)
    cr = c.cr
    # the one-pixel frame is left unpainted: it stays pure black
    c.rect(1, 1, 20, 429)
    c.rgb(16, 16, 16)
    cr.fill()
    c.rgb(*WHITE)
    for t in range(281, 316):
        row = inch_row(t)
        # a two-row tick centred on the line between rows, and a one-pixel
        # tick at every half tenth between them, above the first and below the last
        c.rect(1, row - 0.5, 2.0, 2)
        cr.fill()
        for half in ((-6.0, 6.0) if t == 315 else (-6.0,)):
            c.rect(1, math.floor(row + half), 1.0, 1)
            cr.fill()
        c.pixel_label("%d.%d" % (t // 10, t % 10), FIGURES_END, row + 0.5, WHITE, kxdraw.PIXEL_FIGURES_3,
                      anchor="right")
    return c


# -- windows ------------------------------------------------------------------

OPENING = (1, 1, 1)
CORNER = (58, 58, 54)


def window(cut_right):
    """The 20 x 20 window: opening colour everywhere but the two corners on
    the dial side, cut off by a circle through the middle of that side and
    4 pixels in at the top and bottom rows.  Edge pixels mix the two
    colours by coverage, sampled 8 x 8 per pixel."""
    depth = 4.0
    radius = (100 + depth * depth) / (2 * depth)
    n = 8
    img = Image.new("RGB", (20, 20))
    px = img.load()
    for y in range(20):
        for x in range(20):
            inside = 0
            for sy in range(n):
                for sx in range(n):
                    fx = x + (sx + 0.5) / n
                    fy = y + (sy + 0.5) / n
                    # distance in from the dial-side edge
                    d = 20 - fx if cut_right else fx
                    # circle centred radius in from that edge at mid height
                    if (radius - d) ** 2 + (fy - 10) ** 2 <= radius * radius:
                        inside += 1
            t = inside / (n * n)
            px[x, y] = tuple(round(o * t + k * (1 - t)) for o, k in zip(OPENING, CORNER))
    return img


def main():
    os.makedirs(OUT, exist_ok=True)
    face().save(os.path.join(OUT, "face.bmp"))
    needle_ten_thousands().save(os.path.join(OUT, "needle_ten_thousands.bmp"))
    needle_thousands().save(os.path.join(OUT, "needle_thousands.bmp"))
    needle_hundreds().save(os.path.join(OUT, "needle_hundreds.bmp"))
    strip_millibar().save(os.path.join(OUT, "strip_millibar.bmp"))
    kxdraw.save_bmp(window(True), os.path.join(OUT, "window_millibar.bmp"))
    strip_inch().save(os.path.join(OUT, "strip_inch.bmp"))
    kxdraw.save_bmp(window(False), os.path.join(OUT, "window_inch.bmp"))


if __name__ == "__main__":
    main()
