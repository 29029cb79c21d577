#!/usr/bin/env python3
"""Reference numbers for the utility module tests, computed independently of the C++ code.

The DC blocker cascade is modelled as ONE filter whose numerator and denominator are the
products of the stages' (1 - z^-1) and (1 - R0 z^-1), run in direct form like
scipy.signal.lfilter; the module runs the stages one after the other. Plain Python (no numpy),
so the script runs on a bare system. Writes expected.txt beside itself.
"""

import math
import os

RATE = 48000.0
N = 256


def signal(i):
    # The float32 rounding of the C++ fixture signal is applied in the test by comparing
    # with a tolerance; the input is identical.
    return 0.5 * math.sin(0.1 * i) + 0.1


def poly_power(base, k):
    out = [1.0]
    for _ in range(k):
        nxt = [0.0] * (len(out) + len(base) - 1)
        for i, a in enumerate(out):
            for j, b in enumerate(base):
                nxt[i + j] += a * b
        out = nxt
    return out


def lfilter(b, a, x):
    y = []
    for n in range(len(x)):
        acc = sum(b[k] * x[n - k] for k in range(len(b)) if n - k >= 0)
        acc -= sum(a[k] * y[n - k] for k in range(1, len(a)) if n - k >= 0)
        y.append(acc / a[0])
    return y


def main():
    lines = []
    lines.append("gain6 %.12f" % (10 ** (6 / 20)))
    lines.append("law6 %.12f" % (10 ** (6 / 20) / 2))
    quality, stages = 0.25, 3
    r0 = 0.995 + 0.004 * quality
    x = [signal(i) for i in range(N)]
    y = lfilter(poly_power([1.0, -1.0], stages), poly_power([1.0, -r0], stages), x)
    lines.append("dc " + " ".join("%.9g" % v for v in y))
    # RMS of a constant 0.5 with Length 10 ms, Hold 0.
    a = math.exp(-1.0 / (0.01 * RATE))
    s, rms = 0.0, []
    for _ in range(N):
        s = max(0.0, (1 - a) * 0.25 + a * s)
        rms.append(math.sqrt(s))
    lines.append("rms " + " ".join("%.9g" % v for v in rms))
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
