#!/usr/bin/env python3
"""Writes base64_cases.txt: byte strings with their Base64 text (alphabet ending "+-") and
hexadecimal text, made with Python's own base64 module as the independent reference.
One case per line: hex,base64 (either may be empty). Run from this folder to regenerate."""

import base64
import random

rng = random.Random(1134)
blocks = [b"", b"a", b"ab", b"abc", b"abcd", b"\xff\xff\xff", b"\xfb\xff", b"\xf8", b"\x00\x00\x00",
          bytes(range(256)), bytes(range(255, -1, -1))]
for length in list(range(1, 40)) + [191, 192, 193, 383, 384, 385, 1000, 4096]:
    blocks.append(bytes(rng.randrange(256) for _ in range(length)))

with open("base64_cases.txt", "w", newline="\n") as out:
    for block in blocks:
        out.write(block.hex() + "," + base64.b64encode(block, altchars=b"+-").decode("ascii") + "\n")
