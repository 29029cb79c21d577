#pragma once

// The masked-blit kernel family: one kernel per blend mode, each the mask walk with the
// point form of its mode's operator (coverage from the mask, colour from *colour). Copy
// writes every pixel of the clipped rectangle, the colour with alpha a even where the
// coverage is 0. Text output runs the same kernels per glyph with the mask position (0, 0).

#include "graphics/raster/MBlendMode.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <array>

class MAlphaMask;
class MBitmap;

using MAlphaMaskKernel = void (*)(MBitmap& target, MRect& dest, const MAlphaMask& mask, MPoint maskPosition,
                                  const MColor* colour);

// Indexed by mode; entry 0 (None) is null.
extern const std::array<MAlphaMaskKernel, kBlendModeCount> kAlphaMaskKernels;
