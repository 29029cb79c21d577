#pragma once

// The kernel families of the bitmap blits, one kernel per blend mode, indexed by mode
// (entry 0, None, is null). Each kernel is one walk of MPixelWalks.h with the blit form of
// its mode's operator: effective alpha a = ((source alpha + 1) * g) >> 8, g the alpha byte of
// *colour. Copy writes the sample with alpha a, unmixed, except in the plain blit, whose
// Copy entry is MBitmap::CopyRect (alpha included, g unused).
//
// Every kernel clips dest in place, writes only inside the target's clip rectangle, reads
// only inside the source bitmap, allocates nothing and never throws.

#include "graphics/raster/MBlendMode.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <array>

class MBitmap;

// Tiles of sourceRect from the pattern origin (the destination's unclipped top-left corner).
using MPatBltKernel = void (*)(MBitmap& target, MRect& dest, const MBitmap& source, const MRect& sourceRect,
                               const MColor* colour, MPoint patternOrigin);
// Unscaled: the source pixel at sourcePosition lands on dest's top-left corner.
using MBitBltKernel = void (*)(MBitmap& target, MRect& dest, const MBitmap& source, MPoint sourcePosition,
                               const MColor* colour);
// Scaled; quality 0 nearest, 1 bilinear, 2 bicubic (a source under 2 x 2 is sampled nearest).
using MStretchBltKernel = void (*)(MBitmap& target, MRect& dest, const MBitmap& source, float sl, float st,
                                   float sr, float sb, const MColor* colour, int32_t quality);
// Fitted along x, rows repeated downwards from dest's top edge.
using MStretchBltHKernel = void (*)(MBitmap& target, MRect& dest, const MBitmap& source, float sl, int32_t st,
                                    float sr, int32_t sb, const MColor* colour);
// Fitted along y, columns repeated to the right from dest's left edge.
using MStretchBltVKernel = void (*)(MBitmap& target, MRect& dest, const MBitmap& source, int32_t sl, float st,
                                    int32_t sr, float sb, const MColor* colour);
// Turned by angle (radians; positive turns the picture counter-clockwise on the screen).
using MRotatedBltKernel = void (*)(MBitmap& target, MRect& dest, const MBitmap& source, float sl, float st,
                                   float sr, float sb, float angle, const MColor* colour);
// Stretched and unfiltered, only between the two angles (either order).
using MStretchBltArcKernel = void (*)(MBitmap& target, MRect& dest, const MBitmap& source, float sl, float st,
                                      float sr, float sb, double angle1, double angle2, const MColor* colour);

extern const std::array<MPatBltKernel, kBlendModeCount> kPatBltKernels;
extern const std::array<MBitBltKernel, kBlendModeCount> kBitBltKernels;
extern const std::array<MStretchBltKernel, kBlendModeCount> kStretchBltKernels;
extern const std::array<MStretchBltHKernel, kBlendModeCount> kStretchBltHKernels;
extern const std::array<MStretchBltVKernel, kBlendModeCount> kStretchBltVKernels;
extern const std::array<MRotatedBltKernel, kBlendModeCount> kRotatedBltKernels;
extern const std::array<MStretchBltArcKernel, kBlendModeCount> kStretchBltArcKernels;
