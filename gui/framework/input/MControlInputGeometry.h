#pragma once

// Point and rectangle steps the input dispatch files share.

#include "graphics/raster/MRect.h"

namespace MControlInputGeometry
{
inline MPoint Minus(MPoint a, MPoint b)
{
    return MPoint{a.x - b.x, a.y - b.y};
}

inline MPoint Plus(MPoint a, MPoint b)
{
    return MPoint{a.x + b.x, a.y + b.y};
}

inline bool Inside(const MRect& rect, MPoint point)
{
    return !rect.IsEmpty() && point.x >= rect.left && point.x <= rect.right && point.y >= rect.top &&
           point.y <= rect.bottom;
}
} // namespace MControlInputGeometry
