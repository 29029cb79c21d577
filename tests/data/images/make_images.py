#!/usr/bin/env python3
"""Writes the image fixtures of tests/graphics/images from independent tools.

MIMG files are built here from the format's layout (36-byte little-endian header, zlib
payloads, frame differences against the first frame); their JPEG parts and the reference
decodes come from libjpeg-turbo's cjpeg/djpeg, the TGA files from ImageMagick, the PNG
files from zlib and struct. Each fixture NAME has NAME.rgba beside it: the expected pixels
as bytes R, G, B, A, rows top-down.

    python3 tests/data/images/make_images.py   (needs cjpeg, djpeg and convert)
"""

import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


def picture(w, h, seed):
    """RGBA rows: smooth colour ramps (so JPEG keeps them close) and a varied alpha."""
    out = bytearray()
    for y in range(h):
        for x in range(w):
            out += bytes(((x * 255) // max(w - 1, 1), (y * 255) // max(h - 1, 1), (seed * 40 + x + y) & 255,
                          (x * 7 + y * 13 + seed) & 255))
    return out


def ppm(w, h, rgba):
    rgb = bytearray()
    for i in range(0, len(rgba), 4):
        rgb += rgba[i:i + 3]
    return b"P6\n%d %d\n255\n" % (w, h) + bytes(rgb)


def cjpeg(w, h, rgba, progressive):
    args = ["cjpeg", "-quality", "90"] + (["-progressive"] if progressive else [])
    return subprocess.run(args, input=ppm(w, h, rgba), capture_output=True, check=True).stdout


def djpeg_rgba(jpeg):
    """djpeg's decode as RGBA with alpha 255."""
    out = subprocess.run(["djpeg", "-pnm"], input=jpeg, capture_output=True, check=True).stdout
    magic, w, h, maxval, rest = out.split(maxsplit=4)
    assert magic in (b"P5", b"P6") and maxval == b"255"
    rgba = bytearray()
    if magic == b"P5":
        for g in rest:
            rgba += bytes((g, g, g, 255))
        return int(w), int(h), rgba
    for i in range(0, len(rest), 3):
        rgba += rest[i:i + 3] + b"\xff"
    return int(w), int(h), rgba


def bgra(rgba):
    out = bytearray(rgba)
    out[0::4], out[2::4] = rgba[2::4], rgba[0::4]
    return bytes(out)


def mimg_header(w, h, frame_rows, kind, colour_length, alpha_length):
    return b"MIMG" + struct.pack("<6i", w, h, frame_rows, kind, colour_length, alpha_length) + b"\xff" * 8


def alpha_deltas(alpha, n):
    """Every alpha from index n on stored against the first frame's alpha at the same place."""
    stored = bytearray(alpha)
    if 0 < n < len(alpha):
        for i in range(n, len(alpha)):
            stored[i] = (alpha[i] - alpha[i % n] + 128) & 255
    return bytes(stored)


def make_mimg():
    w, h = 24, 10
    rgba = picture(w, h, 1)
    payload = zlib.compress(bgra(rgba), 9)
    write("type0.mimg", mimg_header(w, h, 0, 0, len(payload), 0) + payload + b"trailing bytes")
    write("type0.mimg.rgba", rgba)

    w, h = 32, 16
    jpeg = cjpeg(w, h, picture(w, h, 2), True)
    write("type1.mimg", mimg_header(w, h, 0, 1, 0, 0) + jpeg)
    write("type1.mimg.rgba", djpeg_rgba(jpeg)[2])

    # A strip of two whole 16 x 16 frames and a partial last frame of 8 rows.
    w, h, frame = 16, 40, 16
    rgba = picture(w, h, 3)
    jpeg = cjpeg(w, h, rgba, True)
    alpha = bytes(rgba[3::4])
    packed = zlib.compress(alpha_deltas(alpha, frame * w), 9)
    write("strip.mimg", mimg_header(w, h, frame, 2, len(jpeg), len(packed)) + jpeg + packed)
    expected = bytearray(djpeg_rgba(jpeg)[2])
    expected[3::4] = alpha
    write("strip.mimg.rgba", expected)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, depth, colour_type, rows, extra=b""):
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, 0)) +
            extra + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


def pack_bits(values, depth):
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc, bits = acc << depth | v, bits + depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def make_png():
    # 16-bit RGB: samples reduced to the nearest 8-bit value.
    samples = [0xFFFF, 0x8080, 0x0000, 0x1234, 0x7F7F, 0xFEFF]
    rows = [struct.pack(">6H", *samples)]
    write("rgb16.png", png(2, 1, 16, 2, rows))
    write("rgb16.png.rgba", bytes([(s * 255 + 32767) // 65535 for s in samples[:3]] + [255] +
                                  [(s * 255 + 32767) // 65535 for s in samples[3:]] + [255]))
    # 4-bit gray: indices are multiples of 17.
    grays = list(range(16))
    write("gray4.png", png(16, 1, 4, 0, [pack_bits(grays, 4)]))
    write("gray4.png.rgba", bytes(b for g in grays for b in (g * 17, g * 17, g * 17, 255)))
    # 2-bit palette of 4 entries with a tRNS chunk of 3 alphas.
    palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 8, 7)]
    alphas = [0, 128, 200]
    indices = [0, 1, 2, 3, 3, 2]
    extra = png_chunk(b"PLTE", bytes(c for p in palette for c in p)) + png_chunk(b"tRNS", bytes(alphas))
    write("palette2.png", png(6, 1, 2, 3, [pack_bits(indices, 2)], extra))
    write("palette2.png.rgba",
          bytes(b for i in indices for b in palette[i] + ((alphas + [255])[min(i, 3)],)))


def im_decode(name):
    """ImageMagick's reading, turned upright: it keeps a bottom-up file's rows as stored and
    only records the orientation, which -auto-orient applies."""
    return subprocess.run(["convert", path(name), "-auto-orient", "-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout


def make_tga():
    w, h = 7, 5
    write("source.rgba", picture(w, h, 4))
    for name, options in (("im_rle32.tga", ["-compress", "RLE"]), ("im_raw24.tga", ["-alpha", "off"])):
        subprocess.run(["convert", "-size", "%dx%d" % (w, h), "-depth", "8", "rgba:" + path("source.rgba")] +
                       options + [path(name)], check=True)
        write(name + ".rgba", im_decode(name))
    os.remove(path("source.rgba"))
    # A colour-mapped file (ImageMagick writes one for a palette image).
    subprocess.run(["convert", "-size", "4x2", "xc:red", "-fill", "blue", "-draw", "point 1,0",
                    "-type", "Palette", "-compress", "None", path("im_mapped.tga")], check=True)
    write("im_mapped.tga.rgba", im_decode("im_mapped.tga"))


def make_jpeg():
    w, h = 33, 17
    jpeg = cjpeg(w, h, picture(w, h, 5), False)
    write("photo.jpg", jpeg)
    write("photo.jpg.rgba", djpeg_rgba(jpeg)[2])
    gray = subprocess.run(["cjpeg", "-grayscale"], input=ppm(w, h, picture(w, h, 6)), capture_output=True,
                          check=True).stdout
    write("gray.jpg", gray)
    write("gray.jpg.rgba", djpeg_rgba(gray)[2])


if __name__ == "__main__":
    make_mimg()
    make_png()
    make_tga()
    make_jpeg()
