#!/usr/bin/python3
"""Draws the default panel's plate, panels/default_panel.png, the picture
that panels/default.panel lays under its gauges.

    /usr/bin/python3 resources/draw/default_panel.py [FOLDER]

writes the plate into FOLDER (panels/ beside resources/ when not given).
The plate follows the panel file: its size line and each gauge line's
place give where the cut-outs, screws and the quadrant's face plate go, so
moving a gauge in the file and running this again moves its cut-out.

What it shows, lit from the upper left as every part is (kxdraw's light):
a dark grey panel in a smooth matte finish (a grain of single pixels would
double the size of every picture of the panel); behind each round
instrument a cut-out a little larger than its bezel, with mounting screws
on the diagonals around it but where its setting knob stands; a shadowed
recess round the audio panel, with a screw at either end, and round the
gyro's square housing; and behind the quadrant a raised face plate with a
slot for each lever, a stop bar either side of the slot at each end of the
lever's travel (where its knob's middle stands at 0 and at 16384),
THROTTLE, PROP and MIXTURE under the slots, and the ends of each travel,
FULL and IDLE, HIGH and LOW, RICH and LEAN, beside the forward stop and
under the name, each clear of its knob at that end.

The output is a function of the panel file and this drawing alone.
"""
import math
import os
import sys

import cairo
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kxdraw  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PANELS = os.path.join(HERE, "..", "..", "panels")
PANEL_FILE = os.path.join(PANELS, "default.panel")
PLATE = "default_panel.png"

PANEL = (46, 48, 51)        # the panel's paint, its file's background colour
RECESS = (14, 14, 15)
WHITE = (236, 236, 230)
TRAVEL = (196, 198, 192)     # the travel legends, a step below the names

# Each module's own size and, for the round ones, its dial centre (the
# pivot pixel's middle), bezel radius and the diagonal its setting knob
# takes instead of a screw, as their drawings make them.
GAUGES = {
    "kx_audiopanel": dict(size=(494, 87)),
    "kx_ASI": dict(size=(157, 157), round=(78.5, 78.5, kxdraw.BEZEL_R), knob=(1, 1)),
    "kx_DG": dict(size=(163, 163), housing=(163, 157, 30)),
    "kx_altimeter": dict(size=(157, 157), round=(79.5, 79.5, kxdraw.BEZEL_R), knob=(-1, 1)),
    "kx_quadrant": dict(size=(259, 200)),
}

# The quadrant's levers: the slot's columns on the gauge, where the knob
# stands at 0 and at 16384 (its drawn rows, control_quadrant.py's LEVERS,
# moved by 174 rows), the knob's right edge (its last drawn column on the
# gauge), and the legends of its travel's ends.
LEVERS = (("THROTTLE", (61, 77), (153 + 21, 153 + 46), 174, 93, ("FULL", "IDLE")),
          ("PROP", (152, 168), (156 + 18, 156 + 43), 174, 179, ("HIGH", "LOW")),
          ("MIXTURE", (221, 237), (157 + 17, 157 + 42), 174, 243, ("RICH", "LEAN")))

# The face plate's extent about the quadrant's place (left, top, right,
# bottom), and its four screws, each SCREW_R in a socket a pixel wider: the
# right side runs past the gauge so that the screws stand clear of the
# legends.
QUADRANT_PLATE = (30, -6, 270, 223)
SCREW_R = 3.0


def quadrant_screws(x, y):
    """The panel points of the face plate's four screws."""
    left, top, right, bottom = (x + QUADRANT_PLATE[0], y + QUADRANT_PLATE[1], x + QUADRANT_PLATE[2],
                                y + QUADRANT_PLATE[3])
    return ((left + 7, top + 7), (right - 7, top + 7), (left + 7, bottom - 7), (right - 7, bottom - 7))


def read_panel(path):
    """The size and the gauges' places of a panel file: ((w, h), {module:
    (x, y)})."""
    size, places = None, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words[:1] == ["size"]:
                size = (int(words[1]), int(words[2]))
            elif words[:1] == ["gauge"]:
                places[words[1]] = (int(words[2]), int(words[3]))
    return size, places


def shadowed(c, path, depth=2.2, alpha=0.55):
    """A soft shadow of the path falling away from the light, down and to
    the right, painted on the plate."""
    cr = c.cr
    for k in range(4, 0, -1):
        cr.save()
        cr.translate(depth * k / 4.0, depth * k / 4.0)
        path()
        c.rgb(0, 0, 0, alpha / 4.0)
        cr.fill()
        cr.restore()


def cut_out(c, cx, cy, r):
    """The hole behind a round instrument: a dark recess ring a little
    larger than its bezel, its far edge caught by the light."""
    cr = c.cr
    shadowed(c, lambda: c.circle(cx, cy, r + 2.4))
    c.circle(cx, cy, r + 2.4)
    g = cairo.LinearGradient(cx - r, cy - r, cx + r, cy + r)
    g.add_color_stop_rgb(0.0, 0.02, 0.02, 0.02)
    g.add_color_stop_rgb(1.0, 0.16, 0.16, 0.17)
    cr.set_source(g)
    cr.fill()
    c.circle(cx, cy, r + 0.6)
    c.rgb(*RECESS).fill()


def screws_round(c, cx, cy, r, knob):
    """The mounting screws on the diagonals, just outside the bezel, but
    for the one where the setting knob stands."""
    d = (r + 9.0) / math.sqrt(2.0)
    for i, (sx, sy) in enumerate(((-1, -1), (1, -1), (-1, 1), (1, 1))):
        if (sx, sy) != knob:
            c.screw(cx + sx * d, cy + sy * d, r=3.4, turn=20 + 37 * i, socket=(20, 21, 22))


