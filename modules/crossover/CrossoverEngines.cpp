/*
 * Computes how much of a signal each band gets, from a control level or from stereo weights. Setup
 * must run before the per-band calls, since it sizes and fills the arrays they index. The level
 * engine keeps nothing between calls to BandGain, while the stereo engine holds old and new
 * weights until each band's next Process has ramped between them.
 */
#include "modules/crossover/CrossoverEngines.h"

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
    // Splits below the band cut it when the level is too low, splits above it when the level is
    // too high, and the losses add up. With splits at -40 and -20 and slope 2, band 1 at -20 gets
    // 0 from the first and -6 from the second.
    double g = 0;
    const int32_t splits = int32_t(upper.size());
    for (int32_t k = 0; k < band && k < splits; ++k)
        g += std::min(slope * (d - upper[size_t(k)]), 0.0);
    for (int32_t k = band; k < splits; ++k)
        g += std::min(slope * (lower[size_t(k)] - d), 0.0);
    return g;
}

void MStereoCrossover::Setup(int32_t bandCount, const double* positions, bool midSideForm)
{
    const int32_t k = std::max(bandCount, 1);
    const size_t size = size_t(k);
    const bool sameCount = k == bands;
    changed.resize(size, 0);
    a.resize(size, 0);
    b.resize(size, 0);
    previousA.resize(size, 0);
    previousB.resize(size, 0);
    // The old weights must be saved before they are overwritten below.
    if (sameCount)
    {
        std::fill(changed.begin(), changed.end(), uint8_t(1));
        previousA = a;
        previousB = b;
    }
    bands = k;
    midSide = midSideForm;
    a[0] = 1;
    for (int32_t j = 0; j + 1 < k; ++j)
    {
        a[size_t(j + 1)] = 1 - positions[j];
        b[size_t(j)] = positions[j];
    }
    b[size_t(k - 1)] = 1;
    // Each weight set is scaled to sum to v, so the bands add up to the input again; mid/side
    // needs 0.5 because (L + R) / 2 + (L - R) / 2 is L.
    const double v = midSide ? 0.5 : 1.0;
    double sumA = 0, sumB = 0;
    for (size_t j = 0; j < size; ++j)
    {
        sumA += a[j];
        sumB += b[j];
    }
    for (size_t j = 0; j < size; ++j)
    {
        a[j] *= sumA > 0 ? v / sumA : 0.0;
        b[j] *= sumB > 0 ? v / sumB : 0.0;
    }
}

void MStereoCrossover::Reset()
{
    // Setup uses at least one band, so a count of 0 can never match.
    bands = 0;
    std::fill(changed.begin(), changed.end(), uint8_t(0));
}

void MStereoCrossover::Process(int32_t band, const float* left, const float* right, float* leftOut,
                               float* rightOut, int32_t n)
{
    if (band < 0 || band >= bands || n <= 0)
        return;
    const size_t k = size_t(band);
    double wa = a[k], wb = b[k], stepA = 0, stepB = 0;
    if (changed[k])
    {
        changed[k] = 0;
        stepA = (a[k] - previousA[k]) / n;
        stepB = (b[k] - previousB[k]) / n;
        wa = previousA[k];
        wb = previousB[k];
    }
    for (int32_t i = 0; i < n; ++i)
    {
        const double ga = wa + stepA * i, gb = wb + stepB * i;
        const double l = left[i], r = right[i];
        if (midSide)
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
