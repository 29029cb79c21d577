#pragma once
// Kernels of the spectrum analyzer's frame: the bins' levels and the accumulators' updates, each
// called through its kernel slot. A count of 0 or less touches nothing; arrays need no
// alignment.
//
// SpectrumHalfLogPowers: dst[k] = ln(max(gain (re^2 + im^2), floor)) / 2 for the complex pairs
// (re, im) of src: the natural logarithm of a magnitude from its power. The power's squares and
// sum are rounded as VectorComplexPower rounds them and then multiplied by gain, so the powers
// are the vector library's to the bit; a NaN power counts as the floor. floor must be a normal
// float (at least FLT_MIN); gain at least 0. dst may be src (the results are written below the
// pairs still to be read).
// SpectrumHalfLog: dst[i] = ln(max(src[i], floor)) / 2 for powers already formed (a NaN counts
// as the floor too); dst may be src.
// Both take every value through the same polynomial (the last partial vector padded), so a
// value's level never depends on its place. Error: within 2 units in the last place of
// ln(x) / 2 for every float x from floor up, in every build (checked once on every float for
// SSE2 and AVX2, whose arithmetic the AVX-512 build repeats, and on a dense sample by
// tests/kernels/SpectrumKernelsTest.cpp); that is 6e-6 of a neper or less, 5e-5 dB. An infinite power gives ln(2^128) / 2 (44.36), just above the level of the
// largest float, so the levels are always finite.
//
// SpectrumMovingSum: sum[i] = (sum[i] - oldest[i]) + frame[i], then oldest[i] = frame[i]: a
// frame replaces the oldest one of a moving sum, each step rounded as the two separate passes
// would round it. The three arrays must not overlap.
// SpectrumFallingPeak: values[i] = f < frame[i] ? frame[i] : f with f = values[i] + step: a held
// peak falling by -step a frame unless the frame reaches above it. frame must not overlap
// values.

#include "kernels/KernelSlot.h"

#include <cstdint>

#define THRUMWELL_SPECTRUM_KERNELS(X)                                                                        \
    X(SpectrumHalfLogPowers, void, (float* dst, const float* src, float gain, float floor, int32_t count),   \
      Own)                                                                                                   \
    X(SpectrumHalfLog, void, (float* dst, const float* src, float floor, int32_t count), Own)                \
    X(SpectrumMovingSum, void, (float* sum, float* oldest, const float* frame, int32_t count), Own)          \
    X(SpectrumFallingPeak, void, (float* values, const float* frame, float step, int32_t count), Own)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_SPECTRUM_KERNELS)
