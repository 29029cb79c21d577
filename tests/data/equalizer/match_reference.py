#!/usr/bin/env python3
"""Independent references for the equalizer's automatic matching (numpy and scipy).

  match_reference.py freqz FILE    FILE: rate, point count, the grid, then rows of b0 b1 b2 a1 a2
                                    (all float64). Prints one line of 20 log10 |H| per row.
  match_reference.py brute FILE    FILE: int32 template count, then per template int32 reach,
                                    float64 lower scale bound, 1024 float32 dB values; then
                                    1024 float32 curve values. Prints the least squared error
                                    over every template, every shift and the clamped best scale.
  match_reference.py rfft FILE     FILE: int32 n, n float32 samples, n float32 window values.
                                    Prints numpy.fft.rfft(samples * window) as re im pairs.
"""
import sys

import numpy as np


def freqz(path):
    import scipy.signal as signal
    data = np.fromfile(path, dtype=np.float64)
    rate, count = data[0], int(data[1])
    grid = data[2:2 + count]
    rows = data[2 + count:].reshape(-1, 5)
    for b0, b1, b2, a1, a2 in rows:
        _, h = signal.freqz([b0, b1, b2], [1.0, a1, a2], worN=grid, fs=rate)
        print(" ".join(repr(float(v)) for v in 20 * np.log10(np.abs(h))))


def brute(path):
    raw = open(path, "rb").read()
    count = int(np.frombuffer(raw, np.int32, 1, 0)[0])
    at = 4
    best = np.inf
    templates = []
    for _ in range(count):
        reach = int(np.frombuffer(raw, np.int32, 1, at)[0])
        lo = float(np.frombuffer(raw, np.float64, 1, at + 4)[0])
        r = np.frombuffer(raw, np.float32, 1024, at + 12).astype(np.float64)
        at += 12 + 4096
        templates.append((reach, lo, r))
    c = np.frombuffer(raw, np.float32, 1024, at).astype(np.float64)
    n = np.arange(1024)
    for reach, lo, r in templates:
        shifts = np.arange(-reach, 512)
        t = r[np.clip(n[None, :] + shifts[:, None], 0, 1023)]  # one shifted template per row
        et = (t * t).sum(axis=1)
        g = np.clip((t @ c) / et, lo, 1.0)
        errors = ((c[None, :] - g[:, None] * t) ** 2).sum(axis=1)
        best = min(best, float(errors.min()))
    print(repr(best))


def rfft(path):
    raw = open(path, "rb").read()
    n = int(np.frombuffer(raw, np.int32, 1, 0)[0])
    x = np.frombuffer(raw, np.float32, n, 4).astype(np.float64)
    w = np.frombuffer(raw, np.float32, n, 4 + 4 * n).astype(np.float64)
    for v in np.fft.rfft(x * w):
        print(repr(float(v.real)), repr(float(v.imag)))


if __name__ == "__main__":
    {"freqz": freqz, "brute": brute, "rfft": rfft}[sys.argv[1]](sys.argv[2])
