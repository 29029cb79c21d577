// Body of the audio sample kernels, compiled once per instruction-set build.
#include "kernels/samples/SampleKernels.h"

#include "kernels/common/BuildBegin.inl"

namespace
{

template <bool kBigEndian> inline float Int16At(const uint8_t* p)
{
    const uint16_t bits = kBigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
    return float(int16_t(bits)) * kInt16SampleScale;
}

template <bool kBigEndian> inline float Int24At(const uint8_t* p)
{
    const uint8_t* low = kBigEndian ? p + 2 : p;
    const uint8_t* high = kBigEndian ? p : p + 2;
    const uint32_t bits = uint32_t(low[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(high[0]) << 24;
    return float(int32_t(bits) >> 8) * kInt24SampleScale;
}

// Any layout, one sample at a time, from frame `from` on.
template <int32_t kBytes, bool kBigEndian>
inline void ConvertFramesScalar(float* const* channels, int32_t channelCount, const uint8_t* bytes,
                                int32_t from, int32_t frameCount, int32_t frameSamples)
{
    const size_t frameBytes = size_t(frameSamples) * kBytes;
    for (int32_t f = from; f < frameCount; ++f)
    {
        const uint8_t* frame = bytes + size_t(f) * frameBytes;
        for (int32_t c = 0; c < channelCount; ++c)
        {
            const uint8_t* p = frame + size_t(c) * kBytes;
            channels[c][f] = kBytes == 2 ? Int16At<kBigEndian>(p) : Int24At<kBigEndian>(p);
        }
    }
}

// 16-bit frames of one or two channels and no skipped samples a vector at a time, the rest one
// sample at a time; the same products as Int16At.
template <bool kBigEndian>
inline void ConvertInt16FramesOf(float* const* channels, int32_t channelCount, const uint8_t* bytes,
                                 int32_t frameCount, int32_t frameSamples)
{
    const VF scale = Splat<VF>(kInt16SampleScale);
    int32_t f = 0;
    if (channelCount == 1 && frameSamples == 1)
    {
        using VS = Vec<uint16_t, kFloatLanes>;
        float* out = channels[0];
        for (; f + kFloatLanes <= frameCount; f += kFloatLanes)
        {
            VS s;
            std::memcpy(&s, bytes + size_t(f) * 2, sizeof s);
            if constexpr (kBigEndian)
                s = VS(s << 8 | s >> 8);
            const VI v = __builtin_convertvector(Vec<int16_t, kFloatLanes>(s), VI);
            Store(out + f, __builtin_convertvector(v, VF) * scale);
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
            if constexpr (kBigEndian)
                w = (w & 0x00ff00ffu) << 8 | (w >> 8 & 0x00ff00ffu);
            const VI l = VI(w << 16) >> 16;
            const VI r = VI(w) >> 16;
            Store(left + f, __builtin_convertvector(l, VF) * scale);
            Store(right + f, __builtin_convertvector(r, VF) * scale);
        }
    }
    ConvertFramesScalar<2, kBigEndian>(channels, channelCount, bytes, f, frameCount, frameSamples);
}

// Four 3-byte samples from 16 readable bytes (the last 4 unused): each sample's bytes go to the
// top three bytes of its lane (one byte shuffle), and the arithmetic shift sign-extends it.
template <bool kBigEndian> inline F4 Int24Quad(const uint8_t* p)
{
    using B16 = Vec<uint8_t, 16>;
    B16 b;
    std::memcpy(&b, p, sizeof b);
    constexpr auto pick = [](int i) {
        const int lane = i / 4, k = i % 4;
        return k == 0 ? 0 : kBigEndian ? 3 * lane + 3 - k : 3 * lane + k - 1;
    };
    const I4 v = I4(Permute<pick>(b)) >> 8;
    return __builtin_convertvector(v, F4) * Splat<F4>(kInt24SampleScale);
}

// 3-byte frames of one or two channels and no skipped samples four frames at a time, the rest
// one sample at a time; the same products as Int24At.
template <bool kBigEndian>
inline void ConvertInt24FramesOf(float* const* channels, int32_t channelCount, const uint8_t* bytes,
                                 int32_t frameCount, int32_t frameSamples)
{
    int32_t f = 0;
    if (channelCount == 1 && frameSamples == 1)
    {
        // 3 f + 16 bytes readable.
        for (float* out = channels[0]; f + 6 <= frameCount; f += 4)
            Store(out + f, Int24Quad<kBigEndian>(bytes + size_t(f) * 3));
    }
    else if (channelCount == 2 && frameSamples == 2)
    {
        // 6 f + 12 + 16 bytes readable; lanes L0 R0 L1 R1 and L2 R2 L3 R3.
        for (float *left = channels[0], *right = channels[1]; f + 5 <= frameCount; f += 4)
        {
            const F4 a = Int24Quad<kBigEndian>(bytes + size_t(f) * 6);
            const F4 b = Int24Quad<kBigEndian>(bytes + size_t(f) * 6 + 12);
            Store(left + f, Permute<[](int i) { return 2 * i; }>(a, b));
            Store(right + f, Permute<[](int i) { return 2 * i + 1; }>(a, b));
        }
    }
    ConvertFramesScalar<3, kBigEndian>(channels, channelCount, bytes, f, frameCount, frameSamples);
}

} // namespace

#define THRUMWELL_CONVERT_FRAMES(Name, Body, kBigEndian)                                                     \
    void Name(float* const* channels, int32_t channelCount, const uint8_t* bytes, int32_t frameCount,        \
              int32_t frameSamples)                                                                          \
    {                                                                                                        \
        if (frameCount > 0 && channelCount > 0)                                                              \
            Body<kBigEndian>(channels, channelCount, bytes, frameCount, frameSamples);                       \
    }
THRUMWELL_CONVERT_FRAMES(ConvertInt16Frames, ConvertInt16FramesOf, false)
THRUMWELL_CONVERT_FRAMES(ConvertBigEndianInt16Frames, ConvertInt16FramesOf, true)
THRUMWELL_CONVERT_FRAMES(ConvertInt24Frames, ConvertInt24FramesOf, false)
THRUMWELL_CONVERT_FRAMES(ConvertBigEndianInt24Frames, ConvertInt24FramesOf, true)
#undef THRUMWELL_CONVERT_FRAMES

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
        if ((increment > 0 && position > INT64_MAX - increment) ||
            (increment < 0 && position < INT64_MIN - increment))
        {
            for (int32_t k = i + 1; k < count; ++k)
                out[k] = 0.0f;
            return;
        }
        position += increment;
    }
}

#include "kernels/common/BuildEnd.inl"
