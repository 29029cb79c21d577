#!/usr/bin/env python3
"""Writes convolve.txt: edge-held Gaussian smoothing of random blocks by numpy.convolve.

The kernel of width w has half-length L = ceil(w) and taps exp(-(2k/w)^2) for k = -L..L,
divided by their sum. The block is padded with L copies of its first and last sample and
convolved ('valid'), so output i reads input i - L .. i + L with held edges.
Each case is three lines: "w count", the count inputs, the count outputs.
Run it again (python3 make_convolve.py > convolve.txt) only when the cases change.
"""
import math

import numpy as np

rng = np.random.default_rng(65)
for width, count in [(30.0, 300), (30.5, 300), (100.0, 300), (7.0, 64)]:
    half = math.ceil(width)
    k = np.arange(-half, half + 1, dtype=np.float64)
    taps = np.exp(-((2.0 * k / width) ** 2))
    taps /= taps.sum()
    x = rng.uniform(-1.0, 1.0, count).astype(np.float32)
    padded = np.pad(x.astype(np.float64), half, mode="edge")
    y = np.convolve(padded, taps, mode="valid")
    print(f"{width!r} {count}")
    print(" ".join(f"{v:.9g}" for v in x))
    print(" ".join(f"{v:.12g}" for v in y))
