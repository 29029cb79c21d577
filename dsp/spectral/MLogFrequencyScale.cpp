#include "dsp/spectral/MLogFrequencyScale.h"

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
    return binCount;
}
