#pragma once
// Block saturation kernels: seven curve groups, each with an anti-aliased kernel and four
// others (plain, fold, knee, knee and fold), all worked a vector at a time. They have no
// slots of their own: the saturation shaper asks SelectSaturationKernel, which is bound
// through its slot, so the kernels it returns belong to the build the slot chose.

#include "kernels/KernelSlot.h"

#include <cstdint>

// The leading fields of the saturation shaper, as the kernels read them (never written by
// a kernel). The shaper derives from this record and keeps its workers after it.
struct SaturationShaperRecord
{
    float mix = 1.0f;          // weight of the shaped difference
    float amount = 0.0f;       // knee threshold A
    float bias = 0.0f;         // weight of the even-harmonic term
    int32_t type = -1;         // shape type of the last set-up
    bool antiAliased = true;   // the anti-aliased kernel was chosen
    bool normalize = true;     // set-up's normalising option
    float rawEdgeValue = 0.0f; // the curve at 1 - A
    float gain = 0.0f;         // G
    float edgeValue = 0.0f;    // E, held for |x| >= 1 by the non-folding kernels
    float inputScale = 0.0f;   // S_in
    float outputScale = 0.0f;  // S_out
    float foldScale = 0.0f;    // N = min(1/(1 - A), 100000)
};

// Per-channel history of an anti-aliased kernel, carried from block to block.
struct SaturationHistory
{
    double previousInput = 0.0;    // previous scaled input
    double previousIntegral = 0.0; // antiderivative at it
    double previousSlope = 0.0;    // last difference quotient (the shaped value before G)
};

using SaturationBlockKernel = void (*)(const SaturationShaperRecord* record, SaturationHistory* history,
                                       const float* input, float* output, int32_t count);

// Every curve group: its shape word, as used in the kernel names.
#define THRUMWELL_SATURATION_GROUPS(X)                                                                       \
    X(Sine) X(Polynomial) X(Parabola) X(Rational) X(Tanh) X(CubicRational) X(Arctangent)

// The kernel for a shape type 0 to 8 and the options (a flag byte counts as set when it is
// nonzero); null for any other type. Types 7 and 8 share the kernels of types 1 and 6.
#define THRUMWELL_SATURATION_KERNELS(X)                                                                      \
    X(SelectSaturationKernel, SaturationBlockKernel,                                                         \
      (uint8_t antiAliased, uint8_t knee, uint8_t fold, int32_t type), Own)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_SATURATION_KERNELS)

// The block kernels of each build, returned by that build's selector.
#define THRUMWELL_SATURATION_DECLARE_KERNEL(name)                                                            \
    void name(const SaturationShaperRecord* record, SaturationHistory* history, const float* input,          \
              float* output, int32_t count);
#define THRUMWELL_SATURATION_DECLARE_GROUP(word)                                                             \
    THRUMWELL_SATURATION_DECLARE_KERNEL(Saturate##word)                                                      \
    THRUMWELL_SATURATION_DECLARE_KERNEL(Saturate##word##Fold)                                                \
    THRUMWELL_SATURATION_DECLARE_KERNEL(Saturate##word##Knee)                                                \
    THRUMWELL_SATURATION_DECLARE_KERNEL(Saturate##word##KneeFold)                                            \
    THRUMWELL_SATURATION_DECLARE_KERNEL(Saturate##word##Antialiased)
namespace kernel_sse2
{
THRUMWELL_SATURATION_GROUPS(THRUMWELL_SATURATION_DECLARE_GROUP)
}
namespace kernel_avx2
{
THRUMWELL_SATURATION_GROUPS(THRUMWELL_SATURATION_DECLARE_GROUP)
}
namespace kernel_avx512
{
THRUMWELL_SATURATION_GROUPS(THRUMWELL_SATURATION_DECLARE_GROUP)
}
#undef THRUMWELL_SATURATION_DECLARE_GROUP
#undef THRUMWELL_SATURATION_DECLARE_KERNEL
