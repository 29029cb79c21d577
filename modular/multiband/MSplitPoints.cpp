/*
 * Computes how far each band of a level crossover is turned down at a given level, and applies
 * that as a gain per sample.
 */
#include "modular/multiband/MSplitPoints.h"

#include <algorithm>
#include <cmath>

void MSplitPoints::Set(int32_t bands, const double* points, double newSlope)
{
    count = std::clamp(bands, 1, kMaxPoints);
    slope = std::fabs(newSlope) > 0 ? std::fabs(newSlope) : 1e-10;
    // Puts both neighbours at -6 dB on the split point, whatever the slope. With slope 12 and a
    // point at -20, half is 0.5; band 0 at -20 gets (-20.5 + 20) * 12 = -6 dB.
    const double half = 6.0 / slope;
    for (int32_t j = 0; j + 1 < count; ++j)
    {
        upperEdges[j] = points[j] + half;
        lowerEdges[j] = points[j] - half;
    }
}

double MSplitPoints::Attenuation(int32_t band, double lambda) const
{
    double att = 0;
    for (int32_t j = 0; j < band && j + 1 < count; ++j)
        att += std::min((lambda - upperEdges[j]) * slope, 0.0);
    for (int32_t j = band; j + 1 < count; ++j)
        att += std::min((lowerEdges[j] - lambda) * slope, 0.0);
    return att;
}

void MSplitPoints::ApplyBandGainCurve(int32_t band, const float* source, float* destination, int32_t n,
                                      const float* curve) const
{
    if (count < 2)
    {
        if (source != destination)
            std::copy(source, source + n, destination);
        return;
    }
    for (int32_t i = 0; i < n; ++i)
    {
        const float att = float(Attenuation(band, double(curve[i])));
        destination[i] = source[i] * float(std::pow(10.0, double(att) / 20.0));
    }
}
