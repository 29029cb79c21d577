#pragma once
// A run of 32-bit pixels blended over a target run, the software drawer's blit of nearly every
// image (AlphaBlend), called through its kernel slot:
//     BlendPixelsOver(target, source, count, globalAlpha);
// Pixels are words 0xAARRGGBB, never premultiplied. For each pixel the weight is
// a = ((source alpha + 1) * globalAlpha) >> 8 and every colour channel becomes
// (d * (255 - a) + s * a) >> 8, except that a = 0 keeps d and a = 255 gives s exactly; the
// target's alpha stays. count <= 0 changes nothing.

#include "kernels/KernelSlot.h"

#include <cstdint>

// The AVX2 build also serves AVX-512 processors (no AVX-512 build).
#define THRUMWELL_ALPHA_BLEND_SPAN_KERNELS(X)                                                                \
    X(BlendPixelsOver, void,                                                                                 \
      (uint32_t * target, const uint32_t* source, int32_t count, uint32_t globalAlpha), Avx2ServesAvx512)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_ALPHA_BLEND_SPAN_KERNELS)
