#!/usr/bin/python3
"""Draws the airspeed indicator's six bitmaps into resources/airspeed_indicator/.

The face is a 157 x 157 picture whose dial centre is the needle's pivot and
the ring's turning centre, gauge pixel (78,78), so everything round is drawn
about (78.5,78.5), the middle of that pixel.

The needle reaches 54 pixels from the pivot, so the airspeed graduations
end at that radius.  Where a speed sits on the dial is the needle's own
mapping: the direction of each dial point of its table, straight between
neighbouring points and carried on past 140 at the slope of the last
segment.  speed_angle() is that mapping, and every graduation, figure and
arc of the face, ring and face band is placed with it, so the needle reads
true at the table's points and close to it between them.

Outside the graduations, from 54 to 69 pixels and from 4 to 8 o'clock, the
turning airspeed ring shows through its window; the face carries a white
band there, lettered as the ring is at setting 0.  The strip window at the
top is a curved slot concentric with the dial; the strip slides behind it
above the face's scale of +30, 0 and -30.

Pure black is see-through: it fills the face outside the bezel, the
needle's background, the ring outside its disc and the two windows outside
their openings, and nothing else.  The windows are decided pixel by pixel
from sampled coverage, so their (1,1,1) openings are exact.

Run with /usr/bin/python3; the output is the same bytes on every run.
"""
import math
import os
import sys

import cairo
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kxdraw  # noqa: E402

OUT = kxdraw.resource_dir("airspeed_indicator")

WHITE = (244, 244, 240)
DIAL = kxdraw.DIAL
CREAM = (236, 226, 190)
GREEN = (40, 170, 70)
YELLOW = (236, 200, 40)
RED = (222, 34, 30)
INK = (30, 30, 30)
BAND = (238, 238, 232)
RING = (225, 225, 225)
HUB = (36, 37, 38)
TAIL_INK = (14, 14, 15)     # the counterweight's arm, a black that stays behind the blade

# The dial centre on pixel (78,78), the needle's pivot and the ring's centre.
CX, CY = 78.5, 78.5
PIVOT = (78, 78)
DIAL_R = 71.0
SCALE_R = 54.0            # the needle's reach: the outer end of the graduations
WINDOW_R = (54.0, 69.2)   # the ring window's band, from 4 to 8 o'clock
WINDOW_DEG = (119.0, 241.0)
STRIP_AT = (56, 14)       # the strip window's place on the face
KNOB = (132.0, 139.0, 11.5)

# Where the strip window runs part empty: the host stands the setting's
# point of the strip on the window's middle column, from the strip's first
# column at -17 to its last at 120, so near either end a part of the 43-column
# window lies beyond the strip.  The strip is ruled to both its ends, so the
# window shows a scale at every other setting.  The guide quotes these, and
# the legibility check holds the strip to them.
PART_EMPTY = ((-17, 0), (103, 120))

# The needle table: dial point and airspeed.
NEEDLE_TABLE = [((78, 26), 0.0), ((106, 32), 40.0), ((128, 97), 80.0),
                ((91, 131), 100.0), ((48, 117), 120.0), ((29, 83), 140.0)]


def point_angle(x, y):
    """Direction of a dial point seen from the pivot, clockwise from up."""
    deg = math.degrees(math.atan2(x - PIVOT[0], PIVOT[1] - y))
    return deg % 360.0


TABLE = [(v, point_angle(x, y)) for (x, y), v in NEEDLE_TABLE]


def speed_angle(v):
    """Where the needle points for airspeed v, in degrees clockwise from up."""
    for (v0, a0), (v1, a1) in zip(TABLE, TABLE[1:]):
        if v <= v1:
            return a0 + (a1 - a0) * (v - v0) / (v1 - v0)
    (v0, a0), (v1, a1) = TABLE[-2], TABLE[-1]
    return a1 + (a1 - a0) * (v - v1) / (v1 - v0)


def figure_size(s, height, squeeze=1.0):
    """The width and height that Canvas.figure gives s."""
    c = kxdraw.Canvas(1, 1, scale=1)
    c.rgb(0, 0, 0, 0)
    return c.figure(s, 0, 0, height, (0, 0, 0), squeeze)


def radial_line(c, r0, r1, deg, width, colour):
    cr = c.cr
    c.rgb(*colour)
    cr.set_line_width(width)
    cr.set_line_cap(cairo.LINE_CAP_BUTT)
    cr.move_to(*c.polar(CX, CY, r0, deg))
    cr.line_to(*c.polar(CX, CY, r1, deg))
    cr.stroke()


