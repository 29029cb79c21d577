#!/usr/bin/env python3
"""Writes the seed inputs of the font_files fuzz target (run from this folder).

Each input is read as a font and as the font cache (a settings tree "MSystemFontCacheAll" of
"Font" items: "Path", "Face", and "I" and "B" when set; here as XML text). The font is the
accented-name fixture of tests/data/fonts (a cut DejaVu Sans Mono); the cut one ends inside
its tables. The caches name the fuzz folder's real font by its file name (the target moves the
paths into its "Fonts" folder), a vanished file, and a face cached under another case.
"""

import os

FIXTURE = os.path.join("..", "..", "tests", "data", "fonts", "accented_family.ttf")


def write(name, data):
    with open(os.path.join("font_files", name), "wb") as out:
        out.write(data)


def cache(items, naming=3):
    fonts = "".join(
        f'<Font Path="{path}" Face="{face}"{extra} />' for path, face, extra in items)
    return (f'<?xml version="1.0" encoding="utf-8"?>\n'
            f'<MSystemFontCacheAll Faces="{naming}">{fonts}</MSystemFontCacheAll>').encode()


font = open(FIXTURE, "rb").read()
write("accented_family.ttf", font)
write("truncated.ttf", font[:1500])
write("cache.xml", cache([
    ("/fonts/DejaVuSansMono.ttf", "DéjàVu Sans Mono", ' B="1" I="1"'),
    ("/fonts/Vanished.ttf", "Vanished", ""),
]))
write("cache_case.xml", cache([
    ("/fonts/dejavusansmono.TTF", "dejavu sans mono", ""),
    ("/fonts/DejaVuSansMono.ttf", "", ""),
]))
