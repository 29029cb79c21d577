#pragma once

// Bodies of the audio reader fuzz targets, shared with the audio test that replays their
// corpus. Any input must end in a sample whose every channel can be read from guard to guard,
// or in an MException; no input may make a reader allocate far beyond what it holds.

#include "audio/flac/MFLACCoding.h"
#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

namespace thrumwell::fuzz
{

template <typename Read> void ReadSample(const uint8_t* data, size_t size, Read read)
{
    MAudioSample sample;
    MMemoryStream stream;
    stream.Attach(data, int64_t(size));
    try
    {
        read(sample, stream);
    }
    catch (const MException&)
    {
        return;
    }
    const int32_t length = sample.GetLength();
    Check(length >= 0);
    if (length == 0)
        return;
    Check(sample.GetBufferCount() == sample.GetChannelCount());
    float sum = 0.0f;
    for (int32_t c = 0; c < sample.GetChannelCount(); ++c)
    {
        const float* channel = sample.GetChannel(c);
        Check(channel[-1] == 0.0f && channel[length] == 0.0f && channel[length + 2] == 0.0f);
        for (int32_t i = 0; i < length; ++i)
            sum += channel[i];
    }
    (void)sum;
}

inline void ReadWAVSample(const uint8_t* data, size_t size)
{
    ReadSample(data, size, [](MAudioSample& s, MStream& stream) { s.ReadWAV(stream); });
}
inline void ReadAIFFSample(const uint8_t* data, size_t size)
{
    ReadSample(data, size, [](MAudioSample& s, MStream& stream) { s.ReadAIFF(stream); });
}
inline void ReadMAFSample(const uint8_t* data, size_t size)
{
    ReadSample(data, size, [](MAudioSample& s, MStream& stream) { s.ReadMAF(stream); });
}
// The cap of a generator's custom sample: 8192 points kept.
inline void DecodeFLACSample(const uint8_t* data, size_t size)
{
    ReadSample(data, size, [](MAudioSample& s, MStream& stream) { DecodeFLAC(s, stream, 8193); });
}
inline void ReadMPEGSample(const uint8_t* data, size_t size)
{
    ReadSample(data, size, [](MAudioSample& s, MStream& stream) { s.ReadMPEG(stream); });
}

} // namespace thrumwell::fuzz
