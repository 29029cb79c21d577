#!/usr/bin/env python3
"""Independent model of the element type registry's hash maps.

Prints one line per bucket, "<map> <bucket> <name> <name> ...", the names in their stored
order, for the 47 element names (32 buckets), the 30 value type names (8 buckets), the 12
item kinds of the skinned editor and its builder's 9 own kinds (16 buckets each), registered with the sorted insertion (linear
below 8 entries, bisection from 8).
"""

ELEMENTS = """grid top left right bottom corner vertical horizontal overlay occupyborder control panel
display editor container static label multilinestatic button repeaterbutton checkbox comboedit edit
multilineedit tabset listbox treecontrol menubar progressbar scrollbar tracker vtracker rotator knob
valuebutton zoomer splitter switcher selector directorytree coloreditor colorselectbutton filelistbox
fileselector grapheditor signalgeneratoreditor vector2deditor""".split()
VALUES = """int int32 int64 int16 float double stepdouble percents signalgeneratorshape frequency
frequencylog frequencylinear volume panorama pitch timems stdicon stdbitmap stdcursor stdfont stdcolor
horizontalobjectlayout verticalobjectlayout language country threadpriority controltype captiontype
modalvalue checkboxstate""".split()
ITEMS = ["", "units", "image", "text", "set", "slider", "switch", "menu", "xypad", "order", "needle", "textbutton"]
BUILDS = ["analyzer", "tuner", "lock", "meter", "", "switch", "text", "needle", "slider"]
MASK = 0xFFFFFFFF


def name_hash(name):
    h = 0
    for ch in name.encode("latin-1"):
        c = ch - 256 if ch >= 128 else ch  # a signed byte widened to 16 bits
        c &= 0xFFFF
        if 65 <= c <= 90:
            c += 32
        h = (h + c) & MASK
        h = (h + (h << 10)) & MASK
        h ^= h >> 6
    return (h * 9) & MASK


def compare(a, b):
    a, b = a.lower(), b.lower()
    return (a > b) - (a < b)


def insert_sorted(bucket, name):
    n = len(bucket)
    if n < 8:
        for i, other in enumerate(bucket):
            if compare(other, name) >= 0:
                bucket.insert(i, name)
                return
        bucket.append(name)
        return
    if compare(bucket[-1], name) <= 0:
        bucket.append(name)
        return
    a, b = 0, n - 1
    if compare(bucket[a], name) >= 0:
        bucket.insert(a, name)
        return
    while b > a + 1:
        m = a + (b - a) // 2
        c = compare(bucket[m], name)
        if c == 0:
            b = m
            break
        if c < 0:
            a = m
        else:
            b = m
    bucket.insert(b, name)


def build(names, count):
    buckets = [[] for _ in range(count)]
    for name in names:
        h = name_hash(name)
        insert_sorted(buckets[((h >> 11) ^ h) & (count - 1)], name)
    return buckets


for label, names, count in (("element", ELEMENTS, 32), ("value", VALUES, 8), ("item", ITEMS, 16), ("build", BUILDS, 16)):
    for index, bucket in enumerate(build(names, count)):
        print(label, index, *bucket)
