"""Draws the audio panel's bitmaps into resources/audio_panel/.

face.bmp        494 x 87  the panel strip: frame, MKR section, eighteen unlit
                          keys with their labels, the mic selector
lamps_*.bmp     32 x 80   the three marker lamps, A, O, M from the top:
                          all dark, then O, M and A lit
keys_unlit.bmp  11 x 57   all see-through: the face's unlit keys show
keys_lit.bmp    11 x 57   the two lit caps of one column, columns 1 to 9,
                          rows 1 to 16 and 40 to 55, with their legends

The lamp strip (x 8 to 39) and the places of the lit caps are fixed by the
elements that lie over the face; everything else is free drawing.  Every
key is a 7 x 14 cap in a slot whose shadowed wall shows as one dark pixel
along its top and left side, set in a dark housing three pixels wider all
round, the eighteen in two rows at one pitch, each with its row's legend
(a loudspeaker, headphones).  On the four live columns the overlay's lit
cap covers the key and its slot whole and stays within the housing.

Run with /usr/bin/python3 from anywhere.
"""
import math
import os
import sys

import cairo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kxdraw  # noqa: E402
from kxdraw import Canvas, FONT_CONDENSED  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "audio_panel")

W, H = 494, 87

PLATE = kxdraw.DIAL
PLATE_LIGHT = tuple(v + 3 for v in kxdraw.DIAL)
FRAME = kxdraw.FRAME
INK = (226, 229, 220)
INK_DIM = (176, 182, 172)

# The lit caps inside an overlay, first and last pixel.  One bitmap lights
# all four live columns, so its caps stand at one place in every overlay.
CAP_COLUMNS = (1, 9)
CAP_ROWS = ((1, 16), (40, 55))

# Where the four live columns' overlays lie on the face (their top-left pixel).
OVERLAYS = {"NAV1": (204, 16), "NAV2": (241, 15), "MKR": (312, 14), "ADF1": (350, 16)}

# The eighteen keys on the face: 7 x 14 caps in two rows, the nine columns
# KEY_PITCH apart from HF's first column.  The overlays stand up to two
# pixels apart in height and not at one pitch across, so the keys take the
# rows and a pitch that every lit cap covers whole: the four overlays' lit
# caps share rows 17 to 30 and 56 to 69, and a 7-column key at a pitch of
# 36 from column 99 lies inside each of their nine columns.  A lit cap is
# then the key grown by its light by up to two pixels round it.
KEY_NAMES = ("HF", "COM1", "COM2", "NAV1", "NAV2", "DME", "MKR", "ADF1", "ADF2")
KEY_FIRST, KEY_PITCH, KEY_W = 99, 36, 7
KEY_ROWS = ((17, 30), (56, 69))
COLUMNS = {name: (KEY_FIRST + i * KEY_PITCH, KEY_FIRST + i * KEY_PITCH + KEY_W - 1)
           for i, name in enumerate(KEY_NAMES)}

# The legend of each row of keys, on every key of the row, lit or not: a
# loudspeaker on the SPEAKER row, headphones on the PHONE row, 5 x 7 pixels.
SPEAKER = ("...#.",
           "..##.",
           "####.",
           "####.",
           "####.",
           "..##.",
           "...#.")
PHONES = (".###.",
          "#...#",
          "#...#",
          "#...#",
          "##.##",
          "##.##",
          "##.##")
LEGENDS = (SPEAKER, PHONES)


def caps(name):
    """The column's two keys on the face, upper then lower, each as
    ((x0, x1), (y0, y1)), first and last pixel."""
    return tuple((COLUMNS[name], rows) for rows in KEY_ROWS)


def centre(span):
    return (span[0] + span[1] + 1) / 2.0


def vgradient(c, y0, y1, top, bottom):
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgb(0, *(v / 255.0 for v in top))
    g.add_color_stop_rgb(1, *(v / 255.0 for v in bottom))
    c.cr.set_source(g)


def radial(c, cx, cy, r, inner, outer, fx=0.0, fy=0.0):
    g = cairo.RadialGradient(cx + fx, cy + fy, 0, cx, cy, r)
    g.add_color_stop_rgb(0, *(v / 255.0 for v in inner))
    g.add_color_stop_rgb(1, *(v / 255.0 for v in outer))
    c.cr.set_source(g)


def line(c, pts, colour, width=0.8):
    cr = c.cr
    c.rgb(*colour)
    cr.set_line_width(width)
    cr.move_to(*pts[0])
    for p in pts[1:]:
        cr.line_to(*p)
    cr.stroke()


