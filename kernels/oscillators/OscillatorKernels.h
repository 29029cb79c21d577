#pragma once
// Wavetable reading, the phase ramp, the table oscillators and the 29 oscillator shape
// kernels, each called through its kernel slot:
//     const double next = PhaseRamp(phases, start, increment, count);
//     OscShapeBend(&table, out, phases, amounts, 30, count, false);
//
// The table is one cycle of kWavetableSize floats; entry i belongs to phase i/8192. Its owner
// keeps guard entries at -1, 8192 and 8193 (copies of 8191, 0 and 1 for a periodic table, the
// end values repeated otherwise); the vector blocks wrap every neighbour into the table, the
// last count mod 4 elements read the guards, so the two agree for a periodic table and differ
// only in the first interval and the last two otherwise.
//
// Float phases: any finite value reads the table at its fraction of a cycle (phase - floor),
// so phases above 1 play the table again and negative ones wrap from its end; a phase that is
// not finite gives 0. Fixed-point phases: one cycle is 2^32; a double start or increment keeps
// only its fraction (-0.25 runs backwards from the top of the cycle), and one that is not
// finite counts as 0. count <= 0 writes nothing (the phase kernels then return the start).
//
// Shape kernels: amounts[(i >> (shift & 31))] is the amount of sample i (shift 0: one per
// sample; 30: one for the whole block). The warped phase is written to out and read in place,
// with the cubic read when `cubic` is set. out may be the phases array except for the types
// whose step after the read looks at the phase again (5, 6, 7, 9, 10, 18); it never overlaps
// the amounts. The AVX2 and AVX-512 builds fuse products with the sums that take them and use
// the inline exponential, logarithm, power, sine and cosine in their vector blocks, so their
// results differ from the SSE2 build in the last bits.

#include "kernels/KernelSlot.h"

#include <cstdint>

inline constexpr int32_t kWavetableSize = 8192;

// What the readers receive for a table: the address of entry 0, guards around it.
struct WavetableRef
{
    const float* entries;
};

#define THRUMWELL_OSC_SHAPE_ARGUMENTS                                                                        \
    (const WavetableRef* table, float* out, const float* phases, const float* amounts, int32_t shift,        \
     int32_t count, bool cubic)

// X(name, result, (arguments), binding): see kernels/KernelSlot.h
#define THRUMWELL_WAVETABLE_KERNELS(X)                                                                       \
    /* out[i] = linear read at phases[i] (out may be phases) */                                              \
    X(WavetableReadLinear, void,                                                                             \
      (const WavetableRef* table, float* out, const float* phases, int32_t count), Own)                      \
    /* out[i] = 4-point Catmull-Rom read at phases[i] */                                                     \
    X(WavetableReadCubic, void, (const WavetableRef* table, float* out, const float* phases, int32_t count), \
      Own)                                                                                                   \
    /* out[i] = fixed-point phase start + i*increment as a float in 0..1; returns the next phase */          \
    X(PhaseRamp, double, (float* out, double start, double increment, int32_t count), Own)                   \
    /* out[i] = linear read at the fixed-point phase start + i*increment; returns the next phase */          \
    X(WavetableOscillatorLinear, double,                                                                     \
      (const WavetableRef* table, float* out, double start, double increment, int32_t count), Own)           \
    /* the same with the cubic read */                                                                       \
    X(WavetableOscillatorCubic, double,                                                                      \
      (const WavetableRef* table, float* out, double start, double increment, int32_t count), Own)

