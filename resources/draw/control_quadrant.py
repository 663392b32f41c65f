"""Draws the bitmaps of kx_quadrant, the engine control quadrant.

The face is see-through but for three vertical slots, each a grey metal
track with a near-black groove down its middle whose top end is rounded.
The knobs are the usual colour code of engine controls: a black barrel
throttle grip, a blue faceted propeller knob, a red scalloped mixture knob.
Light falls from the upper left on every part.

Run with /usr/bin/python3; writes resources/control_quadrant/*.bmp.
"""
import math
import os
import sys

import cairo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kxdraw import Canvas, resource_dir, save_bmp  # noqa: E402

OUT = resource_dir("control_quadrant")

# Light from the upper left and a little in front (screen x right, y down,
# z towards the viewer).
LIGHT = (-0.45, -0.55, 0.70)
_l = math.sqrt(sum(v * v for v in LIGHT))
LIGHT = tuple(v / _l for v in LIGHT)


def shade(normal, base, ambient=0.35, diffuse=0.75, specular=0.0, shine=20):
    """Colour of a surface with the given normal under LIGHT: base colour
    times Lambert light, plus a white highlight."""
    nx, ny, nz = normal
    n = math.sqrt(nx * nx + ny * ny + nz * nz) or 1.0
    nx, ny, nz = nx / n, ny / n, nz / n
    d = max(0.0, nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2])
    # highlight: the half-vector between light and viewer (0, 0, 1)
    hx, hy, hz = LIGHT[0], LIGHT[1], LIGHT[2] + 1.0
    h = math.sqrt(hx * hx + hy * hy + hz * hz)
    s = max(0.0, (nx * hx + ny * hy + nz * hz) / h) ** shine
    k = ambient + diffuse * d
    return tuple(min(255.0, c * k + 255.0 * specular * s) for c in base)


# -- the face --------------------------------------------------------------
# Each slot is 16 columns wide from row 31 to the bottom; the groove is six
# columns wide in the middle, rounded at its top end.
SLOTS = (61, 152, 221)
SLOT_W, SLOT_TOP = 16, 31
GROOVE_W, GROOVE_TOP = 6, 34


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
        cr.move_to(x0, 200)
        cr.line_to(x0, SLOT_TOP + r)
        cr.arc(x0 + r, SLOT_TOP + r, r, math.pi, 1.5 * math.pi)
        cr.arc(x0 + SLOT_W - r, SLOT_TOP + r, r, 1.5 * math.pi, 2 * math.pi)
        cr.line_to(x0 + SLOT_W, 200)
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
            cr.line_to(cx + dx + gr + grow, 200)
            cr.line_to(cx + dx - gr - grow, 200)
            cr.close_path()
            cr.fill()
        # a faint sheen down the middle of the channel's floor
        floor = cairo.LinearGradient(cx - gr, 0, cx + gr, 0)
        floor.add_color_stop_rgba(0.0, 0, 0, 0, 0.0)
        floor.add_color_stop_rgba(0.55, 0.35, 0.35, 0.38, 0.35)
        floor.add_color_stop_rgba(1.0, 0, 0, 0, 0.0)
        cr.set_source(floor)
        cr.rectangle(cx - gr + 1, GROOVE_TOP + gr + 2, GROOVE_W - 2, 200)
        cr.fill()
    return c


