#pragma once
// Kernels of the in-memory audio sample: interleaved little-endian 16-bit and 24-bit and
// big-endian 24-bit integer frames into float channels, and the stepped linear read of a sample
// channel. Each is called through its kernel slot:
//     ConvertInt16Frames(channels, channelCount, bytes, frameCount, frameSamples);
// A count of 0 or less touches nothing; byte sources need no alignment.
//
// ConvertInt16Frames, ConvertInt24Frames and their big-endian forms: frame f holds frameSamples
// (>= channelCount) samples of 2 or 3 bytes; its first channelCount samples go to channels[c][f]
// and the rest are skipped. Values are
// int16 * float(1/32767) and sign-extended int24 * float(1/8388607), one float product each, so
// every build gives the same bits (-32768 reads as -1.0000305).
//
// ReadStepped: out[i] is the table read at position start + i step, the positions carried in
// 32.32 fixed point (start and step truncated to it once, so a long run gathers no rounding).
// Between entries k and k + 1 the value is t[k] + (t[k + 1] - t[k]) frac, in float. Positions
// before 0 or after length - 1 give 0; entry k + 1 is read only for a nonzero fraction, so
// nothing outside t[0 .. length - 1] is read.

#include "kernels/KernelSlot.h"

#include <cstdint>

// float(1/32767) and float(1/8388607): the integer scales of sample conversion.
inline constexpr float kInt16SampleScale = 3.0518509e-05f;
inline constexpr float kInt24SampleScale = 1.1920930e-07f;

#define THRUMWELL_SAMPLE_KERNELS(X)                                                                          \
    X(ConvertInt16Frames, void,                                                                              \
      (float* const* channels, int32_t channelCount, const uint8_t* bytes, int32_t frameCount,               \
       int32_t frameSamples),                                                                                \
      Own)                                                                                                   \
    X(ConvertInt24Frames, void,                                                                              \
      (float* const* channels, int32_t channelCount, const uint8_t* bytes, int32_t frameCount,               \
       int32_t frameSamples),                                                                                \
      Own)                                                                                                   \
    X(ConvertBigEndianInt16Frames, void,                                                                     \
      (float* const* channels, int32_t channelCount, const uint8_t* bytes, int32_t frameCount,               \
       int32_t frameSamples),                                                                                \
      Own)                                                                                                   \
    X(ConvertBigEndianInt24Frames, void,                                                                     \
      (float* const* channels, int32_t channelCount, const uint8_t* bytes, int32_t frameCount,               \
       int32_t frameSamples),                                                                                \
      Own)                                                                                                   \
    X(ReadStepped, void,                                                                                     \
      (float* out, int32_t count, const float* table, int32_t length, double start, double step), Own)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_SAMPLE_KERNELS)
