"""A module file changed as a rebuild would change it, for the checks and
the bench of the watched live panel: the same module with its largest
8-bit bitmap's colours turned to their opposites (all but black), so that
its picture differs everywhere that bitmap shows and nothing else does.
"""
import os
import struct


def largest_bitmap(data):
    """(offset, colours) of the largest 8-bit bitmap's colour table in the
    module's bytes, found by its header."""
    best = None
    at = data.find(b"\x28\x00\x00\x00")
    while at >= 0:
        if at + 40 <= len(data):
            width, height, planes, bits = struct.unpack_from("<iiHH", data, at + 4)
            used = struct.unpack_from("<I", data, at + 32)[0]
            if planes == 1 and bits == 8 and 0 < width <= 4096 and 0 < abs(height) <= 4096 and used <= 256:
                area = width * abs(height)
                if best is None or area > best[0]:
                    best = (area, at + 40, used or 256)
        at = data.find(b"\x28\x00\x00\x00", at + 1)
    if best is None:
        raise ValueError("no 8-bit bitmap in the module")
    return best[1], best[2]


def changed_copy(source, target):
    """Writes the changed module to `target` at once (a new file renamed
    over it, as a linker's output lands)."""
    data = bytearray(open(source, "rb").read())
    table, colours = largest_bitmap(data)
    for i in range(colours):
        at = table + 4 * i
        if data[at:at + 3] != b"\0\0\0":
            for k in range(3):
                data[at + k] = 255 - data[at + k]
    part = target + ".part"
    with open(part, "wb") as f:
        f.write(data)
    os.replace(part, target)
