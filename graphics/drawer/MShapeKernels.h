#pragma once

// The kernel families of the drawn shapes, one kernel per blend mode, indexed by mode
// (entry 0, None, is null). Each kernel is one walk of MShapeWalks.h with the point form of
// its mode's operator: effective alpha a = ((colour alpha + 1) * coverage) >> 8; Copy
// replaces the pixel by the colour with alpha a.
//
// Every kernel writes only inside the target's clip rectangle, allocates nothing and never
// throws. None reads or changes a path's current point.

#include "graphics/raster/MBlendMode.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

class MBitmap;

// One-pixel anti-aliased segment, both end points included, ends in either order.
using MLineKernel = void (*)(MBitmap& target, MPoint from, MPoint to, const MColor* colour);
// Sub-pixel segment sampled at unit distances; non-finite ends draw nothing.
using MLineFKernel = void (*)(MBitmap& target, MPointF from, MPointF to, const MColor* colour);
// Outline of a normalised rectangle at full coverage.
using MRectangleKernel = void (*)(MBitmap& target, const MRect& rect, MColor colour);
// Every pixel of a normalised rectangle at full coverage. Copy, and AlphaBlend with an opaque
// colour, are bulk fills (MBitmap::FillRect: alpha included, the bitmap marked changed).
using MFillRectangleKernel = void (*)(MBitmap& target, MRect rect, MColor colour);

// Rounded shapes on a normalised rectangle; the radius is cut to half the smaller side and a
// negative one counts as 0.
using MRoundRectangleKernel = void (*)(MBitmap& target, const MRect& rect, int32_t radius, MColor colour);
// Anti-aliased circle outline; a negative radius draws the circle of its magnitude.
using MCircleKernel = void (*)(MBitmap& target, MPoint centre, int32_t radius, MColor colour);

// Filled disc with an anti-aliased rim; radius 0 or less draws nothing.
using MFillCircleKernel = void (*)(MBitmap& target, MPoint centre, int32_t radius, MColor colour);
// Closed outline through count points (x, y as 64-bit pairs) filled by the non-zero winding
// rule, outline included, every pixel at full coverage and changed at most once. Fewer than
// two points draw nothing; two draw their connecting line, one pixel a row. Allocates its
// edge table (the one shape kernel that does).
using MFillPolygonKernel = void (*)(MBitmap& target, const std::pair<int64_t, int64_t>* points, size_t count,
                                    MColor colour);

extern const std::array<MLineKernel, kBlendModeCount> kLineKernels;
extern const std::array<MLineFKernel, kBlendModeCount> kLineFKernels;
extern const std::array<MRectangleKernel, kBlendModeCount> kRectangleKernels;
extern const std::array<MFillRectangleKernel, kBlendModeCount> kFillRectangleKernels;
extern const std::array<MRoundRectangleKernel, kBlendModeCount> kRoundRectangleKernels;
extern const std::array<MRoundRectangleKernel, kBlendModeCount> kFillRoundRectangleKernels;
extern const std::array<MCircleKernel, kBlendModeCount> kCircleKernels;
extern const std::array<MFillCircleKernel, kBlendModeCount> kFillCircleKernels;
extern const std::array<MFillPolygonKernel, kBlendModeCount> kFillPolygonKernels;
