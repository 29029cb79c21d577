#!/usr/bin/env python3
"""Writes the seed inputs of the two resource-library fuzz targets (run from this folder).

resource_library: u32 0, u32 definition size, u32 data size, the definition (a settings
tree, here as XML text), then the data block.
large_resource_library: the stored files, the definition, then the trailer: the MD5 of the
(expanded) definition, its stored size (u64) and the flags (u32; 1 files compressed,
2 definition compressed, 4 bzip2 instead of zlib).
"""

import bz2
import hashlib
import struct
import zlib


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def library(resources):
    data = b""
    items = ""
    for rid, payload, compressed in resources:
        stored = zlib.compress(payload) if compressed else payload
        mark = ' compressed="1"' if compressed else ""
        items += f'<resource id="{rid}" offset="{len(data)}" size="{len(stored)}"{mark}/>'
        data += stored
    definition = ('<?xml version="1.0" encoding="utf-8"?>\n'
                  f"<resources><resources>{items}</resources></resources>").encode()
    return struct.pack("<III", 0, len(definition), len(data)) + definition + data


def large(files, flags=0):
    data = b""
    items = ""
    for path, payload in files:
        stored = payload
        if flags & 1:
            stored = bz2.compress(payload) if flags & 4 else zlib.compress(payload)
        items += f'<file path="{path}" filestart="{len(data)}" filesize="{len(payload)}"/>'
        data += stored
    definition = ('<?xml version="1.0" encoding="utf-8"?>\n'
                  f'<library><dir path="sub"/>{items}</library>').encode()
    digest = hashlib.md5(definition).digest()
    stored = zlib.compress(definition) if flags & 2 else definition
    return data + stored + digest + struct.pack("<QI", len(stored), flags)


write("resource_library/plain", library([("style", b"color=red", False), ("empty", b"", False)]))
write("resource_library/compressed", library([("image", b"\x89PNG" * 40, True), ("text", b"abc", False)]))
write("resource_library/window_outside",
      library([("x", b"abc", False)]).replace(b'size="3"', b'size="9"'))
write("large_resource_library/stored", large([("a.txt", b"hello"), ("sub/b.bin", bytes(range(64)))]))
write("large_resource_library/zlib", large([("a.txt", b"hello" * 50), ("c", b"")], flags=1 | 2))
write("large_resource_library/bzip2", large([("a.txt", b"hello" * 50)], flags=1 | 4))
write("large_resource_library/escape", large([("../outside", b"x"), ("/abs", b"y")]))
