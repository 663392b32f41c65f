#!/usr/bin/python3
"""A stand-in for the live host where no gauge is needed: it speaks the
host's protocol (host/front/live.h) and the simulation's and panel's commands
over a panel of plain rectangles, and writes the line it was started with
("started: ARGS") and every command it gets, one a line, to the file named
by its first argument, then "end of input" when its input ends.  Setting
token 666 makes it die.

usage: fake_host.py RECORD [live] [--panel FILE | MODULE...]

`tick MS` is one exchange of a frame: its reply counts a JSON line of what
changed of the state since the last tick (the events since; of the
variables, those whose value changed), then the
changed picture as runs (host/panel/runs.h): the whole panel, the
background a fill and each gauge copied, whenever it changed.

With no module and no panel it holds one 4 x 4 gauge; modules stand in a
row, each 40 x 30 unless it is one of the shipped ones, whose sizes it
knows; a panel file places them as its `gauge` lines say.  A gauge's file
is MODULE.gau in $KX_FAKE_DIST.  `record off` writes the presses, moves,
releases and sets since `record on` to session.scenario beside the panel
file; `reload` does nothing but answer.  A picture takes
$KX_FAKE_PICTURE_MS milliseconds when that is set.
"""
import json
import os
import struct
import sys
import time
import zlib

NATIVE = {"kx_audiopanel": (494, 87), "kx_ASI": (157, 157), "kx_DG": (163, 163),
          "kx_altimeter": (157, 157), "kx_quadrant": (259, 200)}
MAX_RATE = 1000
MAX_WIDTH = 4096
# seconds a picture takes, as a slow host's would ($KX_FAKE_PICTURE_MS)
PICTURE_DELAY = int(os.environ.get("KX_FAKE_PICTURE_MS", "0")) / 1000


