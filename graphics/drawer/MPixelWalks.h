#pragma once

// The drawing walks of the software drawer, each written once. A walk clips, then visits
// the target rows from top to bottom and in each row the columns from left to right, and
// hands every row to its sink as a span; the sink applies one blend mode's operator. A kernel
// is a walk plus the sink of its mode.

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"

// Mask walk: the mask's pixel at `origin` lands on dest's top-left corner; dest and origin
// are clipped with MBitmap::ClipBlitRect (dest in place). The sink is called as
//     sink(MColor* targetRow, const uint8_t* coverageRow, int32_t count)
template <typename Sink>
void WalkMask(MBitmap& target, MRect& dest, const MAlphaMask& mask, MPoint origin, Sink&& sink)
{
    if (target.ClipBlitRect(dest, mask, origin))
        return;
    const int32_t count = int32_t(dest.Width());
    for (int32_t y = dest.top; y <= dest.bottom; ++y)
        sink(&target.Pixel(dest.left, y), mask.Row(origin.y + (y - dest.top)) + origin.x, count);
    target.MarkChanged();
}
