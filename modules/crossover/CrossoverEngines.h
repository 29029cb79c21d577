#pragma once

// The two small split engines of the crossover module that need no filters:
//
// MLevelCrossover routes the signal to bands by a control level in dB: band b passes at unity
// while the control lies at least 6/E dB inside its region and both neighbours pass at -6 dB
// at a split point (E: slope in dB per dB).
//
// MStereoCrossover splits a stereo pair by position ("Panorama": left x A, right x B) or by
// mid/side content (m = (L + R) A, s = (L - R) B, L' = m + s, R' = m - s), with per-band
// weights that ramp over one block after a set-up that kept the band count.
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

class MStereoCrossover
{
public:
    // positions: bandCount - 1 split positions normalised to 0..1.
    void Setup(int32_t bandCount, const double* positions, bool midSide);
    // Forgets the band count and the ramp flags: the next Setup does not ramp.
    void Reset();
    // Band b of the pair from the input pair (may be the same buffers).
    void Process(int32_t band, const float* left, const float* right, float* leftOut, float* rightOut,
                 int32_t n);

    int32_t bands = 0;
    bool midSide = false;
    std::vector<uint8_t> changed;
    std::vector<double> a, b, previousA, previousB;
};
