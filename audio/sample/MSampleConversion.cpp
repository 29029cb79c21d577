/*
 * Turns interleaved integer or float bytes into the separate float channels of an MAudioSample.
 * ConvertInterleavedSamples checks its arguments, counts whole frames, sizes the sample or keeps
 * its present buffers, then hands channel pointers to an MFrameConverter, which chooses a reader
 * by bit depth. Depths of 16 and 24 bits and plain mono or stereo 32-bit float have bulk paths;
 * the rest go through ConvertEach with a small reader. Float data of 32 or 64 bits gets a last
 * pass through HoldFinite.
 */
#include "audio/sample/MSampleConversion.h"

#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "kernels/samples/SampleKernels.h"
#include "kernels/small/SmallVectorOps.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

constexpr float kInt8Scale = 0.007874016f; // float(1/127)
// The divisor is 2^31 - 1, yet INT32_MIN still reads -1.0: the product, about -1.0000000005,
// rounds to that as a float.
constexpr double kInt32Scale = 4.656612875245797e-10;
// INT64_MAX has already rounded up to 2^63 when it becomes a double, so it reads exactly 1.0.
constexpr double kInt64Scale = 1.0 / 9223372036854775808.0;

// memcpy lets p sit at any byte address, as samples in packed data may. The bytes keep the host's
// order, so the result is the little-endian value on a little-endian processor.
template <typename T> T LoadLE(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Float data: a NaN becomes 0, anything beyond +-limit (infinities included) +-limit.
void HoldFinite(float* x, int32_t count, float limit)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const float v = x[i];
        // Comparisons with NaN are false, so the negated range test catches NaN too; v < -limit ||
        // v > limit would let it through.
        if (!(v >= -limit && v <= limit))
            x[i] = v != v ? 0.0f : (v > 0 ? limit : -limit);
    }
}

// frameBytes is the whole stride, so skipped channels are those after the kept ones in each frame.
// Its 64 bits also keep f * frameBytes from overflowing in long data.
template <typename Read>
void ConvertEach(float* const* channels, int32_t channelCount, const uint8_t* bytes, int32_t frames,
                 int64_t frameBytes, int32_t sampleBytes, Read read)
{
    for (int32_t f = 0; f < frames; ++f)
    {
        const uint8_t* frame = bytes + f * frameBytes;
        for (int32_t c = 0; c < channelCount; ++c)
            channels[c][f] = read(frame + c * sampleBytes);
    }
}

} // namespace

void ThrowInvalidSourceBitrate()
{
    throw MException(MString(), "Invalid source bitrate.", MException::General);
}

// The division drops a remainder: 12 bits count as 1 byte, and a depth below 8 gives a frame of 0
// bytes, which must not be used as a divisor. The channel sum is formed in 32 bits, so the caller
// keeps it in range.
MFrameConverter::MFrameConverter(int32_t bitsPerSample, bool isFloat, int32_t channelCount, int32_t extraChannels,
                                 bool signedBytes)
    : m_bits(bitsPerSample), m_float(isFloat), m_signedBytes(signedBytes), m_channels(channelCount),
      m_frameSamples(channelCount + extraChannels),
      m_frameBytes(int64_t(channelCount + extraChannels) * (bitsPerSample / 8))
{}

bool MFrameConverter::IsSupported() const
{
    return m_bits == 8 || m_bits == 16 || m_bits == 24 || m_bits == 32 || m_bits == 64;
}

