"""Shared drawing helpers for the gauge bitmaps.

Every bitmap is drawn with cairo at SCALE times its size, in gauge-pixel
coordinates, on a fully transparent canvas, then reduced to its real size
and written as an 8-bit bottom-up BMP with its own 256-colour palette.

Transparency: the panel system treats pure black (0,0,0) as see-through.
A reduced pixel whose coverage (alpha) is below half becomes pure black;
every other pixel takes its own colour, and an opaque colour that would land
on pure black is lifted to (1,1,1), so nothing opaque turns see-through.
Palette index 0 is pure black and is used for see-through pixels only.

The output is a function of the drawing alone: running a script again gives
the same bytes.
"""
import math
import os

import cairo
from PIL import Image

SCALE = 4
FONT = "DejaVu Sans"
FONT_CONDENSED = "DejaVu Sans Condensed"

# -- the hardware style: one light, one bezel, one knob family -------------
# Every part is lit from the upper left and a little in front (screen x
# right, y down, z towards the viewer); LIGHT_DEG is the same direction on
# the panel's plane, clockwise from 12 o'clock.
LIGHT = (-0.45, -0.55, 0.70)
_l = math.sqrt(sum(v * v for v in LIGHT))
LIGHT = tuple(v / _l for v in LIGHT)
LIGHT_DEG = 315.0

# The one dial colour: a matte near-black, for the round instruments' dials,
# the gyro's card and the audio panel's face; and the one dark frame that
# holds a panel-mounted unit (the audio panel), a shade above the panel.
DIAL = (30, 31, 33)
FRAME = (58, 59, 62)
FRAME_LIGHT = (84, 85, 89)
FRAME_DARK = (26, 27, 29)

# The round instruments' bezel: outer radius, and the stops of its body, rim
# line and bevelled face, the same on every 157-pixel instrument.
BEZEL_R = 78.2
BEZEL_BODY = [(0.0, (78, 78, 80)), (0.5, (42, 42, 44)), (1.0, (22, 22, 24))]
BEZEL_RIM = (96, 96, 98, 0.5)
BEZEL_FACE_INSET = 2.6
BEZEL_FACE = [(0.0, (28, 28, 30)), (0.5, (36, 36, 38)), (1.0, (60, 60, 62))]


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


def lit(deg):
    """How much a surface facing deg (clockwise from 12 o'clock, in the
    panel's plane) faces the light: 0 away from it to 1 towards it."""
    return 0.5 + 0.5 * math.cos(math.radians(deg - LIGHT_DEG))


def resource_dir(gauge):
    """The folder of a gauge's bitmaps, resources/GAUGE beside this one."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", gauge)


def set_font(cr, font, size, bold=False):
    """Selects font at size, unhinted and with unhinted metrics, so that
    text is placed exactly where it is asked for."""
    cr.select_font_face(font, cairo.FONT_SLANT_NORMAL,
                        cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size)
    fo = cairo.FontOptions()
    fo.set_hint_style(cairo.HINT_STYLE_NONE)
    fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
    fo.set_antialias(cairo.ANTIALIAS_GRAY)
    cr.set_font_options(fo)


def gradient(g, stops):
    """Adds stops, (offset, (r, g, b)) with 0-255 components, to the cairo
    gradient g and returns it."""
    for at, (r, gg, b) in stops:
        g.add_color_stop_rgb(at, r / 255.0, gg / 255.0, b / 255.0)
    return g


_METRICS = {}


def _metrics(font, bold):
    """Cap height and stem width of a font per unit of size, unhinted."""
    key = (font, bold)
    if key not in _METRICS:
        surface = cairo.ImageSurface(cairo.FORMAT_A8, 8, 8)
        cr = cairo.Context(surface)
        set_font(cr, font, 100.0, bold)
        _, _, stem, _, _, _ = cr.text_extents("l")
        _, _, _, cap, _, _ = cr.text_extents("H")
        _METRICS[key] = (cap / 100.0, stem / 100.0)
    return _METRICS[key]


def _glyph(cr, ch, x, baseline, grow, squeeze):
    """The coverage of one glyph drawn with its origin at (x, baseline) on
    an A8 surface's context, emboldened by grow pixels."""
    cr.save()
    cr.set_operator(cairo.OPERATOR_CLEAR)
    cr.paint()
    cr.restore()
    cr.new_path()
    cr.save()
    cr.translate(x, baseline)
    cr.scale(squeeze, 1.0)
    cr.move_to(0, 0)
    cr.text_path(ch)
    cr.restore()
    cr.set_source_rgba(0, 0, 0, 1)
    if grow > 0:
        cr.set_line_width(grow)
        cr.set_line_join(cairo.LINE_JOIN_MITER)
        cr.stroke_preserve()
    cr.fill()


