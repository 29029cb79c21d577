#!/usr/bin/env python3
"""An independent model of the modulators' per-block formulas, written from their description.

    modulator_model.py random   -> rows "type speed smoothness position v0 v1 v2"

Each row is a random-mode case (host position given, "TrueRandom" off, "LFO modulation" 0,
"EachTargetDifferent" on) and the normalized values its first three targets receive through a
link with range rule 4, Value 0 and MaxValue 1.
"""

import math
import struct
import sys

MASK64 = (1 << 64) - 1


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def hash_value(s):
    c = (s * 0x7F902C850237D73D) & MASK64
    return ((c ^ (c >> 19) ^ (c >> 37)) & 0xFFFF) / 65535.0


def random_values(kind, speed, smoothness, position, count):
    rate = 2.0 ** speed
    t = position * rate
    k = int(t)
    f = t - math.floor(t)
    seeds = [k + i for i in range(4)]
    values = []
    for j in range(count):
        o = 256 * j
        if kind == 1:
            v = hash_value(seeds[0] + o)
            if abs(smoothness - 1) >= 1e-10:
                q = max(2, round(100 * smoothness)) - 1
                v = round(v * q) / q
        else:
            y0, y1, y2, y3 = (hash_value(s + o) for s in seeds)
            linear = y1 + (y2 - y1) * f
            cr = y1 + 0.5 * f * (y2 - y0 + f * (2 * y0 - 5 * y1 + 4 * y2 - y3 + f * (3 * (y1 - y2) + y3 - y0)))
            v = max(0.0, linear + smoothness * (cr - linear))
        values.append(v)
    return values


def to_target(v):
    x = f32(min(2 * v - 1, 1.0))
    u = 0.5 * x + 0.5
    return max(0.0, min(u, 1.0))


def main():
    if sys.argv[1:] != ["random"]:
        sys.exit("usage: modulator_model.py random")
    for kind in (0, 1):
        for speed in (-1.0, 0.0, 2.0):
            for smoothness in (1.0, 0.5, 0.03, 0.0):
                for position in (0.3, 5.75, 123.4):
                    targets = [to_target(v) for v in random_values(kind, speed, smoothness, position, 3)]
                    print(kind, speed, smoothness, position, " ".join("%.9f" % t for t in targets))


if __name__ == "__main__":
    main()
