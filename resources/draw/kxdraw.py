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

    def text(self, s, x, y, size, colour, bold=False, font=FONT, anchor="centre", angle=0.0):
        """Draws s with its centre (or left/right edge) at x and its visual
        middle at y, turned by angle radians clockwise about that point."""
        cr = self.cr
        cr.save()
        cr.select_font_face(font, cairo.FONT_SLANT_NORMAL,
                            cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
        cr.set_font_size(size)
        fo = cairo.FontOptions()
        fo.set_hint_style(cairo.HINT_STYLE_NONE)
        fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
        fo.set_antialias(cairo.ANTIALIAS_GRAY)
        cr.set_font_options(fo)
        xb, yb, w, h, _, _ = cr.text_extents(s)
        cr.translate(x, y)
        cr.rotate(angle)
        dx = {"centre": -(xb + w / 2), "left": -xb, "right": -(xb + w)}[anchor]
        cr.move_to(dx, -(yb + h / 2))
        self.rgb(*colour)
        cr.show_text(s)
        cr.restore()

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
