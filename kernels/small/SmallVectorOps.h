#pragma once
// Small float vector operations, each called through its kernel slot.

#include "kernels/KernelSlot.h"

// y[i] += x[i] * c
extern KernelSlot<void(float* y, const float* x, int32_t count, float c)> AddScaled;
