#!/usr/bin/env python3
"""Writes the seed inputs of the audio reader fuzz targets (run from this folder).

Each target gets a few whole files and the faults its reader must refuse: cut data, sizes
that lie, counts far beyond the bytes present, chunks that would walk backwards. The FLAC and
MPEG seeds start from files made by sox, flac and lame (scripts/setup-deps installs them).
"""

import os
import struct
import subprocess
import tempfile


def write(target, name, data):
    os.makedirs(target, exist_ok=True)
    with open(os.path.join(target, name), "wb") as out:
        out.write(data)


def riff(chunks):
    return b"RIFF" + struct.pack("<I", len(chunks) + 4) + b"WAVE" + chunks


def fmt(tag, channels, rate, bits, size=16):
    align = channels * (bits // 8)
    body = struct.pack("<HhIIHh", tag, channels, rate, (rate * align) & 0xFFFFFFFF, align & 0xFFFF, bits)
    return b"fmt " + struct.pack("<i", size) + body


def data(payload, size=None):
    return b"data" + struct.pack("<i", len(payload) if size is None else size) + payload


def wav_seeds():
    tone = b"".join(struct.pack("<hh", (i * 997) % 65536 - 32768, -i * 31) for i in range(64))
    write("wav_audio", "s16.wav", riff(fmt(1, 2, 44100, 16) + data(tone)))
    write("wav_audio", "u8.wav", riff(fmt(1, 1, 22050, 8) + data(bytes(range(256)))))
    write("wav_audio", "f32.wav", riff(fmt(3, 2, 48000, 32) + data(struct.pack("<8f", 0.5, -0.5, 1e30, float("nan"), 0, 1, -1, 2))))
    ext = (b"fmt " + struct.pack("<iHhIIHhHHI", 40, 0xFFFE, 1, 48000, 192000, 4, 32, 22, 32, 4)
           + struct.pack("<H", 3) + b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71")
    write("wav_audio", "extensible_float.wav", riff(ext + data(struct.pack("<4f", 0.1, 0.2, 0.3, 0.4))))
    write("wav_audio", "cut.wav", riff(fmt(1, 2, 44100, 16) + data(tone))[:100])
    write("wav_audio", "lying_size.wav", riff(fmt(1, 2, 44100, 16) + data(tone, 0x7FFFFFFF)))
    write("wav_audio", "fmt_size_0.wav", riff(fmt(1, 1, 44100, 16, size=0) + data(tone)))
    write("wav_audio", "chunk_minus_2.wav", riff(fmt(1, 1, 44100, 16) + b"junk" + struct.pack("<i", -2) + data(tone)))
    write("wav_audio", "data_first.wav", riff(data(tone) + fmt(1, 1, 44100, 16)))
    write("wav_audio", "12_bits.wav", riff(fmt(1, 1, 44100, 12) + data(tone)))
    write("wav_audio", "32767_channels.wav", riff(fmt(1, 32767, 44100, 64) + data(tone)))
    write("wav_audio", "negative_channels.wav", riff(fmt(1, -1, 44100, 16) + data(tone)))
    write("wav_audio", "odd_data_smpl.wav", riff(fmt(1, 1, 44100, 8) + data(b"\x80" * 7) + b"smpl" + struct.pack("<i", 60)
                                                  + struct.pack("<15I", 0, 0, 0, 60, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0)))


def form(kind, chunks):
    return b"FORM" + struct.pack(">I", len(chunks) + 4) + kind + chunks


RATE_44100 = b"\x40\x0e\xac\x44" + bytes(6)


def comm(channels, bits, rate=RATE_44100, compression=None, size=None):
    body = struct.pack(">hIh", channels, 0, bits) + rate
    if compression:
        body += compression + b"\x00\x00"
    return b"COMM" + struct.pack(">i", len(body) if size is None else size) + body


def ssnd(payload, offset=0, size=None):
    return b"SSND" + struct.pack(">iII", len(payload) + 8 + offset if size is None else size, offset, 0) + bytes(offset) + payload


def aiff_seeds():
    tone = b"".join(struct.pack(">h", (i * 1009) % 65536 - 32768) for i in range(128))
    write("aiff_audio", "s16.aiff", form(b"AIFF", comm(2, 16) + ssnd(tone)))
    write("aiff_audio", "sowt.aifc", form(b"AIFC", comm(1, 16, compression=b"sowt") + ssnd(tone)))
    write("aiff_audio", "fl32.aifc", form(b"AIFC", comm(1, 32, compression=b"fl32") + ssnd(struct.pack(">4f", 0.5, float("inf"), -2, 0))))
    write("aiff_audio", "negative_chunk.aiff", form(b"AIFF", comm(1, 16) + b"ANNO" + struct.pack(">i", -8) + ssnd(tone)))
    write("aiff_audio", "comm_size_0.aiff", form(b"AIFF", comm(1, 16, size=0) + ssnd(tone)))
    write("aiff_audio", "ssnd_first.aiff", form(b"AIFF", ssnd(tone) + comm(1, 16)))
    write("aiff_audio", "no_channels.aiff", form(b"AIFF", comm(0, 16) + ssnd(tone)))
    write("aiff_audio", "huge_offset.aiff", form(b"AIFF", comm(1, 16) + ssnd(tone, size=16) + tone))
    write("aiff_audio", "infinite_rate.aiff", form(b"AIFF", comm(1, 16, rate=b"\x7f\xff\x80" + bytes(7)) + ssnd(tone)))
    write("aiff_audio", "beyond_file.aiff", form(b"AIFF", comm(1, 16) + ssnd(tone, size=0x7FFFFFF0)))
    write("aiff_audio", "64_bits.aiff", form(b"AIFF", comm(2, 64) + ssnd(tone)))


def maf(magic, rate, channels, samples, scale, values):
    return (magic + bytes(32) + struct.pack("<iiif", rate, channels, samples, scale) + bytes(8)
            + b"".join(struct.pack("<i", v) for v in values))


def maf_seeds():
    write("maf_audio", "stereo.maf", maf(b"MAF1", 44100, 2, 4, 0.5, [2147483647, -5, 7, 0, 1, 2, 3, -2147483647]))
    write("maf_audio", "65536_channels.maf", maf(b"MAF1", 44100, 65536, 1, 1.0, [1, 2]))
    write("maf_audio", "2_31_samples.maf", maf(b"MAF1", 44100, 1, 0x7FFFFFFF, 1.0, [1, 2]))
    write("maf_audio", "cut.maf", maf(b"MAF1", 44100, 2, 4, 1.0, [1, 2, 3]))
    write("maf_audio", "nan_scale.maf", maf(b"MAF1", 44100, 1, 1, float("nan"), [1]))


def made_by_tools(folder):
    """A short tone as WAV (16-bit), FLAC and MP3, or None when a tool is missing."""
    wav = os.path.join(folder, "tone.wav")
    try:
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.05", "sine", "440"], check=True)
        subprocess.run(["flac", "-s", "-f", "-o", os.path.join(folder, "tone.flac"), wav], check=True)
        subprocess.run(["lame", "--quiet", "-b", "32", wav, os.path.join(folder, "tone.mp3")], check=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    read = lambda name: open(os.path.join(folder, name), "rb").read()
    return read("tone.flac"), read("tone.mp3")


def flac_seeds(flac):
    write("flac_audio", "tone.flac", flac)
    # Frames without "fLaC" and the metadata blocks: no stream information.
    at, last = 4, False
    while not last:
        last = flac[at] & 0x80 != 0
        at += 4 + int.from_bytes(flac[at + 1:at + 4], "big")
    write("flac_audio", "frames_only.flac", flac[at:])
    stereo = bytearray(flac)
    stereo[8 + 12] |= 0x02  # stream information says two channels over mono frames
    write("flac_audio", "channels_disagree.flac", bytes(stereo))
    md5 = bytearray(flac)
    md5[8 + 20] ^= 0xFF
    write("flac_audio", "wrong_md5.flac", bytes(md5))
    write("flac_audio", "cut.flac", flac[:len(flac) // 2])


def mpeg_seeds(mp3):
    write("mpeg_audio", "tone.mp3", mp3)
    tag = b"ID3\x03\x00\x00\x00\x00\x02\x00" + bytes(256)
    write("mpeg_audio", "tagged.mp3", tag + mp3)
    write("mpeg_audio", "cut.mp3", mp3[:len(mp3) // 3])
    write("mpeg_audio", "tag_only.mp3", tag)


def main():
    wav_seeds()
    aiff_seeds()
    maf_seeds()
    with tempfile.TemporaryDirectory() as folder:
        made = made_by_tools(folder)
    if made:
        flac_seeds(made[0])
        mpeg_seeds(made[1])
    else:
        print("sox, flac or lame missing: FLAC and MPEG seeds not written")


if __name__ == "__main__":
    main()
