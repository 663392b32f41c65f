"""kx_audiopanel's bitmaps and where each must let the layer below show."""
from check_module import BLACK, all_black, black_at, no_black, opaque_at, some_pixels

# The face's nine key columns (first and last pixel) and its two key rows.
COLUMNS = ((93, 102), (130, 139), (166, 176), (203, 213), (240, 249),
           (276, 285), (311, 320), (349, 358), (385, 394))
ROWS = ((17, 31), (57, 70))


def key_blue(c):
    """Pale grey-blue: an unlit key."""
    return c[2] > c[0] + 8 and min(c) > 110


def plate(c):
    """The dark grey-green plate."""
    return max(c) < 90 and c[1] >= c[0] and c[1] >= c[2]


def every_pixel(predicate, what, region):
    x0, y0, x1, y1 = region
    return some_pixels(predicate, what, (x1 - x0 + 1) * (y1 - y0 + 1), region)


def keys(bmp):
    """Eighteen unlit keys: the inner pixels of each key are pale grey-blue."""
    problems = []
    for a, b in COLUMNS:
        for y0, y1 in ROWS:
            problems += every_pixel(key_blue, "pale grey-blue", (a + 1, y0, b - 1, y1))(bmp)
    return problems


def frame(bmp):
    """A light frame round a dark plate."""
    edge = [(1, 43), (492, 43), (247, 1), (247, 85), (1, 1), (492, 85)]
    bad = [p for p in edge if min(bmp.pixel(*p)) < 140]
    return [f"frame is dark at {bad}"] if bad else []


FACE = [no_black, frame, keys,
        # the lamp strip is bare plate inside the bracket's two corners
        every_pixel(plate, "plate", (14, 12, 39, 75)),
        # between the key columns and between the rows
        every_pixel(plate, "plate", (105, 14, 127, 34)),
        every_pixel(plate, "plate", (216, 55, 237, 73))]


# Lenses of the three lamps in the lamp bitmaps, from the top: A, O, M.
LENSES = ((8, 6, 23, 21), (8, 32, 23, 47), (8, 58, 23, 73))
LIT = (lambda c: min(c) > 225,                                # white A
       lambda c: c[2] > 200 and c[0] < 150,                   # blue O
       lambda c: c[0] > 220 and 110 < c[1] < 210 and c[2] < 90)  # amber M
LIT_NAMES = ("bright white", "bright blue", "bright amber")


def lamps(lit):
    """Three lamps on see-through black, only lamp `lit` (or none) bright."""
    def rule(bmp):
        problems = []
        for i, region in enumerate(LENSES):
            n = sum(1 for y in range(region[1], region[3] + 1) for x in range(region[0], region[2] + 1)
                    if LIT[i](bmp.pixel(x, y)))
            if i == lit and n < 150:
                problems.append(f"lamp {i} has only {n} {LIT_NAMES[i]} pixels")
            if i != lit and n > 0:
                problems.append(f"lamp {i} has {n} {LIT_NAMES[i]} pixels, should be dark")
        return problems
    rule.__doc__ = f"lamp {lit} lit" if lit is not None else "all lamps dark"
    # the corners, the gaps between the lamps and the bracket's corners show
    return [rule, black_at((0, 0), (31, 0), (0, 79), (31, 79), (16, 27), (16, 53), (1, 4), (1, 77)),
            opaque_at((16, 14), (16, 40), (16, 66))]


def caps_only(bmp):
    """Two caps at columns 1 to 9, rows 1 to 16 and 40 to 55, white with a
    pale grey top row and left column; see-through everywhere else."""
    problems = []
    for x, y, c in bmp.all():
        on_cap = 1 <= x <= 9 and (1 <= y <= 16 or 40 <= y <= 55)
        if not on_cap and c != BLACK:
            problems.append(f"({x},{y}) is {c}, outside the caps")
        elif on_cap:
            edge = x == 1 or y in (1, 40)
            if edge and not (185 <= min(c) and max(c) <= 225):
                problems.append(f"({x},{y}) is {c}, not the pale grey edge")
            if not edge and min(c) < 232:
                problems.append(f"({x},{y}) is {c}, not white")
    return problems[:4]


BITMAPS = {
    0x1100: (32, 80, lamps(None)),
    0x1101: (32, 80, lamps(1)),
    0x1102: (32, 80, lamps(2)),
    0x1103: (32, 80, lamps(0)),
    0x1200: (11, 57, [all_black]),
    0x1201: (11, 57, [caps_only]),
    0x1300: (11, 57, [all_black]),
    0x1301: (11, 57, [caps_only]),
    0x1400: (11, 57, [all_black]),
    0x1401: (11, 57, [caps_only]),
    0x1500: (11, 57, [all_black]),
    0x1501: (11, 57, [caps_only]),
    0x1600: (494, 87, FACE),
}
