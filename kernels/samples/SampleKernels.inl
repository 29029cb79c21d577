// Body of the audio sample kernels, compiled once per instruction-set build.
#include "kernels/samples/SampleKernels.h"

#include "kernels/common/BuildBegin.inl"

namespace
{

inline float Int16At(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return float(v) * kInt16SampleScale;
}

inline float Int24At(const uint8_t* p)
{
    const uint32_t bits = uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24;
    return float(int32_t(bits) >> 8) * kInt24SampleScale;
}

template <int32_t kBytes> inline float SampleAt(const uint8_t* p)
{
    if constexpr (kBytes == 2)
        return Int16At(p);
    else
        return Int24At(p);
}

// Any layout, one sample at a time, from frame `from` on.
template <int32_t kBytes>
inline void ConvertFramesScalar(float* const* channels, int32_t channelCount, const uint8_t* bytes,
                                int32_t from, int32_t frameCount, int32_t frameSamples)
{
    const size_t frameBytes = size_t(frameSamples) * kBytes;
    for (int32_t f = from; f < frameCount; ++f)
    {
        const uint8_t* frame = bytes + size_t(f) * frameBytes;
        for (int32_t c = 0; c < channelCount; ++c)
            channels[c][f] = SampleAt<kBytes>(frame + size_t(c) * kBytes);
    }
}

} // namespace

void ConvertInt16Frames(float* const* channels, int32_t channelCount, const uint8_t* bytes, int32_t frameCount,
                        int32_t frameSamples)
{
    if (frameCount <= 0 || channelCount <= 0)
        return;
    const VF scale = Splat<VF>(kInt16SampleScale);
    int32_t f = 0;
    if (channelCount == 1 && frameSamples == 1)
    {
        using VS = Vec<int16_t, kFloatLanes>;
        float* out = channels[0];
        for (; f + kFloatLanes <= frameCount; f += kFloatLanes)
        {
            VS s;
            std::memcpy(&s, bytes + size_t(f) * 2, sizeof s);
            Store(out + f, __builtin_convertvector(__builtin_convertvector(s, VI), VF) * scale);
        }
    }
    else if (channelCount == 2 && frameSamples == 2)
    {
        // Each 32-bit lane is one frame: the left sample in its low half, the right in its high.
        float* left = channels[0];
        float* right = channels[1];
        for (; f + kFloatLanes <= frameCount; f += kFloatLanes)
        {
            VU w;
            std::memcpy(&w, bytes + size_t(f) * 4, sizeof w);
            const VI l = VI(w << 16) >> 16;
            const VI r = VI(w) >> 16;
            Store(left + f, __builtin_convertvector(l, VF) * scale);
            Store(right + f, __builtin_convertvector(r, VF) * scale);
        }
    }
    ConvertFramesScalar<2>(channels, channelCount, bytes, f, frameCount, frameSamples);
}

void ConvertInt24Frames(float* const* channels, int32_t channelCount, const uint8_t* bytes, int32_t frameCount,
                        int32_t frameSamples)
{
    if (frameCount <= 0 || channelCount <= 0)
        return;
    ConvertFramesScalar<3>(channels, channelCount, bytes, 0, frameCount, frameSamples);
}

void ReadStepped(float* out, int32_t count, const float* table, int32_t length, double start, double step)
{
    if (count <= 0)
        return;
    // Positions are kept to +-2^62 so that no step can leave int64; anything farther out
    // lies beyond every table.
    constexpr double kFraction = 4294967296.0;
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    const double startFixed = start * kFraction, stepFixed = step * kFraction;
    if (!(startFixed > -kLimit && startFixed < kLimit && stepFixed > -kLimit && stepFixed < kLimit) ||
        length <= 0)
    {
        for (int32_t i = 0; i < count; ++i)
            out[i] = 0.0f;
        return;
    }
    int64_t position = int64_t(startFixed);
    const int64_t increment = int64_t(stepFixed);
    const int64_t last = int64_t(length - 1) << 32;
    for (int32_t i = 0; i < count; ++i)
    {
        float value = 0.0f;
        if (position >= 0 && position <= last)
        {
            const int64_t index = position >> 32;
            const uint32_t fraction = uint32_t(position);
            value = table[index];
            if (fraction != 0)
            {
                const float f = float(double(fraction) * (1.0 / kFraction));
                value = value + (table[index + 1] - value) * f;
            }
        }
        out[i] = value;
        // Once past either end the position only moves away (or stays), so the rest is zeros.
        if ((increment >= 0 && position > last) || (increment <= 0 && position < 0))
        {
            for (int32_t k = i + 1; k < count; ++k)
                out[k] = 0.0f;
            return;
        }
        if ((increment > 0 && position > INT64_MAX - increment) || (increment < 0 && position < INT64_MIN - increment))
        {
            for (int32_t k = i + 1; k < count; ++k)
                out[k] = 0.0f;
            return;
        }
        position += increment;
    }
}

#include "kernels/common/BuildEnd.inl"