def label(c, s, x, y, bold=False, colour=INK, anchor="centre"):
    """Lettering five pixels tall, fitted to the pixel grid, its stems one
    whole pixel wide."""
    c.label(s, x, y, 5, colour, weight=1.0, bold=bold, font=FONT_CONDENSED, anchor=anchor)


# -- the face ----------------------------------------------------------------

def frame_and_plate(c):
    # the house's dark frame, lit from the top left
    vgradient(c, 0, H, kxdraw.FRAME_LIGHT, kxdraw.FRAME)
    c.rect(0, 0, W, H).fill()
    line(c, [(0.5, H - 0.5), (0.5, 0.5), (W - 0.5, 0.5)], tuple(v + 24 for v in kxdraw.FRAME_LIGHT), 1.0)
    line(c, [(0.5, H - 0.5), (W - 0.5, H - 0.5), (W - 0.5, 0.5)], kxdraw.FRAME_DARK, 1.0)
    # the face, set into the frame: the house's matte near-black
    vgradient(c, 3, H - 3, PLATE_LIGHT, PLATE)
    c.rect(3, 3, W - 6, H - 6).fill()
    line(c, [(3.5, H - 3), (3.5, 3.5), (W - 3, 3.5)], (12, 12, 13), 1.0)
    line(c, [(4, H - 3.5), (W - 3.5, H - 3.5), (W - 3.5, 4)], (70, 71, 74), 1.0)


def toggle_switch(c, x, y, w, h, up):
    """A small rocker switch face: housing, bezel and the rocker tilted."""
    radial(c, x + w / 2, y + h / 2, max(w, h), (36, 40, 38), (16, 18, 17))
    c.rounded_rect(x, y, w, h, 1.6).fill()
    line(c, [(x + 0.5, y + h - 0.5), (x + 0.5, y + 0.5), (x + w - 0.5, y + 0.5)], (96, 104, 98), 0.6)
    rx, ry, rw, rh = x + 2.2, y + 2.2, w - 4.4, h - 4.4
    top, bottom = ((150, 156, 150), (70, 74, 70)) if up else ((70, 74, 70), (150, 156, 150))
    vgradient(c, ry, ry + rh, top, bottom)
    c.rounded_rect(rx, ry, rw, rh, 1.0).fill()
    # the ridge across the rocker, nearer the pressed end
    my = ry + (rh * 0.34 if up else rh * 0.66)
    line(c, [(rx + 0.6, my), (rx + rw - 0.6, my)], (210, 214, 206), 0.7)


def small_knob(c, cx, cy, r):
    """The sensitivity knob: the house's knob, its pointer set at HI."""
    def pointer(c, kx, ky, face_r):
        line(c, [c.polar(kx, ky, face_r * 0.15, -30), c.polar(kx, ky, face_r * 0.95, -30)], (236, 238, 230), 1.3)

    c.knob(cx, cy, r, teeth=18, end_face=pointer)


def mkr_section(c):
    # bracket: four corners, the top between the right two broken by MKR
    col = INK_DIM
    arm = 5.0
    left, right, top, bottom = 8.5, 88.5, 6.5, 80.5
    line(c, [(left + arm, top), (left, top), (left, top + arm)], col)
    line(c, [(left + arm, bottom), (left, bottom), (left, bottom - arm)], col)
    line(c, [(43.5, top), (55, top)], col)
    line(c, [(71, top), (right, top), (right, top + arm + 3)], col)
    line(c, [(43.5, bottom), (right, bottom), (right, bottom - arm - 3)], col)
    label(c, "MKR", 63, top + 0.3)

    # the lamp test and sensitivity switches on the left, the HI/LO knob on the right
    label(c, "TST", 52, 14)
    toggle_switch(c, 45.5, 18.5, 13, 17, up=True)
    toggle_switch(c, 45.5, 49.5, 13, 17, up=False)
    label(c, "SENS", 52, 71.5)

    label(c, "HI", 76, 28)
    small_knob(c, 76, 43, 6.2)
    label(c, "LO", 76, 58)
    # the knob's travel: a short arc of dots from HI round to LO
    for deg in (-150, -120, -90, -60, -30):
        x, y = c.polar(76, 43, 9.4, deg + 180)
        c.rgb(*INK_DIM)
        c.circle(x, y, 0.45).fill()


# The cap's colours, unlit and lit: the body from top to bottom, and the
# edge along its top and left side where the slot's wall shades it; and the
# legend's ink on each.
UNLIT_CAP = ((170, 180, 194), (138, 150, 166), (122, 132, 148))
LIT_CAP = ((255, 255, 250), (240, 242, 236), (206, 210, 210))
UNLIT_LEGEND = (70, 76, 88)
LIT_LEGEND = (24, 26, 30)
SLOT = (8, 8, 9)


