#pragma once
// Baseline helpers of the IIR kernels (plain functions, shared by all three builds).

#include "kernels/iir/IirSections.h"

#include <cstdint>

// Whole-array conversions and copies the chains need. Plain loops until the project's vector
// library takes them over.
void IirFloatToDouble(double* output, const float* input, int32_t count);
// Rounds to nearest; values beyond the float range become the largest float of their sign.
void IirDoubleToFloat(float* output, const double* input, int32_t count);
void IirCopyFloat(float* output, const float* input, int32_t count);

// A chain is about to run `first` (and the section after it) separately although their
// states may still hold the merged layout: if so, the states start over from silence.
// `secondState` may be null (the section after it is no longer in the chain).
void IirReleasePairStates(MBiquad& first, MBiquadState* firstState, MBiquadState* secondState);
