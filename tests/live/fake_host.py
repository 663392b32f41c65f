#!/usr/bin/python3
"""A stand-in for the live host where no gauge is needed: it speaks the
host's protocol (host/live.h) over a 4 x 4 panel of one colour and writes
every command it gets, one a line, to the file named by its argument, then
"end of input" when its input ends.  Setting token 666 makes it die."""
import json
import struct
import sys
import zlib


def png(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main():
    record = open(sys.argv[1], "a", buffering=1)
    out = sys.stdout.buffer
    frames = 0
    values = {}
    colour = [0, 0, 0, 255]
    sent = False

    def reply(line, body=b""):
        out.write(line.encode() + b"\n" + body)
        out.flush()

    reply("ok live fake")
    for raw in sys.stdin.buffer:
        line = raw.decode(errors="replace").rstrip("\n")
        record.write(line + "\n")
        w = line.split()
        if not w:
            reply("error empty line")
        elif w[0] == "frame":
            frames += 1
            reply("ok frame %d" % frames)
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
            region = b"" if (sent and len(w) == 2) else png(4, 4, colour)
            sent = True
            if region:
                body = b"0 0 4 4 %d\n" % len(region) + region
                reply("picture 4 4 1 %d" % len(body), body)
            else:
                reply("picture 4 4 0 0")
        elif w[0] == "state":
            state = {"frame": frames, "running": True, "sound": "present", "sound_loaded": True,
                     "width": 4, "height": 4, "layout": 1, "held": None,
                     "gauges": [{"index": 0, "module": "fake", "gauge": "fake", "file": "fake.gau",
                                 "loaded": True, "problem": "", "x": 0, "y": 0, "w": 4, "h": 4}],
                     "variables": [{"token": t, "value": v} for t, v in sorted(values.items())],
                     "events": [], "dropped": 0, "rects": []}
            body = json.dumps(state).encode()
            reply("state %d" % len(body), body)
        else:
            reply("ok " + w[0])
    record.write("end of input\n")


main()
