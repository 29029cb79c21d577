#!/usr/bin/python3
"""Writes level_sample.bin and level_analysis.txt for the sample level analyzer test.

level_sample.bin: a two-channel sample at 8000 Hz, 12,000 frames, as little-endian float32,
channel 0 then channel 1 (channel 1 is louder and must not count). level_analysis.txt: per
case a line "case start end detail count" followed by count lines "x;y" of the expected points
for an envelope ranged 0..1 in X and -1..1 in Y, computed here with numpy: blocks of
rint(detail * rate) samples from the start index, each block's largest magnitude, scaled so the
loudest block reaches the top of the range.
Run it again (/usr/bin/python3 make_level_analysis.py) only when the cases change.
"""
import os

import numpy as np

RATE, FRAMES = 8000, 12000
here = os.path.dirname(os.path.abspath(__file__))
rng = np.random.default_rng(86)
t = np.arange(FRAMES) / RATE
left = (np.sin(2 * np.pi * 55 * t) * np.exp(-t * 1.3) * (1 + 0.5 * np.sin(2 * np.pi * 3 * t))
        + 0.02 * rng.standard_normal(FRAMES)).astype(np.float32)
left[4000:4400] = 0  # a silent stretch
right = (left * 3).astype(np.float32)
with open(os.path.join(here, "level_sample.bin"), "wb") as f:
    f.write(left.astype("<f4").tobytes())
    f.write(right.astype("<f4").tobytes())


def index(seconds):
    i = int(np.rint(seconds * RATE))
    i = min(i, FRAMES - 1)
    return 0 if i < 1 else i


cases = [(0.0, 1.0, 0.01), (0.2, 0.9, 0.0333), (0.5, 5.0, 0.05), (0.1, 0.6, 1.0), (0.9, 0.3, 0.01),
         (0.5, 0.555, 0.0001)]
min_x, max_x, min_y, max_y = 0.0, 1.0, -1.0, 1.0
with open(os.path.join(here, "level_analysis.txt"), "w") as out:
    for n, (start_s, end_s, detail) in enumerate(cases):
        block = max(1, int(np.rint(detail * RATE)))
        start, end = index(start_s), index(end_s)
        xs, levels = [], []
        for t0 in range(start, end, block):
            chunk = np.abs(left[t0:min(FRAMES, t0 + block)])
            xs.append((t0 - start) * (max_x - min_x) / (end - start) + min_x)
            levels.append(float(chunk.max()) if chunk.size else 0.0)
        peak = max(levels) if levels else 0.0
        scale = (max_y - min_y) / max(peak, 1e-10)
        out.write("case %r %r %r %d\n" % (start_s, end_s, detail, len(xs)))
        for x, level in zip(xs, levels):
            out.write("%.17g;%.17g\n" % (x, level * scale + min_y))