_MASKS = {}
LOW, HIGH = 0.12, 0.85      # coverage taken as none and as whole in lettering


def fitted_mask(s, height, weight, bold, font, track, squeeze=1.0):
    """The 1:1 coverage of s fitted to the pixel grid (see Canvas.label):
    {"coverage": {(x, y): 0..1}, "size": (w, h) of the work surface, "left",
    "top", "width", "height": the box of the inked pixels}."""
    key = (s, height, weight, bold, font, track, squeeze)
    if key in _MASKS:
        return _MASKS[key]
    cap_per_size, stem_per_size = _metrics(font, bold)
    stem_per_size *= squeeze
    # the outline's capitals are height - grow tall, so that emboldening by
    # grow (half on each side) gives capitals exactly height tall and stems
    # exactly weight wide
    size = (height - weight) / (cap_per_size - stem_per_size)
    grow = max(0.0, weight - stem_per_size * size)
    size = (height - grow) / cap_per_size
    W, H = int(8 + len(s) * height * 1.2 + 8), int(height * 2 + 8)
    baseline = 4 + height - grow / 2.0      # the capitals' top on row 4
    surface = cairo.ImageSurface(cairo.FORMAT_A8, W, H)
    cr = cairo.Context(surface)
    set_font(cr, font, size, bold)
    cr.set_antialias(cairo.ANTIALIAS_GRAY)
    total = {}
    pen = 4.0
    for ch in s:
        adv = cr.text_extents(ch)[4] * squeeze
        if ch != " ":
            best = None
            start = math.floor(pen)
            for k in range(8):
                x = start + k / 8.0
                if not -0.25 <= x - pen < 0.5:
                    continue
                _glyph(cr, ch, x, baseline, grow, squeeze)
                surface.flush()
                data = surface.get_data()
                stride = surface.get_stride()
                cov = {}
                for yy in range(H):
                    row = data[yy * stride:yy * stride + W]
                    for xx, v in enumerate(row):
                        if v:
                            cov[(xx, yy)] = v / 255.0
                # sharpness: how much of the glyph is whole pixels
                score = sum(a * a for a in cov.values()) / (sum(cov.values()) or 1.0)
                if best is None or score > best[0] + 1e-9:
                    best = (score, cov, x)
            for p, a in best[1].items():
                total[p] = min(1.0, total.get(p, 0.0) + a)
            pen = best[2]       # the next glyph keeps its distance from this one
        pen += adv + grow + track
    # stems and bars a little short of a whole pixel reach it, and the
    # faintest fringe goes: the contrast of lettering on a printed dial
    total = {p: v for p, v in ((p, min(1.0, max(0.0, (a - LOW) / (HIGH - LOW)))) for p, a in total.items()) if v > 0}
    xs = [p[0] for p in total] or [0]
    ys = [p[1] for p in total] or [0]
    mask = {"coverage": total, "size": (W, H), "left": min(xs), "top": 4,
            "width": max(xs) - min(xs) + 1, "height": height}
    _MASKS[key] = mask
    return mask


# Figures drawn pixel by pixel, seven rows tall, for the small windows and
# scales where an outline's curves would blur to grey: three columns wide
# (two-figure numbers at a tight pitch) and four.
def _glyphs(chars, picture):
    """The glyphs of chars from a picture of them side by side, a space
    between each, '#' for ink: {char: [row, ...]}."""
    rows = [line.split() for line in picture.strip("\n").splitlines()]
    return {ch: [row[i] for row in rows] for i, ch in enumerate(chars)}


