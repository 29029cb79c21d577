#!/usr/bin/env python3
"""Writes firwin.txt: windowed-sinc low-pass kernels from scipy.signal.firwin.

Each case is one line: cutoff rate maxLength transition window count used, then the count taps.
The sinc comes from firwin (boxcar window, unscaled); the window is scipy's Kaiser of beta
0.1102 (170 - 8.7) sampled at the taps' centres over a width of `used` (kaiser(2 used + 1)
at its odd points), zero outside the `used` centre taps.
Run it again (python3 make_firwin.py > firwin.txt) only when the cases change.
"""
import numpy as np
from scipy.signal import firwin
from scipy.signal.windows import kaiser

BETA = 0.1102 * (170.0 - 8.7)

# cutoff Hz, rate Hz, maximum length, transition Hz (<= 0: none), window on
CASES = [
    (1000.0, 48000.0, 64, -1.0, 1),
    (5000.0, 44100.0, 256, 5000.0, 1),
    (12000.0, 48000.0, 8, 0.0, 0),
    (300.0, 96000.0, 1024, -1.0, 1),
    (15000.0, 44100.0, 128, 3000.0, 0),
]

for fc, fs, length, transition, window in CASES:
    count = length | 1
    used = count
    if transition > 0:
        used = min(count, int(180.0 * fs / (transition * 14.357078426905355)) | 1)
    taps = firwin(used, fc, window="boxcar", scale=False, fs=fs)
    if window:
        taps = taps * kaiser(2 * used + 1, BETA)[1::2]
    full = np.zeros(count)
    first = (count - used) // 2
    full[first:first + used] = taps
    print(fc, fs, length, transition, window, count, used, " ".join(repr(float(t)) for t in full))
