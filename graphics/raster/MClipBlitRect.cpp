/*
 * Trims in a fixed order, first the clip's left and top, then a negative origin, then the clip's
 * right and bottom, then the source size, because each step starts from the corner the earlier
 * ones left.
 */
#include "graphics/raster/MClipBlitRect.h"

#include <algorithm>
#include <cstdint>

bool MClipBlitRect(MRect& dest, MPoint& origin, const MRect& clip, int32_t sourceWidth, int32_t sourceHeight)
{
    if (dest.IsEmpty())
        return true;
    // Coordinates are moved in 64 bits: an origin or edge near the end of the 32-bit range
    // must not wrap into the picture.
    int64_t left = dest.left, top = dest.top, right = dest.right, bottom = dest.bottom;
    int64_t sx = origin.x, sy = origin.y;
    if (clip.left > left)
    {
        sx += clip.left - left;
        left = clip.left;
    }
    if (clip.top > top)
    {
        sy += clip.top - top;
        top = clip.top;
    }
    // Only what the clip has not already absorbed moves dest: origin -3 with left 10 gives left 13
    // and origin 0.
    if (sx < 0)
    {
        left -= sx;
        sx = 0;
    }
    if (sy < 0)
    {
        top -= sy;
        sy = 0;
    }
    right = std::min<int64_t>(right, clip.right);
    bottom = std::min<int64_t>(bottom, clip.bottom);
    // With origin 2, left 10, right 20 and width 5, right becomes 12, showing source columns 2 to
    // 4.
    if (sx + (right - left) >= sourceWidth)
        right = left + (sourceWidth - sx) - 1;
    if (sy + (bottom - top) >= sourceHeight)
        bottom = top + (sourceHeight - sy) - 1;
    const auto narrow = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    dest = MRect{narrow(left), narrow(top), narrow(right), narrow(bottom)};
    origin = MPoint{narrow(sx), narrow(sy)};
    return right < left || bottom < top;
}
