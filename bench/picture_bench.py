#!/usr/bin/python3
"""The live picture's cost by way of encoding: the default panel moving at
one, two and three times its size.

    bench/picture_bench.py [--build DIR] [--dist DIR] [--frames N]

For each size the panel host renders N + 1 consecutive pictures of the
default panel (panels/default.panel with every position and width
scaled; its plate, a picture of the panel's own size, at one time the
size only, the larger sizes on its background colour, as in the live
bench), one frame apart, with the values the live bench's mover
sets stepped as it steps them each frame.  bench/picture_bench.cpp then
sends each picture as the change from the one before in every way it
knows, natively and under Wine (the live host runs there): the live
host's PNG of 16-pixel tiles as it is, the same boxes at faster deflate
settings, the trimmed boxes of host/panel/changes.h as PNG, as raw pixels and as
runs (host/panel/runs.h).  The raw pixels and the runs are also put through
Python's zlib at level 1 as the server's WebSocket compression
(permessage-deflate) would, natively.

One row per size and way: pixels sent a frame (the boxes' area) and
pixels that changed, bytes a frame, milliseconds a frame natively and
under Wine, and milliseconds per megapixel sent under Wine.  For the server's
compression: its milliseconds and bytes a frame; for the runs, the page's
time to draw them (host/web/runs.js under node).

The goals, for the runs the live picture uses: at three times the size,
the host's finding and encoding under Wine in a quarter of a 60 Hz frame
(HOST_GOAL_MS), and at the panel's size under 100 KB a frame.  Exit
status 1 when one is missed, 2 when it cannot measure.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

from bench import fail, run
from markdown import print_rows

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PANEL = os.path.join(ROOT, "panels", "default.panel")
SCALES = (1, 2, 3)
ROUNDS = 3
HOST_GOAL_MS = 16.7 / 4
BYTES_GOAL = 100 * 1024
USED = "runs"

# the live bench's mover: (token, value at step i), one step a frame; every
# gauge moves, the gyro's card among them once its clock has run three seconds
MOVER = [(61, lambda i: 40 + i % 120), (62, lambda i: i % 100), (74, lambda i: i * 20),
         (75, lambda i: 950 + i % 100), (81, lambda i: (i * 3) % 360), (107, lambda i: (i * 2) % 360),
         (128, lambda i: (i * 100) % 16384), (129, lambda i: (i * 70) % 16384), (130, lambda i: (i * 50) % 16384),
         (354, lambda i: (i >> 4) % 4), (877, lambda i: (i >> 5) % 2)]
SETTLE_FRAMES = 60      # frames before the first picture: the gyro's card turns after three clock seconds

WAYS = {
    "png-tiles": "PNG of changed 16-px tiles, stb level 8 (the live host of old)",
    "png-tiles-stb1": "the same tiles, stb at its fastest",
    "png-tiles-zlib1": "the same tiles, PNG over zlib level 1",
    "png-tiles-stored": "the same tiles, PNG of stored deflate blocks",
    "png-boxes-zlib1": "trimmed boxes, PNG over zlib level 1",
    "runs": "trimmed boxes as runs against the frame before (used)",
    "raw-boxes": "trimmed boxes, raw RGBA",
    "runs-written": "trimmed boxes as runs, every pixel written (the live host of old)",
}


def read_panel():
    """(size, background, [(module, x, y)], plate file or None) of the
    default panel."""
    size = background = plate = None
    gauges = []
    with open(PANEL) as f:
        for line in f:
            # a # starts a comment, but for the colour after "background"
            words = line.split()
            cut = next((i for i, w in enumerate(words) if w.startswith("#") and (i, words[0]) != (1, "background")),
                       len(words))
            words = words[:cut]
            if not words:
                continue
            if words[0] == "size":
                size = (int(words[1]), int(words[2]))
            elif words[0] == "background":
                background = words[1]
            elif words[0] == "plate" and len(words) == 2:
                plate = words[1]
            elif words[0] == "gauge" and len(words) == 4:
                gauges.append((words[1], int(words[2]), int(words[3])))
            else:
                fail("%s: a line this bench does not scale: %s" % (PANEL, line.strip()))
    if size is None or background is None:
        fail(PANEL + " has no size or background line")
    return size, background, gauges, plate


def native_sizes(host, env, modules):
    sizes = {}
    for m in modules:
        found = re.search(r"header version \d+, (\d+) x (\d+) pixels", run([host, "dump", m], env=env))
        if not found:
            fail("the dump of %s names no gauge size" % m)
        sizes[m] = (int(found.group(1)), int(found.group(2)))
    return sizes


def frames(host, env, tmp, scale, panel, sizes, count):
    """(the frames' files, the gauges' areas "X,Y,W,H,...") at `scale`."""
    (w, h), background, gauges, plate = panel
    with open(os.path.join(tmp, "panel-%d.panel" % scale), "w") as f:
        f.write("size %d %d\nbackground %s\n" % (w * scale, h * scale, background))
        if plate and scale == 1:
            # beside the panel file, as a plate is read
            shutil.copyfile(os.path.join(os.path.dirname(PANEL), plate), os.path.join(tmp, plate))
            f.write("plate %s\n" % plate)
        for m, x, y in gauges:
            f.write("gauge %s %d %d width %d\n" % (m, x * scale, y * scale, sizes[m][0] * scale))
    files = [os.path.join(tmp, "frame-%d-%02d.png" % (scale, i)) for i in range(count + 1)]
    script = os.path.join(tmp, "frames-%d.txt" % scale)
    with open(script, "w") as f:
        f.write("panel panel-%d.panel\ninit\n" % scale)
        for i in range(count + 1):
            f.write("".join("set %d %d\n" % (t, v(i)) for t, v in MOVER))
            f.write("frame %d\nrender %s\n" % (SETTLE_FRAMES if i == 0 else 1, os.path.basename(files[i])))
    run([host, "run", script], env=env, cwd=tmp)
    areas = ",".join("%d,%d,%d,%d" % (x * scale, y * scale, sizes[m][0] * scale, sizes[m][1] * scale)
                     for m, x, y in gauges)
    return files, areas


def ways(out):
    """{way: {field: number}} from picture_bench's lines."""
    found = {}
    for line in out.splitlines():
        name, *pairs = line.split()
        found[name] = {k: float(v) for k, v in (p.split("=") for p in pairs)}
    if set(found) != set(WAYS):
        fail("picture_bench printed %s, not the ways %s" % (sorted(found), sorted(WAYS)))
    return found


