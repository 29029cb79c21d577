#pragma once

// Interleaved integer or float frames into the float channels of an MAudioSample.
//
// Values by depth (all little-endian): 8 bits unsigned, (byte - 127) * float(1/127), centred
// on 127 as the WAV files of the system always were (255 reads 1.0078740), or signed * float(1/127)
// for the signed bytes of AIFF; 16 and 24 bits signed * float(1/32767), float(1/8388607);
// 32 bits float copied, or int32 / 2147483647 in double; 64 bits float rounded and held to
// -100 .. +100, or int64 * 2^-63. A NaN from float data reads as 0 and an infinity from 32-bit
// float data as +-100, so nothing non-finite enters a sample.

#include <cstdint>

class MAudioSample;

class MFrameConverter
{
public:
    // channelCount samples of each frame are kept, extraChannels more are skipped.
    MFrameConverter(int32_t bitsPerSample, bool isFloat, int32_t channelCount, int32_t extraChannels,
                    bool signedBytes = false);

    // 8, 16, 24, 32 or 64 bits.
    bool IsSupported() const;
    // Bytes per frame: (channels + extra channels) * (bits / 8).
    int64_t GetFrameBytes() const { return m_frameBytes; }
    // Writes frames into channels[c][0 .. frames - 1] for c < the channel count.
    void Convert(float* const* channels, const uint8_t* bytes, int32_t frames) const;

private:
    int32_t m_bits;
    bool m_float;
    bool m_signedBytes;
    int32_t m_channels;
    int32_t m_frameSamples;
    int64_t m_frameBytes;
};

// Converts byteCount bytes of frames (a partial frame at the end is ignored). With a
// destinationOffset of 0 or less the sample is first sized to (channelCount, frames) with
// MAudioSample::Allocate (its rate untouched); with a positive one the frames are written from
// there on and must fit the sample's buffers ("Index out of range." otherwise). Throws
// "Invalid source bitrate." (code 0) for other depths, after sizing the sample.
void ConvertInterleavedSamples(MAudioSample& sample, const void* bytes, int64_t byteCount, int32_t bitsPerSample,
                               int32_t channelCount, bool isFloat, int32_t extraChannels,
                               int32_t destinationOffset, bool signedBytes = false);

[[noreturn]] void ThrowInvalidSourceBitrate();