# -- the throttle grip -----------------------------------------------------
# A barrel lying across the lever: 128 wide, bulging from 44 rows at its
# ends to the full 59 in the middle, shaded as a cylinder column by column.
def throttle_grip():
    w, h = 128, 59
    c = Canvas(w, h)
    cr = c.cr
    cy = h / 2
    end_r = 19.0
    mid_r = h / 2 - 0.3
    cap = 6.0                      # the rounded ends

    def half_height(x):
        t = (x - w / 2) / (w / 2)
        r = end_r + (mid_r - end_r) * (1 - t * t)
        # round the ends off over their last few columns
        e = min(x, w - x)
        if e < cap:
            r *= math.sqrt(max(0.0, 1 - ((cap - e) / cap) ** 2))
        return r

    base = (40, 40, 44)
    step = 1.0 / c.scale
    x = 0.0
    while x < w:
        xm = x + step / 2
        hh = half_height(xm)
        if hh > 0.05:
            # the surface leans outwards towards the ends (the barrel's
            # bulge and the rounded caps); that turns the light away
            t = (xm - w / 2) / (w / 2)
            lean = 2.0 * (mid_r - end_r) / (w / 2) * t * 3.0
            e = min(xm, w - xm)
            if e < cap:
                lean += (1 if xm > w / 2 else -1) * (cap - e) / cap * 2.5
            g = cairo.LinearGradient(0, cy - hh, 0, cy + hh)
            for i in range(17):
                v = -1 + 2 * i / 16.0          # -1 top edge, +1 bottom edge
                nz = math.sqrt(max(0.0, 1 - v * v))
                col = shade((lean * nz * 0.3, v, nz), base, ambient=0.45, diffuse=1.1,
                            specular=0.55 if e >= cap else 0.2, shine=28)
                # a faint reflection of the panel along the lower edge
                if v > 0.75:
                    col = tuple(min(255, cc + 40 * (v - 0.75) / 0.25 * (1 - abs(v) ** 8)) for cc in col)
                g.add_color_stop_rgb(i / 16.0, *(cc / 255.0 for cc in col))
            cr.set_source(g)
            cr.rectangle(x, cy - hh, step, 2 * hh)
            cr.fill()
        x += step
    # two fine parting lines where the end caps meet the barrel
    for xl in (cap + 2.5, w - cap - 2.5):
        hh = half_height(xl)
        cr.set_line_width(0.5)
        c.rgb(12, 12, 14, 0.7)
        cr.move_to(xl, cy - hh + 0.6)
        cr.line_to(xl, cy + hh - 0.6)
        cr.stroke()
        c.rgb(140, 140, 148, 0.35)
        cr.move_to(xl + 0.5, cy - hh + 0.8)
        cr.line_to(xl + 0.5, cy + hh - 0.8)
        cr.stroke()
    return c


