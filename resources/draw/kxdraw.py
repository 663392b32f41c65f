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


class Canvas:
    def __init__(self, width, height, scale=SCALE):
        self.width, self.height, self.scale = width, height, scale
        self.surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width * scale, height * scale)
        self.cr = cairo.Context(self.surface)
        self.cr.scale(scale, scale)
        self.cr.set_antialias(cairo.ANTIALIAS_BEST)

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

    def bezel(self, cx, cy, r, recess_r, body, rim, face_inset, face):
        """The bezel ring of outer radius r about (cx, cy): its body lit from
        the upper left (body: gradient stops along that diagonal), a rim line
        0.6 inside its edge (rim: r, g, b, alpha), its face face_inset inside
        the edge lit the other way so that it reads as a bevel (face: stops),
        and the dark recess of radius recess_r that the dial sits in."""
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
        save_bmp(self.image(), path)


def save_bmp(rgb, path):
    """Writes rgb as an 8-bit BMP with a 256-entry palette whose index 0 is
    pure black, used only where rgb is pure black."""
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
    q = opaque.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    pal = q.getpalette()[:255 * 3]
    pal += [0] * (255 * 3 - len(pal))
    colours = [tuple(pal[i:i + 3]) for i in range(0, len(pal), 3)]
    colours = [c if c != (0, 0, 0) else (1, 1, 1) for c in colours]
    out = Image.new("P", (w, h))
    qp, o = q.load(), out.load()
    for y in range(h):
        for x in range(w):
            o[x, y] = 0 if mask[y][x] else qp[x, y] + 1
    flat = [0, 0, 0] + [v for c in colours for v in c]
    out.putpalette(flat)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    out.save(path, format="BMP")
