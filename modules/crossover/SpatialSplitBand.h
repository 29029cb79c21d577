#pragma once

// The spatial split's weights applied to a stereo pair: "Panorama" gives left x A and right x B,
// "Mid/Side" m = (L + R) A, s = (L - R) B, L' = m + s, R' = m - s.
//
// Nothing here allocates.

#include <cstdint>

class MSpatialSplit;

// Band b of a stereo pair through the spatial split's weights (the buffers may be shared); a
// band flagged as changed moves from its previous weights to the new ones across the block
// and loses the flag.
void ProcessSpatialBand(MSpatialSplit& split, int32_t band, const float* left, const float* right,
                        float* leftOut, float* rightOut, int32_t n);
// Forgets the band count and the change flags: the next set-up does not ramp.
void ResetSpatialSplit(MSpatialSplit& split);