def cap(c, cols, rows, colours):
    x0, x1 = cols
    y0, y1 = rows
    w, h = x1 - x0 + 1, y1 - y0 + 1
    top, bottom, edge = colours
    vgradient(c, y0, y1 + 1, top, bottom)
    c.rect(x0, y0, w, h).fill()
    c.rgb(*edge)
    c.rect(x0, y0, w, 1).fill()
    c.rect(x0, y0, 1, h).fill()


def legend(c, cols, rows, glyph, ink):
    """The row's legend, pixel for pixel, in the middle of a cap."""
    x0 = math.floor((cols[0] + cols[1] + 1) / 2.0 - len(glyph[0]) / 2.0 + 0.5)
    y0 = math.floor((rows[0] + rows[1] + 1) / 2.0 - len(glyph) / 2.0 + 0.5)
    c.rgb(*ink)
    for j, line_ in enumerate(glyph):
        for i, ch in enumerate(line_):
            if ch == "#":
                c.rect(x0 + i, y0 + j, 1, 1)
    c.cr.fill()


# Each key stands in a housing HOUSING pixels wider than its cap on every
# side: a dark well whose upper and left walls lie in shadow and whose lower
# and right lip catches the light, in a thin raised rim.  A lit cap, which
# stands up to two pixels off its key as the overlays lie, stays within it.
HOUSING = 3
HOUSING_WELL = (12, 12, 13)
HOUSING_SHADE = (4, 4, 5)
HOUSING_LIP = (78, 80, 84)
HOUSING_RIM = (52, 53, 56)


def housing(c, cols, rows):
    """The key's housing about the cap's columns and rows (first and last
    pixel), drawn on whole pixels."""
    x0, x1 = cols[0] - HOUSING, cols[1] + HOUSING
    y0, y1 = rows[0] - HOUSING, rows[1] + HOUSING
    w, h = x1 - x0 + 1, y1 - y0 + 1
    c.rgb(*HOUSING_RIM)
    c.rect(x0 - 1, y0 - 1, w + 2, h + 2).fill()
    c.rgb(*HOUSING_WELL)
    c.rect(x0, y0, w, h).fill()
    c.rgb(*HOUSING_SHADE)
    c.rect(x0, y0, w, 1).fill()
    c.rect(x0, y0, 1, h).fill()
    c.rgb(*HOUSING_LIP)
    c.rect(x0 + 1, y1, w - 1, 1).fill()
    c.rect(x1, y0 + 1, 1, h - 1).fill()


def key(c, cols, rows, glyph):
    """An unlit key: its housing, the slot's shadowed top and left wall one
    pixel wide outside the cap, the cap and its legend."""
    x0, x1 = cols
    y0, y1 = rows
    housing(c, cols, rows)
    c.rgb(*SLOT)
    c.rect(x0 - 1, y0 - 1, x1 - x0 + 2, 1).fill()
    c.rect(x0 - 1, y0 - 1, 1, y1 - y0 + 2).fill()
    cap(c, cols, rows, UNLIT_CAP)
    legend(c, cols, rows, glyph, UNLIT_LEGEND)


def cap_centre(name):
    return centre(caps(name)[0][0])


def keys_and_labels(c):
    for name in COLUMNS:
        for (cols, rows), glyph in zip(caps(name), LEGENDS):
            key(c, cols, rows, glyph)

    mid = (KEY_ROWS[0][1] + KEY_ROWS[1][0]) / 2.0 + 0.5
    label(c, "HF", cap_centre("HF"), mid)
    for name, a, b in (("COM", "COM1", "COM2"), ("NAV", "NAV1", "NAV2"), ("ADF", "ADF1", "ADF2")):
        ca, cb = cap_centre(a), cap_centre(b)
        label(c, "1", ca, mid)
        label(c, "2", cb, mid)
        label(c, name, (ca + cb) / 2.0, mid)
    label(c, "DME", cap_centre("DME"), mid)
    label(c, "MKR", cap_centre("MKR"), mid)

    # headings with rules out to the outer columns
    x_first, x_last = COLUMNS["HF"][0], COLUMNS["ADF2"][1] + 1
    xm = (x_first + x_last) / 2.0
    for text, y in (("SPEAKER", 9.0), ("PHONE", 79.0)):
        half = 17 if text == "SPEAKER" else 14
        label(c, text, xm, y)
        line(c, [(x_first, y), (xm - half, y)], INK_DIM, 0.7)
        line(c, [(xm + half, y), (x_last, y)], INK_DIM, 0.7)
        for x in (x_first + 0.35, x_last - 0.35):
            tick = 3.0 if y < 40 else -3.0
            line(c, [(x, y), (x, y + tick)], INK_DIM, 0.7)


