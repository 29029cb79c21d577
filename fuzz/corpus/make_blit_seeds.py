#!/usr/bin/env python3
"""Writes the seed inputs of the drawer_blits fuzz target (run from this folder).

A header of six bytes (source width and height, the clip's left, top, right and bottom as
signed bytes), then records of 40 bytes: primitive (0 StretchBlt, 1 StretchBltH,
2 StretchBltV, 3 StretchBltArc, 4 RotatedBlt, 5 PatBlt, 6 BitBlt), blend mode, alpha, a spare
byte, the destination and source rectangles as eight little-endian int32 and two angles as
int16 thousandths of a radian.
"""

import struct


def record(primitive, mode, dest, source, angles=(0, 7000), alpha=255):
    return struct.pack("<4B8i2h", primitive, mode, alpha, 0, *dest, *source, *angles)


def write(name, width, height, clip, records):
    with open(f"drawer_blits/{name}", "wb") as out:
        out.write(struct.pack("<2B4b", width, height, *clip) + b"".join(records))


WHOLE = (0, 0, 39, 29)
COPY, ALPHA_BLEND = 12, 1
# A source rectangle millions of pixels off the bitmap pushes the destination's start past
# 2^31 while the source is fitted along the long side.
FAR_LEFT = (-3000000, 0, -2999990, 6)
FAR_UP = (0, -3000000, 6, -2999990)
write("far_off_source", 7, 7, WHOLE,
      [record(p, m, (0, 0, 9999, 9), FAR_LEFT) for p in (0, 1, 3) for m in (COPY, ALPHA_BLEND)]
      + [record(p, m, (0, 0, 9, 9999), FAR_UP) for p in (0, 2, 3) for m in (COPY, ALPHA_BLEND)])
write("far_off_source_clipped", 7, 7, (5, 4, 30, 20),
      [record(p, COPY, (-2000000000, -5, 2000000000, 40), (2000000000, 2000000000, 2147483647, 2147483647))
       for p in range(7)])
write("extreme_destinations", 3, 5, (-3, -3, 50, 50),
      [record(p, ALPHA_BLEND, (-2147483648, -2147483648, 2147483647, 2147483647), (0, 0, 2, 4), (-3000, 9000))
       for p in range(7)])
write("axis_bounds", 8, 8, WHOLE,
      [record(3, COPY, (0, 0, 20, 20), (0, 0, 7, 7), (lo, hi))
       for lo, hi in ((0, 3142), (1571, 3142), (3142, 4712), (4712, 6283), (3142, 3142))])
