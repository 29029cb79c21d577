/*
 * Shares a stereo signal among bands with two gains per band, one for left or mid and one for
 * right or side. Setup derives normalised weights and flags the bands for a ramp;
 * ProcessSpatialBand applies one band's pair and consumes its flag. Reset makes the next Setup
 * take effect without a ramp.
 */
#include "dsp/crossovers/MSpatialSplit.h"

#include <algorithm>
#include <cmath>
#include <numeric>

void MSpatialSplit::Setup(int32_t k, const double* positions, bool isMidSide)
{
    k = std::max(k, 1);
    const size_t n = size_t(k);
    for (auto* v : {&weightsA, &weightsB, &previousA, &previousB})
        v->resize(n, 0.0);
    changed.resize(n, 0);
    if (k == bandCount)
    {
        // Only an unchanged band count ramps, since old and new weights then pair up band by band.
        std::fill(changed.begin(), changed.end(), uint8_t(1));
        previousA = weightsA;
        previousB = weightsB;
    }
    bandCount = k;
    midSide = isMidSide ? 1 : 0;

    weightsA[0] = 1.0;
    weightsB[n - 1] = 1.0;
    for (size_t j = 0; j + 1 < n; ++j)
    {
        // Positions outside 0 .. 1 (or not numbers) would unbalance the sums.
        const double p = positions[j] >= 0.0 ? std::min(positions[j], 1.0) : 0.0;
        weightsA[j + 1] = 1.0 - p;
        weightsB[j] = p;
    }
    const double v = isMidSide ? 0.5 : 1.0;
    for (auto* w : {&weightsA, &weightsB})
    {
        // Never zero, as one entry is 1. A split at 0.25 gives A {1, 0.75} / 1.75 and B {0.25, 1}
        // / 1.25.
        const double sum = std::accumulate(w->begin(), w->end(), 0.0);
        for (double& x : *w)
            x *= v / sum;
    }
}

void ProcessSpatialBand(MSpatialSplit& split, int32_t band, const float* left, const float* right,
                        float* leftOut, float* rightOut, int32_t n)
{
    if (band < 0 || band >= split.bandCount || size_t(band) >= split.weightsA.size())
        return;
    const size_t b = size_t(band);
    double a = split.weightsA[b], w = split.weightsB[b];
    double stepA = 0, stepB = 0;
    if (b < split.changed.size() && split.changed[b] && n > 0)
    {
        // An empty block keeps the flag, so the ramp waits for real samples.
        split.changed[b] = 0;
        stepA = (a - split.previousA[b]) / n;
        stepB = (w - split.previousB[b]) / n;
        a = split.previousA[b];
        w = split.previousB[b];
        if (std::fabs(stepA) < 1e-10)
            stepA = 0;
        if (std::fabs(stepB) < 1e-10)
            stepB = 0;
    }
    for (int32_t i = 0; i < n; ++i)
    {
        // From 0.2 to 0.6 over 4 samples gives 0.2, 0.3, 0.4, 0.5; the next block starts at 0.6.
        const double ai = a + i * stepA, bi = w + i * stepB;
        const double l = left[i], r = right[i];
        if (split.midSide)
        {
            // Mid and side weights each sum to 0.5, so the bands add up to the input.
            const double m = (l + r) * ai, s = (l - r) * bi;
            leftOut[i] = float(m + s);
            rightOut[i] = float(m - s);
        }
        else
        {
            leftOut[i] = float(l * ai);
            rightOut[i] = float(r * bi);
        }
    }
}

void ResetSpatialSplit(MSpatialSplit& split)
{
    split.bandCount = 0;
    std::fill(split.changed.begin(), split.changed.end(), uint8_t(0));
}
