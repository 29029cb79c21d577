#!/usr/bin/env python3
"""Writes the seed inputs of the drawer_blits fuzz target (run from this folder).

A header of six bytes (source width and height, the clip's left, top, right and bottom as
signed bytes), then records of 40 bytes: primitive (0 StretchBlt, 1 StretchBltH,
2 StretchBltV, 3 StretchBltArc, 4 RotatedBlt, 5 PatBlt, 6 BitBlt, 7 PaintNineSlice), blend
mode, alpha, a spare byte (the nine-slice's layouts), the destination and source rectangles as
eight little-endian int32 and two angles as int16 thousandths of a radian (the nine-slice's
corner).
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
# Sources with no pixel inside the bitmap: one column (a zero step), six columns whose edges
# round to one float, a minified source just off the edge, one wholly beside the picture.
INT_MIN, INT_MAX = -2147483648, 2147483647
write("no_pixel_inside", 7, 7, WHOLE,
      [record(p, m, WHOLE, source) for p in (0, 1, 2, 3) for m in (COPY, ALPHA_BLEND)
       for source in ((-5, 0, -5, 6), (0, -5, 6, -5), (INT_MIN, 0, INT_MIN + 5, 6), (-20, 0, -8, 6))]
      + [record(p, COPY, (0, 0, 6, 6), (-14, 0, -1, 6)) for p in (0, 1, 3)])
# Spans of extreme rectangles (right - left beyond 32 bits) in every primitive, the nine-slice's too.
write("extreme_spans", 7, 7, WHOLE,
      [record(p, m, dest, source, corner, alpha=200)
       for p in range(8) for m in (COPY, ALPHA_BLEND)
       for dest, source, corner in (((INT_MIN, INT_MIN, INT_MAX, INT_MAX), (0, 0, 6, 6), (3, 3)),
                                    ((INT_MIN, 0, INT_MAX, 29), (INT_MIN, 0, INT_MAX, 6), (2, 2)),
                                    ((INT_MAX - 3, INT_MIN, INT_MAX, INT_MIN + 3), (INT_MAX - 6, 0, INT_MAX, 6), (3, 3)),
                                    ((-10, -10, 49, 39), (INT_MIN, INT_MIN, INT_MAX, INT_MAX), (3, 3)),
                                    ((0, 0, 39, 29), (-3, -2, 9, 8), (2, 3)))])
# A one-pixel destination from a source whose start lies before the bitmap: the pixel shows
# the first source pixel inside it (the axis has no step).
write("one_pixel_destination", 8, 1, WHOLE,
      [record(p, COPY, (0, 0, 0, 0), (-3, 0, 2, 0)) for p in (0, 1, 2, 3)])
# Two nine-slices over the whole int32 source fill the image's scaled copies, then a stretched
# blit onto the whole int32 destination (2^32 by 2^32 pixels) compares its scale with theirs.
write("scaled_copies_whole_spans", 7, 7, WHOLE,
      [record(7, COPY, WHOLE, (INT_MIN, INT_MIN, INT_MAX, INT_MAX), (3, 3)),
       record(7, COPY, WHOLE, (INT_MIN, INT_MIN, INT_MAX, INT_MAX), (2, 2)),
       record(0, COPY, (INT_MIN, INT_MIN, INT_MAX, INT_MAX), (INT_MIN, INT_MIN, INT_MAX, INT_MAX))])
# Turned by 0 with the source's start before the bitmap: what the stretched blit draws (its
# picture moved onto the cut's column), in both drawers.
write("turned_at_zero_past_the_bitmap", 7, 7, WHOLE,
      [record(4, m, (10, 10, 29, 29), source, (0, 0)) for m in (COPY, ALPHA_BLEND)
       for source in ((-3, 0, 9, 6), (0, -3, 6, 9), (-3, -3, 9, 9))])
