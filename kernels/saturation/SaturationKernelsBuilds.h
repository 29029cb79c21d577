/*
 * Declares the same set of saturation kernels in three namespaces, one per instruction set, so
 * that code can name a particular build directly. The group list feeds each curve word to the
 * group macro, which emits five signatures, and the build macro wraps them all in a namespace
 * together with a selector. A curve added to the list is therefore declared in every build at
 * once.
 */
#pragma once
// The three builds of the saturation kernels and their selector (for the slot definition and
// the tests).

#include "kernels/saturation/SaturationKernels.h"

// Every curve group: its shape word, as used in the kernel names.
#define THRUMWELL_SATURATION_GROUPS(X)                                                                       \
    X(Sine) X(Polynomial) X(Parabola) X(Rational) X(Tanh) X(CubicRational) X(Arctangent)

#define THRUMWELL_SATURATION_DECLARE_KERNEL(name)                                                            \
    void name(const SaturationShaperRecord* record, SaturationHistory* history, const float* input,          \
              float* output, int32_t count);
// Pastes the curve word into the names: Tanh gives SaturateTanh, SaturateTanhFold,
// SaturateTanhKnee, SaturateTanhKneeFold and SaturateTanhAntialiased. The antialiased form has no
// knee or fold variant here.
#define THRUMWELL_SATURATION_DECLARE_GROUP(word)                                                             \
    THRUMWELL_SATURATION_DECLARE_KERNEL(Saturate##word)                                                      \
    THRUMWELL_SATURATION_DECLARE_KERNEL(Saturate##word##Fold)                                                \
    THRUMWELL_SATURATION_DECLARE_KERNEL(Saturate##word##Knee)                                                \
    THRUMWELL_SATURATION_DECLARE_KERNEL(Saturate##word##KneeFold)                                            \
    THRUMWELL_SATURATION_DECLARE_KERNEL(Saturate##word##Antialiased)

#define THRUMWELL_SATURATION_BUILD(ns)                                                                       \
    namespace ns                                                                                             \
    {                                                                                                        \
    THRUMWELL_SATURATION_GROUPS(THRUMWELL_SATURATION_DECLARE_GROUP)                                          \
    SaturationBlockKernel SelectSaturationKernel(uint8_t antiAliased, uint8_t knee, uint8_t fold,            \
                                                 int32_t type);                                              \
    }

// The helper macros are undefined after these lines, but the group list stays defined for the
// including file.
THRUMWELL_SATURATION_BUILD(kernel_sse2)
THRUMWELL_SATURATION_BUILD(kernel_avx2)
THRUMWELL_SATURATION_BUILD(kernel_avx512)
#undef THRUMWELL_SATURATION_BUILD
#undef THRUMWELL_SATURATION_DECLARE_GROUP
#undef THRUMWELL_SATURATION_DECLARE_KERNEL
