"""Draws the bitmaps of kx_quadrant, the engine control quadrant.

The face is see-through but for three vertical slots, each a grey metal
track with a near-black groove down its middle whose ends are rounded.
The knobs are the usual colour code of engine controls: a black barrel
throttle grip, a blue faceted propeller knob, a red scalloped mixture knob,
each on a steel lever shaft.  Light falls from the upper left on every part
(kxdraw's one light).

Run with /usr/bin/python3; writes resources/control_quadrant/*.bmp.
"""
import math
import os
import sys

import cairo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kxdraw import Canvas, resource_dir, save_bmp, shade  # noqa: E402

OUT = resource_dir("control_quadrant")

# -- the face --------------------------------------------------------------
# Each slot is 16 columns wide from row 31 to the bottom; the groove is six
# columns wide in the middle, rounded at its top end.
SLOTS = (61, 152, 221)
SLOT_W, SLOT_TOP = 16, 31
GROOVE_W, GROOVE_TOP = 6, 34
# The feet: the track ends round a row above the gauge's last, the groove
# three rows within it, as their tops do.
SLOT_FOOT, GROOVE_FOOT = 199.0, 196.0


def face():
    c = Canvas(259, 200)
    cr = c.cr
    for x0 in SLOTS:
        cx = x0 + SLOT_W / 2
        # the track: brushed grey, lit on its left edge, shaded on its right
        track = cairo.LinearGradient(x0, 0, x0 + SLOT_W, 0)
        for at, g in ((0.0, 200), (0.08, 184), (0.3, 156), (0.7, 138), (0.92, 112), (1.0, 84)):
            track.add_color_stop_rgb(at, g / 255.0, g / 255.0, (g + 4) / 255.0)
        cr.set_source(track)
        r = 3.0
        cr.new_path()
        cr.arc(x0 + r, SLOT_FOOT - r, r, 0.5 * math.pi, math.pi)
        cr.line_to(x0, SLOT_TOP + r)
        cr.arc(x0 + r, SLOT_TOP + r, r, math.pi, 1.5 * math.pi)
        cr.arc(x0 + SLOT_W - r, SLOT_TOP + r, r, 1.5 * math.pi, 2 * math.pi)
        cr.arc(x0 + SLOT_W - r, SLOT_FOOT - r, r, 0, 0.5 * math.pi)
        cr.close_path()
        cr.fill()
        # a lighter lip along the top end of the track
        top = cairo.LinearGradient(0, SLOT_TOP, 0, SLOT_TOP + 3)
        top.add_color_stop_rgba(0.0, 1, 1, 1, 0.35)
        top.add_color_stop_rgba(1.0, 1, 1, 1, 0.0)
        cr.set_source(top)
        cr.rectangle(x0 + 1, SLOT_TOP, SLOT_W - 2, 3)
        cr.fill()
        # the groove: a bright bevel on its lower right wall, then the dark
        # channel, rounded at the top so its first rows are narrower
        gr = GROOVE_W / 2
        for dx, dy, colour, grow in ((0.6, 0.6, (214, 214, 218), 0.6),
                                     (-0.4, -0.4, (40, 40, 44), 0.5),
                                     (0.0, 0.0, (16, 16, 18), 0.0)):
            c.rgb(*colour)
            cr.new_path()
            cr.arc(cx + dx, GROOVE_TOP + gr + dy, gr + grow, math.pi, 2 * math.pi)
            cr.arc(cx + dx, GROOVE_FOOT - gr + dy, gr + grow, 0, math.pi)
            cr.close_path()
            cr.fill()
        # a faint sheen down the middle of the channel's floor
        floor = cairo.LinearGradient(cx - gr, 0, cx + gr, 0)
        floor.add_color_stop_rgba(0.0, 0, 0, 0, 0.0)
        floor.add_color_stop_rgba(0.55, 0.35, 0.35, 0.38, 0.35)
        floor.add_color_stop_rgba(1.0, 0, 0, 0, 0.0)
        cr.set_source(floor)
        cr.rectangle(cx - gr + 1, GROOVE_TOP + gr + 2, GROOVE_W - 2, GROOVE_FOOT - gr - 2 - (GROOVE_TOP + gr + 2))
        cr.fill()
    return c