PIXEL_FIGURES_3 = _glyphs("0123456789.", """
.#. .#. .#. ##. ..# ### .## ### .#. .#. .
#.# ##. #.# ..# .## #.. #.. ..# #.# #.# .
#.# .#. ..# ..# #.# #.. #.. ..# #.# #.# .
#.# .#. .#. .#. #.# ##. ##. .#. .#. .## .
#.# .#. #.. ..# ### ..# #.# .#. #.# ..# .
#.# .#. #.. ..# ..# ..# #.# .#. #.# ..# .
.#. ### ### ##. ..# ##. .#. .#. .#. ##. #
""")
PIXEL_FIGURES_4 = _glyphs("0123456789+\u2212", """
.##. ..#. .##. ###. ..#. #### .##. #### .##. .##. ... ...
#..# .##. #..# ...# .##. #... #... ...# #..# #..# ... ...
#..# ..#. ...# ...# #.#. ###. #... ..#. #..# #..# .#. ...
#..# ..#. ..#. .##. #.#. ...# ###. ..#. .##. .### ### ###
#..# ..#. .#.. ...# #### ...# #..# .#.. #..# ...# .#. ...
#..# ..#. #... ...# ..#. #..# #..# .#.. #..# ...# ... ...
.##. .### #### ###. ..#. .##. .##. .#.. .##. .##. ... ...
""")


