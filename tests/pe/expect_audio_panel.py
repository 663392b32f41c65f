"""kx_audiopanel's bitmaps and where each must let the layer below show."""
from check_module import BLACK, all_black, black_at, no_black, opaque_at, some_pixels

# The lit caps inside a key overlay, first and last pixel, and where the
# four overlays lie on the face (NAV 1, NAV 2, MKR, ADF 1).
CAP_COLUMNS = (1, 9)
CAP_ROWS = ((1, 16), (40, 55))
OVERLAYS = ((204, 16), (241, 15), (312, 14), (350, 16))

# The face's eighteen keys, (x0, y0, x1, y1) inclusive: 7 x 14 caps in two
# rows, the nine columns 36 apart from column 99, each inside the lit caps
# of its column's overlay on the four live columns, so that lighting a key
# covers it whole.
KEY_ROWS = ((17, 30), (56, 69))
CAPS = [(99 + 36 * i, y0, 99 + 36 * i + 6, y1) for y0, y1 in KEY_ROWS for i in range(9)]
LIVE_CAPS = [(ox + CAP_COLUMNS[0], oy + y0, ox + CAP_COLUMNS[1], oy + y1)
             for ox, oy in OVERLAYS for y0, y1 in CAP_ROWS]


def key_blue(c):
    """Pale grey-blue: an unlit key."""
    return c[2] > c[0] + 8 and min(c) > 110


def legend_ink(c):
    """The dark grey-blue of an unlit key's legend."""
    return c[2] > c[0] + 8 and max(c) < 100


def plate(c):
    """The near-black face."""
    return max(c) < 48 and max(c) - min(c) < 8


def every_pixel(predicate, what, region):
    x0, y0, x1, y1 = region
    return some_pixels(predicate, what, (x1 - x0 + 1) * (y1 - y0 + 1), region)


def ring(region):
    """The pixels just outside a region, all four sides and the corners."""
    x0, y0, x1, y1 = region
    return ([(x, y) for x in range(x0 - 1, x1 + 2) for y in (y0 - 1, y1 + 1)]
            + [(x, y) for y in range(y0, y1 + 1) for x in (x0 - 1, x1 + 1)])


def keys(bmp):
    """Eighteen unlit caps, each pale grey-blue to its last pixel but for a
    legend of at least 12 dark pixels in its middle, and not one pixel
    beyond; on the live columns each inside its overlay's lit cap."""
    problems = []
    for region in CAPS:
        x0, y0, x1, y1 = region
        cells = [bmp.pixel(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)]
        other = [c for c in cells if not key_blue(c) and not legend_ink(c)]
        ink = sum(1 for c in cells if legend_ink(c))
        if other or ink < 12:
            problems.append(f"the cap {region}: {len(other)} pixels neither key nor legend, {ink} of legend")
        beyond = [p for p in ring(region) if key_blue(bmp.pixel(*p))]
        if beyond:
            problems.append(f"the cap {region} goes on at {beyond[:4]}")
    for lx0, ly0, lx1, ly1 in LIVE_CAPS:
        inside = [r for r in CAPS if lx0 <= r[0] and r[2] <= lx1 and ly0 <= r[1] and r[3] <= ly1]
        if len(inside) != 1:
            problems.append(f"the lit cap {(lx0, ly0, lx1, ly1)} covers {len(inside)} keys whole, not 1")
    return problems


def same_keys(bmp):
    """The keys of a row look alike: the cap and the pixels along its top and
    left side, its slot, are the same colours as the row's first key's."""
    def look(region):
        x0, y0, x1, y1 = region
        return [bmp.pixel(x, y) for x in range(x0 - 1, x1 + 1) for y in range(y0 - 1, y1 + 1)]
    problems = []
    for row in (CAPS[:9], CAPS[9:]):
        first = look(row[0])
        problems += [f"the key at {region} looks unlike the one at {row[0]}" for region in row[1:]
                     if look(region) != first]
    return problems


def frame(bmp):
    """A dark frame, a step above the face, round the near-black face."""
    edge = [(1, 43), (492, 43), (247, 1), (247, 85), (1, 1), (492, 85)]
    bad = [p for p in edge if not 40 <= max(bmp.pixel(*p)) <= 120]
    return [f"frame is not the dark frame at {bad}"] if bad else []


FACE = [no_black, frame, keys, same_keys,
        # the lamp strip is bare face inside the bracket's two corners
        every_pixel(plate, "plate", (14, 12, 39, 75)),
        # between the key columns' housings (three pixels and a rim round
        # each cap) and between the rows
        every_pixel(plate, "plate", (111, 14, 129, 34)),
        every_pixel(plate, "plate", (219, 55, 237, 73))]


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
    pale grey top row and left column and a dark legend of at least 12
    pixels in the middle; see-through everywhere else."""
    problems = []
    legend = {y0: 0 for y0, _ in CAP_ROWS}
    for x, y, c in bmp.all():
        on_cap = (CAP_COLUMNS[0] <= x <= CAP_COLUMNS[1]
                  and any(y0 <= y <= y1 for y0, y1 in CAP_ROWS))
        if not on_cap and c != BLACK:
            problems.append(f"({x},{y}) is {c}, outside the caps")
        elif on_cap:
            edge = x == CAP_COLUMNS[0] or y in (y0 for y0, _ in CAP_ROWS)
            if edge and not (185 <= min(c) and max(c) <= 225):
                problems.append(f"({x},{y}) is {c}, not the pale grey edge")
            if not edge and max(c) < 60:
                legend[next(y0 for y0, y1 in CAP_ROWS if y0 <= y <= y1)] += 1
            elif not edge and min(c) < 232:
                problems.append(f"({x},{y}) is {c}, neither white nor the dark legend")
    problems += [f"the cap from row {y0} has {n} pixels of legend" for y0, n in legend.items() if n < 12]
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
