#!/usr/bin/env python3
"""Reference peaks, valleys and smoothed envelopes of a few spectra (single-precision arithmetic,
each step rounded through struct).

spectrum.txt, one case per block:
  name
  values (space separated)
  limit
  peaks
  boundaries
  rate
  smoothed (space separated, %.9g)
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def peaks(s, limit):
    n = len(s)
    limit = min(limit, n)
    if n < 5:
        return [], [n]
    p = []
    for j in range(2, n - 2):
        if len(p) >= limit:
            break
        if s[j] > s[j - 1] and s[j] > s[j + 1] and s[j] > s[j - 2] and s[j] > s[j + 2]:
            p.append(j)
    q = [1] + [0] * len(p)
    for i in range(1, len(p)):
        a, b = p[i - 1], p[i]
        if b - a > 1:
            seg = s[a + 1:b]
            q[i] = a + 1 + seg.index(min(seg))
        else:
            q[i] = b
    q[len(p)] = n  # with no peaks this replaces the leading 1
    return p, q


def smooth(s, rate):
    d = [f32(x) for x in s]
    n = len(d)
    if n <= 0:
        return d
    t = rate * 0.021333333333333333 / n
    for k in (0.5145731728297583, 1.0, 1.7369655941662063):
        g = f32(2.0 ** (-k * t))
        y = 0.0
        for i in range(n - 1, -1, -1):
            y = f32(f32(f32(y - d[i]) * g) + d[i])
            d[i] = y
        y = 0.0
        for i in range(n):
            y = f32(f32(y + d[i]) * g)
            d[i] = y
    return d


def main():
    rng = random.Random(82)
    cases = [
        ("four", [1, 3, 2, 1], 100, 10.0),
        ("plateau", [0, 1, 5, 5, 1, 0, 0], 100, 10.0),
        ("close", [0] * 8 + [1, 2, 9, 9.5, 2, 1] + [0] * 8, 100, 10.0),
        ("valley", [0, 0] + [0.0] * 30, 100, 0.0),
        ("random", [f32(rng.random()) for _ in range(64)], 100, 25.0),
        ("limited", [f32(rng.random()) for _ in range(64)], 3, 400.0),
    ]
    # Peaks at 10 and 20 with the smallest value between them at 15.
    v = [0.0] * 32
    v[10], v[20] = 5.0, 6.0
    for i in range(11, 20):
        v[i] = 2.0
    v[15] = 0.5
    cases[3] = ("valley", v, 100, 0.0)
    with open(os.path.join(HERE, "spectrum.txt"), "w") as fh:
        for name, values, limit, rate in cases:
            s = [f32(x) for x in values]
            p, q = peaks(s, limit)
            fh.write(name + "\n")
            fh.write(" ".join("%.9g" % x for x in s) + "\n")
            fh.write("%d\n" % limit)
            fh.write(" ".join(str(x) for x in p) + "\n")
            fh.write(" ".join(str(x) for x in q) + "\n")
            fh.write("%.9g\n" % rate)
            fh.write(" ".join("%.9g" % x for x in smooth(s, rate)) + "\n")


if __name__ == "__main__":
    main()