class Canvas:
    def __init__(self, width, height, scale=SCALE):
        self.width, self.height, self.scale = width, height, scale
        self.surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width * scale, height * scale)
        self.cr = cairo.Context(self.surface)
        self.cr.scale(scale, scale)
        self.cr.set_antialias(cairo.ANTIALIAS_BEST)
        self.lettering = []     # what label() drew, for the checks
        self.marks = []         # other marks the checks look at, by name

    # -- small conveniences over the cairo context ---------------------------
    def rgb(self, r, g, b, a=1.0):
        self.cr.set_source_rgba(r / 255.0, g / 255.0, b / 255.0, a)
        return self.cr

    def circle(self, cx, cy, r):
        self.cr.new_sub_path()
        self.cr.arc(cx, cy, r, 0, 2 * math.pi)
        return self.cr

    def rect(self, x, y, w, h):
        self.cr.rectangle(x, y, w, h)
        return self.cr

    def disc(self, cx, cy, r, colour):
        """Fills the circle of radius r about (cx, cy) with colour."""
        self.circle(cx, cy, r)
        self.rgb(*colour)
        self.cr.fill()

    def polygon(self, points):
        """A new path: the closed polygon through points."""
        cr = self.cr
        cr.new_path()
        cr.move_to(*points[0])
        for p in points[1:]:
            cr.line_to(*p)
        cr.close_path()
        return cr

    def rounded_rect(self, x, y, w, h, r):
        """Adds the rectangle at (x, y), w by h, with corners of radius r."""
        cr = self.cr
        cr.new_sub_path()
        cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
        cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
        cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
        cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
        cr.close_path()
        return cr

    def bezel(self, cx, cy, recess_r, r=BEZEL_R, body=BEZEL_BODY, rim=BEZEL_RIM,
              face_inset=BEZEL_FACE_INSET, face=BEZEL_FACE):
        """The bezel ring of outer radius r about (cx, cy): its body lit from
        the upper left (body: gradient stops along that diagonal), a rim line
        0.6 inside its edge (rim: r, g, b, alpha), its face face_inset inside
        the edge lit the other way so that it reads as a bevel (face: stops),
        and the dark recess of radius recess_r that the dial sits in.  The
        defaults are the one bezel of every round instrument."""
        cr = self.cr
        self.circle(cx, cy, r)
        cr.set_source(gradient(cairo.LinearGradient(cx - r, cy - r, cx + r, cy + r), body))
        cr.fill()
        self.circle(cx, cy, r - 0.6)
        self.rgb(*rim)
        cr.set_line_width(0.9)
        cr.stroke()
        self.circle(cx, cy, r - face_inset)
        cr.set_source(gradient(cairo.LinearGradient(cx - r, cy - r, cx + r, cy + r), face))
        cr.fill()
        self.disc(cx, cy, recess_r, (14, 14, 15))

    def knob(self, kx, ky, r, teeth=28, end_face=None, shadow=True):
        """The one setting knob of every instrument, seen end-on about
        (kx, ky) with outer radius r: a knurled rim whose ridges are lit by
        how they face the light, a dark chamfer, and a flat end face.  The
        end face is a dished dark grey, or what end_face(canvas, kx, ky,
        radius) paints over it (the airspeed knob's marble, the gyro's
        symbols).  A soft shadow falls away from the light when asked."""
        cr = self.cr
        if shadow:
            self.circle(kx + 0.8, ky + 1.0, r + 0.2)
            self.rgb(6, 6, 6, 0.6)
            cr.fill()
        rim = r - max(2.2, r * 0.26)
        for i in range(teeth * 2):
            a0 = 2 * math.pi * i / (teeth * 2)
            a1 = 2 * math.pi * (i + 1) / (teeth * 2)
            light = lit(math.degrees((a0 + a1) / 2) + 90.0)
            ridge = i % 2 == 0
            v = (62 + 130 * light) if ridge else (24 + 36 * light)
            ro = r if ridge else r - 0.8
            cr.new_path()
            cr.move_to(kx + rim * math.cos(a0), ky + rim * math.sin(a0))
            cr.line_to(kx + ro * math.cos(a0), ky + ro * math.sin(a0))
            cr.line_to(kx + ro * math.cos(a1), ky + ro * math.sin(a1))
            cr.line_to(kx + rim * math.cos(a1), ky + rim * math.sin(a1))
            cr.close_path()
            self.rgb(v, v, v + 2)
            cr.fill()
        self.circle(kx, ky, rim + 0.2)
        self.rgb(20, 20, 22)
        cr.fill()
        face_r = rim - 0.7
        self.circle(kx, ky, face_r)
        lx, ly = kx - 0.25 * face_r, ky - 0.25 * face_r
        cr.set_source(gradient(cairo.RadialGradient(lx, ly, 0.5, lx, ly, face_r * 1.25),
                               [(0.0, (112, 112, 114)), (0.55, (68, 68, 70)), (1.0, (36, 36, 38))]))
        cr.fill()
        if end_face is not None:
            end_face(self, kx, ky, face_r)
        return face_r

    def screw(self, x, y, r=4.2, turn=35.0, socket=(30, 31, 33)):
        """A slotted mounting screw of head radius r in a dark socket, its
        dome lit from the upper left, the slot turned `turn` degrees."""
        cr = self.cr
        self.circle(x, y, r + 1.0)
        self.rgb(*socket).fill()
        self.circle(x, y, r)
        g = cairo.RadialGradient(x - 0.36 * r, y - 0.36 * r, 0.5, x, y, r * 1.07)
        g.add_color_stop_rgb(0, 0.62, 0.62, 0.64)
        g.add_color_stop_rgb(1, 0.26, 0.26, 0.28)
        cr.set_source(g)
        cr.fill()
        cr.save()
        cr.translate(x, y)
        cr.rotate(math.radians(turn))
        self.rect(-0.86 * r, -0.6, 1.72 * r, 1.2)
        self.rgb(*socket).fill()
        cr.restore()

    # -- text ----------------------------------------------------------------
    # The point (x, y) is the centre (or left/right edge, by anchor) of a
    # string and its visual middle; angle turns it clockwise about that point.
    def text(self, s, x, y, size, colour, bold=False, font=FONT, anchor="centre", angle=0.0):
        """Draws s at size, placed as above."""
        cr = self.cr
        cr.save()
        set_font(cr, font, size, bold)
        self._place(s, x, y, anchor, angle)
        self.rgb(*colour)
        cr.show_text(s)
        cr.restore()

    def text_path(self, s, x, y, size, bold=False, font=FONT, anchor="centre", angle=0.0):
        """Lays s as a new path, at size and placed as above, for the caller
        to fill or stroke."""
        cr = self.cr
        cr.new_path()
        cr.save()
        set_font(cr, font, size, bold)
        self._place(s, x, y, anchor, angle)
        cr.text_path(s)
        cr.restore()
        return cr

    def figure(self, s, x, y, height, colour, squeeze=1.0, angle=0.0, bold=True, anchor="centre",
               font=FONT_CONDENSED):
        """Draws s with the height of its digits scaled to height pixels and
        squeezed to squeeze of its natural width, placed as above with the
        digits' middle at y, so that every figure stands alike whatever its
        characters.  Returns its width and height before turning."""
        cr = self.cr
        cr.save()
        set_font(cr, font, 10.0, bold)
        _, _, _, h0, _, _ = cr.text_extents("0")
        cr.set_font_size(10.0 * height / h0)
        w, h = self._place(s, x, y, anchor, angle, squeeze, middle_of="0")
        self.rgb(*colour)
        cr.show_text(s)
        cr.restore()
        cr.new_path()   # show_text leaves a current point that the next path would join
        return w * squeeze, h

    def _place(self, s, x, y, anchor, angle, squeeze=1.0, middle_of=None):
        """Turns and squeezes the user space about (x, y) and moves to where
        s starts, in the current font; the middle is that of s, or of the
        string middle_of.  Returns the width of s and the height of the
        string whose middle is used, unturned and unsqueezed."""
        cr = self.cr
        xb, yb, w, h, _, _ = cr.text_extents(s)
        if middle_of is not None:
            _, yb, _, h, _, _ = cr.text_extents(middle_of)
        cr.translate(x, y)
        cr.rotate(angle)
        cr.scale(squeeze, 1.0)
        cr.move_to({"centre": -(xb + w / 2), "left": -xb, "right": -(xb + w)}[anchor], -(yb + h / 2))
        return w, h

    def label(self, s, x, y, height, colour, weight=1.0, bold=False, font=FONT_CONDENSED, anchor="centre",
              track=0.0, name=None, squeeze=1.0, faint=False):
        """Lettering fitted to the pixel grid at 1:1: capitals (or figures)
        exactly `height` pixels tall between pixel rows, stems `weight`
        pixels wide, each glyph moved by less than half a pixel to where its
        stems cover whole pixel columns, so that the lettering reaches its
        own colour instead of a blur of it.  (x, y) is the centre (or the
        left or right edge, by anchor) of the string and the middle of its
        capitals; the top of the capitals lands on a pixel row.  track adds
        space between glyphs.  Drawn now, over what is there; recorded in
        self.lettering with its coverage for the checks.  Returns the box
        (x0, y0, x1, y1) of its pixels, inclusive."""
        mask = fitted_mask(s, height, weight, bold, font, track, squeeze)
        w, h, left, top = mask["width"], mask["height"], mask["left"], mask["top"]
        x0 = {"centre": x - w / 2.0, "left": x, "right": x - w}[anchor]
        ox = int(math.floor(x0 + 0.5)) - left
        oy = int(math.floor(y - height / 2.0 + 0.5)) - top
        cov = mask["coverage"]
        size = mask["size"]
        # paint the 1:1 coverage through a nearest-pixel pattern, so that the
        # reduction gives back exactly that coverage
        stride = cairo.ImageSurface.format_stride_for_width(cairo.FORMAT_A8, size[0])
        data = bytearray(stride * size[1])
        for (px, py), a in cov.items():
            data[py * stride + px] = round(a * 255)
        surface = cairo.ImageSurface.create_for_data(data, cairo.FORMAT_A8, size[0], size[1], stride)
        pattern = cairo.SurfacePattern(surface)
        pattern.set_filter(cairo.FILTER_NEAREST)
        pattern.set_matrix(cairo.Matrix(x0=-ox, y0=-oy))
        cr = self.cr
        cr.save()
        self.rgb(*colour)
        cr.mask(pattern)
        cr.restore()
        del data
        placed = {(px + ox, py + oy): round(a * 255) / 255.0 for (px, py), a in cov.items() if a > 0}
        self.lettering.append({"text": s if name is None else name, "colour": tuple(colour), "coverage": placed,
                               "faint": faint})
        xs = [p[0] for p in placed]
        ys = [p[1] for p in placed]
        return min(xs), min(ys), max(xs), max(ys)

    def pixel_label(self, s, x, y, colour, glyphs, name=None, space=1, anchor="centre"):
        """Figures set pixel by pixel from glyphs (PIXEL_FIGURES_3 or
        PIXEL_FIGURES_4), for window figures too small for an outline to
        keep solid stems: every inked pixel is whole and of colour.  (x, y)
        is the string's centre (or its left or right edge, by anchor) and
        its glyphs' middle row; space columns stand between glyphs.
        Recorded in self.lettering as label() does.  Returns the box
        (x0, y0, x1, y1) of its pixels, inclusive."""
        rows = [glyphs[ch] for ch in s]
        width = sum(len(g[0]) for g in rows) + space * (len(rows) - 1)
        height = len(rows[0])
        left = int(math.floor({"centre": x - width / 2.0, "left": x, "right": x - width}[anchor] + 0.5))
        top = int(math.floor(y - height / 2.0 + 0.5))
        placed = {}
        pen = left
        for g in rows:
            for j, line in enumerate(g):
                for i, mark in enumerate(line):
                    if mark == "#":
                        placed[(pen + i, top + j)] = 1.0
            pen += len(g[0]) + space
        self.rgb(*colour)
        for px, py in placed:
            self.cr.rectangle(px, py, 1, 1)
        self.cr.fill()
        self.lettering.append({"text": s if name is None else name, "colour": tuple(colour), "coverage": placed,
                               "faint": False})
        return left, top, pen - space - 1, top + height - 1

    def coverage(self, draw):
        """What draw(canvas) covers when drawn alone on a canvas like this
        one: {(x, y): 0..1} at 1:1, for the checks of marks that are not
        lettering (turned figures, symbols)."""
        scratch = Canvas(self.width, self.height, self.scale)
        draw(scratch)
        scratch.surface.flush()
        w, h, k = self.width, self.height, self.scale
        big = Image.frombuffer("RGBA", (w * k, h * k), bytes(scratch.surface.get_data()),
                               "raw", "BGRA", scratch.surface.get_stride(), 1)
        alpha = (big.reduce(k) if k > 1 else big).getchannel("A").load()
        return {(x, y): alpha[x, y] / 255.0 for y in range(h) for x in range(w) if alpha[x, y]}

    def polar(self, cx, cy, r, deg):
        """The point at radius r and deg degrees clockwise from 12 o'clock."""
        a = math.radians(deg)
        return cx + r * math.sin(a), cy - r * math.cos(a)

    # -- output --------------------------------------------------------------
    def image(self):
        """The reduced picture as RGB with see-through pixels pure black."""
        self.surface.flush()
        w, h, s = self.width, self.height, self.scale
        big = Image.frombuffer("RGBA", (w * s, h * s), bytes(self.surface.get_data()),
                               "raw", "BGRA", self.surface.get_stride(), 1)
        # cairo stores premultiplied colour: averaging it is the right reduction
        small = big.reduce(s) if s > 1 else big
        out = Image.new("RGB", (w, h))
        src, dst = small.load(), out.load()
        for y in range(h):
            for x in range(w):
                r, g, b, a = src[x, y]
                if a < 128:
                    dst[x, y] = (0, 0, 0)
                else:
                    c = tuple(min(255, round(v * 255 / a)) for v in (r, g, b))
                    dst[x, y] = c if c != (0, 0, 0) else (1, 1, 1)
        return out

    def save(self, path):
        save_bmp(self.image(), path, keep=[item["colour"] for item in self.lettering])


