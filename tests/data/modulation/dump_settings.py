#!/usr/bin/env python3
"""Independent reader of a settings tree in the binary form (plain or zlib-compressed), for the
modulator tests. Prints the tree one line per entry, depth shown by two blanks per level:

  NAME                     an item
    @KEY=VALUE:TYPE        its attributes in stored order (TYPE is the value code of the form)

  dump_settings.py FILE
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "product"))
from read_state import Reader  # noqa: E402


class TypedReader(Reader):
    """Keeps the value code beside each value."""

    def value(self):
        code = chr(self.data[self.at])
        return (Reader.value(self), code)


def show(node, depth):
    print("  " * depth + node["name"])
    for name, (value, code) in node["attributes"]:
        text = repr(value) if isinstance(value, float) else str(value)
        print("  " * (depth + 1) + "@%s=%s:%s" % (name, text, code))
    for item in node["items"]:
        show(item, depth + 1)


def main(path):
    data = open(path, "rb").read()
    if data[:4] != b"\0MBX":
        data = zlib.decompress(data)
    if data[:4] != b"\0MBX":
        raise SystemExit("not a binary settings tree")
    reader = TypedReader(data)
    reader.at = 4
    show(reader.item(), 0)


if __name__ == "__main__":
    main(sys.argv[1])