def server_deflate(raw, kind, count):
    """(ms, bytes) a frame of Python's zlib at level 1 over the frames'
    bytes, as a WebSocket's permessage-deflate compresses a message."""
    datas = []
    for i in range(1, count + 1):
        with open(os.path.join(raw, "%s-%d.bin" % (kind, i)), "rb") as f:
            datas.append(f.read())
    times, size = [], 0
    for _ in range(ROUNDS):
        t0 = time.perf_counter()
        size = 0
        for d in datas:
            c = zlib.compressobj(1, zlib.DEFLATED, -15)
            size += len(c.compress(d) + c.flush(zlib.Z_SYNC_FLUSH))
        times.append(time.perf_counter() - t0)
    return sorted(times)[len(times) // 2] * 1000 / count, size / count


def page_decode(raw, size, scale, count):
    """ms a frame to draw the runs in the page's decoder, under node."""
    node = shutil.which("node")
    if node is None:
        fail("node is missing (tools/setup installs nodejs)")
    out = run([node, os.path.join(ROOT, "bench", "runs_decode.js"), os.path.join(ROOT, "host", "web", "runs.js"),
               str(size[0] * scale), str(size[1] * scale), str(5 * ROUNDS)]
              + [os.path.join(raw, "runs-%d.bin" % i) for i in range(1, count + 1)])
    found = re.match(r"us=([0-9.]+)$", out.strip())
    if not found:
        fail("runs_decode.js printed %r" % out)
    return float(found.group(1)) / count / 1000


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--dist", default=os.path.join(ROOT, "dist"))
    ap.add_argument("--frames", type=int, default=8)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    native = os.path.join(build, "native", "bench", "picture_bench")
    windows = os.path.join(build, "win", "bench", "picture_bench.exe")
    for program in (native, windows):
        if not os.path.exists(program):
            fail("no %s: build both trees first (make win native)" % program)
    host = os.path.join(ROOT, "tools", "panelhost")
    env = dict(os.environ, KX_BUILD=build, KX_DIST=os.path.abspath(args.dist))
    # tools/panelhost runs any program of the Windows tree in the test
    # prefix, under its lock, when it is named as the host
    wine_env = dict(env, KX_HOST=windows)

    panel = read_panel()
    sizes = native_sizes(host, env, sorted({m for m, _, _ in panel[2]}))
    rows, missed = [], []
    with tempfile.TemporaryDirectory() as tmp:
        for scale in SCALES:
            files, areas = frames(host, env, tmp, scale, panel, sizes, args.frames)
            raw = os.path.join(tmp, "raw-%d" % scale)
            os.mkdir(raw)
            common = files + ["--areas", areas, "--rounds", str(ROUNDS)]
            here = ways(run([native, "run"] + common + ["--raw", raw]))
            wine = ways(run([host, "run"] + common, env=wine_env))
            n = args.frames
            for name, what in WAYS.items():
                a, b = here[name], wine[name]
                rows.append({"scale": scale, "way": name, "what": what, "area": a["area"] / n,
                             "changed": a["changed"] / n, "bytes": a["bytes"] / n, "native": a["us"] / n / 1000,
                             "wine": b["us"] / n / 1000, "find": b["find_us"] / n / 1000,
                             "per_mp": b["us"] / a["area"] * 1000 if a["area"] else 0.0})
            for kind in ("raw", "runs"):
                ms, size = server_deflate(raw, kind, n)
                rows[-1 if kind == "runs" else -2]["server"] = (ms, size)
            rows[-1]["page"] = page_decode(raw, panel[0], scale, n)

    head = ["Size", "Way", "Pixels sent / frame", "Changed", "Bytes / frame", "Native ms", "Wine ms",
            "Finding ms (Wine)", "Wine ms / Mpx sent", "Server zlib 1: ms, bytes / frame",
            "Page ms (node)"]
    lines = [head]
    for r in rows:
        server = "%.2f, %.0f" % r["server"] if "server" in r else "-"
        lines.append(["%d×" % r["scale"], r["what"], "%.0f" % r["area"], "%.0f" % r["changed"],
                      "%.0f" % r["bytes"], "%.2f" % r["native"], "%.2f" % r["wine"], "%.2f" % r["find"],
                      "%.1f" % r["per_mp"], server, "%.2f" % r["page"] if "page" in r else "-"])
    print_rows(lines)
    print()
    print("The default panel at each size, %d frames of the live bench's mover one frame apart, each sent as its"
          % args.frames)
    print("change from the one before (bench/picture_bench.cpp); times are the finding and encoding a frame,")
    print("the median of %d runs; the server's zlib is Python's, natively, as permessage-deflate; the page's" % ROUNDS)
    print("time is host/web/runs.js drawing the runs into the panel's pixels under node (the PNG ways leave")
    print("theirs to the browser's image decoder, not measured here).")

    used = {r["scale"]: r for r in rows if r["way"] == USED}
    if used[3]["wine"] >= HOST_GOAL_MS:
        missed.append("the runs at 3×: %.2f ms a frame under Wine, not under %.2f" % (used[3]["wine"], HOST_GOAL_MS))
    if used[1]["bytes"] >= BYTES_GOAL:
        missed.append("the runs at 1×: %.0f bytes a frame, not under %d" % (used[1]["bytes"], BYTES_GOAL))
    print()
    if missed:
        print("Picture goals missed:")
        for m in missed:
            print("- " + m)
        return 1
    print("Picture goals met: the runs at 3× in under %.2f ms a frame under Wine, under 100 KB a frame at 1×."
          % HOST_GOAL_MS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
