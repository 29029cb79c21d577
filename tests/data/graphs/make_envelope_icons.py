#!/usr/bin/env python3
"""Writes envelope_icons.bin: the 13 pictures of the envelope point types, 48 x 48 coverage bytes
each, row by row, type 0 first. Drawn here from the written rules of the icons (an anti-aliased
line walked at unit steps with four-pixel weights, an anti-aliased disc, saturating addition),
independently of the C++ code. Run it again (python3 make_envelope_icons.py) only when the
rules change.
"""
import math
import os
import struct

W = H = 48


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


class Mask:
    def __init__(self):
        self.px = [0] * (W * H)

    def add(self, x, y, weight):
        if weight <= 0 or x < 0 or y < 0 or x >= W or y >= H:
            return
        i = y * W + x
        self.px[i] = min(255, self.px[i] + ((256 * weight) >> 8))

    def plot(self, x, y):
        X, Y = int(x), int(y)
        fx, fy = math.floor(255 * (x - X)), math.floor(255 * (y - Y))
        self.add(X + 1, Y + 1, ((fx + 1) * fy) >> 8)
        self.add(X + 1, Y, ((fx + 1) * (255 - fy)) >> 8)
        self.add(X, Y + 1, ((256 - fx) * fy) >> 8)
        self.add(X, Y, ((256 - fx) * (255 - fy)) >> 8)

    def line(self, a, b):
        # Every icon point lies inside the mask: clipping only orders the ends by x.
        if a[0] > b[0]:
            a, b = b, a
        dx, dy = b[0] - a[0], b[1] - a[1]
        length = math.sqrt(dx * dx + dy * dy)
        sx, sy = (dx / length, dy / length) if length > 0 else (1.0, 0.0)
        if abs(sx) >= 0.001:
            x, y = a
            while x <= b[0] + 1.2e-38:
                self.plot(x, y)
                x += sx
                y += sy
        else:
            low, high = min(a[1], b[1]), max(a[1], b[1])
            x, y = a[0], low
            while y <= high + 1.2e-38:
                self.plot(x, y)
                y += abs(sy)
                x += sx

    def disc(self, cx, cy, r):
        first, last = max(-cy, -r), min(r, H - 1 - cy)
        for dy in range(first, last + 1):
            e = f32(abs(dy) - 0.5)
            w = math.floor(f32(f32(math.sqrt(f32(f32(r * r) - f32(e * e)))) + 0.5))
            lo, hi = max(-cx, -w), min(W - 1 - cx, w)
            edge_row = (dy == first and dy < 0) or dy == last
            for dx in range(lo, hi + 1):
                weight = 255
                if edge_row or dx in (lo, hi):
                    c = min(1.0, max(0.0, r + 1 - math.sqrt(dx * dx + dy * dy)))
                    weight = math.floor(255 * c + 0.5)
                self.add(cx + dx, cy + dy, weight)


def frac(v):
    return v - math.floor(v)


def shape(t, x):
    if t == 0:
        return x * x
    if t == 1:
        return x * x * x * x
    if t == 2:
        return 1 - math.pow(max(0.0, 1 - math.pow(x, 14.879731724872837)), 0.06720551273974976)
    if t == 3:
        u = 1 - math.sqrt(1 - x)
        return 1.2 * u - 0.2 * u * u
    if t == 4:
        if x < 0.5:
            return 7.2 * x * x * x * x + 0.1 * x
        h = x - 0.5
        return 0.5 + 3.7 * h - 10.8 * h * h + 14.4 * h * h * h - 7.2 * h * h * h * h
    if t == 5:
        if x < 0.5:
            return 0.5 * (1 - math.pow(max(0.0, 1 - math.pow(2 * x, 6.578813478960581)), 0.15200309344505006))
        return 0.5 + 0.5 * (1 - math.pow(max(0.0, 1 - math.pow(2 * x - 1, 0.30102999566398114)), 3.321928094887363))
    return 3 * x * x * x - 4 * x * x + 2 * x


def icon(t):
    m = Mask()
    pen = [(3.0, 45.0)]

    def stroke(p):
        m.line(pen[0], p)
        pen[0] = p

    if t == 8:
        for p in [(13.5, 45), (13.5, 31.14), (24, 31.14), (24, 17.28), (34.5, 17.28), (34.5, 3), (45, 3)]:
            stroke((float(p[0]), float(p[1])))
        return m
    if t == 9:
        for p in [(3, 3), (13.5, 3), (13.5, 45), (24, 45), (24, 3), (34.5, 3), (34.5, 45), (45, 45), (45, 3)]:
            stroke((float(p[0]), float(p[1])))
        return m

    def moved(p):
        if abs(p[0] - pen[0][0]) >= 1e-10 or abs(p[1] - pen[0][1]) >= 1e-10:
            stroke(p)

    for j in range(1, 42):
        if t == 10:
            y = frac(j / 14.0)
        elif t == 11:
            y = 1 - abs(2 * frac(j * 0.05952380952380952) - 1)
        elif t == 12:
            y = 0.5 + 0.5 * math.sin(j * 0.3739991254273563 - math.pi / 2)
        else:
            y = shape(t, j / 42.0)
        moved((float(j + 3), 45 - 42 * y))
        if t in (0, 1, 2, 4, 5) and j == 21:
            m.disc(24, int(45 - 42 * y), 2)
    if t == 2:
        moved((45.0, 3.0))
    if t == 3:
        m.disc(45, 37, 2)
    return m


with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "envelope_icons.bin"), "wb") as out:
    for t in range(13):
        out.write(bytes(icon(t).px))
