#!/usr/bin/env python3
"""Independent references for the signal generator, written from the formulas alone (numpy).

  generator_reference.py shapes          Prints the 16 wave shapes (8192 values each), then the
                                         37 step shapes (1024 values each), one value a line.
  generator_reference.py synth FILE      FILE: float64 count, 256 magnitudes, 256 phases. Prints
                                         sum over k < count of m^2 sin(2 pi (k+1) n / 8192 +
                                         2 pi phase) for n = 0..8191 (unscaled).
  generator_reference.py harmonics FILE  FILE: float64 seed, harmonicity, slope, fullness,
                                         fundamental minimum, sample ratio, sharpen, noise, clean,
                                         compress, harmonize, sample available, then 256 sample
                                         magnitudes, 256 sample phases, 256 magnitudes, 256 phases
                                         of the block. Prints the generated 256 magnitudes, then
                                         the 256 phases.
  generator_reference.py randomize STATE AMOUNT VALUES...
                                         The process-wide 48-bit source (the drand48 family's
                                         constants) from STATE; VALUES: harmonicity, slope,
                                         fullness, fundamental minimum, sharpen, noise, clean,
                                         compress, harmonize, sample ratio. Prints the ten values
                                         after the randomisation, the seed (or -1 when kept) and
                                         the final state.
"""
import math
import sys

import numpy as np

F32 = np.float32
MASK64 = (1 << 64) - 1


def wave_shapes():
    n = 8192
    i = np.arange(n)
    theta = 2 * np.pi * i / n
    shapes = []

    def mirrored(v):
        out = np.zeros(n)
        k = np.arange(1, 4096)
        out[k] = v(k)
        out[4096 + k] = -v(k)
        return out

    tri = lambda k: np.where(k <= 2048, k, 4096 - k) / 2048.0
    shapes.append(mirrored(lambda k: tri(k) ** 4))
    shapes.append(mirrored(tri))
    for p in (8, 4, 2, 1):
        shapes.append(mirrored(lambda k, p=p: np.sin(2 * np.pi * k / n) ** p))
    harm = 0.5 * np.sin(theta) + 0.3 * np.sin(2 * theta) + 0.1 * np.sin(4 * theta)
    shapes.append(harm)
    shapes.append(harm.astype(F32).astype(np.float64) + 0.05 * np.sin(8 * theta) + 0.02 * np.sin(16 * theta))
    dis = (0.3 * np.sin(theta) + 0.2 * (np.sin(1.1 * theta) + np.sin(1.2 * theta) + np.sin(1.3 * theta))
           + 0.1 * np.sin(1.4 * theta))
    dis = dis.astype(F32).astype(np.float64)
    u = np.arange(1024)
    dis[u] *= u / 1023.0
    dis[n - 1 - u] *= u / 1023.0
    shapes.append(dis)
    shapes.append(mirrored(lambda k: np.sin(2 * np.pi * k / n) ** 0.5))
    shapes.append(mirrored(lambda k: np.sin(2 * np.pi * k / n) ** 0.2))
    rect = np.where(i < 4096, 1.0, -1.0)
    for j in range(16):
        rect[j] = j / 15
        rect[4095 - j] = j / 15
        rect[4096 + j] = -j / 15
        rect[8191 - j] = -j / 15
    shapes.append(rect)
    shapes.append(np.clip(2 - i / 2048.0, -1, 1))
    shapes.append(1 - i / 4096.0)
    state, noise = 0, []
    for _ in range(n):
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        r = (state >> 16) & 0x7FFF
        noise.append(-1 + 2 * (0 if r == 32767 else r) / 32767)
    shapes.append(np.array(noise))
    shapes.append(np.array([-1 + 2 * ((((k * 1111917978) & 0xFFFFFFFF) ^ 0xCCDD1122) % 1000000) / 1e6
                            for k in range(n)]))
    return shapes


def step_shapes():
    j = np.arange(1024)
    u = j / 1023.0
    s = [np.ones(1024)]
    for v in (u, u ** 2, u ** 4, u ** 0.5, u ** 0.25, 0.5 + 0.5 * np.sin(np.pi * u - np.pi / 2),
              (0.5 + 0.5 * np.cos(np.pi * u - np.pi / 2)) ** 8, np.where(j < 512, 0.0, 1.0)):
        s += [v, v[::-1]]
    saw = 1 - np.abs(2 * u - 1)
    sine = 0.5 + 0.5 * np.sin(2 * np.pi * u - np.pi / 2)
    s += [saw, 1 - saw, sine, 1 - sine]
    wobbles = []
    for p in (1.6, 0.625):
        for n in range(1, 5):
            x = n * u
            wobbles.append(u ** p if n == 1 else (0.8 + 0.2 * u) * (x - np.floor(x)) ** p)
    s += wobbles + [w[::-1] for w in wobbles]
    return s


def shapes():
    out = sys.stdout
    for table in wave_shapes() + step_shapes():
        out.write("\n".join(repr(float(F32(v))) for v in table))
        out.write("\n")


def synth(path):
    data = np.fromfile(path, dtype=np.float64)
    count = int(data[0])
    mags, phases = data[1:257], data[257:513]
    n = np.arange(8192)
    y = np.zeros(8192)
    for k in range(count):
        y += mags[k] ** 2 * np.sin(2 * np.pi * (k + 1) * n / 8192 + 2 * np.pi * phases[k])
    print("\n".join(repr(float(v)) for v in y))


