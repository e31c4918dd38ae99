#!/usr/bin/env python3
# Writes quorvel.ico, the programs' icon: a sound wave on a dark rounded
# square, at 16, 32 and 48 pixels, as 32-bit images with alpha.
# Usage: make-icon.py OUTPUT.ico
import math
import struct
import sys


def pixel(x, y, size):
    """The BGRA colour at (x, y), from the top left, of an icon of size."""
    s = size / 32.0
    inset, radius = 1.5 * s, 6 * s
    cx = min(max(x + 0.5, inset + radius), size - inset - radius)
    cy = min(max(y + 0.5, inset + radius), size - inset - radius)
    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) > radius:
        return (0, 0, 0, 0)
    # A wave that swells and fades, as a sound effect does.
    t = (x + 0.5) / size
    wave = math.sin(t * 4.5 * math.pi) * math.sin(t * math.pi) * 0.34 * size
    if abs((y + 0.5) - (size / 2 - wave)) < 1.6 * s:
        return (120, 230, 255, 255)  # warm yellow
    return (70, 45, 30, 255)  # dark blue-grey


def image(size):
    rows = []
    for y in reversed(range(size)):  # bottom-up
        rows.append(b"".join(struct.pack("BBBB", *pixel(x, y, size)) for x in range(size)))
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + b"\0" * (mask_row * size)


sizes = [16, 32, 48]
images = [image(size) for size in sizes]
out = struct.pack("<HHH", 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for size, data in zip(sizes, images):
    out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(sys.argv[1], "wb") as f:
    f.write(out + b"".join(images))
