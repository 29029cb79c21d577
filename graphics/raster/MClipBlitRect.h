#pragma once

// The geometry of every unscaled blit, on both drawers: the source pixel at `origin` lands on
// dest's top-left corner; dest is trimmed to the clip and to what a source of the given size
// can supply, the origin moving with the left and top edges (a negative origin moves dest
// instead). Worked in 64 bits, so edges anywhere in the 32-bit range neither wrap nor
// overflow. True when nothing is left.

#include "graphics/raster/MRect.h"

#include <cstdint>

bool MClipBlitRect(MRect& dest, MPoint& origin, const MRect& clip, int32_t sourceWidth, int32_t sourceHeight);
