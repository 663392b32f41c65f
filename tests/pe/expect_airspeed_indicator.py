"""kx_ASI's bitmaps and where each must let the layer below show."""
import math

from check_module import BLACK, black_at, colour_at, no_black, opaque_at, some_pixels

CENTRE = (78, 78)
OPENING = (1, 1, 1)


def radius(x, y):
    return math.hypot(x - CENTRE[0], y - CENTRE[1])


def only_black_and_opening(bmp):
    """A window: every pixel is the opening colour or see-through."""
    bad = [(x, y, c) for x, y, c in bmp.all() if c not in (BLACK, OPENING)]
    return [f"{len(bad)} pixels of other colours, first {bad[0]}"] if bad else []


def open_rows(first, last):
    """The opening spans exactly rows first to last."""
    def rule(bmp):
        rows = [y for y in range(bmp.height) if any(bmp.pixel(x, y) == OPENING for x in range(bmp.width))]
        return [] if rows and (rows[0], rows[-1]) == (first, last) else [f"open rows {rows[:1]}..{rows[-1:]}"]
    rule.__doc__ = f"open in rows {first} to {last}"
    return rule


def open_columns(y, want):
    """Row y is open in exactly the column ranges of want."""
    def rule(bmp):
        got, start = [], None
        for x in range(bmp.width + 1):
            o = x < bmp.width and bmp.pixel(x, y) == OPENING
            if o and start is None:
                start = x
            elif not o and start is not None:
                got.append((start, x - 1))
                start = None
        return [] if got == want else [f"row {y} open in {got}"]
    rule.__doc__ = f"row {y} open in {want}"
    return rule


def ring_band(bmp):
    """The ring window opens a band about the dial centre, from 54 to 69
    pixels out, below the 4 and 8 o'clock line, and nothing else."""
    bad = []
    for x, y, c in bmp.all():
        r = radius(x, y)
        if c == OPENING and not (53 <= r <= 70 and y >= 105):
            bad.append((x, y))
        # the middle of the band is open from 4 to 8 o'clock
        if c != OPENING and 56 <= r <= 67 and y >= 112:
            bad.append((x, y))
    return [f"{len(bad)} pixels off the band, first at {bad[0]}"] if bad else []


def white(c):
    return min(c) > 200


def dark(c):
    return c != BLACK and max(c) < 70


FACE = [
    black_at((0, 0), (156, 0), (0, 156), (156, 156), (8, 8), (148, 8), (8, 148)),
    opaque_at(CENTRE, (78, 2), (2, 78), (154, 78), (125, 139), (139, 139)),
    colour_at(60, 78, (30, 31, 33), 4),
    # the band under the ring window, with its ring figures
    some_pixels(white, "white", 900, (20, 106, 136, 147)),
    some_pixels(dark, "dark", 40, (20, 106, 136, 147)),
    # the graduations and figures on the dial
    some_pixels(white, "white", 60, (90, 20, 140, 75)),
    some_pixels(lambda c: c[1] > 140 and c[0] < 100 and c[2] < 110, "green", 40, (90, 20, 140, 135)),
    some_pixels(lambda c: c[0] > 200 and c[1] > 170 and c[2] < 90, "yellow", 30, (15, 40, 50, 110)),
    some_pixels(lambda c: c[0] > 170 and c[1] < 70 and c[2] < 70, "red", 8, (30, 30, 50, 50)),
    some_pixels(lambda c: c[0] > 200 and c[2] < c[0] - 25 and c[1] > 190, "cream", 15, (90, 50, 110, 100)),
    # the strip's temperature scale just under its window
    some_pixels(white, "white", 8, (58, 28, 100, 38)),
]

RING = [
    black_at((0, 0), (156, 0), (0, 156), (156, 156), (78, 4), (4, 78), (152, 78), (78, 152)),
    opaque_at(CENTRE, (78, 10), (78, 146), (10, 78), (146, 78)),
    colour_at(78, 100, (225, 225, 225), 4),
    some_pixels(dark, "dark", 60, (0, 0, 156, 156)),
]

NEEDLE = [
    black_at((0, 0), (80, 0), (0, 12), (80, 12), (60, 2), (60, 12)),
    opaque_at((26, 8), (17, 8), (78, 8)),
    some_pixels(white, "white", 60, (32, 0, 80, 12)),
    some_pixels(dark, "dark", 20, (0, 0, 24, 12)),
]


def ruled_lead(bmp):
    """The strip's ruling runs on into its first 25 columns, ticks only:
    white above the ticks' rows there, and ticks in them."""
    bad = [(x, y) for y in range(9) for x in range(24) if not white(bmp.pixel(x, y))]
    ticks = sum(1 for y in range(10, 14) for x in range(24) if not white(bmp.pixel(x, y)))
    return ([f"{len(bad)} marked pixels above the ticks, first at {bad[0]}"] if bad else []) + \
        ([f"only {ticks} tick pixels in the first 24 columns"] if ticks < 12 else [])


STRIP = [no_black, ruled_lead,
         some_pixels(dark, "dark", 100, (25, 0, 166, 16)),
         some_pixels(dark, "dark", 5, (155, 0, 166, 16))]

def narrower_off_the_middle(bmp):
    """Rows 3 and 6 are narrower than the widest rows 4 and 5."""
    return [] if bmp.pixel(1, 3) == BLACK and bmp.pixel(1, 6) == BLACK else ["column 1 is open in row 3 or 6"]


def last_row_at_its_ends(bmp):
    """The last open row is open at its two ends only, closed in the middle."""
    left = any(bmp.pixel(x, 12) == OPENING for x in range(0, 21))
    right = any(bmp.pixel(x, 12) == OPENING for x in range(22, 43))
    return [] if left and right and bmp.pixel(21, 12) == BLACK else ["row 12 is not open at its two ends only"]


STRIP_WINDOW = [only_black_and_opening, open_rows(1, 12),
                open_columns(4, [(1, 41)]), open_columns(5, [(1, 41)]),
                narrower_off_the_middle, last_row_at_its_ends]

BITMAPS = {
    0x0100: (157, 157, FACE),
    0x1100: (81, 13, NEEDLE),
    0x1200: (157, 157, RING),
    0x1201: (157, 157, [only_black_and_opening, open_rows(105, 147), ring_band]),
    0x1400: (167, 17, STRIP),
    0x1401: (43, 14, STRIP_WINDOW),
}
