#!/usr/bin/env python3
"""Independent reader and writer of settings-tree files, for the tree tests.

  dump_xml.py dump FILE.xml   prints the tree read by xml.etree, one line per element:
                              depth <name> [text] attr=[value] ...
                              (element text is every text piece inside the element,
                              whitespace runs collapsed to one space, trimmed)
  dump_xml.py make FOLDER     writes fixture.xml, fixture.mbx, fixture.mbx.zlib and
                              fixture.b64 of one tree, and fixture.dump with its lines
"""
import base64
import struct
import sys
import xml.etree.ElementTree as ET
import zlib


def element_text(element):
    pieces = [element.text or ""] + [(child.tail or "") for child in element]
    return " ".join(" ".join(pieces).split())


def dump(element, depth=0, out=None):
    out = [] if out is None else out
    line = "%d <%s> [%s]" % (depth, element.tag, element_text(element))
    for key, value in element.attrib.items():
        line += " %s=[%s]" % (key, value)
    out.append(line)
    for child in element:
        dump(child, depth + 1, out)
    return out


# The fixture tree: (name, text, [(attribute, kind, value)], [children]).
TREE = ("Fixture", "top", [("gain", "int", 300), ("mix", "double", 0.25), ("title", "text", "A & B <x>")], [
    ("band", "", [("id", "int", -1), ("on", "int", 1)], [("curve", "p1 p2", [], [])]),
    ("band", "", [("id", "int", 70000), ("name", "text", "caf\u00e9 \u20ac")], []),
    ("empty", "", [], []),
])


def text_of(kind, value):
    if kind == "double":
        return repr(value)
    return str(value)


def to_etree(node):
    name, text, attributes, children = node
    element = ET.Element(name, {a: text_of(k, v) for a, k, v in attributes})
    element.text = text or None
    for child in children:
        element.append(to_etree(child))
    return element


def typed(kind, value):
    if kind == "int":
        for code, fmt, low, high in (("1", "<b", -128, 127), ("2", "<h", -32768, 32767), ("4", "<i", -2**31, 2**31 - 1)):
            if low <= value <= high:
                return code.encode() + struct.pack(fmt, value)
        return b"8" + struct.pack("<q", value)
    if kind == "double":
        return b"d" + struct.pack("<d", value)
    if all(ord(c) < 256 for c in value):
        return b"s" + value.encode("latin-1") + b"\0"
    data = value.encode("utf-8")
    return b"u" + struct.pack("<I", len(data)) + data


def to_mbx(node, depth=0):
    name, text, attributes, children = node
    out = b"X" + name.encode("latin-1") + b"\0"
    for a, k, v in attributes:
        out += b"A" + a.encode("latin-1") + b"\0" + typed(k, v)
    if text:
        out += b"V" + typed("text", text)
    for child in children:
        out += to_mbx(child, depth + 1)
    return out + (b"/" if depth else b"~")


def make(folder):
    # The declaration in double quotes: the settings reader takes single quotes as text.
    document = b'<?xml version="1.0" encoding="utf-8"?>\n' + ET.tostring(to_etree(TREE), encoding="utf-8")
    mbx = b"\0MBX" + to_mbx(TREE)
    with open(folder + "/fixture.xml", "wb") as f:
        f.write(document)
    with open(folder + "/fixture.mbx", "wb") as f:
        f.write(mbx)
    with open(folder + "/fixture.mbx.zlib", "wb") as f:
        f.write(zlib.compress(mbx, 9))
    with open(folder + "/fixture.b64", "wb") as f:
        alphabet = base64.b64encode(zlib.compress(mbx, 9)).decode().replace("/", "-")
        f.write(("$" + alphabet + "\n").encode())
    with open(folder + "/fixture.dump", "w", encoding="utf-8") as f:
        f.write("\n".join(dump(ET.fromstring(document))) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        sys.stdout.write("\n".join(dump(ET.parse(sys.argv[2]).getroot())) + "\n")
    else:
        make(sys.argv[2])
