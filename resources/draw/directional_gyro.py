"""Draws the six bitmaps of kx_DG into resources/directional_gyro/.

    /usr/bin/python3 resources/draw/directional_gyro.py

The card and the bug turn over a plain dial, so their marks are laid on a
thin rim of the dial's own colour: the reduced edge pixels then blend into
the dial as they would on the real instrument, while everything else stays
pure black (see-through).  The glass turns over everything, so its symbols
keep a dark outline instead.  A pixel (x, y) of the description is the
cairo square from (x, y) to (x + 1, y + 1); centres are at +0.5.

The opaque colours are reduced to 255 here, by coverage, before the shared
writer sees them: a median cut by pixel count would fold the few yellow
pixels of the top index mark into the white ones.
"""
import math
import os

import cairo
from PIL import Image

import kxdraw
from kxdraw import Canvas, resource_dir, save_bmp

OUT = resource_dir("directional_gyro")

WHITE = (244, 242, 236)
YELLOW = (240, 196, 40)
TAN = (214, 178, 118)
DIAL = kxdraw.DIAL                  # the house dial colour; plain inside the card's reach
HOUSING = (60, 61, 64)
HOUSING_LIGHT = (92, 93, 97)
HOUSING_DARK = (30, 31, 33)
OUTLINE = (24, 22, 20)
LETTERING = (226, 226, 220)

CX, CY = 81.5, 78.5                 # the pivot pixel (81, 78)
DIAL_R = 68.0


def save(c, name):
    keep = sorted(set(item["colour"] for item in c.lettering))
    rgb = c.image()
    w, h = rgb.size
    px = rgb.load()
    # a single see-through pixel amid the matte (in a figure's counter)
    # shows the same dial colour: make it the matte, so the outline has no
    # lone pixels that the host's filter would turn into a speck
    for y in range(1, h - 1):
        for x in range(1, w - 1):
            if px[x, y] == (0, 0, 0) and all(px[q] != (0, 0, 0) for q in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1))):
                px[x, y] = DIAL
    original = rgb.copy().load()
    w, h = rgb.size
    px = rgb.load()
    see_through = [(x, y) for y in range(h) for x in range(w) if px[x, y] == (0, 0, 0)]
    fill = next((px[x, y] for y in range(h) for x in range(w) if px[x, y] != (0, 0, 0)), (1, 1, 1))
    for p in see_through:
        px[p] = fill
    q = rgb.quantize(colors=255 - len(keep), method=Image.Quantize.MAXCOVERAGE, kmeans=4,
                     dither=Image.Dither.NONE).convert("RGB")
    qp = q.load()
    for y in range(h):
        for x in range(w):
            if qp[x, y] == (0, 0, 0):
                qp[x, y] = (1, 1, 1)
            if original[x, y] in keep:
                qp[x, y] = original[x, y]
    for p in see_through:
        qp[p] = (0, 0, 0)
    save_bmp(q, os.path.join(OUT, name), keep=keep)


def matted(c, draw_path, colour, rim=0.9, matte=DIAL):
    """Fills a path with colour over a rim of the matte colour around it."""
    cr = c.cr
    draw_path()
    c.rgb(*matte)
    cr.set_line_width(2 * rim)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.stroke_preserve()
    cr.fill()
    draw_path()
    c.rgb(*colour)
    cr.fill()


# -- 0x2100 housing and dial ---------------------------------------------------

