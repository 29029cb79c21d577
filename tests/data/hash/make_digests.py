#!/usr/bin/env python3
"""Writes digests.txt: MD5 and RIPEMD-160 of pseudo-random byte runs, computed by hashlib.

Each line: seed length md5-hex ripemd160-hex. The bytes come from a 32-bit LCG that the
tests repeat: state = state * 1664525 + 1013904223 (mod 2^32), byte = state >> 24.
Run it again (python3 make_digests.py > digests.txt) only when the cases change.
"""
import hashlib


def lcg_bytes(seed, length):
    state = seed & 0xFFFFFFFF
    out = bytearray(length)
    for i in range(length):
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        out[i] = state >> 24
    return bytes(out)


LENGTHS = [0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096, 65537, 300001]

for index, length in enumerate(LENGTHS):
    seed = 0x1234 + 7919 * index
    data = lcg_bytes(seed, length)
    md5 = hashlib.md5(data).hexdigest()
    rmd = hashlib.new("ripemd160", data).hexdigest()
    print(seed, length, md5, rmd)
