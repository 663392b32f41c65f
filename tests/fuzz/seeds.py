#!/usr/bin/python3
"""Writes the seed corpus of the fuzz targets: tests/fuzz/corpus/<gauge>/.

Each seed is a short sequence of operations in the encoding of harness.h
that walks one path the gauge's description calls out (a boundary of the
blink, the start-up offset, a drift threshold, a row outside a drag box, the
sound library coming and going, another holder of it loading and freeing it
around the module), so the fuzzer starts next to the edges instead of having
to find them.  Running this again gives the same bytes.
Files named finding-* in the corpus are inputs the fuzzer once failed on;
they are kept by hand and never rewritten here.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

SERVICE, SET, FRAME, VALUES, MOUSE, CLICK, SOUND, RUN = range(8)
INIT, UPDATE, DRAW, KILL = 0, 1, 2, 3
ABSENT, PRESENT, NO_TERMINATE, OUTSIDE_LOAD, OUTSIDE_FREE = 0, 1, 2, 3, 4
AWKWARD = ["0", "-0", "nan", "-nan", "inf", "-inf", "denormal", "-denormal",
           "max", "-max", "2147483647.5", "2147483648", "-2147483648.5",
           "-2147483649", "4294967296", "0.5", "-0.5", "2^63", "-1e15"]


def value(v):
    """A value operand: an awkward name, a whole number, or any double."""
    if isinstance(v, str):
        return bytes([AWKWARD.index(v)])
    if isinstance(v, int) and -128 <= v <= 127:
        return bytes([19]) + struct.pack("<b", v)
    if isinstance(v, int) and -32768 <= v <= 32767:
        return bytes([20]) + struct.pack("<h", v)
    return bytes([22]) + struct.pack("<d", float(v))


def service(which):
    if which in (INIT, UPDATE, DRAW, KILL):
        return bytes([SERVICE, which])
    return bytes([SERVICE, 4]) + struct.pack("<i", which)


class Seeds:
    def __init__(self, gauge, tokens):
        self.dir = os.path.join(HERE, "corpus", gauge)
        self.tokens = tokens

    def token(self, t):
        if t in self.tokens:
            return bytes([self.tokens.index(t)])
        return bytes([len(self.tokens)]) + struct.pack("<I", t)

    def set(self, t, v):
        return bytes([SET]) + self.token(t) + value(v)

    def run(self, t, start, delta2, frames, updates=1):
        """frames frames with token t at start, start + delta2 / 2, ..."""
        assert 1 <= frames <= 32 and 1 <= updates <= 4
        return (bytes([RUN]) + self.token(t) + value(start) + struct.pack("<b", delta2)
                + bytes([(updates - 1) * 32 + frames - 1]))

    def write(self, name, *ops):
        os.makedirs(self.dir, exist_ok=True)
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(b"".join(ops))


def sound(mode):
    return bytes([SOUND, mode])


def mouse(rect, x, y, flags=0):
    """A relative point of raw int32 coordinates; flags 0 the rectangle's own."""
    return (bytes([MOUSE, rect, 2]) + struct.pack("<i", x) + bytes([2]) + struct.pack("<i", y)
            + bytes([flags]))


def click(x, y):
    return bytes([CLICK]) + struct.pack("<hh", x, y)


FRAME_OP = bytes([FRAME])
EXTREMES = [0, -1, 2**31 - 1, -2**31]

