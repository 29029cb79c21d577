#!/usr/bin/env python3
"""Independent reader of a product state chunk (the binary settings form, zlib-compressed),
for the product tests. Prints the root's attributes and sub-items one per line, in order:

  attribute NAME=VALUE            (integers and texts as text, doubles with repr)
  item NAME count=N VALUES...     (a sub-item whose value is a byte block of 64-bit floats)

  read_state.py FILE
"""
import struct
import sys
import zlib


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def byte(self):
        b = self.data[self.at]
        self.at += 1
        return b

    def take(self, n):
        if n > len(self.data) - self.at:
            raise ValueError("cut")
        piece = self.data[self.at:self.at + n]
        self.at += n
        return piece

    def cstring(self):
        end = self.data.index(b"\0", self.at)
        text = self.data[self.at:end].decode("latin-1")
        self.at = end + 1
        return text

    def value(self):
        code = chr(self.byte())
        if code in "1248":
            fmt = {"1": "<b", "2": "<h", "4": "<i", "8": "<q"}[code]
            return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]
        if code == "f":
            return struct.unpack("<f", self.take(4))[0]
        if code == "d":
            return struct.unpack("<d", self.take(8))[0]
        if code == "s":
            return self.cstring()
        if code == "u":
            n = struct.unpack("<I", self.take(4))[0]
            return self.take(n).decode("utf-8")
        if code in "bz":
            n = struct.unpack("<I", self.take(4))[0]
            block = self.take(n)
            return zlib.decompress(block) if code == "z" else block
        raise ValueError("unknown value code %r" % code)

    def item(self):
        if chr(self.byte()) != "X":
            raise ValueError("item expected")
        node = {"name": self.cstring(), "attributes": [], "value": None, "items": []}
        while True:
            code = chr(self.byte())
            if code == "A":
                node["attributes"].append((self.cstring(), self.value()))
            elif code == "V":
                node["value"] = self.value()
            elif code == "X":
                self.at -= 1
                node["items"].append(self.item())
            elif code in "/~":
                return node
            else:
                raise ValueError("unknown record %r" % code)


def main(path):
    data = open(path, "rb").read()
    if data[:4] != b"\0MBX":
        data = zlib.decompress(data)
    if data[:4] != b"\0MBX":
        raise SystemExit("not a binary settings tree")
    reader = Reader(data)
    reader.at = 4
    root = reader.item()
    print("root %s" % root["name"])
    for name, value in root["attributes"]:
        print("attribute %s=%s" % (name, repr(value) if isinstance(value, float) else value))
    for item in root["items"]:
        block = item["value"] or b""
        values = struct.unpack("<%dd" % (len(block) // 8), block[:len(block) // 8 * 8])
        line = "item %s count=%d %s" % (item["name"], len(values), " ".join(repr(v) for v in values))
        print(line.rstrip())


if __name__ == "__main__":
    main(sys.argv[1])