def arc_band(c, r0, r1, deg0, deg1, colour):
    """The band between radii r0 and r1 from deg0 to deg1 clockwise."""
    cr = c.cr
    a0, a1 = math.radians(deg0 - 90), math.radians(deg1 - 90)
    cr.new_sub_path()
    cr.arc(CX, CY, r1, a0, a1)
    cr.arc_negative(CX, CY, r0, a1, a0)
    cr.close_path()
    c.rgb(*colour)
    cr.fill()


# -- face ---------------------------------------------------------------------

def draw_bezel(c):
    c.bezel(CX, CY, DIAL_R + 1.4)


def draw_dial(c):
    c.disc(CX, CY, DIAL_R, DIAL)


def draw_ring_band(c):
    """The white band under the ring window, in a dark recess, lettered as
    the ring stands at setting 0."""
    r0, r1 = WINDOW_R
    d0, d1 = WINDOW_DEG
    arc_band(c, r0 - 1.1, r1 + 1.1, d0 - 1.6, d1 + 1.6, (18, 18, 18))
    arc_band(c, r0, r1, d0, d1, BAND)
    ring_scale(c, 90, 121, range(90, 121, 10), 5.4)
    # light caught by the recess's outer lip
    cr = c.cr
    c.rgb(110, 116, 116)
    cr.set_line_width(0.6)
    cr.arc(CX, CY, r1 + 1.4, math.radians(d0 - 90), math.radians(d1 - 90))
    cr.stroke()


def ring_scale(c, first, last, figures, height):
    """Graduations every 5 knots from first up to last and the figures set
    radially, their tops towards the centre, in the band of the window."""
    r0, r1 = WINDOW_R
    for v in range(first, last, 5):
        major = v % 10 == 0
        radial_line(c, r0, r0 + (5.0 if major else 3.2), speed_angle(v), 1.0 if major else 0.7, INK)
    for v in figures:
        deg = speed_angle(v)
        x, y = c.polar(CX, CY, r0 + 9.2, deg)
        c.figure(str(v), x, y, height, INK, 0.9, angle=math.radians(deg + 180))


def draw_arcs(c):
    """Speed ranges: cream (flaps) inside the right-hand figures, green
    along the right and bottom, yellow at the left, red line at 160."""
    arc_band(c, 27.0, 29.4, speed_angle(40), speed_angle(85), CREAM)
    arc_band(c, SCALE_R - 3.6, SCALE_R, speed_angle(48), speed_angle(129), GREEN)
    arc_band(c, SCALE_R - 3.6, SCALE_R, speed_angle(129), speed_angle(160), YELLOW)


def draw_graduations(c):
    for v in range(40, 161, 5):
        major = v % 10 == 0
        radial_line(c, SCALE_R - (8.0 if major else 4.6), SCALE_R, speed_angle(v),
                    1.2 if major else 0.85, WHITE)
    radial_line(c, SCALE_R - 10.0, SCALE_R, speed_angle(160), 3.0, RED)


FIGURE_H = 7


def draw_figures(c):
    """40 to 160 upright, each pulled in until it clears the graduations."""
    clear = SCALE_R - 10.6
    for v in range(40, 161, 20):
        s = str(v)
        w = len(s) * 4.6
        h = FIGURE_H
        a = math.radians(speed_angle(v))
        # half the figure's extent along the radius
        reach = abs(w / 2 * math.sin(a)) + abs(h / 2 * math.cos(a))
        x, y = c.polar(CX, CY, clear - reach, speed_angle(v))
        c.label(s, x, y, FIGURE_H, WHITE, weight=1.5, bold=True)


# The words stand beyond the reach of the needle's tail, TAIL from the pivot.
TAIL = 12.5


# The stop pin the needle comes to rest on past the dial's end, 10 degrees
# short of straight up: a small steel dome on the dial just clockwise of
# the needle's blade there, PIN_R from the pivot, where it reads between the
# temperature scale and AIRSPEED and stays clear of the needle at rest.
PIN_R, PIN_DEG, PIN_SIZE = 30.0, 354.0, 1.5