# -- the propeller knob ----------------------------------------------------
# An eight-sided prism lying along the lever, seen from a little to its left:
# the long facets run across the bitmap, the end face shows at the left.
def propeller_knob():
    w, h = 44, 75
    c = Canvas(w, h)
    cr = c.cr
    sides, radius = 8, h / 2 - 0.4
    cy = h / 2
    tilt = math.radians(10)          # how far round to the left we look
    x_end = radius * math.sin(tilt) + 0.4
    blue = (40, 112, 235)

    def vertex(k):
        a = 2 * math.pi * k / sides  # 0 at the top, clockwise towards us
        y = -math.cos(a) * radius
        z = math.sin(a) * radius     # towards the viewer
        return y, z

    # the long facets facing us, back to front
    for k in range(sides):
        (y1, z1), (y2, z2) = vertex(k), vertex(k + 1)
        am = 2 * math.pi * (k + 0.5) / sides
        ny, nz = -math.cos(am), math.sin(am)
        if nz <= 0:
            continue
        colour = shade((0.0, ny, nz), blue, ambient=0.40, diffuse=0.85, specular=0.22, shine=18)
        xa1, xa2 = x_end - z1 * math.sin(tilt), x_end - z2 * math.sin(tilt)
        g = cairo.LinearGradient(0, 0, w, 0)
        g.add_color_stop_rgb(0.0, *(min(255, v * 1.08) / 255.0 for v in colour))
        g.add_color_stop_rgb(0.75, *(v / 255.0 for v in colour))
        g.add_color_stop_rgb(1.0, *(v * 0.62 / 255.0 for v in colour))
        cr.set_source(g)
        cr.new_path()
        cr.move_to(xa1, cy + y1)
        cr.line_to(w, cy + y1)
        cr.line_to(w, cy + y2)
        cr.line_to(xa2, cy + y2)
        cr.close_path()
        cr.fill_preserve()
        cr.set_line_width(0.35)
        c.rgb(10, 40, 110, 0.6)
        cr.stroke()
    # the edges between facets catch the light as thin lines
    for k in range(1, sides // 2):
        y, z = vertex(k)
        xa = x_end - z * math.sin(tilt)
        cr.set_line_width(0.6)
        c.rgb(200, 225, 255, 0.45 if y < 0 else 0.25)
        cr.move_to(xa + 0.5, cy + y)
        cr.line_to(w - 2, cy + y)
        cr.stroke()
    # the end face: the same octagon seen nearly edge-on, darker blue
    end = cairo.LinearGradient(0, 0, 0, h)
    end.add_color_stop_rgb(0.0, 30 / 255.0, 70 / 255.0, 160 / 255.0)
    end.add_color_stop_rgb(1.0, 14 / 255.0, 36 / 255.0, 96 / 255.0)
    cr.set_source(end)
    cr.new_path()
    for k in range(sides):
        y, z = vertex(k)
        xs = x_end - z * math.sin(tilt)
        (cr.move_to if k == 0 else cr.line_to)(xs, cy + y)
    cr.close_path()
    cr.fill()
    return c


# -- the mixture knob ------------------------------------------------------
# A scalloped disc seen obliquely, tilted from lower left to upper right:
# its flat top face darker red, its fluted rim bright below it.  The knob
# stands at x 213 on a gauge 259 wide, so only the bitmap's first 46
# columns ever show: the disc lies within them, over the slot (columns 8
# to 23), and the rest of the bitmap is see-through.
VISIBLE_COLUMNS = 259 - 213


def mixture_knob():
    w, h = 70, 62
    c = Canvas(w, h)
    cr = c.cr
    cx, cy = 21.5, 27.5
    phi = math.radians(32)           # the major axis rises to the right
    a, b = 19.0, 9.5                 # semi-axes of the top face
    depth = 7.0                      # thickness of the disc on screen
    flutes = 14
    notch = 0.11

    ax, ay = math.cos(phi), -math.sin(phi)      # along the major axis
    bx, by = math.sin(phi), math.cos(phi)       # along the minor axis, down
    dx, dy = bx * depth, by * depth

    def radius(t):
        # round lobes with narrow notches between them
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
    # the rim: one narrow band per step, the far side first so the near
    # side covers it; each band lit by its outward normal in the disc plane
    order = sorted(range(n), key=lambda i: math.sin((ts[i] + ts[i + 1]) / 2))
    for i in order:
        t0, t1 = ts[i], ts[i + 1]
        p0, p1 = point(t0), point(t1)
        q0, q1 = point(t0, down=1.0), point(t1, down=1.0)
        tx, ty = p1[0] - p0[0], p1[1] - p0[1]
        # outward normal on screen, tipped slightly towards the viewer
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
    # a dark line where the rim meets the panel side
    cr.new_path()
    for i, t in enumerate(ts):
        if math.sin(t) < -0.05:
            continue
        (cr.move_to if i == 0 or math.sin(ts[i - 1]) < -0.05 else cr.line_to)(*point(t, down=1.0))
    cr.set_line_width(0.7)
    c.rgb(60, 6, 6, 0.8)
    cr.stroke()
    # the top face, darker, with a soft sheen towards the light
    cr.new_path()
    for i, t in enumerate(ts):
        (cr.move_to if i == 0 else cr.line_to)(*point(t))
    cr.close_path()
    g = cairo.RadialGradient(cx - 5, cy - 3, 1, cx, cy, a)
    g.add_color_stop_rgb(0.0, 160 / 255.0, 30 / 255.0, 28 / 255.0)
    g.add_color_stop_rgb(0.55, 122 / 255.0, 16 / 255.0, 17 / 255.0)
    g.add_color_stop_rgb(1.0, 92 / 255.0, 10 / 255.0, 12 / 255.0)
    cr.set_source(g)
    cr.fill_preserve()
    cr.set_line_width(0.6)
    c.rgb(240, 110, 100, 0.55)
    cr.stroke()
    # a shallow dished centre
    cr.save()
    cr.translate(cx, cy)
    cr.rotate(-phi)
    cr.scale(1.0, b / a)
    cr.new_sub_path()
    cr.arc(0, 0, a * 0.55, 0, 2 * math.pi)
    cr.restore()
    dish = cairo.LinearGradient(cx - 7, cy - 5, cx + 7, cy + 5)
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