# -- the levers -------------------------------------------------------------
# A knob moves 174 rows over the lever's travel (its scale times 16384) and
# the gauge is 200 rows tall, so only the rows of its bitmap that lie on the
# gauge at both ends of the travel can carry the knob: those below row
# TOP (cut off above the gauge at full travel) and above row BOTTOM (cut off
# below it at idle).  Each knob is drawn within those rows, centred on its
# slot, and the rows below it carry the lever's shaft down into the slot.
# The drawn knob stands at the foot of its slot at 0 and at the gauge's top
# edge at 16384 with its shaft entering the slot below it.
#
#   lever       bitmap     at (x, y)   rows whole    slot centre in bitmap
LEVERS = {
    "throttle": dict(size=(128, 59), at=(0, 153), rows=(21, 46), centre=69.0),
    "propeller": dict(size=(44, 75), at=(140, 156), rows=(18, 43), centre=20.0),
    "mixture": dict(size=(70, 62), at=(213, 157), rows=(17, 42), centre=16.0),
}


def lever_shaft(c, lever, width=5.0):
    """The polished steel shaft from under the knob to the bitmap's foot,
    round in section and lit from the left."""
    cr = c.cr
    cx, top, h = lever["centre"], lever["rows"][1] - 2.0, lever["size"][1]
    g = cairo.LinearGradient(cx - width / 2, 0, cx + width / 2, 0)
    for at, v in ((0.0, 70), (0.2, 190), (0.38, 232), (0.6, 150), (0.85, 84), (1.0, 52)):
        g.add_color_stop_rgb(at, v / 255.0, v / 255.0, (v + 6) / 255.0)
    cr.set_source(g)
    cr.rectangle(cx - width / 2, top, width, h - top)
    cr.fill()
    # the knob's shadow falls on the shaft just below it
    g = cairo.LinearGradient(0, top, 0, top + 5)
    g.add_color_stop_rgba(0.0, 0, 0, 0, 0.65)
    g.add_color_stop_rgba(1.0, 0, 0, 0, 0.0)
    cr.set_source(g)
    cr.rectangle(cx - width / 2, top, width, 5)
    cr.fill()


def lever_bitmap(name, width=5.0):
    """A lever's bitmap begun: its canvas with the shaft drawn, and the
    lever's record."""
    lever = LEVERS[name]
    c = Canvas(*lever["size"])
    lever_shaft(c, lever, width)
    return c, lever


# The throttle grip: a smooth black barrel lying across its lever, shaded
# column by column as a cylinder whose ends are rounded off.  It is a hand's
# width, GRIP_HALF_W either side of the lever: wider than the other knobs so
# that the hand finds it first, yet leaving the plate beside it bare for the
# legend at the top of its travel.
GRIP_HALF_W = 24.0


def throttle_grip():
    c, lever = lever_bitmap("throttle", width=6.0)
    cr = c.cr
    top, bottom = lever["rows"][0] + 0.3, lever["rows"][1] + 0.7
    cy, half_w = (top + bottom) / 2, GRIP_HALF_W
    x0, x1 = lever["centre"] - half_w, lever["centre"] + half_w
    end_r, mid_r = (bottom - top) / 2 - 2.2, (bottom - top) / 2
    cap = 5.0
    base = (40, 40, 44)

    def half_height(x):
        t = (x - (x0 + x1) / 2) / half_w
        r = end_r + (mid_r - end_r) * (1 - t * t)
        e = min(x - x0, x1 - x)
        if e < cap:
            r *= math.sqrt(max(0.0, 1 - ((cap - e) / cap) ** 2))
        return r

    step = 1.0 / c.scale
    x = x0
    while x < x1:
        xm = x + step / 2
        hh = half_height(xm)
        if hh > 0.05:
            t = (xm - (x0 + x1) / 2) / half_w
            lean = 0.9 * t
            e = min(xm - x0, x1 - xm)
            if e < cap:
                lean += (1 if t > 0 else -1) * (cap - e) / cap * 2.5
            g = cairo.LinearGradient(0, cy - hh, 0, cy + hh)
            for i in range(17):
                v = -1 + 2 * i / 16.0
                nz = math.sqrt(max(0.0, 1 - v * v))
                col = shade((lean * nz * 0.3, v, nz), base, ambient=0.45, diffuse=1.1,
                            specular=0.5 if e >= cap else 0.2, shine=28)
                if v > 0.75:
                    col = tuple(min(255, cc + 40 * (v - 0.75) / 0.25 * (1 - abs(v) ** 8)) for cc in col)
                g.add_color_stop_rgb(i / 16.0, *(cc / 255.0 for cc in col))
            cr.set_source(g)
            cr.rectangle(x, cy - hh, step, 2 * hh)
            cr.fill()
        x += step
    return c


