#include "audio/files/MAIFFFile.h"

#include "audio/files/MAudioFileSupport.h"
#include "audio/sample/MAudioSample.h"
#include "audio/sample/MSampleConversion.h"
#include "core/streams/MStream.h"
#include "storage/streams/MFileStream.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

// AIFF and AIFC: big-endian IFF chunks. "COMM" gives channels, depth and rate (and in AIFC the
// compression type), "SSND" the interleaved frames. Uncompressed data is big-endian two's
// complement; "sowt" is the same little-endian; "fl32"/"FL32" and "fl64"/"FL64" are IEEE floats.
// Any other compression type is read as big-endian integers, as it always was.

namespace
{

bool IsId(const uint8_t* bytes, const char* id)
{
    return std::memcmp(bytes, id, 4) == 0;
}

int32_t BE32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

int16_t BE16(const uint8_t* p)
{
    return int16_t(uint16_t(p[0] << 8 | p[1]));
}

[[noreturn]] void ThrowNotAIFF()
{
    ThrowInvalidAudioFile("The stream is not an AIFF standard file.");
}

// Reverses the byte order of every sample of `bytes` bytes in place.
void SwapSampleBytes(uint8_t* data, int64_t count, int32_t bytes)
{
    if (bytes < 2)
        return;
    for (int64_t i = 0; i + bytes <= count; i += bytes)
        for (int32_t a = 0, b = bytes - 1; a < b; ++a, --b)
        {
            const uint8_t t = data[i + a];
            data[i + a] = data[i + b];
            data[i + b] = t;
        }
}

} // namespace

double DecodeExtended80(const uint8_t bytes[10])
{
    const bool negative = (bytes[0] & 0x80) != 0;
    const int32_t exponent = (bytes[0] & 0x7f) << 8 | bytes[1];
    const uint32_t high = uint32_t(BE32(bytes + 2));
    const uint32_t low = uint32_t(BE32(bytes + 6));
    double value;
    if (exponent == 0 && high == 0 && low == 0)
        value = 0.0;
    else if (exponent == 0x7fff)
        value = std::numeric_limits<double>::infinity();
    else
        value = std::ldexp(double(high), exponent - 16414) + std::ldexp(double(low), exponent - 16446);
    return negative ? -value : value;
}

void MAudioSample::ReadAIFF(MStream& stream)
{
    Free();
    uint8_t header[12];
    stream.ReadExactly(header, 4);
    if (!IsId(header, "FORM"))
        ThrowNotAIFF();
    stream.ReadExactly(header + 4, 8);
    const bool aifc = IsId(header + 8, "AIFC");
    if (!aifc && !IsId(header + 8, "AIFF"))
        ThrowNotAIFF();

    bool common = false, littleEndian = false, isFloat = false;
    int32_t channels = 0, bits = 0;
    for (;;)
    {
        uint8_t chunk[8];
        stream.ReadExactly(chunk, 8);
        const int32_t size = BE32(chunk + 4);
        // A negative size would walk backwards and read the same chunks again; one beyond the
        // end of the file has no payload to read.
        if (size < 0)
            ThrowNotAIFF();
        if (IsId(chunk, "SSND"))
        {
            if (!common)
                ThrowNotAIFF();
            if (size > GetBytesLeft(stream))
                ThrowInvalidAudioFile("Could not load AIFF samples.");
            uint8_t sound[8];
            stream.ReadExactly(sound, 8);
            const uint32_t offset = uint32_t(BE32(sound));
            const int64_t byteCount = int64_t(size) - offset - 8;
            if (byteCount < 0)
                ThrowInvalidAudioFile("Could not load AIFF samples.");
            stream.Seek(offset, MStream::FromCurrent);
            if (byteCount > GetBytesLeft(stream))
                ThrowInvalidAudioFile("Could not load AIFF samples.");
            m_channelCount = channels;
            m_bitsPerSample = bits;
            std::unique_ptr<uint8_t[]> data(new uint8_t[size_t(byteCount) + 1]);
            if (stream.Read(data.get(), byteCount) < byteCount)
                ThrowInvalidAudioFile("Could not load AIFF samples.");
            if (!littleEndian)
                SwapSampleBytes(data.get(), byteCount, bits / 8);
            ConvertInterleavedSamples(*this, data.get(), byteCount, bits, channels, isFloat, 0, 0, true);
            return;
        }
        if (size > GetBytesLeft(stream))
            ThrowNotAIFF();
        const int64_t end = stream.GetPosition() + size + (size & 1);
        if (IsId(chunk, "COMM"))
        {
            uint8_t fields[22] = {};
            if (size < 18)
                ThrowNotAIFF();
            stream.ReadExactly(fields, size < 22 ? 18 : 22);
            channels = BE16(fields);
            bits = BE16(fields + 6);
            const double rate = std::nearbyint(DecodeExtended80(fields + 8));
            if (channels <= 0 || !IsSupportedSampleRate(rate))
                ThrowNotAIFF();
            if (!MFrameConverter(bits, false, 1, 0).IsSupported())
                ThrowInvalidSourceBitrate(); // before anything is sized for the data
            const uint8_t* type = fields + 18;
            littleEndian = aifc && size >= 22 && IsId(type, "sowt");
            isFloat = aifc && size >= 22 &&
                      (IsId(type, "fl32") || IsId(type, "FL32") || IsId(type, "fl64") || IsId(type, "FL64"));
            m_sampleRate = rate;
            common = true;
        }
        stream.Seek(end, MStream::FromStart);
    }
}