def draw_stop_pin(c):
    x, y = c.polar(CX, CY, PIN_R, PIN_DEG)
    c.disc(x + 0.4, y + 0.5, PIN_SIZE + 0.3, (8, 8, 9))
    cr = c.cr
    c.circle(x, y, PIN_SIZE)
    cr.set_source(kxdraw.gradient(cairo.RadialGradient(x - 0.5, y - 0.5, 0.1, x, y, PIN_SIZE),
                                  [(0.0, (220, 220, 222)), (1.0, (96, 96, 100))]))
    cr.fill()


def draw_words(c):
    c.label("AIRSPEED", CX, CY - 17.0, 5, WHITE, weight=1.0)
    c.label("KNOTS", CX, CY + 18.0, 5, WHITE, weight=1.0)


# The temperature scale under the strip window: the first tick's column and
# the columns between ticks, and the figures, seven pixels tall, set pixel
# by pixel under the +30, 0 and -30 ticks about their middle row.  The
# needle crosses the scale at rest (straight up, columns 77 to 79) and on
# its stop pin 10 degrees short of that (columns 69 to 72 in the figures'
# rows): the figures stand in the lanes between, a pixel clear of both.
SCALE_TICKS = (60, 5)
SCALE_ROW = 35.0
SCALE_FIGURES = (("+30", 60.0), ("0", 74.5), ("\u2212" + "30", 90.0))


def draw_strip_window(c):
    """A dark recess around the strip window, and the temperature scale
    under it: ticks every 10 degrees with +30, 0 and -30."""
    cr = c.cr
    x0, y0 = STRIP_AT
    mask = strip_window_mask()
    c.rgb(16, 16, 16)
    for y, row in enumerate(mask):
        for x, open_ in enumerate(row):
            if open_:
                c.rect(x0 + x - 1.0, y0 + y - 1.0, 3.0, 3.0)
    cr.fill()
    c.rgb(104, 110, 110)
    cr.set_line_width(0.6)
    cr.arc(CX, CY, 52.0 - 0.6, math.radians(-20.5 - 90), math.radians(20.5 - 90))
    cr.stroke()
    # ticks on whole pixel columns, one pixel wide, two rows long: the
    # figures stand below them with a clear row between
    for i, t in enumerate(range(30, -31, -10)):
        x = SCALE_TICKS[0] + i * SCALE_TICKS[1]
        c.rect(x, 28, 1, 2)
        c.rgb(*WHITE)
        cr.fill()
    # each figure under its tick; the 0 a little left of its own, clear of
    # the needle, which rests straight up at 0 knots
    for t, x in SCALE_FIGURES:
        c.pixel_label(t, x, SCALE_ROW, WHITE, kxdraw.PIXEL_FIGURES_4)


def marble(x, y):
    """A swirled light-and-dark value in 0..1 at gauge-pixel offset (x,y)
    in the knob's box: veins along a sine turned by turbulence."""
    t = 0.0
    amp, f = 1.0, 0.2
    for _ in range(3):
        t += amp * value_noise(x * f, y * f)
        amp *= 0.5
        f *= 2.0
    v = 0.5 + 0.5 * math.sin(x * 0.35 + y * 0.2 + 3.0 * t)
    return v ** 2


def value_noise(x, y):
    xi, yi = math.floor(x), math.floor(y)
    fx, fy = x - xi, y - yi
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

    def lattice(i, j):
        n = (i * 374761393 + j * 668265263) & 0xFFFFFFFF
        n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
        return ((n ^ (n >> 16)) & 0xFFFF) / 65535.0

    top = lattice(xi, yi) + (lattice(xi + 1, yi) - lattice(xi, yi)) * sx
    bottom = lattice(xi, yi + 1) + (lattice(xi + 1, yi + 1) - lattice(xi, yi + 1)) * sx
    return top + (bottom - top) * sy


def marble_pattern(kx, ky, r, scale):
    """The knob's marbled surface as a cairo pattern over its box."""
    size = int(math.ceil(2 * r * scale)) + 2
    stride = cairo.ImageSurface.format_stride_for_width(cairo.FORMAT_ARGB32, size)
    data = bytearray(stride * size)
    # a few broad veins, not a grain: at 1:1 the end face reads as one
    # glossy cap, as the other knobs' do
    dark, light = (44, 44, 46), (112, 110, 106)
    for j in range(size):
        for i in range(size):
            t = marble(i / scale, j / scale)
            r_, g_, b_ = (round(d + (l - d) * t) for d, l in zip(dark, light))
            o = j * stride + i * 4
            data[o:o + 4] = bytes((b_, g_, r_, 255))
    surface = cairo.ImageSurface.create_for_data(data, cairo.FORMAT_ARGB32, size, size, stride)
    pattern = cairo.SurfacePattern(surface)
    ox, oy = kx - r - 1.0 / scale, ky - r - 1.0 / scale
    pattern.set_matrix(cairo.Matrix(xx=scale, yy=scale, x0=-ox * scale, y0=-oy * scale))
    pattern.set_filter(cairo.FILTER_BILINEAR)
    return pattern, data


