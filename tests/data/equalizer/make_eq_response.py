#!/usr/bin/env python3
"""The magnitude in dB of a cascade of second-order sections, by scipy.signal.sosfreqz.

Reads from the file named on the command line: the sample rate on the first line, then one
line per section "b0 b1 b2 a1 a2" (a0 is 1, the denominator 1 + a1 z^-1 + a2 z^-2), then a line
"f" followed by the frequencies in Hz, one per line. Prints one dB value per frequency.
"""
import sys

import numpy as np
import scipy.signal


def main(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    fs = float(lines[0][0])
    split = next(i for i, line in enumerate(lines) if line[0] == "f")
    sos = [[float(v) for v in line[:3]] + [1.0] + [float(v) for v in line[3:5]] for line in lines[1:split]]
    hz = [float(line[0]) for line in lines[split + 1:]]
    if sos:
        _, h = scipy.signal.sosfreqz(np.array(sos), worN=np.array(hz), fs=fs)
    else:
        h = np.ones(len(hz))
    for v in h:
        print(repr(float(20 * np.log10(max(abs(v), 1e-10)))))


if __name__ == "__main__":
    main(sys.argv[1])
