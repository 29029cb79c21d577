#include "dsp/spectral/MLogFrequencyScale.h"

#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

void MLogFrequencyScale::Setup(int32_t newCount, double minimum, double maximum)
{
    if (newCount == count && std::fabs(minimum - minFrequency) < 1e-10 &&
        std::fabs(maximum - maxFrequency) < 1e-10 && frequencies.GetCount() == count)
        return;
    minFrequency = minimum;
    maxFrequency = maximum;
    count = std::max(newCount, 0);
    logMin = std::log10(minimum);
    logMax = std::log10(maximum);
    pointsPerDecade = count / (logMax - logMin);
    frequencies.SetCount(count);
    const double step = count > 1 ? (logMax - logMin) / (count - 1) : 0.0;
    for (int32_t i = 0; i < count; ++i)
        frequencies[i] = float(std::pow(10.0, logMin + i * step));
}

int32_t MLogFrequencyBins::Setup(int32_t n, int32_t newCount, double rate, double minimum, double maximum)
{
    MLogFrequencyScale::Setup(newCount, minimum, maximum);
    if (n == fftSize && std::fabs(rate - sampleRate) < 1e-10)
        return 0;
    fftSize = n;
    sampleRate = rate;
    binPositions.SetCount(count);
    const double top = rate / 2 - 1;
    for (int32_t i = 0; i < count; ++i)
        binPositions[i] = float(std::min(double(frequencies[i]), top) * 2 * (n / 2) / rate);
    binValues.SetCount(std::max(n / 2, 0));
    denseCount = count;
    for (int32_t i = 1; i < count; ++i)
        if (binPositions[i] - binPositions[i - 1] > 1.0f)
        {
            denseCount = i;
            break;
        }
    const int32_t last = denseCount < count ? denseCount : count - 1;
    binCount = (last >= 0 ? int32_t(binPositions[last]) : 0) + 2;
    work.SetCount(binCount);
    return binCount;
}

void MLogFrequencyBins::Map(const float* src, float* dst, bool useMaximum, bool srcIsLog)
{
    if (count < 1 || binPositions.GetCount() < count)
        return;
    // The bins the interpolation reads; past the last real bin the last one repeats.
    const int32_t m = work.GetCount();
    const int32_t real = std::min(m, fftSize / 2);
    float* w = work.GetData();
    if (real < 1)
    {
        VectorZero(dst, count);
        return;
    }
    VectorMove(w, src, real);
    VectorSet(w + real, src[real - 1], m - real);
    if (!srcIsLog)
    {
        VectorAddConstant(w, w, 1e-15f, m);
        VectorNaturalLog(w, w, m);
    }
    const float* p = binPositions.GetData();
    const int32_t dense = std::min(denseCount, count);
    for (int32_t v = 0; v < dense; ++v)
    {
        const float pos = p[v];
        const int32_t d = std::clamp(int32_t(pos), 0, m - 2);
        const float t = pos - float(d);
        const float e = w[d], f = w[d + 1];
        float value = e + t * (f - e);
        if (d > 0 && d < m - 2)
        {
            float h = w[d - 1], j = w[d + 2];
            if ((e > h && e > f) || (e < f && f > j))
            {
                // The outer bins count at most 20 dB below the inner pair: the deep nulls
                // beside a windowed tone would otherwise throw the cubic 2 dB above the tone
                // and half a bin beside it.
                const float floor = std::min(e, f) - 2.30258509f;
                h = std::max(h, floor);
                j = std::max(j, floor);
                value = e + t * (0.5f * (f - h) +
                                 t * (2.0f * f + h - 2.5f * e - 0.5f * j + 0.5f * t * (3.0f * (e - f) + j - h)));
            }
        }
        dst[v] = value;
    }
    if (!srcIsLog)
        VectorExponential(dst, dst, dense);
    // Each wide point pools the bins nearest to it (the first one the bins after the last
    // interpolated point), so a tone shows at its nearest point in both regions: levels that
    // map one tone in different regions then agree where the display blends them.
    int32_t v = std::max(dense, 1);
    const int32_t bins = fftSize / 2;
    int32_t lo = int32_t(p[v - 1]) + 1;
    for (; v < count; ++v)
    {
        const float upper = v + 1 < count ? 0.5f * (p[v] + p[v + 1]) : p[v];
        const int32_t hi = std::min(int32_t(upper) + 1, bins);
        if (lo >= hi)
            break;
        if (useMaximum)
        {
            float top = src[lo];
            for (int32_t b = lo + 1; b < hi; ++b)
                top = std::max(top, src[b]);
            dst[v] = top;
        }
        else
            dst[v] = VectorSum(src + lo, hi - lo) / float(hi - lo);
        lo = hi;
    }
    if (v < count)
        VectorZero(dst + v, count - v);
}
