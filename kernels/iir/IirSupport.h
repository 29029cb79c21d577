#pragma once
// Baseline helpers of the IIR kernels (plain functions, shared by all three builds).

#include "kernels/iir/IirSections.h"

#include <cstdint>

// A chain is about to run `first` (and the section after it) separately although their
// states may still hold the merged layout: if so, the states start over from silence.
// `secondState` may be null (the section after it is no longer in the chain).
void IirReleasePairStates(MBiquad& first, MBiquadState* firstState, MBiquadState* secondState);

// The sections and matrices through their slots, called out of line from every build: a
// slot's call operator is inline code, which the wide builds must not instantiate.
namespace iirsupport
{
void ProcessBiquadDouble(MBiquad* filter, MBiquadState* state, const double* input, double* output,
                         int32_t count);
void ProcessBiquadFloat(MBiquad* filter, MBiquadState* state, const float* input, float* output,
                        int32_t count);
void ProcessFourthOrderDouble(MBiquadCascadeBlock* block, FourthOrderState* state, double* data,
                              int32_t count);
void BuildBiquadBlockMatrix(MBiquad* filter);
void BuildFourthOrderBlockMatrix(MBiquadCascadeBlock* block);
} // namespace iirsupport
