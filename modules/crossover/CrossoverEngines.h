#pragma once

// The two small split engines of the crossover module that need no filters:
//
// MLevelCrossover routes the signal to bands by a control level in dB: band b passes at unity
// while the control lies at least 6/E dB inside its region and both neighbours pass at -6 dB
// at a split point (E: slope in dB per dB).
//
// The spatial split's weights applied to a stereo pair: "Panorama" gives left x A and right x B,
// "Mid/Side" m = (L + R) A, s = (L - R) B, L' = m + s, R' = m - s.
//
// Setup sizes the per-band arrays (set-up, or a reconfiguration at a block start); the
// processing calls allocate nothing.

#include <cstdint>
#include <vector>

class MLevelCrossover
{
public:
    // splits: bandCount - 1 points in dB, ascending.
    void Setup(int32_t bandCount, const double* splits, double slope);
    // The level gain of band b in dB for the control level d (dB).
    double BandGain(int32_t band, double d) const;

    int32_t bands = 0;
    double slope = 1;
    std::vector<double> upper, lower; // split +- 6 / slope
};

class MSpatialSplit;

// Band b of a stereo pair through the spatial split's weights (the buffers may be shared); a
// band flagged as changed moves from its previous weights to the new ones across the block
// and loses the flag.
void ProcessSpatialBand(MSpatialSplit& split, int32_t band, const float* left, const float* right,
                        float* leftOut, float* rightOut, int32_t n);
// Forgets the band count and the change flags: the next set-up does not ramp.
void ResetSpatialSplit(MSpatialSplit& split);