def housing():
    c = Canvas(163, 163)
    cr = c.cr
    # the housing stops six rows short of the bottom: rows 157 to 162 stay black
    c.rounded_rect(0, 0, 163, 157, 30)
    g = cairo.LinearGradient(0, 0, 0, 157)
    g.add_color_stop_rgb(0, *(v / 255 for v in HOUSING_LIGHT))
    g.add_color_stop_rgb(0.45, *(v / 255 for v in HOUSING))
    g.add_color_stop_rgb(1, *(v / 255 for v in HOUSING_DARK))
    cr.set_source(g)
    cr.fill()
    # a bevel just inside the edge
    c.rounded_rect(1.2, 1.2, 160.6, 154.6, 29)
    c.rgb(120, 121, 125, 0.55)
    cr.set_line_width(1.0)
    cr.stroke()

    # mounting screws in the two upper corners; the knobs take the lower ones
    for sx in (13.5, 149.5):
        c.screw(sx, 13.5, turn=35 if sx < 80 else -20, socket=HOUSING_DARK)

    # bezel ring: shadowed above, lit below, as a recess in the housing
    c.circle(CX, CY, DIAL_R + 2.5)
    g = cairo.LinearGradient(0, CY - DIAL_R, 0, CY + DIAL_R)
    g.add_color_stop_rgb(0, 0.08, 0.08, 0.09)
    g.add_color_stop_rgb(1, 0.40, 0.40, 0.42)
    cr.set_source(g)
    cr.fill()

    # the dial: plain where the card and the bug turn, darkening at its edge
    c.circle(CX, CY, DIAL_R)
    g = cairo.RadialGradient(CX, CY, 62, CX, CY, DIAL_R)
    g.add_color_stop_rgb(0, *(v / 255 for v in DIAL))
    g.add_color_stop_rgb(1, *(v * 0.7 / 255 for v in DIAL))
    cr.set_source(g)
    cr.fill()

    # eight index marks every 45 degrees, the top one yellow
    for i in range(8):
        deg = i * 45
        tip = c.polar(CX, CY, 61.5, deg)
        b1 = c.polar(CX, CY, 67.5, deg - 3.0)
        b2 = c.polar(CX, CY, 67.5, deg + 3.0)
        c.polygon([tip, b1, b2])
        c.rgb(*(YELLOW if i == 0 else WHITE)).fill()

    # the centre dot, pixel (81, 78)
    c.circle(CX, CY, 1.6)
    c.rgb(*WHITE).fill()

    # lettering on the housing, above the top mark and below the bottom one
    c.label("HEADING", CX, 4.0, 6, LETTERING, bold=True, track=0.4)
    c.label("DIRECTIONAL GYRO", CX, 152.0, 6, LETTERING, bold=True, track=0.3)
    return c


# -- 0x2200 compass card -------------------------------------------------------

# The card's figures stand inside FIGURES_R of its centre, so that the
# heading bug, which rides the rim from 46 pixels out, never reaches them.
FIGURES_R = 44.0
FIGURES_AT = 38.5           # the middle of the figures, from the centre