def draw_knob(c):
    """The setting knob in the case's lower right corner: the instruments'
    one knurled knob, its end face a marbled cap glossed from the light."""
    def marbled(c, kx, ky, r):
        cr = c.cr
        pattern, keep = marble_pattern(kx, ky, r, c.scale)
        c.circle(kx, ky, r)
        cr.set_source(pattern)
        cr.fill()
        c.circle(kx, ky, r)
        g = cairo.RadialGradient(kx - 0.3 * r, ky - 0.35 * r, 0.5, kx, ky, r)
        g.add_color_stop_rgba(0.0, 1, 1, 1, 0.35)
        g.add_color_stop_rgba(0.5, 1, 1, 1, 0.0)
        g.add_color_stop_rgba(1.0, 0, 0, 0, 0.35)
        cr.set_source(g)
        cr.fill()
        c.surface.flush()
        del keep

    kx, ky, r = KNOB
    c.knob(kx, ky, r, teeth=28, end_face=marbled)


def face():
    c = kxdraw.Canvas(157, 157)
    draw_bezel(c)
    draw_dial(c)
    draw_ring_band(c)
    draw_strip_window(c)
    draw_arcs(c)
    draw_graduations(c)
    draw_knob(c)
    draw_figures(c)
    draw_words(c)
    draw_stop_pin(c)
    return c


# -- needle -------------------------------------------------------------------

def needle():
    """Pointing to 3 o'clock with the hub on pivot pixel (26,8): a white
    blade to the point at the right end, a short dark arm back to a small
    counterweight disc, within TAIL of the pivot so that it never reaches
    the words."""
    c = kxdraw.Canvas(81, 13)
    cr = c.cr
    x, y = 26.5, 8.5
    cw = x - TAIL + 3.0         # the counterweight's middle
    c.rgb(*TAIL_INK)
    c.rect(cw, y - 1.1, x - cw, 2.2)
    cr.fill()
    c.circle(cw, y, 3.0)
    cr.fill()
    c.circle(cw, y, 2.4)
    cr.set_source(kxdraw.gradient(cairo.RadialGradient(cw - 0.8, y - 0.9, 0.2, cw, y, 3.0),
                                  [(0.0, (50, 50, 52)), (1.0, (16, 16, 17))]))
    cr.fill()
    # broad by the hub, narrow where it crosses the figures
    c.polygon([(x, y - 1.8), (x + 8.0, y - 1.5), (x + 18.0, y - 0.6), (76.0, y - 0.6), (80.9, y),
               (76.0, y + 0.6), (x + 18.0, y + 0.6), (x + 8.0, y + 1.5), (x, y + 1.8)])
    c.rgb(*WHITE)
    cr.fill()
    c.circle(x, y, 4.0)
    c.rgb(*HUB)
    cr.fill()
    c.circle(x, y, 3.5)
    cr.set_source(kxdraw.gradient(cairo.RadialGradient(x - 1.3, y - 1.3, 0.2, x, y, 4.0),
                                  [(0.0, (96, 96, 98)), (0.7, (50, 50, 52)), (1.0, (34, 34, 36))]))
    cr.fill()
    c.circle(x, y, 1.0)
    c.rgb(22, 22, 24)
    cr.fill()
    return c


# -- ring ---------------------------------------------------------------------

def ring():
    """The airspeed ring at setting 0: a light grey disc whose scale lies in
    the window's band, 80 to 160 set radially, its centre marked."""
    c = kxdraw.Canvas(157, 157)
    cr = c.cr
    c.circle(CX, CY, WINDOW_R[1] + 1.0)
    c.rgb(*RING)
    cr.fill()
    c.circle(CX, CY, WINDOW_R[1] + 0.6)
    c.rgb(150, 150, 150)
    cr.set_line_width(0.7)
    cr.stroke()
    ring_scale(c, 60, 181, range(80, 161, 20), 6.0)
    c.rgb(*INK)
    cr.set_line_width(0.8)
    for dx, dy in ((-4, 0), (0, -4)):
        cr.move_to(CX + dx, CY + dy)
        cr.line_to(CX - dx, CY - dy)
    cr.stroke()
    c.circle(CX, CY, 1.2)
    cr.fill()
    return c


