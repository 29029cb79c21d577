#pragma once
// What every signal generator shares, built once per process by BuildShapeTables: the 16
// wave shapes of 8192 points that the shape selector morphs between (shape k and k + 1), the
// 37 step shapes of 1024 points that the step types pick, the 53 shape names (0 to 15 the wave
// shapes, 16 + t step type t), and one real FFT of 8192 points (inverse divided by 8192)
// whose plans all generators share. Transforms run on work buffers from a pool, so several
// threads may transform at once; the tables are written once and read without a lock.

#include "core/text/MString.h"

#include <cstdint>

inline constexpr int32_t kWaveShapeCount = 16;
inline constexpr int32_t kStepShapeCount = 37;
inline constexpr int32_t kStepShapeSize = 1024;
inline constexpr int32_t kShapeNameCount = 53;

// The named shape selector positions the generator editor offers.
inline constexpr double kShapeSelectorTriangle = 1.0;
inline constexpr double kShapeSelectorSine = 5.0;
inline constexpr double kShapeSelectorRectangle = 11.0;
inline constexpr double kShapeSelectorSaw = 13.0;

// Once per process; callers on other threads wait until the tables are complete.
void BuildShapeTables();

// 8192 floats each; k in 0..15, t in 0..36 (BuildShapeTables first).
const float* GetWaveShape(int32_t k);
const float* GetStepShape(int32_t t);
// +1 for the first half, -1 for the second, no edges.
const float* GetPlainRectangle();
// Index 0..52; empty for any other index.
const char* GetShapeName(int32_t index);

// The display text of a shape selector position: "Sine", or "75% Sine, 25% Harmonics"
// between two shapes. The position is limited to 0..15; NaN shows as 15.
MString FormatShapeMix(double position);
// The same for a normalised position 0..1 of the selector's range.
MString FormatShapeMixNormalized(double normalized);

// A work buffer of the shared FFT, for one caller at a time.
struct MShapeFFTWork
{
    float* data = nullptr; // allocated on first use, kept while the process runs
};

// A holder from the pool (a new one when none is free); never null.
MShapeFFTWork* AcquireFFTWorkBuffer();
// Gives the holder back and clears the caller's pointer; null does nothing.
void ReleaseFFTWorkBuffer(MShapeFFTWork*& holder);

// Transforms 8192 floats in place with the shared FFT and the holder's work buffer (allocated
// here on first use): forward unscaled into the packed spectrum, inverse divided by 8192.
void ShapeFFTForward(float* data, MShapeFFTWork& holder);
void ShapeFFTInverse(float* data, MShapeFFTWork& holder);