// Shape type t sits in slot t + 4. p is the phase, a the amount, T the table read, v = T(p).
#define THRUMWELL_OSC_SHAPE_KERNELS(X)                                                                       \
    /* 1: knee g = 0.01 + 0.98a: the first half of the table plays in 0..g, the second in g..1 */            \
    X(OscShapeBend, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                                \
    /* 2: p^k above a = 0.5, 1 - (1 - p)^k below, k = 2^|6a - 3| */                                          \
    X(OscShapePower, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                               \
    /* 3: p/g below g = 0.01 + 0.99a, else phase 0 */                                                        \
    X(OscShapeSqueeze, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                             \
    /* 4: p (1 + 15a) */                                                                                     \
    X(OscShapeMultiply, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                            \
    /* 5: type 4 faded in over the first quarter cycle and out over the last */                              \
    X(OscShapeMultiplyTaper, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                       \
    /* 6: type 4 under a Hann window over the cycle */                                                       \
    X(OscShapeMultiplyHann, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                        \
    /* 7: v sin(2 pi p (1 + 15a)) */                                                                         \
    X(OscShapeSineRing, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                            \
    /* 8: p + 15a p^2 */                                                                                     \
    X(OscShapeChirp, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                               \
    /* 9: type 8 with the end taper of type 5 */                                                             \
    X(OscShapeChirpTaper, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                          \
    /* 10: type 8 under the Hann window */                                                                   \
    X(OscShapeChirpHann, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                           \
    /* 11: S-curve 0.5 (2p)^k, mirrored above one half, k = e^(8a - 4) */                                    \
    X(OscShapeSymmetricPower, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                      \
    /* 12: p + a */                                                                                          \
    X(OscShapeOffset, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                              \
    /* 13: two cycles split at g = 0.01 + 0.98a */                                                           \
    X(OscShapeTwoCycle, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                            \
    /* 14: type 1 on the folded phase |2p - 1| */                                                            \
    X(OscShapeMirrorBend, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                          \
    /* 15: type 2 on the folded phase, clamped to 0..1 */                                                    \
    X(OscShapeMirrorPower, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                         \
    /* 16: p below a, max(1 - p, 0) from a on */                                                             \
    X(OscShapeReverseTail, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                         \
    /* 17: v + (T(max(1 - p, 0)) - v) a */                                                                   \
    X(OscShapeReverseBlend, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                        \
    /* 18: v where a >= p, else -v */                                                                        \
    X(OscShapeInvertTail, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                          \
    /* 19: v below t = 2a - 1, else 2a - v */                                                                \
    X(OscShapeFoldTop, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                             \
    /* 20: max(2a - 1, v) */                                                                                 \
    X(OscShapeClipBelow, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                           \
    /* 21: 0 where |v| < a */                                                                                \
    X(OscShapeDeadZone, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                            \
    /* 22: |v|^k with the sign of v, k = 20^(2a - 1) */                                                      \
    X(OscShapePowerShaper, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                         \
    /* 23: T(floor(p s)/s), s = 100a^2 + 2 steps */                                                          \
    X(OscShapeQuantize, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                            \
    /* 24: v T(p + a) */                                                                                     \
    X(OscShapeRingOffset, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                          \
    /* 25: v + (v T(max(1 - p, 0)) - v) a */                                                                 \
    X(OscShapeReverseRing, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                         \
    /* 26: v + (y - v) a, y = T(clamp(0.5v + 0.5, 0, 1)) */                                                  \
    X(OscShapeSelfIndexBlend, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                      \
    /* 27: as 26 with the value phase taken twice */                                                         \
    X(OscShapeSelfIndexBlendTwice, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                 \
    /* 28: T((clamp(v, -1, 1) + 1) d), d = 8a^2 + 0.5 */                                                     \
    X(OscShapeSelfIndexScaled, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)                                     \
    /* 29: the scaled value phase twice, d = 2a^2 + 0.5 */                                                   \
    X(OscShapeSelfIndexScaledTwice, void, THRUMWELL_OSC_SHAPE_ARGUMENTS, Own)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_WAVETABLE_KERNELS)
THRUMWELL_DECLARE_KERNELS(THRUMWELL_OSC_SHAPE_KERNELS)

using OscShapeSlot = KernelSlot<void THRUMWELL_OSC_SHAPE_ARGUMENTS>;

// The slot of shape type 1 to 29 (the renderer's type dispatch); nullptr for any other type.
OscShapeSlot* OscShapeSlotOfType(int32_t type);
