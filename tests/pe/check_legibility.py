#!/usr/bin/python3
"""What a pilot must read stays readable, measured on the committed bitmaps
of one gauge, with turned parts placed and filtered as the panel host draws
them (each gauge pixel's centre mapped back into the bitmap and the four
nearest pixels mixed by nearness, see-through ones counting as nothing).

    check_legibility.py RESOURCES_DIR GAUGE

The drawing script of the gauge (RESOURCES_DIR/draw/GAUGE.py) is imported
for where its lettering and marks are; the pixels are the committed BMPs.
Rules, as they apply to the gauge:

- lettering: every label drawn on the pixel grid reaches its own colour
  (its whole pixels are that colour), at least 40% of its inked pixels are
  whole, and it stands out from what is around it, a contrast ratio of at
  least 4.5 (but for letters on an unlit lamp, which are meant to be dim);
- needles: across each needle's range no figure on the dial loses more
  than a few pixels of ink under it (at most 8 on the altimeter, 12 for the
  airspeed needle, whose one-pixel blade runs along the row of a
  three-digit figure at 9 o'clock); a pointer's
  triangle and the needles' tails hide no lettering at all; at rest the
  tails leave the hatched patch alone;
- windows: each strip figure, read on the window's middle row, keeps a
  pixel clear of the window's edge;
- the heading bug's inner edge stays outside the radius of the card's
  figures, and the card's long ticks stay whole at every turn;
- no bitmap has a screen door (single pixels alternately see-through), no
  knob a single bright pixel on its outline, no lever knob a pixel beyond
  the gauge's edge;
- stops and travel: each lever knob whole on the gauge at both ends of its
  travel and on a shaft into its slot at full travel; no label under the
  airspeed needle losing more than a third of its ink over the aircraft's
  airspeed (host/names.tsv); the
  ten-thousands pointer's triangle a pixel clear of the digits at every
  thousand feet, and the digits a pixel clear of the setting windows;
- full windows: over the aircraft's range of the setting each window is
  filled by its strip's picture, drawn there, at every whole setting but
  those the drawing names as part empty (PART_EMPTY, which the guide
  quotes), and not at those;
- the house style: each gauge's dial (the gyro's card, the audio panel's
  face) in the drawing library's one near-black, the audio panel's frame
  dark, the airspeed knob's marbled face without a grain at 1:1, the
  mixture knob seen head on;
- reading at a glance: an index at each altimeter window's middle line; the
  window figures (the airspeed strip's, both altimeter strips') at least 7
  pixels tall and three quarters solid ink; the temperature scale at least
  7 pixels tall, the strip's ticks apart from its figures and a clear pixel
  round the scale's, the needle at rest and on its stop pin a pixel clear
  of the scale's figures; the aircraft's airspeed reaching the dial's last
  figure short of the needle's stop pin (the host carries the needle past
  the table's last entry at the last segment's rate to a pin 10 degrees
  short of the first); the gyro's heading bug solid and its housing's
  lettering at least 6 pixels tall; the audio keys in two rows of one top,
  foot and pitch, each lit cap over its key's housing and never over bare
  face, a legend on each lit cap, each lit lamp's letter as dark as on the
  dark lamp and at least 7 to 1 against its lens; the needles' tails and
  counterweights dark on the dial;
- the quadrant: each slot's foot round within the gauge; on the panel's
  face plate the three names and the six ends of travel, each with two
  pixels of bare plate round it, and each end's legend in sight with its
  knob standing at that end.

Prints one line per rule with the figure measured, and every failure.
"""
import importlib.util
import math
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))
import kxnames  # noqa: E402

BLACK = (0, 0, 0)
PROBLEMS = []


