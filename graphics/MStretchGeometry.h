#pragma once

// The geometry of every stretched blit: the inclusive source rectangle maps its outermost
// pixels onto the outermost destination pixels; clipping shortens the destination without
// moving or rescaling the picture. Each source position is computed afresh in single
// precision: u = (x - left) * stepX + sourceLeft.

#include "graphics/MRect.h"

struct MStretchGeometry
{
    MRect dest;
    float sl = 0, st = 0;
    float stepX = 0, stepY = 0;

    float U(int32_t x) const { return float(x - dest.left) * stepX + sl; }
    float V(int32_t y) const { return float(y - dest.top) * stepY + st; }

    // Clips dest (in place) to the clip rectangle and to a source of the given size; false
    // when nothing is left to draw.
    bool Clip(MRect& destination, const MRect& clip, int32_t sourceWidth, int32_t sourceHeight,
              float sourceLeft, float sourceTop, float sourceRight, float sourceBottom);
};
