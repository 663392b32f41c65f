#!/usr/bin/python3
"""check_animation.py ANIMATION STILL [PANEL]: the animation of
tests/scenarios/*/animate.flight as tools/panelhost animate wrote it, against
the still render of its first state.

The flight holds for half a second, climbs for a second and holds again; at
4 frames a second that is 8 frames of a quarter of a second each.  The first
frame must be the still render, frames 1 and 2 alike (the climb not begun),
frames 2, 4 and 6 apart (climbing), frames 6 to 8 alike (the climb over).
With a PANEL file, the animation is of that panel: each gauge the flight
moves must change in its own box, and nothing outside those boxes."""
import sys

from PIL import Image

# each gauge's own size, for its box on a panel
SIZE = {"kx_audiopanel": (494, 87), "kx_ASI": (157, 157), "kx_DG": (163, 163),
        "kx_altimeter": (157, 157), "kx_quadrant": (259, 200)}
MOVING = ["kx_altimeter", "kx_ASI", "kx_quadrant"]


def same(a, b, area=None):
    if area:
        a, b = a.crop(area), b.crop(area)
    return a.size == b.size and a.tobytes() == b.tobytes()


def boxes(panel):
    box = {}
    for line in open(panel):
        w = line.split("#")[0].split()
        if w[:1] == ["gauge"]:
            x, y = int(w[2]), int(w[3])
            box[w[1]] = (x, y, x + SIZE[w[1]][0], y + SIZE[w[1]][1])
    return box


def outside(a, b, box):
    """The two pictures alike once the boxes of the moving gauges are blanked."""
    a, b = a.copy(), b.copy()
    for m in MOVING:
        a.paste((0, 0, 0, 0), box[m])
        b.paste((0, 0, 0, 0), box[m])
    return same(a, b)


def climbing(frames, a, b, box):
    """What is wrong between frames a and b (from 0) of the climb."""
    if box is None:
        return [] if not same(frames[a], frames[b]) else \
            ["frame %d shows what frame %d shows" % (b + 1, a + 1)]
    problems = ["%s shows in frame %d what it shows in frame %d" % (m, b + 1, a + 1)
                for m in MOVING if same(frames[a], frames[b], box[m])]
    if not outside(frames[a], frames[b], box):
        problems.append("frames %d and %d differ outside the gauges the flight moves" % (a + 1, b + 1))
    return problems


def main():
    animation = Image.open(sys.argv[1])
    frames = []
    for i in range(animation.n_frames):
        animation.seek(i)
        frames.append(animation.convert("RGBA"))
    still = Image.open(sys.argv[2]).convert("RGBA")
    box = boxes(sys.argv[3]) if len(sys.argv) > 3 else None
    problems = []
    if len(frames) != 8:
        problems.append("%d frames, not 8" % len(frames))
    elif animation.info.get("duration") != 250:
        problems.append("frames of %s ms, not 250" % animation.info.get("duration"))
    else:
        if not same(frames[0], still):
            problems.append("the first frame is not the still render of the same values")
        if not same(frames[0], frames[1]):
            problems.append("frames 1 and 2 (the climb not begun) differ")
        for a, b in ((1, 3), (3, 5)):
            problems += climbing(frames, a, b, box)
        if not (same(frames[5], frames[6]) and same(frames[6], frames[7])):
            problems.append("frames 6 to 8 (the climb over) differ")
    if problems:
        sys.exit("; ".join(problems))
    print("8 frames%s: the still render first, still, climbing%s, still"
          % (" of the panel" if box else "", " in the moving gauges only" if box else ""))


main()
