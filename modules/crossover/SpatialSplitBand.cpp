/*
 * Scales a stereo pair by one band's two weights, ramping across one block when that band is
 * flagged; after a reset, band calls return without writing until a new count is set.
 */
#include "modules/crossover/SpatialSplitBand.h"

#include "dsp/MSpatialSplit.h"

#include <algorithm>
#include <cmath>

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
        // The ramp stops one step short of its target: 0 to 1 over 4 frames gives 0, 0.25, 0.5,
        // 0.75, and a following unflagged block holds 1.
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
