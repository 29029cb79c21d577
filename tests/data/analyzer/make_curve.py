#!/usr/bin/env python3
"""Writes curve1024.bin: the 1024 values (i - 500) / 3 (rounded to single precision) packed by
struct as little-endian IEEE 754 singles, the stored form of a 1024-point analyzer curve.
Run it again (python3 make_curve.py) only when the values change.
"""
import os
import struct

values = [(i - 500) / 3.0 for i in range(1024)]
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "curve1024.bin"), "wb") as f:
    f.write(struct.pack("<1024f", *values))