WEIGHTS = [1.0, 0.1, 0.6, 0.3, 0.3, 0.5, 0.15, 0.8, 0.15, 0.4, 0.45, 0.2]


def harmonics(path):
    d = np.fromfile(path, dtype=np.float64)
    seed = int(d[0])
    harmonicity, slope, fullness, fmin, ratio = d[1:6]
    sharpen, noise, clean, compress, harmonize = d[6:11]
    available = d[11] != 0
    smag, sph, mag, ph = (d[12 + 256 * i: 12 + 256 * (i + 1)].astype(F32) for i in range(4))
    mag, ph = mag.copy(), ph.copy()
    a = 1.0
    if available:
        mag, ph = smag.copy(), sph.copy()
        a = 1.0 - ratio
    state = [(seed * ((seed * 0xABCDEF12 + 0xABCDEF12) & MASK64)) & MASK64]

    def draw():
        state[0] = (state[0] * 214013 + 2531011) & MASK64
        return 0.0 if state[0] == MASK64 else state[0] / 2.0 ** 64

    if abs(a) >= 1e-10:
        w = np.zeros(256, dtype=F32)
        w[0] = F32(fmin + (1 - fmin) * draw())
        ph[0] = F32(float(ph[0]) * (1 - a))
        gate = (1 - fullness) ** 10
        for k in range(1, 256):
            ph[k] = F32(float(ph[k]) * (1 - a) + a * draw())
            d_ = math.log(k + 1) * 12 / math.log(2)
            nearest = round(d_)  # halves to even, as the generator rounds
            e = d_ - nearest
            dd = max(WEIGHTS[nearest % 12] - (2 * e) ** 2, 0.0)
            f = harmonicity
            if f >= 0.5:
                hf = dd ** (8 * f - 3)
            elif f >= 0:
                hf = 1 - 2 * f + 2 * f * dd
            elif f > -0.5:
                hf = 1 + 2 * f * dd
            else:
                hf = (1 - dd) ** (-3 - 8 * f)
            m = min(max((1 + 1200 * gate) * draw() - 1000 * gate, 0.0), 1.0)
            g = k / 256
            s = (1 - g if slope < 0 else g) ** (10 * slope * slope)
            w[k] = F32(s * m * hf)
        if abs(a - 1) >= 1e-10:
            mag = (mag * F32(1 - a) + w * F32(a)).astype(F32)
        else:
            mag = w
    top = mag.max()
    if top > 1e-10:
        mag = (mag * F32(1 / float(top))).astype(F32)
    done = False
    if abs(sharpen) >= 1e-10:
        mag = np.array([F32(float(m) ** (2 ** (2 * sharpen))) for m in mag], dtype=F32)
        done = True
    if noise > 1e-5:
        for k in range(1, 256):
            mag[k] = F32(min(max(float(mag[k]) + (2 * draw() - 1) * noise, 0.0), 1.0))
        done = True
    if clean > 1e-5:
        c = F32(clean)
        for k in range(256):
            if mag[k] < c:
                mag[k] = F32(0) if mag[k] < F32(0.9) * c else (mag[k] - F32(0.9) * c) * F32(9.999998)
        done = True
    if compress > 1e-5:
        r = F32(0.5 - 0.499 * compress)
        one = F32(1)
        for k in range(256):
            m = mag[k]
            mag[k] = m * (one - r) / r if m < r else (m - r) * r / (one - r) + (one - r)
        done = True
    if harmonize > 1e-5:
        h = F32(harmonize)
        for i in range(127, -1, -1):
            v = mag[i]
            if v < F32(1e-5):
                continue
            t = 2 * (i + 1)
            while True:
                v = F32(v * h)
                mag[t - 1] = F32(mag[t - 1] + v)
                if t > 128 or v < F32(1e-5):
                    break
                t *= 2
        done = True
    if done:
        mag = np.clip(mag, 0, 1)
    print("\n".join(repr(float(v)) for v in list(mag) + list(ph)))


def randomize(state, amount, values):
    mask = (1 << 48) - 1

    def draw():
        nonlocal state
        state = (state * 0x5DEECE66D + 0xB) & mask
        return state >> 16

    def unit(b):
        return 0.0 if b == 0xFFFFFFFF else (b * 0x100000001) / 2.0 ** 64

    def signed(b):
        return -1.0 if b == 0xFFFFFFFF else (b * 0x100000001) / 2.0 ** 63 - 1

    seed = -1
    if amount >= 0.9999999999:
        v = [0.0] * 10
        v[0] = 2 * math.sqrt(unit(draw())) - 1
        v[1] = 2 * unit(draw()) ** 2 - 1
        v[2] = unit(draw())
        v[3] = math.sqrt(unit(draw()))
        b = draw()
        seed = 0 if b == 0xFFFFFFFF else b
        v[4] = -1.0 if unit(draw()) > 0.5 else signed(draw())
        for index in (5, 6, 7, 8, 9):
            v[index] = 0.0 if unit(draw()) > 0.5 else unit(draw())
    else:
        lows = [-1, -1, 0, 0, -1, 0, 0, 0, 0, 0]
        v = [min(max(x + signed(draw()) * amount, low), 1.0) for x, low in zip(values, lows)]
    print("\n".join(repr(float(x)) for x in v + [seed, state]))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "shapes":
        shapes()
    elif mode == "synth":
        synth(sys.argv[2])
    elif mode == "harmonics":
        harmonics(sys.argv[2])
    elif mode == "randomize":
        randomize(int(sys.argv[2]), float(sys.argv[3]), [float(x) for x in sys.argv[4:14]])
