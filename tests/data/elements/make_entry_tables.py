#!/usr/bin/env python3
"""Reference tables of the entry panels, written independently of the C++ code.

frequency.csv: edit text, the frequency it means, its piano key at 440 Hz and at 432 Hz.
keys.csv: key, the text the key writes at 440 Hz and at 432 Hz, the note-number text.
tempo.csv: choice index, its text, the length text at 120 and at 97.5 beats per minute.
"""
import csv
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def edited_frequency(text):
    t = text.strip().replace(",", ".")
    num = ""
    for ch in t:
        if ch.isdigit() or ch in ".-+eE" and not (ch in "eE" and not num):
            num += ch
        else:
            break
    try:
        f = float(num) if num else 0.0
    except ValueError:
        f = 0.0
    if "khz" in text.lower():
        f *= 1000.0
    return max(min(f, 20000.0), 1e-5)


def key_of(f, tuning):
    k = round(12.0 * math.log(f / tuning) / math.log(2.0) + 69.0)  # ties to even
    return min(max(k, 0), 127)


def fixed4(x):
    return "%.4f" % x


def note_text(n):
    return "%d (%s%d)" % (n, NAMES[n % 12], n // 12 - 1)


def main():
    texts = ["440", "1 kHz", "1kHz", "25 kHz", "261.6256", "0", "", "abc", "20", "19.9", "15000", "440,5",
             "8.1758", "12543.85", "100 Hz", "0.5 KHZ", "-5"]
    with open(os.path.join(HERE, "frequency.csv"), "w", newline="") as fh:
        w = csv.writer(fh, lineterminator="\n")
        for t in texts:
            f = edited_frequency(t)
            w.writerow([t, repr(f), key_of(f, 440.0), key_of(f, 432.0)])
    with open(os.path.join(HERE, "keys.csv"), "w", newline="") as fh:
        w = csv.writer(fh, lineterminator="\n")
        for k in range(128):
            w.writerow([k, fixed4(440.0 * 2 ** ((k - 69) / 12.0)), fixed4(432.0 * 2 ** ((k - 69) / 12.0)), note_text(k)])
    divisors = [128, 64, 32, 16, 8, 4, 2, 1, 0.5, 0.25, 0.125, 0.0625, 0.03125]
    labels = ["1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16", "32"]
    with open(os.path.join(HERE, "tempo.csv"), "w", newline="") as fh:
        w = csv.writer(fh, lineterminator="\n")
        for i in range(39):
            c = divisors[i // 3]
            form = i % 3
            if form == 0:
                c *= 1.5
            elif form == 2:
                c *= 2.0 / 3.0
            text = labels[i // 3] + [" T", "", " D"][form]
            w.writerow([i, text, fixed4(240000.0 / (c * 120.0)), fixed4(240000.0 / (c * 97.5))])


if __name__ == "__main__":
    main()