def save_bmp(rgb, path, keep=()):
    """Writes rgb as an 8-bit BMP with a 256-entry palette whose index 0 is
    pure black, used only where rgb is pure black.  The colours in keep (the
    lettering's) get palette entries of their own, exact, so that lettering
    keeps its colour wherever it is solid."""
    w, h = rgb.size
    px = rgb.load()
    opaque = Image.new("RGB", (w, h))
    op = opaque.load()
    mask = [[px[x, y] == (0, 0, 0) for x in range(w)] for y in range(h)]
    # quantise the opaque pixels alone, into at most 255 colours
    fill = next((px[x, y] for y in range(h) for x in range(w) if not mask[y][x]), (1, 1, 1))
    for y in range(h):
        for x in range(w):
            op[x, y] = fill if mask[y][x] else px[x, y]
    keep = sorted(set(tuple(c) for c in keep))
    n = 255 - len(keep)
    q = opaque.quantize(colors=n, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    pal = q.getpalette()[:n * 3]
    pal += [0] * (n * 3 - len(pal))
    colours = [tuple(pal[i:i + 3]) for i in range(0, len(pal), 3)] + keep
    colours = [c if c != (0, 0, 0) else (1, 1, 1) for c in colours]
    exact = {c: n + i for i, c in enumerate(keep)}
    out = Image.new("P", (w, h))
    qp, o = q.load(), out.load()
    for y in range(h):
        for x in range(w):
            o[x, y] = 0 if mask[y][x] else exact.get(px[x, y], qp[x, y]) + 1
    flat = [0, 0, 0] + [v for c in colours for v in c]
    out.putpalette(flat)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    out.save(path, format="BMP")
