"""kx_DG's bitmaps and where each must let the layer below show."""
from check_module import black_at, colour_at, opaque_at, some_pixels


def white(c):
    return min(c) > 200


def yellow(c):
    return c[0] > 200 and 150 < c[1] < 220 and c[2] < 90


def tan(c):
    return c[0] > 150 and 120 < c[1] < 200 and 70 < c[2] < 140 and c[0] > c[2] + 50


def knob(mark, what):
    """A round knob face: see-through corners, opaque about its centre (14, 14)."""
    return [black_at((0, 0), (28, 0), (0, 28), (28, 28)), opaque_at((14, 14), (14, 2), (26, 14), (14, 26), (2, 14)),
            some_pixels(mark, what, 4, (4, 4, 24, 24))]


BITMAPS = {
    # housing and dial: the corners outside the housing and the bottom six
    # rows see-through, the white centre dot on the pivot, the yellow top mark
    0x2100: (163, 163, [black_at((0, 0), (162, 0), (0, 157), (81, 157), (162, 157), (81, 162), (0, 162)),
                        opaque_at((2, 80), (160, 80), (81, 1), (81, 155), (40, 78)),
                        colour_at(81, 78, (244, 242, 236), 20),
                        some_pixels(yellow, "yellow", 8, (77, 9, 85, 17)),
                        some_pixels(white, "white", 8, (77, 139, 85, 147)),
                        some_pixels(white, "white", 8, (142, 74, 150, 82))]),
    # compass card: see-through at its centre and between the figures, the
    # white graduations at the rim and N at the top as stored
    0x2200: (123, 123, [black_at((0, 0), (122, 0), (0, 122), (122, 122), (61, 61), (61, 35), (40, 40)),
                        some_pixels(white, "white", 20, (54, 10, 68, 26)),
                        some_pixels(white, "white", 6, (59, 0, 63, 8)),
                        some_pixels(white, "white", 6, (59, 114, 63, 122))]),
    # heading bug: solid, notch open to the right, the pivot 46 pixels left
    0x1900: (19, 19, [black_at((0, 0), (18, 0), (0, 18), (18, 18), (14, 9), (0, 9)),
                      opaque_at((1, 9), (5, 9), (9, 1), (9, 17)),
                      some_pixels(tan, "tan", 40)]),
    # glass: lubber line within columns 77 to 85 and rows 9 to 32, aircraft
    # symbol within columns 65 to 102 and rows 67 to 101, see-through elsewhere
    0x2300: (163, 163, [black_at((0, 0), (162, 162), (81, 8), (81, 33), (76, 20), (86, 20), (64, 77),
                                 (81, 66), (103, 90), (81, 102), (81, 50), (40, 78), (120, 78), (81, 130)),
                        some_pixels(yellow, "yellow", 30, (77, 9, 85, 32)),
                        some_pixels(white, "white", 80, (65, 67, 102, 101)),
                        opaque_at((81, 77), (66, 77), (96, 77), (81, 68))]),
    0x2000: (29, 29, knob(lambda c: min(c) > 170, "light")),
    0x1800: (29, 29, knob(tan, "tan")),
}
