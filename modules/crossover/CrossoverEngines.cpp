#include "modules/crossover/CrossoverEngines.h"

#include "dsp/MSpatialSplit.h"

#include <algorithm>
#include <cmath>

void MLevelCrossover::Setup(int32_t bandCount, const double* splits, double newSlope)
{
    bands = std::max(bandCount, 0);
    slope = newSlope;
    const size_t count = size_t(std::max(bands - 1, 0));
    upper.resize(count);
    lower.resize(count);
    const double half = 6.0 / slope;
    for (size_t k = 0; k < count; ++k)
    {
        upper[k] = splits[k] + half;
        lower[k] = splits[k] - half;
    }
}

double MLevelCrossover::BandGain(int32_t band, double d) const
{
    double g = 0;
    const int32_t splits = int32_t(upper.size());
    for (int32_t k = 0; k < band && k < splits; ++k)
        g += std::min(slope * (d - upper[size_t(k)]), 0.0);
    for (int32_t k = band; k < splits; ++k)
        g += std::min(slope * (lower[size_t(k)] - d), 0.0);
    return g;
}

void ResetSpatialSplit(MSpatialSplit& split)
{
    split.bandCount = 0;
    std::fill(split.changed.begin(), split.changed.end(), uint8_t(0));
}

void ProcessSpatialBand(MSpatialSplit& split, int32_t band, const float* left, const float* right,
                        float* leftOut, float* rightOut, int32_t n)
{
    if (band < 0 || band >= split.bandCount || n <= 0)
        return;
    const size_t k = size_t(band);
    double wa = split.weightsA[k], wb = split.weightsB[k], stepA = 0, stepB = 0;
    if (split.changed[k])
    {
        split.changed[k] = 0;
        stepA = (wa - split.previousA[k]) / n;
        stepB = (wb - split.previousB[k]) / n;
        wa = split.previousA[k];
        wb = split.previousB[k];
    }
    for (int32_t i = 0; i < n; ++i)
    {
        const double ga = wa + stepA * i, gb = wb + stepB * i;
        const double l = left[i], r = right[i];
        if (split.midSide)
        {
            const double m = (l + r) * ga, s = (l - r) * gb;
            leftOut[i] = float(m + s);
            rightOut[i] = float(m - s);
        }
        else
        {
            leftOut[i] = float(l * ga);
            rightOut[i] = float(r * gb);
        }
    }
}
