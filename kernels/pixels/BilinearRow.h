#pragma once
// One row of bilinear samples of a 32-bit image, the stretched blits' sampler, called through
// its kernel slot:
//     BilinearRowPixels(out, top, bottom, x0, weights, count, vertical);
// top and bottom are the two source rows the samples lie between. Sample i mixes the pixels
// x0[i] and x0[i] + 1 of each row across with the weight pair weights[i], then the two results
// down with the pair vertical. A pair is high << 16 | low, and each mix of bytes a and b is
// (a * low + b * high) >> 8 per channel (alpha too) in 16-bit arithmetic, so the pairs
// (255 - w, w), (256, 0) and (0, 256) give every sample of the single-sample path to the bit.
// count <= 0 writes nothing; out holds count pixels and may be a target row.

#include "kernels/KernelSlot.h"

#include <cstdint>

// The AVX2 build also serves AVX-512 processors (no AVX-512 build).
#define THRUMWELL_BILINEAR_ROW_KERNELS(X)                                                                    \
    X(BilinearRowPixels, void,                                                                               \
      (uint32_t * out, const uint32_t* top, const uint32_t* bottom, const int32_t* x0,                       \
       const uint32_t* weights, int32_t count, uint32_t vertical),                                           \
      Avx2ServesAvx512)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_BILINEAR_ROW_KERNELS)