def selector(c):
    cx, cy = 447.0, 41.0
    # positions round the top of the knob, left to right; labels beside the
    # knob read outward from their tick, the top two sit over theirs
    positions = (("COM 1", -120), ("COM 2", -72), ("HF", -24), ("INT", 24), ("OFF", 72), ("EXT", 120))
    for text, deg in positions:
        line(c, [c.polar(cx, cy, 13.6, deg), c.polar(cx, cy, 16.0, deg)], INK, 0.9)
        if abs(deg) < 40:
            x, y = c.polar(cx, cy, 21.0, deg)
            label(c, text, x, y)
        else:
            x, y = c.polar(cx, cy, 18.0, deg)
            label(c, text, x, y, anchor="left" if deg > 0 else "right")
    label(c, "MIC", cx, 67.5)
    label(c, "kx AUDIO", 487, 79.5, anchor="right")

    # the house's knob, its pointer set at COM 1
    def pointer(c, kx, ky, face_r):
        line(c, [c.polar(kx, ky, 1.5, -120), c.polar(kx, ky, face_r + 1.0, -120)], (244, 245, 238), 1.6)

    c.knob(cx, cy, 11.5, teeth=30, end_face=pointer)


def face():
    c = Canvas(W, H)
    frame_and_plate(c)
    mkr_section(c)
    keys_and_labels(c)
    selector(c)
    return c


# -- the marker lamps --------------------------------------------------------

# Lens colours, dark and lit, and the letter on each lamp, from the top.
LAMPS = (
    ("A", (96, 98, 94), (255, 255, 250), (232, 234, 226)),
    ("O", (22, 34, 86), (130, 190, 255), (70, 140, 250)),
    ("M", (92, 58, 12), (255, 186, 48), (242, 150, 16)),
)
# The letter on a lens, lit or dark: printed in one near-black ink, so that it
# stays as dark on the glowing lens as on the dark one.
LAMP_INK = (14, 15, 14)
LAMP_X, LAMP_SIZE = 5.0, 22.0
LAMP_TOPS = (3.0, 29.0, 55.0)


def lamp(c, top, letter, dark, bright, edge, lit):
    x, y, s = LAMP_X, top, LAMP_SIZE
    # bezel
    vgradient(c, y, y + s, (150, 152, 148), (54, 56, 54))
    c.rounded_rect(x, y, s, s, 2.0).fill()
    c.rgb(20, 22, 21)
    c.rounded_rect(x + 1.6, y + 1.6, s - 3.2, s - 3.2, 1.2).fill()
    # lens
    lx, ly, ls = x + 2.4, y + 2.4, s - 4.8
    if lit:
        radial(c, lx + ls / 2, ly + ls / 2, ls * 0.75, bright, edge)
    else:
        radial(c, lx + ls / 2, ly + ls / 2, ls * 0.75, tuple(min(255, v + 18) for v in dark),
               tuple(v * 2 // 3 for v in dark))
    c.rounded_rect(lx, ly, ls, ls, 1.0).fill()
    # a glint in the glass, top left
    c.rgb(255, 255, 255, 0.45 if lit else 0.18)
    c.rounded_rect(lx + 1.2, ly + 1.0, ls * 0.45, 2.0, 1.0).fill()
    c.label(letter, lx + ls / 2, ly + ls / 2, 8, LAMP_INK, weight=2.0, bold=True, faint=not lit)


def lamps(lit_index):
    c = Canvas(32, 80)
    for i, (letter, dark, bright, edge) in enumerate(LAMPS):
        lamp(c, LAMP_TOPS[i], letter, dark, bright, edge, i == lit_index)
    return c


# -- the key overlays --------------------------------------------------------

def keys_lit():
    """The two caps lit, each over the face's key and its slot, with the
    row's legend dark on the light."""
    c = Canvas(11, 57)
    for rows, glyph in zip(CAP_ROWS, LEGENDS):
        cap(c, CAP_COLUMNS, rows, LIT_CAP)
        legend(c, CAP_COLUMNS, rows, glyph, LIT_LEGEND)
    return c


def main():
    face().save(os.path.join(OUT, "face.bmp"))
    # value 0 dark, 1 O, 2 M, 3 A: the lamp each value lights, from the top
    for name, lit in (("dark", None), ("o", 1), ("m", 2), ("a", 0)):
        lamps(lit).save(os.path.join(OUT, "lamps_%s.bmp" % name))
    Canvas(11, 57).save(os.path.join(OUT, "keys_unlit.bmp"))
    keys_lit().save(os.path.join(OUT, "keys_lit.bmp"))


if __name__ == "__main__":
    main()
