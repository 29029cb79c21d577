#pragma once
// Baseline helpers of the IIR kernels (plain functions, shared by all three builds).

#include "kernels/iir/IirSections.h"

#include <cstdint>

// The sections and matrices through their slots, called out of line from every build: a
// slot's call operator is inline code, which the wide builds must not instantiate.
namespace iirsupport
{
void ProcessBiquadDouble(BiquadRecord* filter, MBiquadState* state, const double* input, double* output,
                         int32_t count);
void ProcessBiquadFloat(BiquadRecord* filter, MBiquadState* state, const float* input, float* output,
                        int32_t count);
void ProcessFourthOrderDouble(MBiquadCascadeBlock* block, FourthOrderState* state, double* data,
                              int32_t count);
void BuildBiquadBlockMatrix(BiquadRecord* filter);
void BuildFourthOrderBlockMatrix(MBiquadCascadeBlock* block);
} // namespace iirsupport
