/*
 * Declares one set of mixing kernels three times, in kernel_sse2, kernel_avx2 and kernel_avx512,
 * by expanding a single macro with each namespace name. Because the list is written once, the
 * signatures cannot drift apart between the builds, and code that picks a build changes only the
 * namespace it names. Two more functions are then declared in kernel_sse2 alone. The header holds
 * no definitions, so a kernel whose address is taken here must be defined in that same namespace
 * elsewhere.
 */
#pragma once
// The instruction-set builds of the mixing kernels (for the slot definitions and tests).

#include <cstdint>

// The argument ns becomes the namespace name, so a signature added or changed here changes in all
// three builds at once. A definition must match its parameter types exactly: one that takes float
// where this list says double is a separate overload, and a use of the declared one then fails at
// link time. The Ramped forms replace each single level with a start and step pair.
#define THRUMWELL_MIX_KERNELS_BUILD(ns)                                                                      \
    namespace ns                                                                                             \
    {                                                                                                        \
    void PanMix(float* out0, float* out1, const float* in0, const float* in1, int32_t count, float gain,     \
                float balance, uint8_t add, const float* gains);                                             \
    void PanMixRamped(float* out0, float* out1, const float* in0, const float* in1, int32_t count,           \
                      float gainStart, float gainStep, float balanceStart, float balanceStep, uint8_t add,   \
                      const float* gains);                                                                   \
    void PanMixEdgeGain(float* out0, float* out1, const float* in0, const float* in1, int32_t count,         \
                        float gain, float balance, float edgeGain, uint8_t add, const float* gains);         \
    void PanMixEdgeGainRamped(float* out0, float* out1, const float* in0, const float* in1, int32_t count,   \
                              float gainStart, float gainStep, float balanceStart, float balanceStep,        \
                              float edgeGainStart, float edgeGainStep, uint8_t add, const float* gains);     \
    void PanMixWidth(float* out0, float* out1, const float* in0, const float* in1, int32_t count,            \
                     float gain, float balance, float width, uint8_t add, const float* gains);               \
    void SwapVectors(float* a, float* b, int32_t count);                                                     \
    void MovingAverage(float* out, const float* in, int32_t count, int32_t width, uint8_t clampNegative);    \
    void WeightByPowers(float* out, const float* in, int32_t count, double x);                               \
    void BlendAddConstant(float* x, int32_t count, float source, float amount);                              \
    void BlendSubtractConstant(float* x, int32_t count, float source, float amount);                         \
    void BlendMaxConstant(float* x, int32_t count, float source, float amount);                              \
    void BlendMinConstant(float* x, int32_t count, float source, float amount);                              \
    void BlendMultiplyVector(float* x, const float* y, int32_t count, float amount);                         \
    void BlendSubtractVector(float* x, const float* y, int32_t count, float amount);                         \
    void BlendMaxVector(float* x, const float* y, int32_t count, float amount);                              \
    void BlendMinVector(float* x, const float* y, int32_t count, float amount);                              \
    void InterpolateCubicAtPositions(const float* source, float* out, const int64_t* positions,              \
                                     int32_t count);                                                         \
    void ResampleCubic(float* out, int32_t count, const float* source, int32_t lastReadable, double start,   \
                       double step);                                                                         \
    void SpectralTilt(float* out, const float* in, int32_t count, double slope, double sampleRate);          \
    void ShapedMixRamped(float* out, const float* dry, const float* shaped, int32_t count, double mixStart,  \
                         double mixStep, double biasStart, double biasStep);                                 \
    }

// The function names are the same in all three namespaces, so callers have to qualify them, as in
// kernel_avx2::PanMix. The expansions must stand before the #undef, which keeps the macro out of
// the files that include this header.
THRUMWELL_MIX_KERNELS_BUILD(kernel_sse2)
THRUMWELL_MIX_KERNELS_BUILD(kernel_avx2)
THRUMWELL_MIX_KERNELS_BUILD(kernel_avx512)
#undef THRUMWELL_MIX_KERNELS_BUILD

// Builds that exist once: the baseline's own add blend (the wide slots hold AddScaled) and
// the fixed-point ramp (bound at every level).
namespace kernel_sse2
{
// Takes the same parameters as the other vector blends, but kernel_avx2::BlendAddVector and its
// AVX-512 counterpart do not exist, so code that walks every build must treat this blend
// separately.
void BlendAddVector(float* x, const float* y, int32_t count, float amount);
// Only this namespace declares the ramp, so a binding for a wider level has to name kernel_sse2
// too.
int64_t FixedPointRamp(int64_t* positions, int32_t count, int64_t start, int64_t step, int64_t limit,
                       int32_t* produced);
} // namespace kernel_sse2
