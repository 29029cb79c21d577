#!/usr/bin/env python3
"""Writes the font fixtures with accented names: DejaVu Sans Mono from fonts-dejavu-core, cut
to the printable ASCII glyphs without hinting (a few kilobytes), with its name table rewritten
by fontTools.

accented_family.ttf: family (name 1) "DéjàVu Sans Mono", style "Book", in the Windows English
    and the Macintosh records, and a French Windows record "DèjâVu Sans Mono" that FreeType's
    ASCII name ("D?j?Vu Sans Mono") cannot tell from the English one.
accented_typographic.ttf: Windows family "DéjàVu Sans Mono Légère" and style "Regular", and
    on the Unicode platform only the typographic family (name 16) "DéjàVu Sans Mono" and
    style (name 17) "Légère", which FreeType takes first.

    python3 tests/data/fonts/make_fonts.py   (needs python3-fonttools and fonts-dejavu-core)
"""

import os

from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"

WINDOWS = (3, 1, 0x409)
FRENCH = (3, 1, 0x40C)
MACINTOSH = (1, 0, 0)
UNICODE = (0, 3, 0)


def base():
    font = TTFont(SOURCE)
    options = subset.Options()
    options.hinting = False
    options.name_IDs = []
    options.notdef_outline = True
    cutter = subset.Subsetter(options)
    cutter.populate(unicodes=range(0x20, 0x7F))
    cutter.subset(font)
    font["name"].names = []
    return font


def write(name, records):
    font = base()
    table = font["name"]
    for (platform, encoding, language), name_id, text in records:
        table.setName(text, name_id, platform, encoding, language)
    font.save(os.path.join(HERE, name))


write("accented_family.ttf", [
    (WINDOWS, 1, "DéjàVu Sans Mono"),
    (WINDOWS, 2, "Book"),
    (FRENCH, 1, "DèjâVu Sans Mono"),
    (FRENCH, 2, "Book"),
    (MACINTOSH, 1, "DéjàVu Sans Mono"),
    (MACINTOSH, 2, "Book"),
])
write("accented_typographic.ttf", [
    (WINDOWS, 1, "DéjàVu Sans Mono Légère"),
    (WINDOWS, 2, "Regular"),
    (UNICODE, 16, "DéjàVu Sans Mono"),
    (UNICODE, 17, "Légère"),
])
