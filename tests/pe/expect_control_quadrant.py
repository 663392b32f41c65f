"""kx_quadrant's bitmaps and where each must let the layer below show."""
from check_module import BLACK, black_at, opaque_at, some_pixels

SLOTS = ((61, 76), (152, 167), (221, 236))   # columns of the three slots, from row 31 to 198


def only_the_slots(bmp):
    """The face is see-through everywhere but in its three slots."""
    bad = [(x, y) for x, y, c in bmp.all() if c != BLACK
           and (y < 31 or not any(a <= x <= b for a, b in SLOTS))]
    return [f"{len(bad)} opaque pixels outside the slots, first at {bad[0]}"] if bad else []


def near_black(c):
    return c != BLACK and max(c) < 60


def grey(c):
    return max(c) - min(c) < 12 and 80 < sum(c) / 3 < 230


def slot(a, b):
    """One slot: a grey track on both sides of a near-black groove in its
    middle, narrower in its top rows than further down, its foot rounded
    within the gauge (its last row, 198, narrower than the track)."""
    middle = (a + b) // 2

    def rule(bmp):
        problems = []
        foot = [x for x in range(a, b + 1) if bmp.pixel(x, 198) != BLACK]
        if not 0 < len(foot) < b - a + 1 or any(bmp.pixel(x, 199) != BLACK for x in range(a, b + 1)):
            problems.append(f"the foot is not round: row 198 opaque in {len(foot)} columns, or row 199 opaque")
        for y in range(40, 192):
            row = [bmp.pixel(x, y) for x in range(a, b + 1)]
            if not (grey(row[0]) and grey(row[-1])):
                problems.append(f"row {y}: the track's edges are {row[0]}, {row[-1]}")
            if not (near_black(bmp.pixel(middle, y)) and near_black(bmp.pixel(middle + 1, y))):
                problems.append(f"row {y}: no groove at columns {middle}, {middle + 1}")
        width = [sum(near_black(bmp.pixel(x, y)) for x in range(a, b + 1)) for y in (33, 100)]
        if not 0 < width[0] < width[1]:
            problems.append(f"groove {width[0]} wide at row 33 and {width[1]} at row 100")
        return problems[:3]
    rule.__doc__ = f"slot at columns {a} to {b}"
    return rule


def dark_neutral(bmp):
    """A black grip: its opaque pixels are grey, mostly dark."""
    opaque = [c for _, _, c in bmp.all() if c != BLACK]
    coloured = [c for c in opaque if max(c) - min(c) > 16]
    dark = [c for c in opaque if max(c) < 90]
    problems = []
    if coloured:
        problems.append(f"{len(coloured)} coloured pixels, first {coloured[0]}")
    if len(dark) < 0.7 * len(opaque):
        problems.append(f"only {len(dark)} of {len(opaque)} pixels are dark")
    return problems


def bright_blue(c):
    return c[2] > 150 and c[2] > c[0] + 80 and c[2] > c[1] + 30


def dark_blue(c):
    return 60 < c[2] <= 170 and c[2] > c[0] + 50 and c[0] < 50


def bright_red(c):
    return c[0] > 150 and c[1] < 90 and c[2] < 90


def dark_red(c):
    return 70 < c[0] <= 170 and c[1] < 60 and c[2] < 60


BITMAPS = {
    0x1900: (259, 200, [only_the_slots, black_at((0, 0), (258, 199), (68, 30), (160, 30), (229, 30)),
                        opaque_at((61, 100), (76, 100), (152, 100), (167, 100), (221, 100), (236, 100),
                                  (68, 31), (160, 31), (229, 31), (68, 197), (160, 197), (229, 197)),
                        *(slot(a, b) for a, b in SLOTS)]),
    # each knob in the rows that stay on the gauge over the whole travel
    # (21-46, 18-43, 17-42), centred on its slot (bitmap columns 69, 20 and
    # 16), its lever's shaft below it down to the bitmap's last row
    0x2000: (128, 59, [black_at((0, 0), (127, 0), (0, 58), (127, 58), (69, 19), (20, 33),
                                (115, 33), (60, 52), (78, 52)),
                       opaque_at((69, 22), (69, 33), (48, 33), (90, 33), (69, 45), (69, 52), (69, 58)),
                       dark_neutral]),
    0x2100: (44, 75, [black_at((0, 0), (0, 74), (20, 16), (43, 30), (10, 60), (30, 60)),
                      opaque_at((20, 19), (20, 42), (4, 30), (36, 30), (20, 50), (20, 74)),
                      some_pixels(bright_blue, "bright blue", 500, (2, 18, 38, 43)),
                      some_pixels(dark_blue, "dark blue end face", 20, (0, 18, 6, 43))]),
    # a disc tilted from lower left to upper right, within the 46 columns
    # that show on the gauge: the upper left and lower right of its box
    # see-through, and everything beyond those columns
    0x2200: (70, 62, [black_at((0, 0), (69, 0), (0, 61), (69, 61), (3, 19), (30, 41), (46, 30), (60, 8),
                               (16, 15), (8, 55)),
                      opaque_at((16, 30), (5, 30), (26, 24), (16, 50), (16, 61)),
                      some_pixels(bright_red, "bright red rim", 50),
                      some_pixels(dark_red, "darker red top face", 250, (2, 17, 30, 42)),
                      lambda bmp: [f"({x},{y}) is opaque beyond the gauge's edge" for x, y, c in bmp.all()
                                   if c != BLACK and x >= 46][:3]]),
}