def recess_rect(c, x, y, w, h, radius=3.0, margin=2.0):
    cr = c.cr
    shadowed(c, lambda: c.rounded_rect(x - margin, y - margin, w + 2 * margin, h + 2 * margin, radius + margin))
    c.rounded_rect(x - margin, y - margin, w + 2 * margin, h + 2 * margin, radius + margin)
    c.rgb(*RECESS).fill()
    # the lit lower and right lip of the cut, the shadowed upper and left
    cr.set_line_width(0.8)
    c.rounded_rect(x - margin - 0.4, y - margin - 0.4, w + 2 * margin + 0.8, h + 2 * margin + 0.8, radius + margin)
    g = cairo.LinearGradient(x, y, x + w, y + h)
    g.add_color_stop_rgba(0.0, 0, 0, 0, 0.5)
    g.add_color_stop_rgba(1.0, 1, 1, 1, 0.18)
    cr.set_source(g)
    cr.stroke()


def quadrant_plate(c, x, y):
    """The quadrant's raised face plate behind the three slots, with its
    stops and legends, and a screw in each corner."""
    cr = c.cr
    left, right = x + QUADRANT_PLATE[0], x + QUADRANT_PLATE[2]
    top, bottom = y + QUADRANT_PLATE[1], y + QUADRANT_PLATE[3]
    shadowed(c, lambda: c.rounded_rect(left, top, right - left, bottom - top, 6), depth=3.0)
    c.rounded_rect(left, top, right - left, bottom - top, 6)
    g = cairo.LinearGradient(left, top, right, bottom)
    g.add_color_stop_rgb(0.0, 64 / 255, 66 / 255, 70 / 255)
    g.add_color_stop_rgb(1.0, 34 / 255, 35 / 255, 38 / 255)
    cr.set_source(g)
    cr.fill()
    c.rounded_rect(left + 0.6, top + 0.6, right - left - 1.2, bottom - top - 1.2, 5.4)
    c.rgb(110, 112, 116, 0.45)
    cr.set_line_width(0.8)
    cr.stroke()
    for sx, sy in quadrant_screws(x, y):
        c.screw(sx, sy, r=SCREW_R, turn=sx * 7 % 180, socket=(24, 25, 27))
    for legend, (s0, s1), (k0, k1), travel, knob_right, (forward, back) in LEVERS:
        sx0, sx1 = x + s0, x + s1
        centre = (sx0 + sx1) / 2.0
        # the slot cut through the plate, a little wider than the track
        c.rect(sx0 - 1.5, y + 28, sx1 - sx0 + 3, 172 + 1.5)
        c.rgb(*RECESS).fill()
        # the stops: a white bar either side of the slot where the knob's
        # middle stands at each end of the travel
        for row in ((k0 + k1) / 2.0 + 0.5, (k0 + k1) / 2.0 + 0.5 - travel):
            for bx in (sx0 - 8.0, sx1 + 3.0):
                c.rect(bx, y + math.floor(row), 5.0, 1.0)
                c.rgb(*WHITE).fill()
        c.label(legend, centre, y + 208.5, 6, WHITE, weight=1.0, bold=True, track=0.4)
        # the travel's ends: beside the forward stop, clear of the knob that
        # stands there, and under the name where the lever comes back, below
        # the knob at idle
        top_stop = (k0 + k1) / 2.0 - travel
        c.label(forward, x + max(knob_right, s1 + 8) + 4, y + top_stop, 5, TRAVEL, weight=1.0, track=0.3,
                anchor="left")
        c.label(back, centre, y + 216.5, 5, TRAVEL, weight=1.0, track=0.3)


def plate(panel_file=PANEL_FILE):
    (w, h), places = read_panel(panel_file)
    c = kxdraw.Canvas(w, h)
    cr = c.cr
    c.rect(0, 0, w, h)
    c.rgb(*PANEL).fill()
    # a soft light across the panel from the upper left
    g = cairo.LinearGradient(0, 0, w, h)
    g.add_color_stop_rgba(0.0, 1, 1, 1, 0.05)
    g.add_color_stop_rgba(1.0, 0, 0, 0, 0.10)
    cr.set_source(g)
    cr.paint()
    for module, (x, y) in places.items():
        gauge = GAUGES[module]
        gw, gh = gauge["size"]
        if "round" in gauge:
            cx, cy, r = gauge["round"]
            cut_out(c, x + cx, y + cy, r)
            screws_round(c, x + cx, y + cy, r, gauge["knob"])
        elif "housing" in gauge:
            hw, hh, hr = gauge["housing"]
            recess_rect(c, x, y, hw, hh, radius=hr)
        elif module == "kx_quadrant":
            quadrant_plate(c, x, y)
        else:
            recess_rect(c, x, y, gw, gh)
            for sx in (x - 9.0, x + gw + 9.0):
                c.screw(sx, y + gh / 2.0, r=3.4, turn=sx % 90, socket=(20, 21, 22))
    return c


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else PANELS
    os.makedirs(folder, exist_ok=True)
    image = plate().image()
    # the plate is opaque throughout: nothing of it is see-through
    out = Image.new("RGB", image.size)
    out.putdata([p if p != (0, 0, 0) else (1, 1, 1) for p in image.getdata()])
    out.save(os.path.join(folder, PLATE), format="PNG", optimize=False, compress_level=9)


if __name__ == "__main__":
    main()
