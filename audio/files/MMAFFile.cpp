// MAF, the framework's own uncompressed format: a 60-byte little-endian header ("MAF1", rate,
// channels, samples per channel and a float scale at offsets 36 to 48), then int32 samples
// channel after channel; a sample reads scale * s / 2147483647.

#include "audio/files/MAudioFileSupport.h"
#include "audio/sample/MAudioSample.h"
#include "core/streams/MStream.h"
#include "storage/streams/MFileStream.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{

constexpr int32_t kHeaderSize = 60;
constexpr int32_t kPieceSamples = 1 << 16;

int32_t I32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

} // namespace

void MAudioSample::ReadMAF(MStream& stream)
{
    Free();
    uint8_t header[kHeaderSize];
    if (stream.Read(header, kHeaderSize) < kHeaderSize)
        ThrowInvalidAudioFile("No MAF header found.");
    const int32_t rate = I32(header + 36);
    const int32_t channels = I32(header + 40);
    const int32_t samples = I32(header + 44);
    float scale;
    std::memcpy(&scale, header + 48, 4);
    if (std::memcmp(header, "MAF1", 4) != 0 || channels <= 0 || samples <= 0 || samples > kMaxLength ||
        !IsSupportedSampleRate(rate) || !std::isfinite(scale))
        ThrowInvalidAudioFile("Invalid MAF header.");
    // The data must all be there before anything is allocated for it.
    if (uint64_t(channels) * uint64_t(samples) * 4 > uint64_t(GetBytesLeft(stream)))
        ThrowInvalidAudioFile("Could not load samples.");

    m_sampleRate = rate;
    m_scale = scale;
    m_bitsPerSample = 32;
    Allocate(channels, samples);
    const double factor = double(scale) * 4.656612875245797e-10;
    std::unique_ptr<uint8_t[]> piece(new uint8_t[size_t(kPieceSamples) * 4]);
    for (int32_t c = 0; c < channels; ++c)
    {
        float* out = GetChannel(c);
        for (int32_t done = 0; done < samples;)
        {
            const int32_t count = samples - done < kPieceSamples ? samples - done : kPieceSamples;
            const int64_t got = stream.Read(piece.get(), int64_t(count) * 4);
            const int32_t whole = int32_t(got / 4);
            for (int32_t i = 0; i < whole; ++i)
                out[done + i] = float(double(I32(piece.get() + size_t(i) * 4)) * factor);
            if (whole < count)
                ThrowInvalidAudioFile("Could not load samples.");
            done += count;
        }
    }
}
