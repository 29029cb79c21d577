#include "audio/sample/MAudioSample.h"
#include "audio/sample/MSampleRendering.h"

#include "kernels/vectorlib/VectorLib.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{

constexpr double kSincCutoff = 0.8314723729548406; // of the Nyquist frequency
constexpr double kKaiserBeta = 10.1;
constexpr double kKernelReach = 19.25; // samples where the window ends
constexpr int32_t kTableStep = 128;    // entries per sample of distance
constexpr int32_t kTaps = 18;          // input samples each side of the output position
constexpr int32_t kBlock = 1024;       // outputs' source range per block
constexpr int32_t kBlockInput = 1043;  // inputs a block holds (its range and the taps after it)

// The modified Bessel function I0, by its power series (converges quickly for beta ~ 10).
double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

std::array<double, kSincTableSize> MakeSincTable()
{
    std::array<double, kSincTableSize> table{};
    const double norm = BesselI0(kKaiserBeta);
    for (int32_t i = 0; i < kSincTableSize - 1; ++i)
    {
        const double d = double(i) / kTableStep;
        const double x = M_PI * kSincCutoff * d;
        const double sinc = i == 0 ? 1.0 : std::sin(x) / x;
        const double r = d / kKernelReach;
        const double window = r < 1.0 ? BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / norm : 0.0;
        table[size_t(i)] = kSincCutoff * sinc * window;
    }
    table[kSincTableSize - 1] = 0.0;
    return table;
}

inline double Kernel(const double* table, double distance)
{
    const double scaled = distance * kTableStep;
    const int32_t i = int32_t(scaled);
    return table[i] + (table[i + 1] - table[i]) * (scaled - i);
}

// One channel: out[k] = the sinc-interpolated input at k * ratio, inputs beyond 0 .. length - 1
// reading 0. The input is taken in blocks behind kTaps samples of history, so every read of a
// block stays within its work buffer.
void ResampleChannelSinc(float* out, int32_t outLength, const float* in, int32_t length, double ratio)
{
    const double* table = GetSincTable();
    float work[kTaps + kBlockInput];
    std::memset(work, 0, sizeof work);
    int32_t k = 0;
    double position = 0.0;
    for (int64_t j = 0; j < length && k < outLength; j += kBlock)
    {
        const int64_t left = length - j;
        const int32_t take = int32_t(left < kBlockInput ? left : kBlockInput);
        std::memcpy(work + kTaps, in + j, size_t(take) * sizeof(float));
        std::memset(work + kTaps + take, 0, size_t(kBlockInput - take) * sizeof(float));
        const double limit = double(j) + double(left < kBlock ? left : kBlock);
        for (; k < outLength && position < limit; ++k, position += ratio)
        {
            const double whole = std::floor(position);
            const double f = position - whole;
            const float* x = work + kTaps + (int64_t(whole) - j);
            double sum = double(x[0]) * Kernel(table, f);
            for (int32_t t = 1; t <= kTaps; ++t)
                sum += double(x[t]) * Kernel(table, t - f) + double(x[-t]) * Kernel(table, t + f);
            out[k] = float(sum);
        }
        std::memcpy(work, work + kBlock, kTaps * sizeof(float));
    }
    if (k < outLength)
        std::memset(out + k, 0, size_t(outLength - k) * sizeof(float));
}

} // namespace

const double* GetSincTable()
{
    static const std::array<double, kSincTableSize> table = MakeSincTable();
    return table.data();
}

void MAudioSample::Resample(int32_t newLength, bool sinc, bool scaleByRatio)
{
    const int32_t length = m_length;
    if (length == newLength)
        return;
    const double ratio = double(length) / double(newLength);
    const float gain = scaleByRatio ? float(ratio) : 1.0f;
    MAudioSample resampled;
    resampled.SetFormat(m_channelCount, m_sampleRate, newLength, false);
    const int32_t channels = m_data.GetCount() < resampled.GetBufferCount() ? m_data.GetCount()
                                                                             : resampled.GetBufferCount();
    if (sinc)
    {
        for (int32_t c = 0; c < channels; ++c)
            ResampleChannelSinc(resampled.GetChannel(c), newLength, m_data[c], length, ratio);
        for (int32_t c = channels; c < resampled.GetBufferCount(); ++c)
            std::memset(resampled.GetChannel(c), 0, size_t(newLength) * sizeof(float)); // nothing to read
        if (scaleByRatio && std::fabs(gain - 1.0f) >= 1e-10)
            for (int32_t c = 0; c < channels; ++c)
                VectorMultiplyConstantInPlace(resampled.GetChannel(c), gain, newLength);
    }
    else
        RenderSample(resampled, 0, newLength, *this, 0.0, ratio, gain, false);
    TakeBuffers(resampled);
}