def card():
    c = Canvas(123, 123)
    cr = c.cr
    ox = oy = 61.5                  # the centre pixel (61, 61)
    cr.set_line_cap(cairo.LINE_CAP_BUTT)
    for deg in range(0, 360, 5):
        long_mark = deg % 10 == 0
        inner = 52.0 if long_mark else 56.0
        # wide enough to stay whole when the card turns and is filtered
        width = 2.6 if long_mark else 1.8
        a = math.radians(deg)
        s, k = math.sin(a), math.cos(a)
        hx, hy = k * width / 2, s * width / 2   # half width across the mark

        def mark(inner=inner, s=s, k=k, hx=hx, hy=hy):
            p = [(ox + r * s, oy - r * k) for r in (inner, 60.6)]
            c.polygon([(p[0][0] - hx, p[0][1] - hy), (p[1][0] - hx, p[1][1] - hy),
                       (p[1][0] + hx, p[1][1] + hy), (p[0][0] + hx, p[0][1] + hy)])
        matted(c, mark, WHITE, rim=0.6)

    labels = {0: "N", 90: "E", 180: "S", 270: "W"}
    for deg in range(0, 360, 30):
        s = labels.get(deg, str(deg // 10))
        cardinal = deg in labels
        x, y = c.polar(ox, oy, FIGURES_AT, deg)
        size = 11.5 if cardinal else 9.5

        def figure(k, s=s, x=x, y=y, size=size, deg=deg):
            return k.text_path(s, x, y, size, True, angle=math.radians(deg))
        matted(c, lambda: figure(c), WHITE, rim=0.7)

        def alone(k, figure=figure):
            figure(k)
            k.rgb(*WHITE).fill()
        c.marks.append({"text": s, "coverage": c.coverage(alone)})
    return c


# -- 0x1900 heading bug --------------------------------------------------------

def bug():
    """The heading bug: a solid tan block over the card's rim with a V
    notch cut into its outer edge, the notch's point on the set heading;
    a dark edge all round parts it from the ticks it covers, and its inner
    face and the notch's walls are shaded by the one light as raised."""
    # stored pointing to 3 o'clock: column 0 lies 46 pixels right of the pivot
    c = Canvas(19, 19)
    cr = c.cr
    shape = [(1.4, 2.0), (17.6, 2.0), (17.6, 4.4), (9.8, 9.5), (17.6, 14.6),
             (17.6, 17.0), (1.4, 17.0)]
    c.polygon(shape)
    cr.set_line_join(cairo.LINE_JOIN_MITER)
    c.rgb(*OUTLINE)
    cr.set_line_width(1.6)
    cr.stroke_preserve()
    g = cairo.LinearGradient(1.4, 2.0, 17.6, 17.0)
    g.add_color_stop_rgb(0.0, *(min(255, v + 24) / 255 for v in TAN))
    g.add_color_stop_rgb(1.0, *(v * 0.78 / 255 for v in TAN))
    cr.set_source(g)
    cr.fill()
    return c


# -- 0x2300 glass --------------------------------------------------------------

def glass():
    c = Canvas(163, 163)
    cr = c.cr
    cr.set_line_join(cairo.LINE_JOIN_MITER)

    # lubber line, columns 77 to 85 and rows 9 to 32: a head and a slim stem
    lubber = [(77.0, 9.0), (86.0, 9.0), (83.0, 17.0), (82.3, 33.0), (80.7, 33.0), (80.0, 17.0)]
    c.polygon(lubber)
    c.rgb(*OUTLINE).fill()
    inset = [(78.4, 10.0), (84.6, 10.0), (82.2, 17.2), (81.7, 31.6), (81.3, 31.6), (80.8, 17.2)]
    c.polygon(inset)
    c.rgb(*YELLOW).fill()

    # aircraft symbol, cross on column 81 and row 77: nose at row 67, wing
    # tips at columns 65 and 97, tail at row 97; a dark outline all round
    # parts it from the card below
    ax, ay = 81.5, 77.5
    plane = [
        (ax, 67.7), (ax + 2.2, 70.5), (ax + 2.2, ay - 1.6), (97.0, ay - 1.2), (98.0, ay + 1.6),
        (ax + 2.2, ay + 2.2), (ax + 1.4, 92.0), (ax + 7.5, 94.0), (ax + 7.5, 97.5),
        (ax - 7.5, 97.5), (ax - 7.5, 94.0), (ax - 1.4, 92.0), (ax - 2.2, ay + 2.2),
        (65.0, ay + 1.6), (66.0, ay - 1.2), (ax - 2.2, ay - 1.6), (ax - 2.2, 70.5),
    ]
    c.polygon(plane)
    c.rgb(*OUTLINE)
    cr.set_line_width(1.2)
    cr.stroke_preserve()
    c.rgb(*WHITE).fill()
    c.circle(ax, ay, 1.4)
    c.rgb(*OUTLINE).fill()
    return c


# -- 0x2000 and 0x1800 knob faces -----------------------------------------------

def card_knob():
    """The instruments' one knob, end-on and without its shadow (it turns);
    on its face a diagonal row of four light marks."""
    c = Canvas(29, 29)
    k = 14.5                        # the centre pixel (14, 14)

    def marks(c, kx, ky, r):
        # four short dashes along the diagonal, a dark edge round each: the
        # knob's index line, read as one line at 1:1
        cr = c.cr
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        for width, colour in ((2.6, OUTLINE), (1.3, (236, 236, 230))):
            for i in range(4):
                d = (i - 1.5) * 4.0
                x, y = kx + d * 0.7071, ky - d * 0.7071
                cr.move_to(x - 1.1, y + 1.1)
                cr.line_to(x + 1.1, y - 1.1)
            cr.set_line_width(width)
            c.rgb(*colour).stroke()
        cr.set_line_cap(cairo.LINE_CAP_BUTT)

    c.knob(k, k, 14.2, teeth=24, end_face=marks, shadow=False)
    return c


def bug_knob():
    """The same knob bearing the heading-bug symbol, notch up, in tan with
    a dark edge so that it reads at 1:1."""
    c = Canvas(29, 29)
    k = 14.5

    def symbol(c, kx, ky, r):
        shape = [(kx - 5.5, ky - 4.0), (kx - 2.2, ky - 4.0), (kx, ky - 0.6), (kx + 2.2, ky - 4.0),
                 (kx + 5.5, ky - 4.0), (kx + 5.5, ky + 4.5), (kx - 5.5, ky + 4.5)]
        c.polygon(shape)
        c.cr.set_line_width(1.2)
        c.rgb(*OUTLINE).stroke_preserve()
        c.rgb(*TAN).fill()

    c.knob(k, k, 14.2, teeth=24, end_face=symbol, shadow=False)
    return c


DRAWINGS = {"housing.bmp": housing, "card.bmp": card, "bug.bmp": bug, "glass.bmp": glass,
            "card_knob.bmp": card_knob, "bug_knob.bmp": bug_knob}


if __name__ == "__main__":
    for name, draw in DRAWINGS.items():
        save(draw(), name)
