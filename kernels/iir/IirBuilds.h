/*
 * Declares the same set of IIR kernel functions in three namespaces, one per instruction-set
 * build, so that a caller can name a particular build directly instead of going through a slot.
 * One macro holds the signatures and is expanded once per namespace, which keeps the three sets
 * identical.
 */
#pragma once
// The three builds of the IIR kernels (for the slot definitions, tests and benchmarks).

#include "kernels/iir/IirSections.h"

// The parameter types have to match the kernel list in IirSections.h: a differing type here would
// declare a separate overload, and the mismatch would surface only when a call to it fails to
// link.
#define THRUMWELL_IIR_BUILD(ns)                                                                              \
    namespace ns                                                                                             \
    {                                                                                                        \
    void ProcessBiquadDouble(BiquadRecord* filter, MBiquadState* state, const double* input, double* output, \
                             int32_t count);                                                                 \
    void ProcessBiquadFloat(BiquadRecord* filter, MBiquadState* state, const float* input, float* output,    \
                            int32_t count);                                                                  \
    double ProcessOnePoleFloat(float* output, const float* input, int32_t count, double k, double p,         \
                               double y);                                                                    \
    void ProcessFourthOrderDouble(MBiquadCascadeBlock* block, FourthOrderState* state, double* data,         \
                                  int32_t count);                                                            \
    void MergeBiquadPair(MBiquadCascadeBlock* block, const BiquadRecord* first, const BiquadRecord* second); \
    void BuildBiquadBlockMatrix(BiquadRecord* filter);                                                       \
    void BuildFourthOrderBlockMatrix(MBiquadCascadeBlock* block);                                            \
    void ProcessBiquadCascade(BiquadRecord* filters, MBiquadState* states, int32_t filterCount,              \
                              const float* input, float* output, int32_t count, uint8_t merge);              \
    void ProcessBiquadCascadeIndirect(BiquadRecord* const* filters, MBiquadState* const* states,             \
                                      int32_t filterCount, const float* input, float* output, int32_t count, \
                                      uint8_t merge);                                                        \
    }

// The kernel_avx512 set also declares BuildBiquadBlockMatrix, although that level binds the AVX2
// build; a declaration needs no definition as long as nothing calls it or takes its address.
THRUMWELL_IIR_BUILD(kernel_sse2)
THRUMWELL_IIR_BUILD(kernel_avx2)
THRUMWELL_IIR_BUILD(kernel_avx512)
#undef THRUMWELL_IIR_BUILD
