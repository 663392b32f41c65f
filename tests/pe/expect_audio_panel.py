"""kx_audiopanel's bitmaps and where each must let the layer below show."""
from check_module import BLACK, all_black, black_at, no_black, opaque_at, some_pixels

# The lit caps inside a key overlay, first and last pixel, and where the
# four overlays lie on the face (NAV 1, NAV 2, MKR, ADF 1).
CAP_COLUMNS = (1, 9)
CAP_ROWS = ((1, 16), (40, 55))
OVERLAYS = ((204, 16), (241, 15), (312, 14), (350, 16))

# The face's eighteen key caps, (x0, y0, x1, y1) inclusive: on the live
# columns exactly where the overlays' lit caps land, so that lighting a key
# replaces its cap pixel for pixel; on HF, COM 1, COM 2, DME and ADF 2 caps
# of the same size at the right of their columns, at NAV 1's height.
LIVE_CAPS = [(ox + CAP_COLUMNS[0], oy + y0, ox + CAP_COLUMNS[1], oy + y1)
             for ox, oy in OVERLAYS for y0, y1 in CAP_ROWS]
DEAD_CAPS = [(x0, y0, x0 + 8, y1) for x0 in (94, 131, 168, 277, 386) for y0, y1 in ((17, 32), (56, 71))]
CAPS = LIVE_CAPS + DEAD_CAPS


def key_blue(c):
    """Pale grey-blue: an unlit key."""
    return c[2] > c[0] + 8 and min(c) > 110


def plate(c):
    """The dark grey-green plate."""
    return max(c) < 90 and c[1] >= c[0] and c[1] >= c[2]


def every_pixel(predicate, what, region):
    x0, y0, x1, y1 = region
    return some_pixels(predicate, what, (x1 - x0 + 1) * (y1 - y0 + 1), region)


def ring(region):
    """The pixels just outside a region, all four sides and the corners."""
    x0, y0, x1, y1 = region
    return ([(x, y) for x in range(x0 - 1, x1 + 2) for y in (y0 - 1, y1 + 1)]
            + [(x, y) for y in range(y0, y1 + 1) for x in (x0 - 1, x1 + 1)])


def keys(bmp):
    """Eighteen unlit caps, each pale grey-blue to its last pixel and not one
    pixel beyond, so no strip of an unlit key shows beside a lit cap."""
    problems = []
    for region in CAPS:
        problems += every_pixel(key_blue, "pale grey-blue", region)(bmp)
        beyond = [p for p in ring(region) if key_blue(bmp.pixel(*p))]
        if beyond:
            problems.append(f"the cap {region} goes on at {beyond[:4]}")
    return problems


def same_keys(bmp):
    """All eighteen keys look alike: the cap and the pixels along its top and
    left side, its slot, are the same colours as the first key's."""
    def look(region):
        x0, y0, x1, y1 = region
        return [bmp.pixel(x, y) for x in range(x0 - 1, x1 + 1) for y in range(y0 - 1, y1 + 1)]
    first = look(CAPS[0])
    return [f"the key at {region} looks unlike the one at {CAPS[0]}" for region in CAPS[1:]
            if look(region) != first]


def frame(bmp):
    """A light frame round a dark plate."""
    edge = [(1, 43), (492, 43), (247, 1), (247, 85), (1, 1), (492, 85)]
    bad = [p for p in edge if min(bmp.pixel(*p)) < 140]
    return [f"frame is dark at {bad}"] if bad else []


FACE = [no_black, frame, keys, same_keys,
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
        on_cap = (CAP_COLUMNS[0] <= x <= CAP_COLUMNS[1]
                  and any(y0 <= y <= y1 for y0, y1 in CAP_ROWS))
        if not on_cap and c != BLACK:
            problems.append(f"({x},{y}) is {c}, outside the caps")
        elif on_cap:
            edge = x == CAP_COLUMNS[0] or y in (y0 for y0, _ in CAP_ROWS)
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
