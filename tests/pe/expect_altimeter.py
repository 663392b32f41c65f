"""kx_altimeter's bitmaps and where each must let the layer below show."""
from check_module import black_at, colour_at, no_black, opaque_at, some_pixels

corners = black_at((0, 0), (156, 0), (156, 156), (3, 3), (153, 3), (153, 153))


def needle(width, height, pivot):
    """Needle bitmaps: the corners are see-through, the pivot pixel is the
    opaque hub, and there is a bright blade right of the pivot."""
    w, h = width - 1, height - 1
    return [black_at((0, 0), (w, 0), (0, h), (w, h)), opaque_at(pivot),
            some_pixels(lambda c: min(c) > 200, "white", 10, (pivot[0] + 3, 0, w, h))]


BITMAPS = {
    0x0100: (157, 157, [corners, opaque_at((79, 79), (6, 125), (20, 125)),
                        some_pixels(lambda c: c[0] > 180 and 60 < c[1] < 170 and c[2] < 90,
                                    "orange", 5, (40, 85, 118, 125))]),
    0x1100: (69, 15, needle(69, 15, (5, 7))),
    0x1200: (52, 17, needle(52, 17, (17, 8))),
    0x1300: (91, 11, needle(91, 11, (29, 5))),
    0x1400: (22, 431, [no_black]),
    0x1401: (20, 20, [no_black, colour_at(10, 10, (1, 1, 1)), colour_at(0, 0, (1, 1, 1)),
                      colour_at(19, 0, (58, 58, 54), 12), colour_at(19, 19, (58, 58, 54), 12)]),
    0x1600: (22, 431, [black_at((0, 0), (21, 0), (0, 430), (21, 430), (0, 200), (21, 200), (10, 0), (10, 430)),
                       opaque_at((10, 200), (5, 11))]),
    0x1601: (20, 20, [no_black, colour_at(10, 10, (1, 1, 1)), colour_at(19, 0, (1, 1, 1)),
                      colour_at(0, 0, (58, 58, 54), 12), colour_at(0, 19, (58, 58, 54), 12)]),
}
