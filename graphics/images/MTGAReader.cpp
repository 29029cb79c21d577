// TGA images: colour-mapped or true-colour, raw or run-length coded, rows bottom-up unless
// the descriptor says top-down. Whatever the data claims, nothing is written past the last
// pixel, and a file that ends before its pixels are complete fails.

#include "core/errors/MException.h"
#include "core/streams/MStream.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/images/MImageReaders.h"

#include <algorithm>

namespace
{
const char kCorrupt[] = "TGA image file is corrupt.";
const char kShortStream[] = "Could not read the required data from stream.";

uint8_t ReadByte(MStream& stream)
{
    uint8_t b;
    stream.ReadExactly(&b, 1);
    return b;
}

MColor ReadPixel(MStream& stream, int32_t depth)
{
    uint8_t bytes[4] = {0, 0, 0, 255};
    switch (depth)
    {
    case 8:
        bytes[0] = ReadByte(stream);
        return MColor{bytes[0], bytes[0], bytes[0], 255};
    case 16: {
        stream.ReadExactly(bytes, 2);
        const uint32_t v = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
        return MColor{uint8_t((v * 8) & 0xF8), uint8_t((v / 4) & 0xF8), uint8_t((v / 128) & 0xF8),
                      uint8_t((v / 256) & 0x80)};
    }
    case 24:
        stream.ReadExactly(bytes, 3);
        return MColor{bytes[0], bytes[1], bytes[2], 255};
    default:
        stream.ReadExactly(bytes, 4);
        return MColor{bytes[0], bytes[1], bytes[2], bytes[3]};
    }
}

// Run-length packets until count items are stored; put(index, ...) stores one item. A packet
// that runs past the last item is cut there.
template <typename ReadItem, typename Put>
void ReadPackets(MStream& stream, size_t count, ReadItem readItem, Put put)
{
    for (size_t i = 0; i < count;)
    {
        const uint8_t header = ReadByte(stream);
        const size_t n = std::min<size_t>((header & 0x7F) + 1, count - i);
        if (header & 0x80)
        {
            const auto item = readItem();
            for (size_t k = 0; k < n; ++k)
                put(i++, item);
        }
        else
            for (size_t k = 0; k < n; ++k)
                put(i++, readItem());
    }
}
} // namespace