def png(width, height, pixel):
    """A PNG of pixel(x, y) -> (r, g, b, a)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def whole(word, low, high):
    if not word.isdigit() or not low <= int(word) <= high:
        raise ValueError(word)
    return int(word)


class Gauge:
    def __init__(self, module, x, y, width=0, line=None, native=None):
        self.module, self.x, self.y, self.width, self.line = module, x, y, width, line
        self.native = native or NATIVE.get(module, (40, 30))

    def size(self):
        nw, nh = self.native
        if not self.width:
            return nw, nh
        return self.width, max(1, round(self.width * nh / nw))

    def box(self):
        return (self.x, self.y) + self.size()


def read_panel(path):
    """(lines, gauges, size or None) of a panel file."""
    lines = open(path, encoding="utf-8").read().splitlines(keepends=True)
    gauges, size = [], None
    for i, line in enumerate(lines):
        w = line.split("#")[0].split()
        if w[:1] == ["size"]:
            size = (int(w[1]), int(w[2]))
        elif w[:1] == ["gauge"]:
            gauges.append(Gauge(w[1], int(w[2]), int(w[3]), int(w[5]) if len(w) > 5 else 0, line=i))
    return lines, gauges, size


def main():
    record = open(sys.argv[1], "a", buffering=1)
    args = sys.argv[2:]
    record.write("started: %s\n" % " ".join(args))
    args = args[1:] if args[:1] == ["live"] else args
    out = sys.stdout.buffer

    def reply(line, body=b""):
        out.write(line.encode() + b"\n" + body)
        out.flush()

    panel_file, lines = None, []
    if args[:1] == ["--panel"]:
        panel_file = args[1]
        lines, gauges, size = read_panel(panel_file)
    elif args:
        gauges = [Gauge(m, 10 + 50 * i, 10) for i, m in enumerate(args)]
        size = None
    else:
        gauges, size = [Gauge("fake", 0, 0, native=(4, 4))], (4, 4)
    if size is None:
        size = (max(g.x + g.size()[0] for g in gauges) + 10, max(g.y + g.size()[1] for g in gauges) + 10)
    width, height = size

    frames = 0
    layout = 1
    values = {}
    colour = [0, 0, 0, 255]
    sent = False
    recording = None
    simulation = {"on": False, "rate": 18, "flight": {"name": None, "playing": False, "time": 0, "length": 0}}
    flight = simulation["flight"]

    def pixel(x, y):
        for i in range(len(gauges) - 1, -1, -1):
            gx, gy, gw, gh = gauges[i].box()
            if gx <= x < gx + gw and gy <= y < gy + gh:
                return (colour[0], 80 + 40 * (i % 4), 160, 255)
        return (colour[0], 0, 0, 255)

    def runs():
        """The whole panel as runs: a box of the background's fill, then each
        gauge's box (within the panel) copied pixel by pixel, in panel order."""
        def word(p):
            return struct.pack("<I", p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24)
        out = [struct.pack("<7I", 0, 0, width, height, 0, width * height << 2 | 2, 0)[:-4], word(pixel(-1, -1))]
        for i, g in enumerate(gauges):
            gx, gy, gw, gh = g.box()
            gw, gh = min(gw, width - gx), min(gh, height - gy)
            if gw > 0 and gh > 0:
                out.append(struct.pack("<6I", gx, gy, gw, gh, 0, gw * gh << 2 | 1) +
                           word((colour[0], 80 + 40 * (i % 4), 160, 255)) * (gw * gh))
        return b"".join(out)

    def advance(seconds=None):
        """The flight on by one frame of its rate, or by `seconds` of its clock."""
        step = 1 / simulation["rate"] if seconds is None else seconds
        flight["time"] = min(flight["length"], flight["time"] + step)
        if flight["time"] >= flight["length"]:
            flight["playing"] = False

    def extended(w):
        """The reply to a command of the simulation or the panel, None for
        a command of neither."""
        nonlocal layout, sent, recording
        c = w[0]
        if c == "simulation" and len(w) == 2 and w[1] in ("on", "off"):
            simulation["on"] = w[1] == "on"
            return "ok simulation " + w[1]
        if c == "rate" and len(w) == 2:
            try:
                simulation["rate"] = whole(w[1], 1, MAX_RATE)
            except ValueError:
                return "error usage: rate N, N from 1 to %d" % MAX_RATE
            return "ok rate " + w[1]
        if c == "fly" and len(w) == 2:
            if not (w[1].endswith(".flight") and os.path.isfile(w[1])):
                return "error fly: cannot read " + w[1]
            length = 60.0
            for line in open(w[1], encoding="utf-8"):
                f = line.split("#")[0].split()
                if f[:1] == ["end"]:
                    length = float(f[1])
            flight.update(name=os.path.basename(w[1])[:-len(".flight")], playing=False, time=0, length=length)
            return "ok fly " + flight["name"]
        if c in ("play", "pause", "step") and len(w) == 1:
            if flight["name"] is None:
                return "error %s: no flight" % c
            if c == "step":
                if flight["playing"]:
                    return "error step: the flight is playing; pause it first"
                advance()
            else:
                flight["playing"] = c == "play"
            return "ok " + c
        if c == "place" and len(w) == 5:
            try:
                g = whole(w[1], 0, len(gauges) - 1)
                x, y = whole(w[2], 0, width - 1), whole(w[3], 0, height - 1)
                drawn = whole(w[4], 0, MAX_WIDTH)
            except ValueError as e:
                return "error place: %s is out of range" % e
            gauges[g].x, gauges[g].y, gauges[g].width = x, y, drawn
            layout += 1
            sent = False
            return "ok place " + " ".join(w[1:])
        if c == "save" and len(w) == 1:
            if panel_file is None:
                return "error save: no panel file (the panel was given as modules)"
            for g in gauges:
                text = lines[g.line].rstrip("\r\n")
                end = lines[g.line][len(text):]
                head, hash_, comment = text.partition("#")
                spacing = head[len(head.rstrip()):] if hash_ else ""
                lines[g.line] = "gauge %s %d %d%s%s%s%s%s" % (
                    g.module, g.x, g.y, " width %d" % g.width if g.width else "", spacing, hash_, comment, end)
            with open(panel_file, "w", encoding="utf-8") as f:
                f.write("".join(lines))
            return "ok save " + panel_file
        if c == "record" and len(w) == 2 and w[1] in ("on", "off"):
            # what it writes: the commands since "record on", beside the panel file
            if w[1] == "on":
                recording = []
                return "ok record on"
            if recording is None:
                return "error record: not recording"
            script = os.path.join(os.path.dirname(os.path.abspath(panel_file or ".")), "session.scenario")
            with open(script, "w", encoding="utf-8") as f:
                f.write("".join(c + "\n" for c in recording))
            recording = None
            return "ok record " + script
        if c == "reload" and len(w) <= 2:
            return "ok reload" + (" " + w[1] if len(w) == 2 else "")
        if c in ("simulation", "rate", "fly", "play", "pause", "step", "place", "save", "record"):
            return "error usage: %s takes other arguments" % c
        return None

    def state():
        boxes = []
        for i, g in enumerate(gauges):
            x, y, gw, gh = g.box()
            box = {"index": i, "module": g.module, "gauge": g.module,
                   "file": os.path.join(os.environ.get("KX_FAKE_DIST", ""), g.module + ".gau"),
                   "loaded": True, "problem": "", "x": x, "y": y, "width": gw, "height": gh,
                   "native_width": g.native[0], "native_height": g.native[1]}
            boxes.append(box)
        return {"frame": frames, "running": True, "sound": "present", "sound_loaded": True,
                "width": width, "height": height, "layout": layout, "held": None, "gauges": boxes,
                "variables": [{"token": t, "value": v} for t, v in sorted(values.items())],
                "events": [], "dropped": 0, "rects": [],
                "simulation": dict(json.loads(json.dumps(simulation)), speed=simulation["rate"] / 18),
                "panel": {"file": panel_file, "width": width, "height": height}}

    ticked = {}
    reply("ok live " + " ".join(g.module for g in gauges))
    for raw in sys.stdin.buffer:
        line = raw.decode(errors="replace").rstrip("\n")
        record.write(line + "\n")
        w = line.split()
        if recording is not None and w[:1] in (["press"], ["move"], ["release"], ["set"]):
            recording.append(line)
        if not w:
            reply("error empty line")
        elif w[0] == "frame":
            frames += 1
            if simulation["on"] and flight["playing"]:
                advance()
            reply("ok frame %d" % frames)
        elif w[0] == "tick" and len(w) == 2 and w[1].isdigit():
            frames += 1
            if simulation["on"] and flight["playing"]:
                # MS of real time at the speed rate / 18, as the host's clock
                advance(int(w[1]) * simulation["rate"] / 18000)
            now = state()
            delta = {k: v for k, v in now.items() if ticked.get(k) != v or k == "events"}
            if "variables" in delta and "variables" in ticked:
                # the variables whose value changed, as the host sends them
                told = {v["token"]: v for v in ticked["variables"]}
                delta["variables"] = [v for v in now["variables"] if told.get(v["token"]) != v]
            ticked.clear()
            ticked.update(now)
            body = json.dumps(delta).encode() + b"\n" + (b"" if sent else runs())
            sent = True
            reply("tick %d %d" % (frames, len(body)), body)
        elif w[0] == "set" and len(w) % 2 == 1:
            for token, value in zip(w[1::2], w[2::2]):
                if token == "666":
                    sys.exit(3)
                values[int(token)] = value
                if value not in ("nan", "inf", "-inf"):
                    colour = [int(float(value)) % 256, 0, 0, 255]
            sent = False
            reply(" ".join(["ok"] + w))
        elif w[0] == "picture":
            time.sleep(PICTURE_DELAY)
            region = b"" if (sent and len(w) == 2) else png(width, height, pixel)
            sent = True
            if region:
                body = b"0 0 %d %d %d\n" % (width, height, len(region)) + region
                reply("picture %d %d 1 %d" % (width, height, len(body)), body)
            else:
                reply("picture %d %d 0 0" % (width, height))
        elif w[0] == "names" and len(w) == 1:
            # no names; the host's bounds
            body = json.dumps({"tokens": {}, "events": {}, "limits": {
                "sets": 32, "frames": 100000, "rate": MAX_RATE, "tick": 1000, "gauges": 32, "place": 4095,
                "width": MAX_WIDTH}}).encode()
            reply("names %d" % len(body), body)
        elif w[0] == "state":
            body = json.dumps(state()).encode()
            reply("state %d" % len(body), body)
        else:
            reply(extended(w) or "ok " + w[0])
    record.write("end of input\n")


main()