# The template's life with the sound library in each state, common to all.
LIFE = {
    "life-sound-present": [sound(PRESENT), service(INIT), FRAME_OP, FRAME_OP, service(KILL),
                           service(INIT), FRAME_OP, service(KILL)],
    "life-sound-arrives-late": [service(INIT), service(UPDATE), sound(PRESENT), service(UPDATE),
                                service(UPDATE), service(KILL), service(KILL)],
    "life-no-terminate": [sound(NO_TERMINATE), service(UPDATE), service(INIT), service(KILL),
                          sound(PRESENT), service(KILL)],
    "life-sound-vanishes-loaded": [sound(PRESENT), service(INIT), sound(ABSENT), FRAME_OP,
                                   service(KILL), service(UPDATE), service(INIT)],
    "life-out-of-order": [service(DRAW), service(KILL), service(UPDATE), service(DRAW),
                          service(INIT), service(INIT), FRAME_OP],
    "life-shared-holder-first": [sound(PRESENT), sound(OUTSIDE_LOAD), service(UPDATE), service(INIT),
                                 sound(OUTSIDE_FREE), FRAME_OP, service(KILL), sound(OUTSIDE_LOAD),
                                 service(KILL), service(KILL), sound(OUTSIDE_FREE), service(KILL)],
    "life-shared-holder-after": [sound(PRESENT), service(INIT), sound(OUTSIDE_LOAD), sound(OUTSIDE_LOAD),
                                 FRAME_OP, service(KILL), service(KILL), service(UPDATE),
                                 sound(OUTSIDE_FREE), sound(OUTSIDE_FREE), FRAME_OP],
    "life-shared-holder-late": [service(INIT), sound(PRESENT), sound(OUTSIDE_LOAD), service(UPDATE),
                                service(KILL), sound(NO_TERMINATE), service(KILL), sound(OUTSIDE_FREE),
                                service(UPDATE), sound(ABSENT), service(KILL)],
    "service-ignored-ids": [sound(PRESENT)] + [service(i) for i in
                            (0, 1, 2, 3, 5, 7, 8, 9, 11, 13, -1, 2**31 - 1, -2**31)],
}


def common(seeds, rects):
    for name, ops in LIFE.items():
        seeds.write(name, *ops)
    seeds.write("mouse-extremes", *[mouse(r, x, y, f) for r in range(rects)
                                    for x, y, f in ((0, 0, 0), (-2**31, 2**31 - 1, 2),
                                                    (2**31 - 1, -2**31, 1), (-1, -1, 3))])


def altimeter():
    s = Seeds("altimeter", [74, 75, 0])
    common(s, 2)
    s.write("values-awkward", *[s.set(t, v) + FRAME_OP for t in (74, 75) for v in AWKWARD])
    s.write("values-beyond-dial", s.set(74, -1000), s.set(75, 940), FRAME_OP, s.set(74, 123456.7),
            s.set(75, 1085.5), FRAME_OP)
    s.write("knob-both-halves", click(0, 113), click(12, 137), click(13, 120), click(14, 113),
            click(26, 137), click(27, 120))


def airspeed_indicator():
    s = Seeds("airspeed_indicator", [61, 62, 0])
    common(s, 2)
    s.write("values-awkward", *[s.set(t, v) + FRAME_OP for t in (61, 62) for v in AWKWARD])
    s.write("values-beyond-dial", s.set(61, -20), s.set(62, -17.5), FRAME_OP, s.set(61, 250),
            s.set(62, 121), FRAME_OP)
    s.write("knob-both-halves", click(119, 125), click(131, 152), click(132, 125), click(144, 152),
            click(145, 140))


def control_quadrant():
    s = Seeds("control_quadrant", [128, 129, 130, 0])
    common(s, 3)
    s.write("rows-inside-and-out", *[mouse(r, 5, y) for r in range(3)
                                     for y in (0, 1, 49, 50, 97, -1, 100, 101)])
    s.write("rows-that-overflow", *[mouse(r, 0, y) for r in range(3)
                                    for y in (6587, 6588, -6537, 13175000, -13175000) + tuple(EXTREMES)])
    s.write("drag-top-to-bottom", *[click(x, y) for x, y in ((1, 1), (1, 50), (32, 98), (33, 50),
                                                            (34, 1), (68, 98), (69, 50), (70, 1),
                                                            (98, 98), (99, 50))])
    s.write("levers-awkward", *[s.set(t, v) + FRAME_OP for t in (128, 129, 130) for v in AWKWARD])


