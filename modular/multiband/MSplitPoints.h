#pragma once

// MSplitPoints: the level crossover's split points: band b is attenuated by the distance of the level to
// the edges of its neighbouring split points, slope dB per dB.

#include <cstdint>

struct MSplitPoints
{
    static constexpr int32_t kMaxPoints = 16;
    int32_t count = 1; // bands
    double upperEdges[kMaxPoints] = {};
    double lowerEdges[kMaxPoints] = {};
    double slope = 1;

    // count bands around count - 1 points (dB); edges at p +- 6 / slope.
    void Set(int32_t bands, const double* points, double slope);
    // Attenuation of band b at level lambda, in dB (0 or below).
    double Attenuation(int32_t band, double lambda) const;
    // destination[i] = source[i] x 10^(att(curve[i]) / 20); one band copies.
    void ApplyBandGainCurve(int32_t band, const float* source, float* destination, int32_t n,
                            const float* curve) const;
};