# -- strip --------------------------------------------------------------------

STRIP_W, STRIP_H = 167, 17
STRIP_FIRST = 27.6     # the column of figure 0's tick
STRIP_STEP = 4.85      # columns per unit
# The figures, every second unit, seven pixels tall about their middle row,
# in the window's open rows 1 to 8, set pixel by pixel in solid ink three
# columns a glyph so that two-figure numbers keep two or three columns
# apart; the ticks below them from row STRIP_TICK_TOP, a clear row between.
STRIP_FIGURE_ROW = 5.0
STRIP_TICK_TOP = 10


def strip():
    """White, a tick per unit and the figures 0 to 28 on the even ones; the
    ticks run on to the strip's left end, so that the window shows a scale
    wherever the strip fills it."""
    c = kxdraw.Canvas(STRIP_W, STRIP_H)
    cr = c.cr
    c.rect(0, 0, STRIP_W, STRIP_H)
    c.rgb(*WHITE)
    cr.fill()
    for u in range(-5, 29):
        x = math.floor(STRIP_FIRST + u * STRIP_STEP)
        major = u % 2 == 0
        c.rgb(*INK)
        c.rect(x, STRIP_TICK_TOP if major else STRIP_TICK_TOP + 1, 1, 13 - STRIP_TICK_TOP)
        cr.fill()
    for u in range(0, 29, 2):
        c.pixel_label(str(u), math.floor(STRIP_FIRST + u * STRIP_STEP) + 0.5, STRIP_FIGURE_ROW, INK,
                      kxdraw.PIXEL_FIGURES_3)
    return c


# -- windows ------------------------------------------------------------------

OPENING = (1, 1, 1)
SAMPLES = 8


def mask_image(width, height, inside):
    """An opening of (1,1,1) wherever at least half of a pixel's samples are
    inside, pure black elsewhere."""
    img = Image.new("RGB", (width, height))
    px = img.load()
    for y in range(height):
        for x in range(width):
            n = sum(inside(x + (i + 0.5) / SAMPLES, y + (j + 0.5) / SAMPLES)
                    for j in range(SAMPLES) for i in range(SAMPLES))
            if 2 * n >= SAMPLES * SAMPLES:
                px[x, y] = OPENING
    return img


def in_ring_window(x, y):
    dx, dy = x - CX, y - CY
    r = math.hypot(dx, dy)
    deg = math.degrees(math.atan2(dx, -dy)) % 360.0
    return WINDOW_R[0] <= r <= WINDOW_R[1] and WINDOW_DEG[0] <= deg <= WINDOW_DEG[1]


def in_strip_window(x, y):
    """An oval 41 columns wide, widest on the line between rows 4 and 5: an
    ellipse above that line, a flatter-sided curve below it reaching down to
    the last row, whose middle is cut away by an arc about a centre 59.5
    rows below, so that the last row is open only at its two ends."""
    ex, ey, a = 21.5, 5.0, 20.6
    if y < ey:
        if ((x - ex) / a) ** 2 + ((y - ey) / 4.3) ** 2 > 1.0:
            return False
    elif abs((x - ex) / a) ** 1.6 + abs((y - ey) / 8.4) ** 1.6 > 1.0:
        return False
    return math.hypot(x - ex, y - (ey + 59.5)) >= 52.1


def strip_window_mask():
    img = mask_image(43, 14, in_strip_window)
    return [[img.getpixel((x, y)) == OPENING for x in range(43)] for y in range(14)]


def main():
    os.makedirs(OUT, exist_ok=True)
    face().save(os.path.join(OUT, "face.bmp"))
    needle().save(os.path.join(OUT, "needle.bmp"))
    ring().save(os.path.join(OUT, "ring.bmp"))
    kxdraw.save_bmp(mask_image(157, 157, in_ring_window), os.path.join(OUT, "ring_window.bmp"))
    strip().save(os.path.join(OUT, "strip.bmp"))
    kxdraw.save_bmp(mask_image(43, 14, in_strip_window), os.path.join(OUT, "strip_window.bmp"))


if __name__ == "__main__":
    main()
