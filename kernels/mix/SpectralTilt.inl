// Body of the spectral tilt, compiled once per build.
#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMath.inl"

namespace
{
#if defined(__AVX2__)
// Whole vectors of V through the inline logarithm and exponential.
template <typename V>
int32_t TiltVectors(float e, float* out, const float* in, const float* ramp, int32_t j, int32_t n)
{
    constexpr int32_t lanes = kLanes<V>;
    const V one = Splat<V>(1.0f);
    const V exponent = Splat<V>(e);
    for (; j + lanes <= n; j += lanes)
    {
        const V r = Load<V>(ramp + j);
        const V v = r > one ? r : one;
        Store(out + j, VectorExp(VectorLog(v) * exponent) * Load<V>(in + j));
    }
    return j;
}
#endif

// out[j] = in[j] max(ramp[j], 1)^e. The wide builds take whole vectors (16, 8 and 4 lanes as
// available) through the inline approximations and leave the last n mod 4 to the library.
void TiltBlock(float e, float* out, const float* in, const float* ramp, int32_t n)
{
    int32_t j = 0;
#if defined(__AVX512F__)
    j = TiltVectors<VF>(e, out, in, ramp, j, n);
#endif
#if defined(__AVX2__)
    j = TiltVectors<F8>(e, out, in, ramp, j, n);
    j = TiltVectors<F4>(e, out, in, ramp, j, n);
#endif
    for (; j < n; ++j)
        out[j] = ::expf(::logf(Max(ramp[j], 1.0f)) * e) * in[j];
}
} // namespace

void SpectralTilt(float* out, const float* in, int32_t count, double slope, double sampleRate)
{
    if (count <= 0)
        return;
    const float e = float(slope * 0.16609640474436813); // log2(10) / 20
    const double c = 1.0 / double(int64_t(count) * 40);
    const double perIndex = sampleRate * c;
    constexpr int32_t kGroup = kFloatLanes < 8 ? 4 : 8;
    // Frequencies relative to 20 Hz, a piece of 1024 at a time (4 KB of stack whatever the
    // count).
    alignas(64) float ramp[1024];
    for (int32_t o = 0; o < count; o += 1024)
    {
        const int32_t n = count - o < 1024 ? count - o : 1024;
        const int32_t grouped = n - n % kGroup;
        for (int32_t j = 0; j < grouped; ++j)
            ramp[j] = float(double(o + j) * perIndex);
        for (int32_t j = grouped; j < n; ++j)
            ramp[j] = float((double(o + j) * sampleRate) * c);
        TiltBlock(e, out + o, in + o, ramp, n);
    }
}

#include "kernels/common/BuildEnd.inl"