# The propeller knob: an eight-sided prism lying across its lever, seen
# from a little to its left, so that its darker end face shows at the left.
def propeller_knob():
    c, lever = lever_bitmap("propeller")
    cr = c.cr
    top, bottom = lever["rows"][0] + 0.3, lever["rows"][1] + 0.7
    sides, radius = 8, (bottom - top) / 2
    cy = (top + bottom) / 2
    tilt = math.radians(10)
    left, right = lever["centre"] - 18.0, lever["centre"] + 18.0
    x_end = left + radius * math.sin(tilt)
    blue = (40, 112, 235)

    def vertex(k):
        a = 2 * math.pi * k / sides
        return -math.cos(a) * radius, math.sin(a) * radius

    for k in range(sides):
        (y1, z1), (y2, z2) = vertex(k), vertex(k + 1)
        am = 2 * math.pi * (k + 0.5) / sides
        ny, nz = -math.cos(am), math.sin(am)
        if nz <= 0:
            continue
        colour = shade((0.0, ny, nz), blue, ambient=0.40, diffuse=0.85, specular=0.22, shine=18)
        xa1, xa2 = x_end - z1 * math.sin(tilt), x_end - z2 * math.sin(tilt)
        g = cairo.LinearGradient(left, 0, right, 0)
        g.add_color_stop_rgb(0.0, *(min(255, v * 1.08) / 255.0 for v in colour))
        g.add_color_stop_rgb(0.75, *(v / 255.0 for v in colour))
        g.add_color_stop_rgb(1.0, *(v * 0.62 / 255.0 for v in colour))
        cr.set_source(g)
        cr.new_path()
        cr.move_to(xa1, cy + y1)
        cr.line_to(right, cy + y1)
        cr.line_to(right, cy + y2)
        cr.line_to(xa2, cy + y2)
        cr.close_path()
        cr.fill()
    for k in range(1, sides // 2):
        y, z = vertex(k)
        xa = x_end - z * math.sin(tilt)
        cr.set_line_width(0.6)
        c.rgb(200, 225, 255, 0.45 if y < 0 else 0.25)
        cr.move_to(xa + 0.5, cy + y)
        cr.line_to(right - 1.5, cy + y)
        cr.stroke()
    # the end face, the octagon nearly edge-on, darker blue and reaching a
    # little past the facets so that no bright edge is left beside it
    end = cairo.LinearGradient(0, top, 0, bottom)
    end.add_color_stop_rgb(0.0, 30 / 255.0, 70 / 255.0, 160 / 255.0)
    end.add_color_stop_rgb(1.0, 14 / 255.0, 36 / 255.0, 96 / 255.0)
    cr.set_source(end)
    cr.new_path()
    for k in range(sides):
        y, z = vertex(k)
        xs = x_end - z * math.sin(tilt)
        (cr.move_to if k == 0 else cr.line_to)(xs, cy + y)
    for k in range(sides, 0, -1):
        y, z = vertex(k)
        if z > 0:
            cr.line_to(x_end - z * math.sin(tilt) + 0.6, cy + y)
    cr.close_path()
    cr.fill()
    return c


# The mixture knob: a red scalloped disc seen obliquely, tilted from lower
# left to upper right, its flat top face darker, its fluted rim bright below.
# The knob stands at x 213 on a gauge 259 wide, so only the bitmap's first
# 46 columns ever show: the disc lies within them, over the slot.
VISIBLE_COLUMNS = 259 - 213


def mixture_knob():
    c, lever = lever_bitmap("mixture")
    cr = c.cr
    phi = 0.0       # seen head on, as the throttle and the propeller knob are
    a, b = 14.0, 7.4
    depth = 7.5     # the fluted rim, deep enough to meet the shaft below it
    flutes = 14
    notch = 0.11
    ax, ay = math.cos(phi), -math.sin(phi)
    bx, by = math.sin(phi), math.cos(phi)
    dx, dy = bx * depth, by * depth
    # the top face's half height on screen, and the rim below it
    half = math.hypot(a * ay, b * by)
    top = lever["rows"][0] + 0.4
    cx, cy = lever["centre"] - dx / 2, top + half

    def radius(t):
        s = abs(math.cos(flutes * t / 2))
        return 1.0 - notch * (1 - s ** 0.5)

    def point(t, scale=1.0, down=0.0):
        r = radius(t) * scale
        u, v = r * math.cos(t), r * math.sin(t)
        return (cx + a * u * ax + b * v * bx + down * dx,
                cy + a * u * ay + b * v * by + down * dy)

    n = flutes * 16
    ts = [2 * math.pi * i / n for i in range(n + 1)]
    red = (205, 28, 26)
    order = sorted(range(n), key=lambda i: math.sin((ts[i] + ts[i + 1]) / 2))
    for i in order:
        t0, t1 = ts[i], ts[i + 1]
        p0, p1 = point(t0), point(t1)
        q0, q1 = point(t0, down=1.0), point(t1, down=1.0)
        tx, ty = p1[0] - p0[0], p1[1] - p0[1]
        nx, ny = ty, -tx
        ln = math.hypot(nx, ny) or 1.0
        nx, ny = nx / ln, ny / ln
        col = shade((nx, ny, 0.9), red, ambient=0.70, diffuse=0.55, specular=0.30, shine=10)
        c.rgb(*col)
        cr.new_path()
        cr.move_to(*p0)
        cr.line_to(*p1)
        cr.line_to(*q1)
        cr.line_to(*q0)
        cr.close_path()
        cr.set_line_width(0.15)
        cr.fill_preserve()
        cr.stroke()
    cr.new_path()
    for i, t in enumerate(ts):
        if math.sin(t) < -0.05:
            continue
        (cr.move_to if i == 0 or math.sin(ts[i - 1]) < -0.05 else cr.line_to)(*point(t, down=1.0))
    cr.set_line_width(0.7)
    c.rgb(60, 6, 6, 0.8)
    cr.stroke()
    cr.new_path()
    for i, t in enumerate(ts):
        (cr.move_to if i == 0 else cr.line_to)(*point(t))
    cr.close_path()
    g = cairo.RadialGradient(cx - 4, cy - 2.5, 1, cx, cy, a)
    g.add_color_stop_rgb(0.0, 160 / 255.0, 30 / 255.0, 28 / 255.0)
    g.add_color_stop_rgb(0.55, 122 / 255.0, 16 / 255.0, 17 / 255.0)
    g.add_color_stop_rgb(1.0, 92 / 255.0, 10 / 255.0, 12 / 255.0)
    cr.set_source(g)
    cr.fill_preserve()
    cr.set_line_width(0.6)
    c.rgb(240, 110, 100, 0.55)
    cr.stroke()
    cr.save()
    cr.translate(cx, cy)
    cr.rotate(-phi)
    cr.scale(1.0, b / a)
    cr.new_sub_path()
    cr.arc(0, 0, a * 0.55, 0, 2 * math.pi)
    cr.restore()
    dish = cairo.LinearGradient(cx - 6, cy - 4, cx + 6, cy + 4)
    dish.add_color_stop_rgba(0.0, 40 / 255.0, 0, 0, 0.55)
    dish.add_color_stop_rgba(1.0, 1, 0.6, 0.55, 0.25)
    cr.set_source(dish)
    cr.fill()
    return c


def knob_image(c):
    """The knob reduced to its size, its outline calmed: a pixel on the
    silhouette that a highlight left far brighter than the knob around it
    would sparkle as the knob moves, so it takes the colour of its opaque
    neighbours instead."""
    img = c.image()
    px = img.load()
    w, h = img.size
    for _ in range(3):
        if not calm_once(px, w, h):
            break
    return img


def calm_once(px, w, h):
    calm = {}
    for y in range(h):
        for x in range(w):
            if px[x, y] == (0, 0, 0):
                continue
            near = [(x + i, y + j) for i in (-1, 0, 1) for j in (-1, 0, 1) if (i or j)]
            inside = [px[q] for q in near if 0 <= q[0] < w and 0 <= q[1] < h and px[q] != (0, 0, 0)]
            if inside and sum(px[x, y]) / 3 > max(sum(q) / 3 for q in inside) + SPARKLE:
                calm[(x, y)] = tuple(round(sum(q[k] for q in inside) / len(inside)) for k in range(3))
    for p, colour in calm.items():
        px[p] = colour
    return bool(calm)


SPARKLE = 16        # how much brighter than its neighbours a pixel may be, with room for the palette


def main():
    face().save(os.path.join(OUT, "face.bmp"))
    for name, draw in (("throttle_grip", throttle_grip), ("propeller_knob", propeller_knob),
                       ("mixture_knob", mixture_knob)):
        save_bmp(knob_image(draw()), os.path.join(OUT, name + ".bmp"))


if __name__ == "__main__":
    main()