void TGARead(MBitmap& bitmap, MStream& stream, bool expandColourMap)
{
    uint8_t header[18];
    int64_t got = 0;
    for (int64_t n; got < 18 && (n = stream.Read(header + got, 18 - got)) > 0;)
        got += n;
    if (got < 18)
        MImageReaders::Fail("Invalid file contents. No TGA header present.", MException::StreamData);
    const auto word = [&header](int at) { return int32_t(header[at]) | int32_t(header[at + 1]) << 8; };
    const bool mapped = header[1] != 0, packed = (header[2] & 8) != 0, topDown = (header[17] & 0x20) != 0;
    const int32_t mapLength = word(5), mapEntryBits = header[7], width = word(12), height = word(14),
                  depth = header[16];
    if (header[0] != 0)
    {
        uint8_t skip[256];
        stream.ReadExactly(skip, header[0]);
    }
    MImageReaders::CheckSize(width, height, kTGAMaxSide, kCorrupt);
    MBitmap decoded;
    const size_t count = MImage::PixelCount(width, height);
    if (mapped)
    {
        if (mapLength > 256 || (mapEntryBits != 24 && mapEntryBits != 32))
            MImageReaders::Fail("Invalid file contents. Invalid TGA header.", MException::StreamData);
        if (count == 0)
        {
            bitmap.Swap(decoded);
            return;
        }
        MColor palette[256];
        std::fill_n(palette, 256, MColor{255, 255, 255, 255});
        for (int32_t i = 0; i < mapLength; ++i)
            palette[i] = ReadPixel(stream, mapEntryBits == 32 ? 32 : 24);
        // The smallest encoding of the indices: one byte each, or one run per 128.
        MImageReaders::CheckRemaining(stream, packed ? (count + 127) / 128 * 2 : count, kCorrupt);
        const auto readIndex = [&stream] { return ReadByte(stream); };
        if (!expandColourMap)
        {
            decoded.CreateDirectAccessPaletted(MSize{width, height}, palette);
            uint8_t* indices = decoded.GetIndices();
            if (packed)
                ReadPackets(stream, count, readIndex, [indices](size_t i, uint8_t v) { indices[i] = v; });
            else
                stream.ReadExactly(indices, int64_t(count)); // a cut file fails like any other
        }
        else
        {
            decoded.SetSize(MSize{width, height});
            MColor* pixels = decoded.GetPixels();
            const auto put = [pixels, &palette](size_t i, uint8_t v) { pixels[i] = palette[v]; };
            if (packed)
                ReadPackets(stream, count, readIndex, put);
            else
            {
                uint8_t piece[4096];
                for (size_t i = 0; i < count;)
                {
                    const size_t n = std::min(count - i, sizeof piece);
                    stream.ReadExactly(piece, int64_t(n));
                    for (size_t k = 0; k < n; ++k)
                        put(i + k, piece[k]);
                    i += n;
                }
            }
        }
    }
    else
    {
        if (count == 0)
        {
            bitmap.Swap(decoded);
            return;
        }
        // Any other depth would read nothing and hand out a blank image of the declared size.
        if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
            MImageReaders::Fail("Invalid file contents. Invalid TGA header.", MException::StreamData);
        // Pixels read one at a time fail as a short stream read does; only the raw 32-bit block,
        // read in one request, is a corrupt file.
        const size_t bytes = size_t(depth / 8);
        if (packed || depth != 32)
            MImageReaders::CheckRemaining(stream, packed ? (count + 127) / 128 * (1 + bytes) : count * bytes,
                                          kShortStream, MException::StreamData);
        else
            MImageReaders::CheckRemaining(stream, count * bytes, kCorrupt);
        decoded.SetSize(MSize{width, height});
        MColor* pixels = decoded.GetPixels();
        if (packed)
            ReadPackets(
                stream, count, [&stream, depth] { return ReadPixel(stream, depth); },
                [pixels](size_t i, MColor c) { pixels[i] = c; });
        else if (depth == 32)
        {
            const int64_t n = int64_t(count) * 4;
            int64_t read = 0;
            for (int64_t piece;
                 read < n && (piece = stream.Read(reinterpret_cast<uint8_t*>(pixels) + read, n - read)) > 0;)
                read += piece;
            if (read != n)
                MImageReaders::Fail(kCorrupt);
        }
        else
            for (size_t i = 0; i < count; ++i)
                pixels[i] = ReadPixel(stream, depth);
    }
    if (!topDown)
        decoded.FlipVertical();
    decoded.SetClipRect(MRect{0, 0, width - 1, height - 1});
    bitmap.Swap(decoded);
}

void TGAWrite(const MBitmap& bitmap, MStream& stream)
{
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    if (bitmap.IsPaletted() || w <= 0 || h <= 0 || w > kTGAMaxSide || h > kTGAMaxSide)
        throw MException(MString(), MString("Only plain bitmaps of 1 to 65535 pixels a side can be written as TGA."));
    uint8_t header[18] = {};
    header[2] = 2;
    header[12] = uint8_t(w & 0xFF);
    header[13] = uint8_t(w >> 8);
    header[14] = uint8_t(h & 0xFF);
    header[15] = uint8_t(h >> 8);
    header[16] = 32;
    header[17] = 0x28; // 8 alpha bits, top-left origin
    stream.Write(header, 18);
    // MColor is laid out blue, green, red, alpha: the TGA pixel order.
    stream.Write(bitmap.GetPixels(), int64_t(w) * h * 4);
}
