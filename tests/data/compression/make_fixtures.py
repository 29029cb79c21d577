#!/usr/bin/env python3
"""Compressed fixtures written by Python's zlib and bz2 modules, for the stream tests.

  payload.bin       40000 bytes: text lines, then pseudo-random bytes (fixed seed)
  payload.zlib      zlib format, level 9
  payload.bz2       bzip2, block size 9
  empty.zlib        zlib format of no data

Run: python3 tests/data/compression/make_fixtures.py
"""
import bz2
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def payload():
    text = b"".join(b"line %d of the settings text\n" % i for i in range(700))
    state = 12345
    noise = bytearray()
    while len(text) + len(noise) < 40000:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise.append((state >> 16) & 0xFF)
    return text + bytes(noise)


def main():
    data = payload()
    files = {
        "payload.bin": data,
        "payload.zlib": zlib.compress(data, 9),
        "payload.bz2": bz2.compress(data, 9),
        "empty.zlib": zlib.compress(b"", 9),
    }
    for name, content in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
