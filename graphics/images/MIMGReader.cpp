// The system's own image form "MIMG": a 36-byte header, then zlib-compressed pixels (type
// 0), a JPEG (type 1), or a JPEG for the colours followed by a zlib-compressed alpha plane
// whose later frames are stored as differences to the first frame (type 2).

#include "core/errors/MException.h"
#include "core/streams/MStream.h"
#include "graphics/images/MImageReaders.h"
#include "graphics/raster/MBitmap.h"
#include "storage/streams/MCompressionStreams.h"

#include <algorithm>
#include <cstring>

namespace
{
const char kCorrupt[] = "MIMG file is corrupt.";
constexpr size_t kPiece = 4096;
// zlib cannot expand a byte to more than about 1032 bytes.
constexpr uint64_t kMaxInflateRatio = 1032;

struct Header
{
    int32_t width, height, frameRows, type, colourLength, alphaLength;
};

int32_t Int32At(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

Header ReadHeader(MStream& stream)
{
    uint8_t bytes[36];
    stream.ReadExactly(bytes, 36);
    const Header h{Int32At(bytes + 4),  Int32At(bytes + 8),  Int32At(bytes + 12),
                   Int32At(bytes + 16), Int32At(bytes + 20), Int32At(bytes + 24)};
    if (std::memcmp(bytes, "MIMG", 4) != 0)
        MImageReaders::Fail(kCorrupt);
    // Sides up to 262144 each are the format's; the pixel cap (MImage::kMaxImagePixels) also
    // refuses a header whose sides pass but whose area does not (262144 x 262144 is 2^36
    // pixels), which the format alone would let through. Deliberately: no skin image comes near.
    MImageReaders::CheckSize(h.width, h.height, kMIMGMaxSide, kCorrupt);
    return h;
}

// A read view of at most `length` bytes from the source's position; never owns the source.
class MSubStreamView : public MStream
{
public:
    MSubStreamView(MStream& source, int64_t length) : m_source(source), m_left(length) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t n = m_source.Read(buffer, std::min(count, m_left));
        if (n > 0)
        {
            m_left -= n;
            m_read += n;
        }
        return n;
    }
    int64_t GetSize() override { return GetPosition() + m_left; }
    int64_t GetPosition() override { return m_read; }
    // Steps over what the reader left of the view, so the source stands at its end.
    void SkipRest()
    {
        uint8_t piece[kPiece];
        while (m_left > 0)
            if (Read(piece, std::min<int64_t>(m_left, kPiece)) <= 0)
                ThrowReadError();
    }

private:
    MStream& m_source;
    int64_t m_left;
    int64_t m_read = 0;
};

// Alpha bytes of every pixel from an inflating stream, through one fixed buffer. With
// frameRows > 0, the alpha of every pixel past the first frame was stored against the pixel at
// the same place in the first frame; it is restored in the same pass.
void ReadAlphaPlane(MBitmap& bitmap, MStream& stream, int32_t frameRows)
{
    MColor* pixels = bitmap.GetPixels();
    const size_t count = MImage::PixelCount(bitmap.GetWidth(), bitmap.GetHeight());
    const size_t frame = frameRows > 0 ? size_t(frameRows) * size_t(bitmap.GetWidth()) : count;
    uint8_t piece[kPiece];
    size_t place = 0; // in the first frame
    for (size_t i = 0; i < count;)
    {
        const size_t n = std::min(count - i, kPiece);
        stream.ReadExactly(piece, int64_t(n));
        for (size_t k = 0; k < n; ++k, ++i)
        {
            pixels[i].a = i < frame ? piece[k] : uint8_t(piece[k] + pixels[place].a + 128);
            if (++place == frame)
                place = 0;
        }
    }
}

void ReadInflated(MStream& source, int64_t inflatedSize, void* target, MBitmap* alphaOf, int32_t frameRows,
                  bool ownData)
{
    MZlibStream zlib;
    zlib.Attach(&source, false, 100);
    zlib.SetOutputLimit(inflatedSize);
    if (ownData)
        zlib.SetCheckValue(false);
    if (alphaOf)
        ReadAlphaPlane(*alphaOf, zlib, frameRows);
    else
        zlib.ReadExactly(target, inflatedSize);
}
} // namespace

MSize MIMGReadHeader(MStream& stream)
{
    const Header h = ReadHeader(stream);
    return MSize{h.width, h.height};
}

namespace
{
void ReadMIMG(MBitmap& bitmap, MStream& stream, bool ownData)
{
    const Header h = ReadHeader(stream);
    const size_t count = MImage::PixelCount(h.width, h.height);
    MBitmap decoded;
    switch (h.type)
    {
    case 0:
        if (count > 0)
        {
            MImageReaders::CheckRemaining(stream, count * 4 / kMaxInflateRatio, kCorrupt);
            decoded.SetSizeForOverwrite(MSize{h.width, h.height});
            ReadInflated(stream, int64_t(count) * 4, decoded.GetPixels(), nullptr, 0, ownData);
        }
        break;
    case 1:
        JPEGRead(decoded, stream);
        break;
    case 2: {
        if (h.colourLength < 0 || h.alphaLength < 0)
            MImageReaders::Fail(kCorrupt);
        MImageReaders::CheckRemaining(stream, uint64_t(h.colourLength) + uint64_t(h.alphaLength), kCorrupt);
        MSubStreamView colour(stream, h.colourLength);
        JPEGRead(decoded, colour);
        // The frame decoding runs over the header's pixels: both sizes must agree.
        if (decoded.GetWidth() != h.width || decoded.GetHeight() != h.height)
            MImageReaders::Fail(kCorrupt);
        colour.SkipRest();
        MSubStreamView alpha(stream, h.alphaLength);
        decoded.ConvertToRGB();
        ReadInflated(alpha, int64_t(count), nullptr, &decoded, h.frameRows, ownData);
        break;
    }
    default:
        MImageReaders::Fail("Unknown MIMG file type. Please update the software.");
    }
    bitmap.Swap(decoded);
}
} // namespace

void MIMGRead(MBitmap& bitmap, MStream& stream)
{
    ReadMIMG(bitmap, stream, false);
}

void MIMGReadEmbedded(MBitmap& bitmap, MStream& stream)
{
    ReadMIMG(bitmap, stream, true);
}

void MBitmap::DecodeFrameDeltas(int32_t frameRows)
{
    ConvertToRGB();
    if (frameRows < 0 || !m_pixels)
        return;
    const size_t total = PixelCount(m_width, m_height), n = size_t(frameRows) * size_t(m_width);
    if (n >= total)
        return;
    auto* bytes = reinterpret_cast<uint8_t*>(m_pixels);
    // Each frame against the decoded frame above it: byte k has already been decoded.
    for (size_t k = 0; k < (total - n) * 4; ++k)
        bytes[k + n * 4] = uint8_t(bytes[k + n * 4] + bytes[k] + 128);
    MarkChanged();
}

void MBitmap::ReadFrameAlpha(int32_t frameRows, MStream& stream)
{
    ConvertToRGB();
    if (!m_pixels)
        return;
    ReadAlphaPlane(*this, stream, frameRows);
    MarkChanged();
}
