"""The host's browser frames as the live checks read them
(host/front/live.h): the header, the state's JSON and the runs laid on a
picture (host/panel/runs.h), the picture a list of 0xAABBGGRR words as the
page's canvas holds them."""
import json
import struct

HEAD = struct.Struct("<4sIHHIII")
WHOLE = 1


def parts(frame):
    """{number, width, height, whole, events, state, runs} of a frame."""
    magic, number, width, height, flags, size, events = HEAD.unpack_from(frame)
    assert magic == b"KXL1", magic
    return {"number": number, "width": width, "height": height, "whole": bool(flags & WHOLE), "events": events,
            "state": json.loads(frame[HEAD.size:HEAD.size + size]), "runs": frame[HEAD.size + size:]}


def lay(pixels, width, runs):
    """The runs laid on `pixels` (a list of width * height words)."""
    words = struct.unpack("<%dI" % (len(runs) // 4), runs)
    i = 0
    while i < len(words):
        x, y, w, h = words[i:i + 4]
        i += 5
        at, left = 0, w * h
        while left:
            n, kind = words[i] >> 2, words[i] & 3
            for k in range(n):
                p = (y + (at + k) // w) * width + x + (at + k) % w
                if kind == 1:
                    pixels[p] = words[i + 1 + k]
                elif kind == 2:
                    pixels[p] = words[i + 1]
            i += 1 + (n if kind == 1 else 1 if kind == 2 else 0)
            at += n
            left -= n
    return pixels