def rule(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        PROBLEMS.append(what)


# -- pixels and light ------------------------------------------------------

def load(resources, gauge, name):
    im = Image.open(os.path.join(resources, gauge, name)).convert("RGB")
    return im.width, im.height, im.load()


def luminance(c):
    def lin(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(v) for v in c)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


# -- the host's turn, for the checks ---------------------------------------

class Turned:
    """A needle bitmap with its pivot pixel on the gauge point `at`, turned
    `degrees` clockwise from 3 o'clock: coverage() is what the host's filter
    gives a gauge pixel."""

    def __init__(self, bitmap, pivot, at, columns=None):
        w, h, px = bitmap
        self.w, self.h = w, h
        keep = columns or (lambda x: True)
        self.mask = [[1.0 if px[x, y] != BLACK and keep(x) else 0.0 for x in range(w)] for y in range(h)]
        self.cx, self.cy = pivot[0] + 0.5, pivot[1] + 0.5
        self.gx, self.gy = at[0] + 0.5, at[1] + 0.5
        self.turn(0.0)

    def turn(self, degrees):
        a = math.radians(degrees)
        self.c, self.s = math.cos(a), math.sin(a)
        if degrees % 90 == 0:
            self.c, self.s = round(self.c), round(self.s)

    def coverage(self, x, y):
        dx, dy = x + 0.5 - self.gx, y + 0.5 - self.gy
        u = self.cx + dx * self.c + dy * self.s - 0.5
        v = self.cy + dy * self.c - dx * self.s - 0.5
        if not (-1.0 < u < self.w and -1.0 < v < self.h):
            return 0.0
        x0, y0 = math.floor(u), math.floor(v)
        tx, ty = u - x0, v - y0
        total = 0.0
        for xx, yy, wgt in ((x0, y0, (1 - tx) * (1 - ty)), (x0 + 1, y0, tx * (1 - ty)),
                            (x0, y0 + 1, (1 - tx) * ty), (x0 + 1, y0 + 1, tx * ty)):
            if 0 <= xx < self.w and 0 <= yy < self.h:
                total += wgt * self.mask[yy][xx]
        return total


def hidden(needle, coverage):
    """Ink pixels of a label (its coverage) under the needle as it stands."""
    return sum(a * needle.coverage(x, y) for (x, y), a in coverage.items())


# -- rules for every gauge -------------------------------------------------

def lettering(canvases, bitmaps):
    """Each label reaches its colour, is mostly whole pixels, and stands out."""
    worst_share, worst_contrast, count = 1.0, 99.0, 0
    for name, canvas in canvases.items():
        w, h, px = bitmaps[name]
        for item in canvas.lettering:
            count += 1
            cov, ink = item["coverage"], item["colour"]
            whole = [p for p, a in cov.items() if a >= 1.0]
            inked = [p for p, a in cov.items() if a >= 0.3]
            off = [p for p in whole if px[p] != ink]
            share = len(whole) / max(1, len(inked))
            xs, ys = [p[0] for p in cov], [p[1] for p in cov]
            around = sorted((px[x, y] for y in range(max(0, min(ys) - 1), min(h, max(ys) + 2))
                             for x in range(max(0, min(xs) - 1), min(w, max(xs) + 2)) if (x, y) not in cov),
                            key=luminance)
            ground = around[len(around) // 2] if around else ink
            ratio = contrast(ink, ground)
            worst_share, worst_contrast = min(worst_share, share), min(worst_contrast, ratio)
            if off:
                rule(False, f"{name} '{item['text']}': {len(off)} of its {len(whole)} whole pixels are not "
                            f"its colour {ink}, e.g. {px[off[0]]} at {off[0]}")
            if share < 0.4:
                rule(False, f"{name} '{item['text']}': only {len(whole)} of {len(inked)} inked pixels whole")
            if ratio < 4.5 and not item.get("faint"):
                rule(False, f"{name} '{item['text']}': contrast {ratio:.1f} against {ground}")
    rule(count > 0 and not [p for p in PROBLEMS if "'" in p],
         f"lettering: {count} labels reach their colour; the least whole {worst_share:.0%} of its inked "
         f"pixels, the least contrast {worst_contrast:.1f}:1")


def screen_doors(bitmaps):
    """Single opaque pixels amid see-through ones, or the other way round."""
    for name, (w, h, px) in bitmaps.items():
        def clear(x, y):
            return not (0 <= x < w and 0 <= y < h) or px[x, y] == BLACK
        lone = sum(1 for y in range(h) for x in range(w)
                   if clear(x, y) != clear(x - 1, y) and clear(x, y) != clear(x + 1, y)
                   and clear(x, y) != clear(x, y - 1) and clear(x, y) != clear(x, y + 1))
        rule(lone <= 2, f"{name}: {lone} lone pixels in its see-through outline (at most 2)")


def figures_under(needles, figures, words, span):
    """Turns each needle over its range; a figure may lose a few pixels of
    ink under a blade, lettering none under a tail or a triangle."""
    for needle, angle_of, values, broad in needles:
        worst, failed = (0.0, None, None, 0.0), []
        worst_broad = (0.0, None, None)
        for v in values:
            needle[0].turn(angle_of(v) - 90.0)
            for item in figures:
                lost = hidden(needle[0], item["coverage"])
                share = lost / sum(item["coverage"].values())
                if lost > span:
                    failed.append((lost, share, item["text"], v))
                if lost > worst[0]:
                    worst = (lost, item["text"], v, share)
            if broad is not None:
                broad.turn(angle_of(v) - 90.0)
                for item in figures + words:
                    lost = hidden(broad, item["coverage"])
                    if lost > worst_broad[0]:
                        worst_broad = (lost, item["text"], v)
        worst = worst if worst[1] is not None else (0.0, "none", 0.0, 0.0)
        rule(not failed, f"{needle[1]}: over {values[0]:g} to {values[-1]:g} no figure loses more than {span} "
                         f"pixels of ink; the most {worst[0]:.1f} ({worst[3]:.0%}), '{worst[1]}' "
                         f"at {worst[2]:g}" + (f"; {len(failed)} losses too great, e.g. {failed[0]}" if failed else ""))
        if broad is not None:
            rule(worst_broad[0] <= 0.5, f"{needle[1]}: its {needle[2]} hides no lettering; the most "
                                        f"{worst_broad[0]:.1f} pixels, '{worst_broad[1]}' at {worst_broad[2]}")


def aircraft_range(resources, name):
    """The simulated aircraft's range of a token, from the host's table of
    names (host/names.tsv)."""
    for row in kxnames.rows():
        if row["name"] == name:
            return float(row["minimum"]), float(row["maximum"])
    raise SystemExit(f"no token {name} in host/names.tsv")


def strip_offset(value, minimum, maximum, picture, window):
    """Where the host puts a strip's first row (or column) in its window:
    the point of the picture for the value, clamped into the range and
    running from the picture's start to its end, on the window's middle."""
    t = min(1.0, max(0.0, (value - minimum) / (maximum - minimum)))
    return window / 2.0 - t * picture


def part_empty(d):
    """The settings at which the drawing says its window runs part empty
    (the guide quotes them), as ranges."""
    return getattr(d, "PART_EMPTY", ())


def windows_full(what, d, strip, window, axis, minimum, maximum, token, resources, pitch):
    """Over the aircraft's range of the token, each whole setting fills the
    window's opening with the strip's picture, and the picture is drawn
    there (some ink within every `pitch` rows or columns), but for the
    settings the drawing names as part empty; and each of those does run
    part empty, so that the guide's figures are exact."""
    sw, sh, sp = strip
    ww, wh, wp = window
    low, high = aircraft_range(resources, token)
    empty = part_empty(d)
    length, span = (sh, wh) if axis == "y" else (sw, ww)
    # the strip's ground: its commonest colour but see-through black
    counts = {}
    for y in range(sh):
        for x in range(sw):
            if sp[x, y] != BLACK:
                counts[sp[x, y]] = counts.get(sp[x, y], 0) + 1
    ground = max(counts, key=counts.get)
    wrong = []
    v = low
    while v <= high:
        off = nearest(strip_offset(v, minimum, maximum, length, span))
        lines = [k - off for k in range(span)]
        full = all(0 <= k < length for k in lines)
        if full:
            # the lines of the picture in view carry ink
            def inked(k):
                cells = [(x, k) for x in range(sw)] if axis == "y" else [(k, y) for y in range(sh)]
                return any(sp[q] != ground and sp[q] != BLACK for q in cells)
            ink = [inked(k) for k in lines]
            gaps = max((len(g) for g in "".join("x" if i else " " for i in ink).split("x")), default=0)
            full = gaps < pitch
        said = any(a <= v <= b for a, b in empty)
        if full == said:
            wrong.append(v)
        v += 1.0
    rule(not wrong, f"{what}: the window full over {low:g} to {high:g} but for " +
         (", ".join(f"{a:g} to {b:g}" for a, b in empty) or "nothing") +
         (f"; wrong at {len(wrong)} settings, e.g. {wrong[0]:g}" if wrong else ""))


def nearest(offset):
    return math.floor(offset + 0.5)


def house_dial(resources):
    """The house's one dial colour, from the drawing library (None when it
    names none)."""
    sys.path.insert(0, os.path.join(resources, "draw"))
    import kxdraw
    return getattr(kxdraw, "DIAL", None)


def dial_colour(what, px, points, resources):
    """The dial (or face) is the house's one near-black at each of points."""
    house = house_dial(resources)
    got = [px[p] for p in points]
    ok = house is not None and all(max(abs(a - b) for a, b in zip(c, house)) <= 4 for c in got) \
        and max(house) <= 40
    rule(ok, f"{what}: the house's dial colour {house} at {points}; found {sorted(set(got))}")


def components(pixels):
    """The 8-connected groups of a set of pixels, each a set."""
    left, groups = set(pixels), []
    while left:
        todo = [left.pop()]
        group = set(todo)
        while todo:
            x, y = todo.pop()
            for i in (-1, 0, 1):
                for j in (-1, 0, 1):
                    q = (x + i, y + j)
                    if q in left:
                        left.discard(q)
                        group.add(q)
                        todo.append(q)
        groups.append(group)
    return groups


def clear_ground(what, items, px, size, ground, margin=1):
    """Each label keeps `margin` pixels of bare ground round it: every pixel
    that near it and not its own is within a small step of the ground."""
    w, h = size
    worst = None
    for item in items:
        own = {p for p, a in item["coverage"].items() if a > 0.05}
        ring_ = {(x + i, y + j) for x, y in own for i in range(-margin, margin + 1)
                 for j in range(-margin, margin + 1)} - own
        for q in sorted(ring_):
            if 0 <= q[0] < w and 0 <= q[1] < h and contrast(px[q], ground) > 1.6:
                worst = worst or (item["text"], q, px[q])
    rule(worst is None, f"{what}: every label keeps {margin} pixel{'s' if margin > 1 else ''} of bare ground round "
                        f"it" + (f"; '{worst[0]}' meets {worst[2]} at {worst[1]}" if worst else ""))


def solid_figures(what, items, px, height=7):
    """A window's figures read at a glance: each at least `height` pixels
    tall and at least three quarters of its inked pixels whole and of its
    own colour in the bitmap px."""
    bad = []
    for item in items:
        inked = [p for p, a in item["coverage"].items() if a >= 0.3]
        solid = [p for p, a in item["coverage"].items() if a >= 1.0 and px[p] == item["colour"]]
        tall = max(y for _, y in inked) - min(y for _, y in inked) + 1 if inked else 0
        if tall < height or len(solid) < 0.75 * len(inked):
            bad.append(f"'{item['text']}' {tall} tall, {len(solid)} of {len(inked)} solid")
    rule(items and not bad, f"{what}: each of its {len(items)} figures at least {height} pixels tall and three "
                            f"quarters solid ink" + (f"; not {', '.join(bad[:4])}" + (" ..." if len(bad) > 4 else "")
                                                     if bad else ""))


def dark_tails(needles, dial):
    """The tails and counterweights behind the hubs (columns more than 4
    left of the pivot) stay in the dial's dark, so that at 1:1 they do not
    read as grey smudges beside the hub: at most 1.6 to 1 against it."""
    for name, (w, h, px), pivot_x in needles:
        tail = [px[x, y] for y in range(h) for x in range(min(w, pivot_x - 4)) if px[x, y] != BLACK]
        worst = max((contrast(c, dial) for c in tail), default=0.0)
        rule(tail and worst <= 1.6, f"{name}: its tail dark on the dial, at most {worst:.2f} to 1 against it "
                                    f"(at most 1.6)")


def draw_module(resources, gauge):
    path = os.path.join(resources, "draw", gauge + ".py")
    sys.path.insert(0, os.path.dirname(path))
    source = importlib.util.spec_from_file_location("drawing_" + gauge, path)
    module = importlib.util.module_from_spec(source)
    source.loader.exec_module(module)
    return module


def steps(first, last, n):
    return [first + (last - first) * i / n for i in range(n + 1)]


# -- the gauges ------------------------------------------------------------

def altimeter(resources, d):
    names = {"face.bmp": d.face(), "strip_millibar.bmp": d.strip_millibar(), "strip_inch.bmp": d.strip_inch()}
    bitmaps = {n: load(resources, "altimeter", n) for n in
               list(names) + ["needle_ten_thousands.bmp", "needle_thousands.bmp", "needle_hundreds.bmp",
                              "window_millibar.bmp", "window_inch.bmp"]}
    lettering(names, bitmaps)
    screen_doors(bitmaps)
    face = names["face.bmp"].lettering
    digits = [i for i in face if i["text"].isdigit()]
    words = [i for i in face if not i["text"].isdigit()]
    pivot = (79, 79)
    hundreds = Turned(bitmaps["needle_hundreds.bmp"], (29, 5), pivot)
    thousands = Turned(bitmaps["needle_thousands.bmp"], (17, 8), pivot)
    ten = Turned(bitmaps["needle_ten_thousands.bmp"], (5, 7), pivot)
    # the broad parts: the tails behind the hubs, the triangle at the tip
    tails = [Turned(bitmaps[n], p, pivot, columns=lambda x, p=p: x < p[0] - 4)
             for n, p in (("needle_hundreds.bmp", (29, 5)), ("needle_thousands.bmp", (17, 8)))]
    triangle = Turned(bitmaps["needle_ten_thousands.bmp"], (5, 7), pivot,
                      columns=lambda x: x >= 5 + math.floor(d.TRIANGLE[0]))
    figures_under([((hundreds, "hundreds needle", "tail"), lambda v: v * 360.0 / 1000.0, steps(0, 1000, 720),
                    tails[0]),
                   ((thousands, "thousands needle", "counterweight"), lambda v: v * 360.0 / 10000.0,
                    steps(0, 10000, 360), tails[1]),
                   ((ten, "ten-thousands needle", "triangle"), lambda v: v * 360.0 / 100000.0,
                    steps(0, 100000, 720), triangle)],
                  digits, words, 8)
    # the ten-thousands pointer's triangle keeps a pixel clear of every
    # digit at every thousand feet
    worst = (0.0, None, None)
    for feet in range(0, 100000, 1000):
        triangle.turn(feet * 360.0 / 100000.0 - 90.0)
        for item in digits:
            near = {(x + i, y + j) for (x, y), a in item["coverage"].items() if a >= 0.3
                    for i in (-1, 0, 1) for j in (-1, 0, 1)}
            touch = max(triangle.coverage(x, y) for x, y in near)
            if touch > worst[0]:
                worst = (touch, item["text"], feet)
    rule(worst[0] <= 0.1, f"ten-thousands needle: its triangle keeps a pixel clear of the digits at every "
                          f"thousand feet; the nearest covers {worst[0]:.2f} of a pixel beside "
                          f"'{worst[1]}' at {worst[2]} ft")
    # the digits keep a pixel clear of the windows' recesses (a pixel round
    # each window's opening)
    near = sorted({item["text"] for item in digits for (x, y), a in item["coverage"].items() if a >= 0.3
                   for wx, wy in d.WINDOWS if wx - 2 <= x <= wx + 21 and wy - 2 <= y <= wy + 21})
    rule(not near, "the digits keep a pixel clear of the setting windows" + (f"; {near} touch them" if near else ""))
    for strip, window in (("strip_millibar.bmp", "window_millibar.bmp"), ("strip_inch.bmp", "window_inch.bmp")):
        windows_full(strip, d, bitmaps[strip], bitmaps[window], "y", 949.0, 1071.0, "pressure_setting_mb",
                     resources, 6)
    fw, fh, fp = bitmaps["face.bmp"]
    dial_colour("altimeter", fp, [(79, 40), (60, 110), (100, 110)], resources)
    # an index at each window's middle line, where the setting is read: a
    # mark of at least 4 pixels standing out from the dial on the rows
    # either side of that line, just outside the window's left or right edge
    dial = fp[79, 40]
    for (wx, wy), name in zip(d.WINDOWS, ("millibar", "inch")):
        mid = wy + 10
        sides = {side: sum(1 for x in xs for y in (mid - 1, mid) if contrast(fp[x, y], dial) >= 4.5)
                 for side, xs in (("left", range(wx - 9, wx)), ("right", range(wx + 20, wx + 29)))}
        rule(max(sides.values()) >= 4, f"the {name} window has an index at its middle line: bright pixels "
                                       f"beside it, left {sides['left']}, right {sides['right']} (at least 4)")
    # at rest, 0 ft, the three needles point up and their tails down at
    # the hatched patch
    patch = [(x, y) for y in range(math.floor(d.PATCH_TOP), math.floor(d.PATCH_TOP) + 8)
             for x in range(math.floor(d.CX) - 13, math.floor(d.CX) + 13)]
    on_patch = 0.0
    for n in (hundreds, thousands, ten):
        n.turn(-90.0)
        on_patch += sum(n.coverage(x, y) for x, y in patch)
    rule(on_patch <= 0.5, f"at 0 ft the needles cover {on_patch:.1f} pixels of the hatched patch")
    for strip in ("strip_millibar.bmp", "strip_inch.bmp"):
        solid_figures(strip, names[strip].lettering, bitmaps[strip][2])
    dark_tails([(n, bitmaps[n], x) for n, x in (("needle_hundreds.bmp", 29), ("needle_thousands.bmp", 17))],
               d.DIAL)
    # strip figures read on the window's middle row keep a pixel clear of
    # the window's edge (the opening is (1,1,1), its rim and corners other)
    for strip, window in (("strip_millibar.bmp", "window_millibar.bmp"), ("strip_inch.bmp", "window_inch.bmp")):
        ww, wh, wp = bitmaps[window]
        worst = None
        for item in names[strip].lettering:
            ys = [p[1] for p in item["coverage"]]
            dy = wh // 2 - (min(ys) + max(ys) + 1) // 2     # the figure's middle on the window's
            for (x, y), a in item["coverage"].items():
                near = [(x + i, y + dy + j) for i in (-1, 0, 1) for j in (-1, 0, 1)]
                if any(not (0 <= qx < ww and 0 <= qy < wh) or wp[qx, qy] != (1, 1, 1) for qx, qy in near):
                    worst = worst or (item["text"], (x, y + dy))
        rule(worst is None, f"{strip}: every figure keeps a pixel clear of the window's edge"
                            + (f"; '{worst[0]}' touches it at {worst[1]}" if worst else ""))


def airspeed_indicator(resources, d):
    names = {"face.bmp": d.face(), "strip.bmp": d.strip()}
    bitmaps = {n: load(resources, "airspeed_indicator", n) for n in
               ["face.bmp", "needle.bmp", "ring.bmp", "ring_window.bmp", "strip.bmp", "strip_window.bmp"]}
    lettering({"face.bmp": names["face.bmp"]}, bitmaps)
    screen_doors(bitmaps)
    face = names["face.bmp"].lettering
    figures = [i for i in face if i["text"] not in ("AIRSPEED", "KNOTS")]
    words = [i for i in face if i["text"] in ("AIRSPEED", "KNOTS")]
    needle = Turned(bitmaps["needle.bmp"], (26, 8), (78, 78))
    tail = Turned(bitmaps["needle.bmp"], (26, 8), (78, 78), columns=lambda x: x < 26 - 4)
    # The host carries the needle past its table's last entry at the last
    # segment's rate to a stop pin 10 degrees short of the first entry: every
    # lettered speed up to the red line must come before the pin, so that it
    # reads true, and the aircraft's airspeed must reach the red line.
    first = d.speed_angle(d.NEEDLE_TABLE[0][1])
    pin = first + 350.0

    def angle(v):
        return min(d.speed_angle(v), pin) if v > d.NEEDLE_TABLE[-1][1] else d.speed_angle(v)

    red = max(int(i["text"]) for i in figures if i["text"].isdigit())
    low, high = aircraft_range(resources, "airspeed_kt")
    rule(d.NEEDLE_TABLE[0][1] <= low and high >= red and d.speed_angle(red) < pin,
         f"the aircraft's airspeed, {low:g} to {high:g} kt, reaches the dial's last figure, {red} kt, at "
         f"{d.speed_angle(red):.1f} degrees, short of the needle's pin at {pin:.1f}")
    figures_under([((needle, "airspeed needle", "counterweight"), angle, steps(0, high, 700), tail)],
                  figures, words, 12)
    # a short label can lie whole under the blade within the pixels allowed:
    # none loses more than a third of its ink at any airspeed
    worst = (0.0, None, None)
    for v in steps(0, high, 700):
        needle.turn(angle(v) - 90.0)
        for item in figures:
            share = hidden(needle, item["coverage"]) / sum(item["coverage"].values())
            if share > worst[0]:
                worst = (share, item["text"], v)
    rule(worst[0] <= 1 / 3, f"airspeed needle: no label loses more than a third of its ink; the most "
                            f"{worst[0]:.0%}, '{worst[1]}' at {worst[2]:g} kt")
    windows_full("strip.bmp", d, bitmaps["strip.bmp"], bitmaps["strip_window.bmp"], "x", -17.0, 120.0,
                 "airspeed_ring_setting", resources, 7)
    fw, fh, fp = bitmaps["face.bmp"]
    dial_colour("airspeed indicator", fp, [(60, 78), (96, 78), (78, 100)], resources)
    # the strip's figures at least 7 pixels tall, a clear pixel between them
    # and the ticks below: the strip's ink (darker than halfway to the
    # paper) in groups, the ticks those that reach its lower rows
    sw, sh, sp = bitmaps["strip.bmp"]
    paper = sp[sw - 1, 0]
    ink = [(x, y) for y in range(sh) for x in range(sw)
           if luminance(sp[x, y]) < (luminance(paper) + luminance((30, 30, 30))) / 2]
    groups = components(ink)
    ticks = [g for g in groups if max(y for _, y in g) >= sh - 5 and len({x for x, _ in g}) <= 2]
    digits = [g for g in groups if g not in ticks]
    heights = [max(y for _, y in g) - min(y for _, y in g) + 1 for g in digits]
    rule(digits and min(heights) >= 7 and len(ticks) >= 20,
         f"strip.bmp: {len(digits)} figures' glyphs at least 7 pixels tall (the least "
         f"{min(heights) if heights else 0}), {len(ticks)} ticks apart from them (at least 20)")
    # the temperature scale under the strip window: figures at least 7
    # pixels tall, each with a pixel of bare dial round it
    scale = [i for i in face if i["text"] in ("+30", "0", "\u221230")]
    tall = [max(y for _, y in i["coverage"]) - min(y for _, y in i["coverage"]) + 1 for i in scale]
    rule(len(scale) == 3 and min(tall) >= 7, f"the temperature scale's figures at least 7 pixels tall: {tall}")
    clear_ground("the temperature scale", scale, fp, (fw, fh), fp[60, 78])
    # the needle resting at 0 and lying on its pin crosses the scale in the
    # lanes between its figures, a pixel clear of each
    touched = []
    for where, deg in (("at rest", first), ("on its pin", pin)):
        needle.turn(deg - 90.0)
        for item in scale:
            near = {(x + i, y + j) for (x, y), a in item["coverage"].items() if a > 0.05
                    for i in (-1, 0, 1) for j in (-1, 0, 1)}
            lost = sum(needle.coverage(x, y) for x, y in near)
            if lost > 0.1:
                touched.append(f"'{item['text']}' {where} ({lost:.1f})")
    rule(len(scale) == 3 and not touched, "the needle at rest and on its pin lies a pixel clear of the "
                                          "temperature scale's figures"
                                          + (f"; it reaches {', '.join(touched)}" if touched else ""))
    solid_figures("strip.bmp", names["strip.bmp"].lettering, sp)
    dark_tails([("needle.bmp", bitmaps["needle.bmp"], 26)], d.DIAL)
    # the knob's end face reads as one cap at 1:1, not as a grain: its
    # pixels differ from their right-hand neighbours' light by little
    kx, ky, kr = d.KNOB
    inner = kr * 0.5
    steps_ = [abs(luminance(fp[x, y]) - luminance(fp[x + 1, y])) for y in range(fh) for x in range(fw - 1)
              if math.hypot(x + 0.5 - kx, y + 0.5 - ky) < inner and math.hypot(x + 1.5 - kx, y + 0.5 - ky) < inner]
    grain = sum(steps_) / max(1, len(steps_))
    rule(steps_ and grain <= 0.03, f"the knob's marbled end face: its light changes {grain:.3f} a pixel on "
                                   f"average (at most 0.030)")


def directional_gyro(resources, d):
    canvases = {name: draw() for name, draw in d.DRAWINGS.items()}
    bitmaps = {n: load(resources, "directional_gyro", n) for n in canvases}
    lettering(canvases, bitmaps)
    screen_doors(bitmaps)
    # the bug's pixel nearest the pivot, 46 pixels left of its column 0,
    # less the half pixel the filter spreads it by
    bw, bh, bp = bitmaps["bug.bmp"]
    inner = min(math.hypot(max(0.0, x + 46.0), max(0.0, abs(y + 0.5 - 9.5) - 0.5)) - 0.5
                for y in range(bh) for x in range(bw) if bp[x, y] != BLACK)
    outer = max(math.hypot(x + 0.5 - 61.5, y + 0.5 - 61.5) + 0.5 + 0.5
                for m in canvases["card.bmp"].marks for (x, y), a in m["coverage"].items() if a > 0.05)
    rule(inner - outer >= 1.0, f"the bug's inner edge at radius {inner:.1f}, the card's figures out to "
                               f"{outer:.1f}: {inner - outer:.1f} pixels apart (at least 1)")
    # the bug reads as one mark at 1:1: solid, no card ticks showing through
    # it (row by row, between its first and last opaque pixel)
    spans = [[bp[x, y] != BLACK for x in range(bw)] for y in range(bh)]
    inside = [row[row.index(True):len(row) - row[::-1].index(True)] for row in spans if any(row)]
    holes = sum(row.count(False) for row in inside)
    area = sum(len(row) for row in inside)
    rule(area and holes <= 0.05 * area, f"bug.bmp: solid, {holes} see-through pixels within its {area} "
                                        f"(at most 5%)")
    # the housing's lettering at least 6 pixels tall, readable at 1:1
    heights = {i["text"]: max(y for y in (p[1] for p in i["coverage"])) - min(p[1] for p in i["coverage"]) + 1
               for i in canvases["housing.bmp"].lettering}
    rule(heights and min(heights.values()) >= 6, f"housing.bmp: its lettering at least 6 pixels tall: {heights}")
    # the long ticks, every 10 degrees from 52 to 60.6 out, at every turn
    # of the card: along each, the brightest pixel across it keeps most of
    # the tick's light over the dial
    card = Turned(bitmaps["card.bmp"], (61, 61), (81, 78))
    cw, ch, cp = bitmaps["card.bmp"]
    dial = d.DIAL
    white = luminance(d.WHITE) - luminance(dial)
    worst = (1.0, None, None)
    for turn in steps(0, 45, 30):
        card.turn(turn)
        for tick in range(0, 360, 10):
            a = math.radians(tick + turn)
            for r in steps(53.0, 59.5, 13):
                x, y = 81.5 + r * math.sin(a), 78.5 - r * math.cos(a)
                peak = 0.0
                for gy in range(math.floor(y - 1.5), math.floor(y + 1.5) + 1):
                    for gx in range(math.floor(x - 1.5), math.floor(x + 1.5) + 1):
                        if math.hypot(gx + 0.5 - x, gy + 0.5 - y) > 1.0:
                            continue
                        peak = max(peak, (turned_light(card, cp, cw, ch, gx, gy, dial) - luminance(dial)) / white)
                if peak < worst[0]:
                    worst = (peak, tick, turn)
    rule(worst[0] >= 0.7, f"the card's long ticks keep {worst[0]:.0%} of their light at every turn (at least "
                          f"70%); the least at the {worst[1]} tick turned {worst[2]:g} degrees")
    # the dial behind the card and the card's own matte are the house's one
    # near-black
    hw, hh, hp = bitmaps["housing.bmp"]
    dial_colour("directional gyro", hp, [(81, 78 + 35), (81 - 35, 78), (81 + 35, 78)], resources)
    rule(max(abs(a - b) for a, b in zip(d.DIAL, house_dial(resources) or (999, 999, 999))) == 0,
         f"the gyro card's matte {d.DIAL} is the house's dial colour")


def turned_light(needle, px, w, h, gx, gy, under):
    """The luminance of gauge pixel (gx, gy) with the turned bitmap over a
    ground of colour `under`, filtered as the host does."""
    dx, dy = gx + 0.5 - needle.gx, gy + 0.5 - needle.gy
    u = needle.cx + dx * needle.c + dy * needle.s - 0.5
    v = needle.cy + dy * needle.c - dx * needle.s - 0.5
    x0, y0 = math.floor(u), math.floor(v)
    tx, ty = u - x0, v - y0
    colour, alpha = [0.0, 0.0, 0.0], 0.0
    for xx, yy, wgt in ((x0, y0, (1 - tx) * (1 - ty)), (x0 + 1, y0, tx * (1 - ty)),
                        (x0, y0 + 1, (1 - tx) * ty), (x0 + 1, y0 + 1, tx * ty)):
        if 0 <= xx < w and 0 <= yy < h and px[xx, yy] != BLACK:
            colour = [c + wgt * v for c, v in zip(colour, px[xx, yy])]
            alpha += wgt
    mixed = tuple(min(255.0, c + (1 - alpha) * u) for c, u in zip(colour, under))
    return luminance(mixed)


def control_quadrant(resources, d):
    names = ["face.bmp", "throttle_grip.bmp", "propeller_knob.bmp", "mixture_knob.bmp"]
    bitmaps = {n: load(resources, "control_quadrant", n) for n in names}
    screen_doors(bitmaps)
    # a lone bright pixel: brighter by far than every opaque neighbour
    for n in names[1:]:
        w, h, px = bitmaps[n]
        bright = []
        for y in range(h):
            for x in range(w):
                if px[x, y] == BLACK:
                    continue
                here = sum(px[x, y]) / 3
                around = [sum(px[x + i, y + j]) / 3 for i in (-1, 0, 1) for j in (-1, 0, 1)
                          if (i or j) and 0 <= x + i < w and 0 <= y + j < h and px[x + i, y + j] != BLACK]
                if around and here > max(around) + 24:
                    bright.append((x, y))
        rule(not bright, f"{n}: {len(bright)} lone bright pixels" + (f", first at {bright[0]}" if bright else ""))
    # each knob lies whole on the gauge at both ends of its travel (its
    # rows: those wider than a lever's shaft), and at full travel its lever
    # reaches from under it down into its slot (the slot's middle column
    # drawn from the knob's last row to the slot's top, row 31)
    for n, (x, y), scale, slot in (("throttle_grip.bmp", (0, 153), -174 / 16384, 68),
                                   ("propeller_knob.bmp", (140, 156), -174 / 16384, 159),
                                   ("mixture_knob.bmp", (213, 157), -0.0106149341142021, 228)):
        w, h, px = bitmaps[n]
        rows = [yy for yy in range(h) if sum(1 for xx in range(w) if px[xx, yy] != BLACK) > 8]
        lost = {}
        for value in (0, 16384):
            top = y + nearest(value * scale)
            lost[value] = sum(1 for r in rows if not 0 <= top + r < 200)
        rule(not any(lost.values()), f"{n}: the knob whole at both ends of its travel; rows lost at 0: "
                                     f"{lost[0]}, at 16384: {lost[16384]}")
        top = y + nearest(16384 * scale)
        gap = [r for r in range(max(rows) + 1 if rows else 0, 31 - top + 1)
               if not 0 <= r < h or px[slot - x, r] == BLACK]
        rule(not gap, f"{n}: at full travel the lever runs from the knob into its slot"
                      + (f"; {len(gap)} rows of the slot's middle column bare below the knob" if gap else ""))
    # each slot's foot ends round within the gauge, as its top does: its
    # last opaque row above the gauge's last and narrower than the track
    fw, fh, fp = bitmaps["face.bmp"]
    for a in (61, 152, 221):
        rows = [y for y in range(fh) if any(fp[x, y] != BLACK for x in range(a, a + 16))]
        last = max(rows)
        width = sum(1 for x in range(a, a + 16) if fp[x, last] != BLACK)
        rule(last < fh - 1 and width < 16, f"the slot at column {a}: its foot ends at row {last} "
                                           f"(above {fh - 1}) {width} pixels wide (less than 16)")
    # the mixture knob seen head on, as the throttle and the propeller knob
    # are: its outline, row by row, as wide either side of its lever
    w, h, px = bitmaps["mixture_knob.bmp"]
    centre = 16.0
    skew = 0.0
    for y in range(h):
        xs = [x for x in range(w) if px[x, y] != BLACK]
        if len(xs) > 8:
            skew = max(skew, abs((xs[0] + xs[-1] + 1) / 2.0 - (centre + 0.5)))
    rule(skew <= 1.0, f"mixture_knob.bmp: seen head on, each row's outline centred on its lever within "
                      f"{skew:.1f} pixels (at most 1)")
    # the panel's face plate: the names and the travel's ends, every label
    # with bare plate round it, clear of the screws
    pd = draw_module(resources, "default_panel")
    plate = pd.plate()
    pim = Image.open(os.path.join(os.path.dirname(resources), "panels", pd.PLATE)).convert("RGB")
    place = pd.read_panel(pd.PANEL_FILE)[1]["kx_quadrant"]
    names = [i for i in plate.lettering if i["text"] in ("THROTTLE", "PROP", "MIXTURE")]
    travel = [i for i in plate.lettering if i["text"] in ("FULL", "IDLE", "HIGH", "LOW", "RICH", "LEAN")]
    rule(len(names) == 3 and len(travel) == 6,
         f"the face plate names the levers ({len(names)} of 3) and the ends of their travel ({len(travel)} of 6)")
    qx, qy = place
    clear_ground("the face plate", names + travel, pim.load(), pim.size, pim.getpixel((qx + 110, qy + 208)), 2)
    # each end's legend stays in sight with the knob standing at that end:
    # no pixel of the knob, placed on the panel at 16384 (forward) or at 0
    # (back), within a pixel of the legend's ink
    ends = {"FULL": ("throttle_grip.bmp", 16384), "IDLE": ("throttle_grip.bmp", 0),
            "HIGH": ("propeller_knob.bmp", 16384), "LOW": ("propeller_knob.bmp", 0),
            "RICH": ("mixture_knob.bmp", 16384), "LEAN": ("mixture_knob.bmp", 0)}
    places = {"throttle_grip.bmp": ((0, 153), -174 / 16384), "propeller_knob.bmp": ((140, 156), -174 / 16384),
              "mixture_knob.bmp": ((213, 157), -0.0106149341142021)}
    covered = []
    for item in travel:
        n, value = ends[item["text"]]
        (kx, ky), scale = places[n]
        w, h, px = bitmaps[n]
        left, top = qx + kx, qy + ky + nearest(value * scale)
        near = {(x + i, y + j) for (x, y), a in item["coverage"].items() if a > 0.05 for i in (-1, 0, 1)
                for j in (-1, 0, 1)}
        hit = [q for q in near if 0 <= q[0] - left < w and 0 <= q[1] - top < h and q[0] - qx < 259
               and 0 <= q[1] - qy < 200 and px[q[0] - left, q[1] - top] != BLACK]
        if hit:
            covered.append(f"{item['text']} ({len(hit)} pixels)")
    rule(len(travel) == 6 and not covered, "each travel legend in sight with its knob at that end"
                                           + (f"; under the knob: {', '.join(covered)}" if covered else ""))

    # each knob at its position shows no pixel beyond the gauge's right edge
    for n, x in (("throttle_grip.bmp", 0), ("propeller_knob.bmp", 140), ("mixture_knob.bmp", 213)):
        w, h, px = bitmaps[n]
        past = sum(1 for yy in range(h) for xx in range(w) if px[xx, yy] != BLACK and x + xx >= 259)
        rule(past == 0, f"{n}: {past} opaque pixels beyond the gauge's right edge")


def audio_panel(resources, d):
    canvases = {"face.bmp": d.face(), "lamps_dark.bmp": d.lamps(None), "lamps_o.bmp": d.lamps(1),
                "lamps_m.bmp": d.lamps(2), "lamps_a.bmp": d.lamps(0)}
    bitmaps = {n: load(resources, "audio_panel", n) for n in list(canvases) + ["keys_lit.bmp", "keys_unlit.bmp"]}
    lettering(canvases, bitmaps)
    screen_doors(bitmaps)
    fw, fh, fp = bitmaps["face.bmp"]
    dial_colour("audio panel", fp, [(24, 40), (116, 24), (226, 64)], resources)
    # a dark frame: no brighter than the panel's paint by much
    frame = [fp[p] for p in ((1, 43), (492, 43), (247, 1), (247, 85))]
    rule(max(luminance(c) for c in frame) <= 0.12, f"the frame is dark: its light at most 0.12, found "
                                                   f"{max(luminance(c) for c in frame):.2f}")
    # the eighteen keys in two rows at one pitch: the caps, bright pixels of
    # the face's key rows, each row's caps of one top, one foot and one pitch
    for top_, foot in ((10, 40), (48, 78)):
        caps_ = [g for g in components([(x, y) for y in range(top_, foot) for x in range(90, 400)
                                        if min(fp[x, y]) > 100]) if len(g) > 40]
        caps_.sort(key=lambda g: min(x for x, _ in g))
        tops = {min(y for _, y in g) for g in caps_}
        feet = {max(y for _, y in g) for g in caps_}
        lefts = [min(x for x, _ in g) for g in caps_]
        pitches = {b - a for a, b in zip(lefts, lefts[1:])}
        rule(len(caps_) == 9 and len(tops) == 1 and len(feet) == 1 and len(pitches) == 1,
             f"the keys of rows {top_} to {foot}: {len(caps_)} caps (9), tops {sorted(tops)}, feet {sorted(feet)}, "
             f"pitches {sorted(pitches)}: one each")
    # a lit cap, where its overlay lays it, covers its key and what frames
    # the key, never bare face beside it: under no lit cap a pixel of the
    # face's bare ground (its colour in the same row between NAV 1 and NAV 2)
    bare = []
    for column, (ox, oy) in (("NAV 1", (204, 16)), ("NAV 2", (241, 15)), ("MKR", (312, 14)), ("ADF 1", (350, 16))):
        for y0, y1 in ((1, 16), (40, 55)):
            n = sum(1 for y in range(oy + y0, oy + y1 + 1) for x in range(ox + 1, ox + 10)
                    if max(abs(a - b) for a, b in zip(fp[x, y], fp[225, y])) <= 6)
            if n:
                bare.append(f"{column} rows {oy + y0} to {oy + y1}: {n}")
    rule(not bare, "each lit cap lies over its key and the key's housing, no bare face under it"
                   + (f"; bare face pixels under {', '.join(bare)}" if bare else ""))
    # a lit key keeps its legend: on each lit cap some pixels stand out
    # from the light at least 4.5 to 1
    lw, lh, lp = bitmaps["keys_lit.bmp"]
    for y0, y1 in ((1, 16), (40, 55)):
        cells = [lp[x, y] for y in range(y0, y1 + 1) for x in range(1, 10)]
        light = sorted(cells, key=luminance)[len(cells) // 2]
        inked = sum(1 for c in cells if contrast(c, light) >= 4.5)
        rule(inked >= 8, f"keys_lit.bmp: the lit cap in rows {y0} to {y1} carries a legend, {inked} pixels "
                         f"standing out 4.5 to 1 (at least 8)")
    # a lamp's letter stays as dark lit as dark, and stands out from the lit lens
    dark_ink = canvases["lamps_dark.bmp"].lettering
    for name, lit in (("lamps_a.bmp", 0), ("lamps_o.bmp", 1), ("lamps_m.bmp", 2)):
        item = canvases[name].lettering[lit]
        w, h, px = bitmaps[name]
        xs, ys = [p[0] for p in item["coverage"]], [p[1] for p in item["coverage"]]
        lens = sorted((px[x, y] for y in range(min(ys) - 2, max(ys) + 3) for x in range(min(xs) - 2, max(xs) + 3)
                       if (x, y) not in item["coverage"]), key=luminance)
        ground = lens[len(lens) // 2]
        ratio = contrast(item["colour"], ground)
        rule(luminance(item["colour"]) <= luminance(dark_ink[lit]["colour"]) + 0.005 and ratio >= 7.0,
             f"{name}: the lit lamp's letter in {item['colour']}, as dark as on the dark lamp "
             f"{dark_ink[lit]['colour']}, {ratio:.1f} to 1 against its lens (at least 7)")


GAUGES = {"altimeter": altimeter, "airspeed_indicator": airspeed_indicator, "directional_gyro": directional_gyro,
          "control_quadrant": control_quadrant, "audio_panel": audio_panel}


def main():
    resources, gauge = os.path.abspath(sys.argv[1]), sys.argv[2]
    GAUGES[gauge](resources, draw_module(resources, gauge))
    print(f"{gauge}: {'ok' if not PROBLEMS else f'{len(PROBLEMS)} problems'}")
    return 1 if PROBLEMS else 0


if __name__ == "__main__":
    sys.exit(main())
