// Body of the spectral tilt, compiled once per build.
#include "kernels/common/BuildBegin.inl"

namespace
{
// out[j] = in[j] max(ramp[j], 1)^e
void TiltBlock(float e, float* out, const float* in, const float* ramp, int32_t n)
{
    for (int32_t j = 0; j < n; ++j)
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
