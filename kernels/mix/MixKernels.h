#pragma once
// Mixing kernels: stereo pan and mix, swap, moving average, power weighting, the blend
// operators of parameter modulation, fixed-point cubic resampling, the spectral tilt and the
// ramped dry/wet mix of shaped samples.
// Each is called through its kernel slot. Counts are signed; a count of 0 or less touches
// nothing. Arrays need no alignment.

#include "kernels/KernelSlot.h"

// Stereo pan and mix. From gain g and balance b (-1 all to output 0, +1 all to output 1,
// not clamped) come four coefficients cXY, the share of input Y in output X:
//     b >= 0:  cLL = (1 - b) g, cLR = 0,      cRL = b g, cRR = g
//     b <  0:  cLL = g,         cLR = -b g,   cRL = 0,   cRR = (1 + b) g
// out0 = cLL A + cLR B, out1 = cRL A + cRR B with A = in0[i] (times gains[i] when gains is not
// null) and B likewise; `add` nonzero adds to the outputs instead of replacing them. Outputs
// may be the very arrays of the inputs, the two inputs may be one array (mono source); the
// two outputs must differ.
//   PanMixRamped: gain and balance ramp per sample: g = gainStart + i gainStep, b likewise.
//   PanMixEdgeGain: every coefficient times k = (edgeGain - 1) |b| + 1: the level at full
//     balance is edgeGain.
//   PanMixEdgeGainRamped: gain, balance and edge gain ramped per sample; k multiplies each
//     output sum.
//   PanMixWidth: a stereo width matrix (rows of unit length: 1 identity, 0 mono, -1 exchange)
//     before the balance, both folded into four coefficients once per call.
//
// SwapVectors exchanges a[i] and b[i].
//
// MovingAverage: centred moving average of `width` samples (even widths reach one sample less
// forward), divided by width also where the window is cut at the block edges (zero padding).
// Running sums carry the window, so the result follows the input only to the rounding of float
// differences. `out` must not overlap `in`. A width below 1 is taken as 1. With
// clampNegative, outputs below 0 become 0.
//
// WeightByPowers: out[i] = in[i] x^i, the powers carried by repeated multiplication in double;
// in place allowed. Identical in every build.
//
// Blend operators of parameter modulation, all in place on x. Constant source:
//     add x + s a, subtract x - s a (s a rounded once),
//     max / min x + (m - x) a with m the larger / smaller of s and x.
// Per-sample source y (may be x itself):
//     multiply x + (x y - x) a, add x + y a, subtract x - y a, max / min as above.
// Which operand max and min keep for a NaN differs between builds. The add blend computes
// AddScaled's formula, so its wide builds are AddScaled's.
//
// FixedPointRamp: positions in 32.32 fixed point (upper half the signed sample index, lower
// half the fraction). Writes positions[i] = start + i step (wrapping); after each write it forms
// the next position, and when that exceeds `limit` (signed) it stores i into *produced and
// returns it: the last position written is then not counted. Otherwise *produced = count.
// Returns the position after the last one written (start, with *produced = count, for a
// count of 0 or less). Integer work only: one (SSE2) build serves every processor.
//
// ResampleCubic reads `source` at positions start + i step (in samples, kept in 32.32 fixed
// point) with a four-point Catmull-Rom cubic; reads stay within source[-1] ...
// source[lastReadable] (the caller keeps one readable sample before the first). The position
// ramp runs with the limit lastReadable - 1, so with start >= 0 and step > 0 (the mixing case)
// the outputs from the ramp's stop on are 0; any other position whose neighbours would leave
// that range gives 0 as well. Blocks of up to 1024 outputs use no heap; larger ones allocate
// their positions.
//
// SpectralTilt: out[i] = in[i] (f_i / 20 Hz)^(slope log2(10) / 20) with f_i = i sampleRate /
// (2 count), the gain 1 at or below 20 Hz: a tilt of `slope` dB per octave over a half
// spectrum of count bins. In place allowed.
//
// ShapedMixRamped: the saturation shaper's dry/wet mix with its even-harmonic term, mix and
// weight ramping per sample: with x = dry[i], w = shaped[i], d = w - x and e = min(|d|, |w|),
//     out[i] = (e e b + d) m + x,  m = float(mixStart + i mixStep),  b = float(biasStart + i biasStep),
// one rounding per product-sum in the wide builds. out may be dry or shaped.

