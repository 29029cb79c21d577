#pragma once

// Reading one sample into another at a playback rate, and the write steps it shares.

#include <cstdint>

class MAudioSample;

// Renders frameCount frames into destination from destinationOffset on, reading the source
// from position (in source samples) by step per frame with linear interpolation, times gain,
// added to the destination when accumulating. Destination channel c reads source channel
// c modulo the source's channel count. Frames before the source start are cleared (unless
// accumulating); of the rest, m = min(remaining, trunc((length - 1 - position) / step)) are
// read and the ones after them cleared (unless accumulating). Runs in pieces of 1024 frames,
// each starting where the previous one ended; returns the position after the last frame read.
// The caller keeps destinationOffset + frameCount within the destination's buffers.
double RenderSample(MAudioSample& destination, int32_t destinationOffset, int32_t frameCount,
                    const MAudioSample& source, double position, double step, float gain, bool accumulate);

// destination = source * gain (in place when they are the same array), or destination +=
// source * gain when accumulating.
void ScaleInto(float* destination, const float* source, int32_t count, float gain, bool accumulate);
// The same with a per-frame gain curve: destination = source * gains, or += when accumulating.
void MultiplyInto(float* destination, const float* source, const float* gains, int32_t count, bool accumulate);

// The windowed-sinc kernel of MAudioSample::Resample: kSincTableSize doubles, 128 per sample
// of distance, c sinc(c d) w(d) with c = 0.8314723729548406 and w a Kaiser window (beta 10.1)
// that ends at distance 19.25; the last entry is 0.
inline constexpr int32_t kSincTableSize = 2464;
const double* GetSincTable();
