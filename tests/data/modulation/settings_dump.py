#!/usr/bin/env python3
"""Independent reader of the binary settings form, for the generator and envelope tests.

  settings_dump.py FILE   prints the tree of FILE, one line per item:
                          <depth> <name> key=kind:value ...  [value=kind:...]
  kinds: i integer (any width), f float, d double (repr), s text, z/b byte block
  (z: zlib-decompressed here); a block prints its byte count and its content read as
  little-endian 32-bit floats, or as "flac" when it starts with a FLAC stream marker.
"""
import struct
import sys
import zlib


def typed(data, at):
    code = chr(data[at])
    at += 1
    widths = {"1": "<b", "2": "<h", "4": "<i", "8": "<q"}
    if code in widths:
        fmt = widths[code]
        n = struct.calcsize(fmt)
        return "i:%d" % struct.unpack_from(fmt, data, at)[0], at + n
    if code == "f":
        return "f:%r" % struct.unpack_from("<f", data, at)[0], at + 4
    if code == "d":
        return "d:%r" % struct.unpack_from("<d", data, at)[0], at + 8
    if code == "s":
        end = data.index(b"\0", at)
        return "s:" + data[at:end].decode("latin-1"), end + 1
    if code == "u":
        n = struct.unpack_from("<I", data, at)[0]
        return "s:" + data[at + 4:at + 4 + n].decode("utf-8"), at + 4 + n
    if code in "bzBZ":
        width = 4 if code in "bz" else 8
        n = struct.unpack_from("<I" if width == 4 else "<Q", data, at)[0]
        block = data[at + width:at + width + n]
        if code in "zZ":
            block = zlib.decompress(block)
        if block[:4] == b"fLaC":
            text = "flac"
        else:
            count = len(block) // 4
            text = ",".join("%g" % v for v in struct.unpack_from("<%df" % count, block))
        return "%s:%d:%s" % (code.lower(), len(block), text), at + width + n
    raise ValueError("unknown code %r at %d" % (code, at - 1))


def name(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("latin-1"), end + 1


def dump(data):
    assert data[:4] == b"\0MBX", "not the binary settings form"
    at, depth, lines = 4, -1, []
    while at < len(data):
        code = chr(data[at])
        at += 1
        if code == "X":
            depth += 1
            item, at = name(data, at)
            lines.append([depth, item, []])
        elif code == "A":
            key, at = name(data, at)
            value, at = typed(data, at)
            lines[-1][2].append("%s=%s" % (key, value))
        elif code == "V":
            value, at = typed(data, at)
            lines[-1][2].append("value=" + value)
        elif code in "/~":
            depth -= 1
            if code == "~":
                break
        else:
            raise ValueError("unknown record %r at %d" % (code, at - 1))
    return ["%d %s %s" % (d, n, " ".join(a)) for d, n, a in lines]


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        sys.stdout.write("\n".join(dump(f.read())) + "\n")
