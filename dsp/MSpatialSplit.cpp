/*
 * Turns the k - 1 positions between neighbouring bands into two weight sets, each scaled to a
 * fixed sum.
 */
#include "dsp/MSpatialSplit.h"

#include <algorithm>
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
        std::fill(changed.begin(), changed.end(), uint8_t(1));
        previousA = weightsA;
        previousB = weightsB;
    }
    bandCount = k;
    midSide = isMidSide ? 1 : 0;

    // These fixed ends keep both sums at 1 or more, so the division below never meets zero.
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
        // Two bands with p = 0.25 give A {1, 0.75}, scaled by 1 / 1.75 to about {0.571, 0.429}.
        const double sum = std::accumulate(w->begin(), w->end(), 0.0);
        for (double& x : *w)
            x *= v / sum;
    }
}
