#pragma once
// A solid colour blended into 32-bit pixels through 8-bit coverage: the software drawer's
// masked blit in its most used mode (icons and glyphs), called through its kernel slot.
//     BlendColourByCoverage(row, coverage, count, colour);
// Pixels and the colour are words 0xAARRGGBB, never premultiplied. For each pixel the weight
// is a = ((colour alpha + 1) * coverage) >> 8 and every colour channel becomes
// (d * (255 - a) + s * a) >> 8, except that a = 0 keeps d and a = 255 gives s exactly; the
// pixel's alpha stays. count <= 0 changes nothing.

#include "kernels/KernelSlot.h"

#include <cstdint>

// The AVX2 build also serves AVX-512 processors (no AVX-512 build).
#define THRUMWELL_COVERAGE_BLEND_KERNELS(X)                                                                  \
    X(BlendColourByCoverage, void,                                                                           \
      (uint32_t * pixels, const uint8_t* coverage, int32_t count, uint32_t colour), Avx2ServesAvx512)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_COVERAGE_BLEND_KERNELS)
