#!/usr/bin/python3
"""check_apng.py SAMPLE FOLDER: runs the animated PNG writer's sample
program (apng_sample.cpp) into FOLDER and reads what it wrote back: the
file's chunks by hand (order, CRCs, sequence numbers, frame count, delays),
then every frame as an independent decoder shows it, against the pictures
the writer was given, and the first frame against the still PNG of the same
picture."""
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image

sample, folder = sys.argv[1:3]
os.makedirs(folder, exist_ok=True)
subprocess.run([sample, folder], check=True)
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


with open(os.path.join(folder, "frames.rgba"), "rb") as f:
    width, height, count = struct.unpack("<3I", f.read(12))
    size = width * height * 4
    given = [f.read(size) for _ in range(count)]

# The chunks.
data = open(os.path.join(folder, "anim.png"), "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit("FAIL: no PNG signature")
chunks = []
at = 8
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
    if crc != zlib.crc32(kind + body):
        fail("chunk %d (%s): CRC 0x%08X, its bytes give 0x%08X" % (len(chunks), kind, crc, zlib.crc32(kind + body)))
    chunks.append((kind.decode("latin-1"), body))
    at += 12 + length
kinds = [k for k, _ in chunks]
if kinds[:2] != ["IHDR", "acTL"] or kinds[-1] != "IEND" or kinds.count("IEND") != 1:
    fail("chunk order %s" % kinds)
frames_told, plays = struct.unpack(">2I", chunks[1][1])
if (frames_told, plays) != (count, 0):
    fail("acTL: %d frames, %d plays; want %d frames, 0 plays (for ever)" % (frames_told, plays, count))
if struct.unpack(">2I", chunks[0][1][:8]) != (width, height):
    fail("IHDR size %s" % (struct.unpack(">2I", chunks[0][1][:8]),))

# Sequence numbers run 0, 1, 2, ... over fcTL and fdAT; the first frame's
# control comes before the image data, which is the file's own IDAT; every
# later frame has its control and then its data.
sequence = 0
controls = []
for i, (kind, body) in enumerate(chunks):
    if kind in ("fcTL", "fdAT"):
        (n,) = struct.unpack(">I", body[:4])
        if n != sequence:
            fail("chunk %d (%s): sequence %d, want %d" % (i, kind, n, sequence))
        sequence += 1
    if kind == "fcTL":
        controls.append(struct.unpack(">4I2H2B", body[4:]) + (i,))
if len(controls) != count or not controls:
    sys.exit("FAIL: %d frame controls for %d frames" % (len(controls), count))
first = controls[0]
if first[:4] != (width, height, 0, 0) or kinds[first[-1] + 1] != "IDAT" or kinds.index("IDAT") < first[-1]:
    fail("the first frame is not the whole picture in the file's own image data: %s" % (first,))
for n, c in enumerate(controls):
    w, h, x, y, num, den, dispose, blend, i = c
    if (num, den) != (1, 18):
        fail("frame %d shows %d/%d s, want 1/18" % (n, num, den))
    if x + w > width or y + h > height or dispose != 0 or blend not in (0, 1):
        fail("frame %d control %s" % (n, c[:-1]))
    if n > 0 and kinds[i + 1] != "fdAT":
        fail("frame %d is followed by %s" % (n, kinds[i + 1]))
# the sample's later frames are laid over the one before and, where a pixel
# turns see-through, replace it: both kinds are decoded below
if {c[7] for c in controls[1:]} != {0, 1}:
    fail("later frames blend %s, want both 0 and 1" % sorted({c[7] for c in controls[1:]}))
if len(controls) > 1 and "IDAT" in kinds[controls[1][-1]:]:
    fail("image data after the first frame")

# The frames as a decoder shows them.
with Image.open(os.path.join(folder, "anim.png")) as anim:
    if getattr(anim, "n_frames", 1) != count or not getattr(anim, "is_animated", False):
        fail("the decoder sees %d frames, want %d" % (getattr(anim, "n_frames", 1), count))
    shown = []
    for n in range(min(count, getattr(anim, "n_frames", 1))):
        anim.seek(n)
        shown.append(anim.convert("RGBA").tobytes())
for n, pixels in enumerate(shown):
    if pixels != given[n]:
        diff = [p for p in range(width * height) if pixels[4 * p:4 * p + 4] != given[n][4 * p:4 * p + 4]]
        p = diff[0]
        fail("frame %d: %d pixels differ from the picture given; the first at (%d,%d): %s, given %s"
             % (n, len(diff), p % width, p // width, tuple(pixels[4 * p:4 * p + 4]),
                tuple(given[n][4 * p:4 * p + 4])))
with Image.open(os.path.join(folder, "still.png")) as still:
    if shown and still.convert("RGBA").tobytes() != shown[0]:
        fail("the first frame differs from the still PNG of the same picture")
# where the pictures changed, the frames do; where they did not, neither do the frames
for n in range(1, len(shown)):
    if (shown[n] != shown[n - 1]) != (given[n] != given[n - 1]):
        fail("frames %d and %d: changed %s, the pictures changed %s"
             % (n - 1, n, shown[n] != shown[n - 1], given[n] != given[n - 1]))

if failures:
    sys.exit(1)
print("%d frames of %d x %d in %d bytes, each as given; the first equals the still PNG"
      % (count, width, height, len(data)))