def audio_panel():
    s = Seeds("audio_panel", [877, 878, 880, 881, 1, 354, 0])
    common(s, 4)
    lit = s.set(354, 2)
    s.write("blink-first-draw-at-100", lit, s.set(1, 100), FRAME_OP, s.run(1, 101, 2, 30))
    s.write("blink-first-draw-at-100.5", lit, s.set(1, 100.5), FRAME_OP, s.run(1, 101, 2, 12))
    s.write("blink-renewal-missed", lit, s.set(1, 100), FRAME_OP, s.run(1, 101, 2, 8),
            s.set(1, 110), FRAME_OP, s.run(1, 111, 2, 20))
    s.write("blink-two-updates-a-tick", s.set(354, 3), s.set(1, 100), FRAME_OP,
            s.run(1, 101, 2, 20, updates=2))
    s.write("blink-before-first-draw", lit, s.run(1, -6, 2, 8, updates=3), service(DRAW))
    s.write("blink-fractional-ticks", s.set(354, 1), s.set(1, 0.5), FRAME_OP, s.run(1, 1.5, 1, 32))
    s.write("blink-awkward-ticks", lit, *[s.set(1, v) + FRAME_OP for v in AWKWARD])
    s.write("blink-top-of-range", lit, s.set(1, 2147483640), FRAME_OP, s.run(1, 2147483641, 2, 12))
    s.write("blink-markers", *[s.set(354, m) + s.set(1, 50) + FRAME_OP + s.run(1, 51, 2, 12)
                               for m in (0, 1, 2, 3, 4, -1, "nan")])
    s.write("keys-lit-and-awkward", *[s.set(t, v) + FRAME_OP for t in (877, 878, 880, 881)
                                      for v in (0, 1, "nan", "-0", "inf")])
    s.write("columns", *[click(x, y) for x, y in ((304, 10), (329, 76), (330, 40), (195, 11),
                                                 (219, 75), (231, 9), (259, 76), (339, 9),
                                                 (366, 74), (367, 40), (100, 40))])


def directional_gyro():
    s = Seeds("directional_gyro", [81, 85, 107, 5, 70, 1, 4, 83, 0])
    common(s, 4)

    def start_up(second):
        # a first draw at the second, three changes, the update that sends
        return [s.set(5, second), FRAME_OP, s.run(5, second + 1, 2, 5)]

    s.write("start-offset-second-0", *start_up(0))
    s.write("start-offset-second-30", *start_up(30))
    s.write("start-offset-second-59", *start_up(59))
    s.write("start-offset-fractional-second", s.set(5, 12.5), FRAME_OP, FRAME_OP, FRAME_OP,
            FRAME_OP, FRAME_OP)
    s.write("start-offset-kill-and-init", *start_up(7), service(KILL), service(INIT), FRAME_OP,
            s.run(5, 20, 2, 6))
    s.write("drift-square-law", s.set(70, 99.9), s.run(5, 1, 2, 3), s.set(70, 100),
            s.run(5, 10, 2, 3), s.set(70, -150), s.run(5, 20, 2, 3))
    s.write("drift-at-the-limits", s.set(70, 2739), s.run(5, 1, 2, 1), s.set(70, 100),
            s.run(5, 2, 2, 1), s.set(70, -2739), s.run(5, 3, 2, 1), s.set(70, -100),
            s.run(5, 4, 2, 1))
    s.write("drift-jump-past-the-limit", s.set(70, 2646), s.run(5, 1, 2, 1), s.set(70, 3000),
            s.run(5, 2, 2, 1))
    s.write("drift-toward-zero", s.set(70, -2237), s.run(5, 1, 2, 1), s.set(70, 70.8),
            s.run(5, 2, 2, 2))
    s.write("drift-awkward", *[s.set(70, v) + s.run(5, i * 2, 2, 2) for i, v in enumerate(AWKWARD)])
    s.write("heading-no-wrap", s.set(81, 10), s.set(85, -2000), FRAME_OP, s.set(81, 350),
            s.set(85, 3640), s.run(5, 1, 2, 5), s.set(107, 5.5), s.set(81, 10), s.set(85, 0),
            FRAME_OP)
    s.write("heading-awkward", *[s.set(t, v) + FRAME_OP for t in (81, 85, 107) for v in AWKWARD])
    s.write("second-awkward", *[s.set(5, v) + FRAME_OP + FRAME_OP for v in AWKWARD])
    s.write("knobs", *[click(x, y) for x, y in ((0, 129), (15, 165), (16, 140), (17, 129),
                                               (32, 163), (131, 129), (143, 162), (144, 140),
                                               (145, 131), (158, 163))])


if __name__ == "__main__":
    altimeter()
    airspeed_indicator()
    control_quadrant()
    audio_panel()
    directional_gyro()
