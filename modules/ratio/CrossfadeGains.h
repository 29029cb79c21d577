#pragma once

// The crossfade curves of MCrossfade for many positions at once, in 32-bit floats: the ramp
// form takes positions start + i x step, the per-sample form a buffer of positions. A shape
// outside 0..7 takes MCrossfade::GetGains per sample. Audio thread: no allocation.

#include <cstdint>

void CrossfadeGainsRamp(uint32_t shape, double start, double step, int32_t n, float* fadeIn, float* fadeOut);
void CrossfadeGainsPerSample(uint32_t shape, const float* positions, int32_t n, float* fadeIn,
                             float* fadeOut);
