/*
 * Finds the peaks of a spectrum with the dips between them, and smooths a spectrum by three pairs
 * of one-pole passes, each backward and then forward.
 */
#include "audio/analysis/MSpectrumPeaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int32_t FindSpectrumPeaks(const float* s, int32_t n, int32_t* p, int32_t* q, int32_t limit)
{
    limit = std::min(limit, n);
    if (n < 5)
    {
        if (q)
            q[0] = n;
        return 0;
    }
    int32_t k = 0;
    // A peak must strictly exceed two neighbours on either side, so flat tops give none and the
    // outermost two points at each end cannot be peaks.
    for (int32_t j = 2; j <= n - 3 && k < limit; ++j)
        if (s[j] > s[j - 1] && s[j] > s[j + 1] && s[j] > s[j - 2] && s[j] > s[j + 2])
            p[k++] = j;
    // q needs room for one entry more than the peaks found.
    if (q)
    {
        q[0] = 1;
        for (int32_t i = 1; i < k; ++i)
        {
            const int32_t a = p[i - 1], b = p[i];
            if (b - a > 1)
                q[i] = int32_t(std::min_element(s + a + 1, s + b) - s);
            else
                q[i] = b;
        }
        q[k] = n;
    }
    return k;
}

void SmoothSpectrum(const float* source, float* d, int32_t n, double rate)
{
    if (n <= 0)
        return;
    std::memmove(d, source, size_t(n) * sizeof(float));
    const double t = rate * 0.021333333333333333 / n;
    // At rate 48000 with n 1024, t is 1 and the factors are about 0.7, 0.5 and 0.3.
    const float coefficients[3] = {float(std::exp2(-0.5145731728297583 * t)), float(std::exp2(-t)),
                                   float(std::exp2(-1.7369655941662063 * t))};
    for (float g : coefficients)
    {
        float y = 0.0f;
        for (int32_t i = n - 1; i >= 0; --i)
        {
            y = (y - d[i]) * g + d[i];
            d[i] = y;
        }
        y = 0.0f;
        for (int32_t i = 0; i < n; ++i)
        {
            y = (y + d[i]) * g;
            d[i] = y;
        }
    }
}