#define THRUMWELL_PAN_MIX_ARGUMENTS(...)                                                                     \
    (float* out0, float* out1, const float* in0, const float* in1, int32_t count, __VA_ARGS__, uint8_t add,  \
     const float* gains)
#define THRUMWELL_BLEND_CONSTANT_ARGUMENTS (float* x, int32_t count, float source, float amount)
#define THRUMWELL_BLEND_VECTOR_ARGUMENTS (float* x, const float* y, int32_t count, float amount)

#define THRUMWELL_MIX_KERNELS(X)                                                                             \
    X(PanMix, void, THRUMWELL_PAN_MIX_ARGUMENTS(float gain, float balance), Own)                             \
    X(PanMixRamped, void,                                                                                    \
      THRUMWELL_PAN_MIX_ARGUMENTS(float gainStart, float gainStep, float balanceStart, float balanceStep),   \
      Own)                                                                                                   \
    X(PanMixEdgeGain, void, THRUMWELL_PAN_MIX_ARGUMENTS(float gain, float balance, float edgeGain), Own)     \
    X(PanMixEdgeGainRamped, void,                                                                            \
      THRUMWELL_PAN_MIX_ARGUMENTS(float gainStart, float gainStep, float balanceStart, float balanceStep,    \
                                  float edgeGainStart, float edgeGainStep),                                  \
      Own)                                                                                                   \
    X(PanMixWidth, void, THRUMWELL_PAN_MIX_ARGUMENTS(float gain, float balance, float width), Own)           \
    X(SwapVectors, void, (float* a, float* b, int32_t count), Own)                                           \
    X(MovingAverage, void,                                                                                   \
      (float* out, const float* in, int32_t count, int32_t width, uint8_t clampNegative), Own)               \
    X(WeightByPowers, void, (float* out, const float* in, int32_t count, double x), Own)                     \
    X(BlendAddConstant, void, THRUMWELL_BLEND_CONSTANT_ARGUMENTS, Own)                                       \
    X(BlendSubtractConstant, void, THRUMWELL_BLEND_CONSTANT_ARGUMENTS, Own)                                  \
    X(BlendMaxConstant, void, THRUMWELL_BLEND_CONSTANT_ARGUMENTS, Own)                                       \
    X(BlendMinConstant, void, THRUMWELL_BLEND_CONSTANT_ARGUMENTS, Own)                                       \
    X(BlendMultiplyVector, void, THRUMWELL_BLEND_VECTOR_ARGUMENTS, Own)                                      \
    X(BlendAddVector, void, THRUMWELL_BLEND_VECTOR_ARGUMENTS, AddScaledWhenWide)                             \
    X(BlendSubtractVector, void, THRUMWELL_BLEND_VECTOR_ARGUMENTS, Own)                                      \
    X(BlendMaxVector, void, THRUMWELL_BLEND_VECTOR_ARGUMENTS, Own)                                           \
    X(BlendMinVector, void, THRUMWELL_BLEND_VECTOR_ARGUMENTS, Own)                                           \
    X(FixedPointRamp, int64_t,                                                                               \
      (int64_t * positions, int32_t count, int64_t start, int64_t step, int64_t limit, int32_t * produced),  \
      Sse2ServesAll)                                                                                         \
    X(ResampleCubic, void,                                                                                   \
      (float* out, int32_t count, const float* source, int32_t lastReadable, double start, double step),     \
      Own)                                                                                                   \
    X(SpectralTilt, void, (float* out, const float* in, int32_t count, double slope, double sampleRate),     \
      Own)                                                                                                   \
    X(ShapedMixRamped, void,                                                                                 \
      (float* out, const float* dry, const float* shaped, int32_t count, double mixStart, double mixStep,    \
       double biasStart, double biasStep),                                                                   \
      Own)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_MIX_KERNELS)

using BlendConstantFn = void THRUMWELL_BLEND_CONSTANT_ARGUMENTS;
using BlendVectorFn = void THRUMWELL_BLEND_VECTOR_ARGUMENTS;

// The resampler's reading step, shared by nothing else: each build calls its own.
namespace kernel_sse2
{
void InterpolateCubicAtPositions(const float* source, float* out, const int64_t* positions, int32_t count);
}
namespace kernel_avx2
{
void InterpolateCubicAtPositions(const float* source, float* out, const int64_t* positions, int32_t count);
}
namespace kernel_avx512
{
void InterpolateCubicAtPositions(const float* source, float* out, const int64_t* positions, int32_t count);
}
