#pragma once
// MSpatialSplit: the "Panorama" and "Mid/Side" crossovers, which split a channel pair by
// position instead of frequency. Band k takes weightsA[k] of the pair's first channel (left or
// mid) and weightsB[k] of its second (right or side); each weight set sums to 1 ("Panorama") or
// 0.5 ("Mid/Side"). A set-up with an unchanged band count keeps the old weights in previousA and
// previousB and flags every band, so the band input can move from old to new weights.

#include <cstdint>
#include <vector>

class MSpatialSplit
{
public:
    // positions: bandCount - 1 split positions normalised to 0 .. 1 (ascending).
    void Setup(int32_t bandCount, const double* positions, bool midSide);

    int32_t bandCount = 0;
    int32_t midSide = 0; // 0 "Panorama", 1 "Mid/Side"
    std::vector<uint8_t> changed;
    std::vector<double> weightsA, weightsB;
    std::vector<double> previousA, previousB;
};

// Band b of a stereo pair through the split's weights ("Panorama": left x A, right x B;
// "Mid/Side": m = (L + R) A, s = (L - R) B, L' = m + s, R' = m - s). The buffers may be shared;
// a band flagged as changed moves from its previous weights to the new ones across the block
// and loses the flag. Nothing here allocates.
void ProcessSpatialBand(MSpatialSplit& split, int32_t band, const float* left, const float* right,
                        float* leftOut, float* rightOut, int32_t n);
// Forgets the band count and the change flags: the next set-up does not ramp.
void ResetSpatialSplit(MSpatialSplit& split);