void MFrameConverter::Convert(float* const* channels, const uint8_t* bytes, int32_t frames) const
{
    // Returning here comes before the depth is looked at, so an unsupported depth throws only when
    // there are frames to convert.
    if (frames <= 0 || m_channels <= 0)
        return;
    const int32_t n = m_channels;
    switch (m_bits)
    {
    case 8:
        // Signed -128 reads -1.0078740, while unsigned 0 reads exactly -1.0: the overshoot lies at
        // opposite ends.
        if (m_signedBytes)
            ConvertEach(channels, n, bytes, frames, m_frameBytes, 1,
                        [](const uint8_t* p) { return float(int8_t(*p)) * kInt8Scale; });
        else
            ConvertEach(channels, n, bytes, frames, m_frameBytes, 1,
                        [](const uint8_t* p) { return float(int32_t(*p) - 127) * kInt8Scale; });
        return;
    case 16:
        ConvertInt16Frames(channels, n, bytes, frames, m_frameSamples);
        return;
    case 24:
        ConvertInt24Frames(channels, n, bytes, frames, m_frameSamples);
        return;
    case 32:
        // The pair kernel is given frames * 2 as an int32_t, hence the limit of 0x3fffffff frames,
        // which doubles to 2147483646; longer stereo data takes the general loop.
        if (!m_float)
            ConvertEach(channels, n, bytes, frames, m_frameBytes, 4,
                        [](const uint8_t* p) { return float(double(LoadLE<int32_t>(p)) * kInt32Scale); });
        else if (n == 1 && m_frameSamples == 1)
            std::memcpy(channels[0], bytes, size_t(frames) * 4);
        else if (n == 2 && m_frameSamples == 2 && frames <= 0x3fffffff)
        {
            // DeinterleavePairs reads its floats from an aligned-free pointer; copy through a
            // float block only when the bytes are not float aligned.
            if (reinterpret_cast<uintptr_t>(bytes) % alignof(float) == 0)
                DeinterleavePairs(channels[0], channels[1], reinterpret_cast<const float*>(bytes), frames * 2);
            else
                ConvertEach(channels, n, bytes, frames, m_frameBytes, 4,
                            [](const uint8_t* p) { return LoadLE<float>(p); });
        }
        else
            ConvertEach(channels, n, bytes, frames, m_frameBytes, 4, [](const uint8_t* p) { return LoadLE<float>(p); });
        // The copying paths above take values as they come, so the limits are applied to the
        // finished channels.
        if (m_float)
            for (int32_t c = 0; c < n; ++c)
                HoldFinite(channels[c], frames, 100.0f);
        return;
    case 64:
        if (m_float)
        {
            ConvertEach(channels, n, bytes, frames, m_frameBytes, 8,
                        [](const uint8_t* p) { return float(LoadLE<double>(p)); });
            for (int32_t c = 0; c < n; ++c)
                HoldFinite(channels[c], frames, 100.0f);
        }
        else
            ConvertEach(channels, n, bytes, frames, m_frameBytes, 8,
                        [](const uint8_t* p) { return float(double(LoadLE<int64_t>(p)) * kInt64Scale); });
        return;
    default:
        ThrowInvalidSourceBitrate();
    }
}

void ConvertInterleavedSamples(MAudioSample& sample, const void* bytes, int64_t byteCount, int32_t bitsPerSample,
                               int32_t channelCount, bool isFloat, int32_t extraChannels,
                               int32_t destinationOffset, bool signedBytes)
{
    // Subtracting from the maximum tests the channel sum without forming it, and a negative
    // extraChannels is ruled out first so the subtraction itself cannot overflow.
    if (channelCount <= 0 || extraChannels < 0 || channelCount > 0x7fffffff - extraChannels)
        throw MException(MString(), "Index out of range.", MException::General);
    if (bitsPerSample < 8)
        ThrowInvalidSourceBitrate(); // no frame size to count frames with
    const MFrameConverter converter(bitsPerSample, isFloat, channelCount, extraChannels, signedBytes);
    // For 24 bits, 2 channels and 1 extra, a frame is 9 bytes, so 100 bytes give 11 frames and the
    // last byte is dropped.
    const int64_t frames = byteCount > 0 ? byteCount / converter.GetFrameBytes() : 0;
    // Must precede the int32_t casts of frames below.
    if (frames > MAudioSample::kMaxLength)
        throw MException(MString(), "Out of memory.", MException::General);
    int64_t offset = destinationOffset;
    if (destinationOffset <= 0)
    {
        sample.Allocate(channelCount, int32_t(frames));
        offset = 0;
    }
    if (!converter.IsSupported())
        ThrowInvalidSourceBitrate();
    // With no frames, bytes is never read and a positive offset is not checked against the
    // buffers.
    if (frames == 0)
        return;
    // offset is 64-bit, so the sum cannot wrap past the check.
    if (sample.GetBufferCount() < channelCount || offset + frames > sample.GetAllocatedLength())
        throw MException(MString(), "Index out of range.", MException::General);
    std::vector<float*> channels(size_t(channelCount), nullptr);
    for (int32_t c = 0; c < channelCount; ++c)
        channels[size_t(c)] = sample.GetChannel(c) + offset;
    converter.Convert(channels.data(), static_cast<const uint8_t*>(bytes), int32_t(frames));
}
