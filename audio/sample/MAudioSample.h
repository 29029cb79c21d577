#pragma once

// The in-memory audio sample: channel buffers of 32-bit floats with a sample rate.
//
// A sample either owns its buffers or borrows someone else's (an outside table, another
// sample). An owned channel buffer is one 32-byte aligned block of length + 4 floats: one
// guard sample before sample 0 and three after the last, all four 0.0 from allocation on and
// never written again, so interpolators may read data[-1] .. data[length + 2]. The samples
// themselves are not cleared by allocation.
//
// An empty sample (new, or after Free) has length 0 and no buffers; the channel count and the
// rate keep their last values, so callers test the length, not the channel count. A borrowed
// sample never frees what its pointers reach.
//
// Lengths are limited to kMaxLength so that length + 4 and every index up to the last guard
// stay within int32. The file readers (audio/files) check every size a file declares against
// the bytes the file holds before they allocate.

#include "core/containers/MArray.h"
#include "core/text/MString.h"

#include <cstdint>
#include <memory>

class MStream;
class WAVChunkList;

class MAudioSample
{
public:
    static constexpr int32_t kMaxLength = 0x7fffffff - 4;
    // The most samples (over all channels) a compressed stream may decode to, whatever length
    // its caller allows: a few bytes of FLAC or MPEG data can stand for gigabytes of audio.
    // 2^28 is 46 minutes of stereo at 48 kHz.
    static constexpr int64_t kMaxDecodedSamples = int64_t(1) << 28;

    MAudioSample();
    ~MAudioSample();
    MAudioSample(const MAudioSample&) = delete;
    MAudioSample& operator=(const MAudioSample&) = delete;

    // Frees owned buffers (a borrowed sample only forgets its pointers); empties the pointer
    // arrays, length and allocated length 0, not borrowed, the WAV chunk list destroyed.
    void Free();
    // Nothing when both equal the current values (also on an empty sample); otherwise Free,
    // then one owned buffer per channel. Throws "Out of memory." (code 0) when a buffer cannot
    // be allocated (or for a negative count or a length above kMaxLength); the channels from
    // the failing one on then have no buffer.
    void Allocate(int32_t channelCount, int32_t length);
    void AllocateChannel(int32_t channel, int32_t length);
    // Borrows outside buffers: channel c's data starts offset samples after channels[c].
    void AttachExternal(float* const* channels, int32_t channelCount, int32_t length, int32_t offset);
    // Borrows another sample's buffers from offset on, with the smaller of its length and
    // maximumLength; the caller keeps offset + length within the other's buffers.
    void AttachView(const MAudioSample& other, int32_t maximumLength, int32_t offset);
    // Forgets borrowed buffers without freeing anything.
    void Detach();
    // Frees this sample's buffers, then takes over the other's (which must be owned) with its
    // length, channel count and rate, and leaves the other empty.
    void TakeBuffers(MAudioSample& other);
    // Reallocates when the channel count or the length differ or the rate differs by 1e-10 or
    // more; with clear, every channel's samples are then set to 0.0.
    void SetFormat(int32_t channelCount, double sampleRate, int32_t length, bool clear);
    // Changes the length to newLength: windowed-sinc interpolation with sinc, else linear
    // stepping through RenderSample; scaleByRatio multiplies by old length / new length.
    void Resample(int32_t newLength, bool sinc, bool scaleByRatio);

    // Audio files (audio/files). The readers fill the sample or throw MException; the file
    // entries refuse anything but a regular file.
    void LoadFile(const MString& path);
    void LoadWAVFile(const MString& path);
    void LoadAIFFFile(const MString& path);
    void LoadMAFFile(const MString& path);
    void LoadFLACFile(const MString& path, int32_t maximumLength);
    void LoadMPEGFile(const MString& path);
    void ReadWAV(MStream& stream);
    void ReadAIFF(MStream& stream);
    void ReadMAF(MStream& stream);
    void ReadMPEG(MStream& stream);

    int32_t GetLength() const { return m_length; }
    int32_t GetAllocatedLength() const { return m_allocatedLength; }
    int32_t GetChannelCount() const { return m_channelCount; }
    double GetSampleRate() const { return m_sampleRate; }
    void SetSampleRate(double rate) { m_sampleRate = rate; }
    float GetScale() const { return m_scale; }
    void SetScale(float scale) { m_scale = scale; }
    int32_t GetBitsPerSample() const { return m_bitsPerSample; }
    void SetBitsPerSample(int32_t bits) { m_bitsPerSample = bits; }
    bool IsBorrowed() const { return (m_flags & kBorrowed) != 0; }
    const MString& GetName() const { return m_name; }
    void SetName(const MString& name) { m_name = name; }

    // Sample 0 of a channel; null for a channel without a buffer.
    float* GetChannel(int32_t channel) const
    {
        return channel >= 0 && channel < m_data.GetCount() ? m_data[channel] : nullptr;
    }
    // The data pointers of all channels (GetBufferCount of them).
    float* const* GetChannels() const { return m_data.GetData(); }
    int32_t GetBufferCount() const { return m_data.GetCount(); }

    // The extra chunks of the last WAV file read, or null.
    const WAVChunkList* GetChunkList() const { return m_chunks.get(); }
    void SetChunkList(std::unique_ptr<WAVChunkList> chunks);

private:
    enum : uint8_t
    {
        kBorrowed = 1,
    };

    // AIFF sound data of byteCount bytes from the stream's position into new channels.
    void ReadSoundData(MStream& stream, int64_t byteCount, int32_t bits, int32_t channels, bool isFloat,
                       bool bigEndian);

    MArray<float*, 2> m_data; // per channel, sample 0
    MArray<float*, 2> m_base; // per channel, the block allocated or attached
    int32_t m_length = 0;
    double m_sampleRate = 48000.0;
    int32_t m_channelCount = 0;
    float m_scale = 0.0f;
    int32_t m_allocatedLength = 0;
    std::unique_ptr<WAVChunkList> m_chunks;
    int32_t m_bitsPerSample = 32;
    uint8_t m_flags = 0;
    MString m_name;
};
