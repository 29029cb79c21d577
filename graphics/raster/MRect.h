#pragma once

// The small value types of images and drawing. MRect has inclusive edges: width = right -
// left + 1, empty when right < left or bottom < top, (0, 0, -1, -1) the canonical empty one.
// Products of two coordinate differences are formed in 64 bits, so coordinates anywhere in
// the 32-bit range clip correctly.

#include <cstdint>

struct MPoint
{
    int32_t x = 0, y = 0;
    constexpr bool operator==(const MPoint&) const = default;
};

struct MPointF
{
    double x = 0.0, y = 0.0;
    constexpr bool operator==(const MPointF&) const = default;
};

struct MSize
{
    int32_t width = 0, height = 0;
    constexpr bool operator==(const MSize&) const = default;
};

struct MRect
{
    int32_t left = 0, top = 0, right = -1, bottom = -1;

    constexpr bool IsEmpty() const { return right < left || bottom < top; }
    constexpr int64_t Width() const { return int64_t(right) - left + 1; }
    constexpr int64_t Height() const { return int64_t(bottom) - top + 1; }
    constexpr bool operator==(const MRect&) const = default;

    // Clips the segment p1-p2 to the rectangle (edges included). The points come back ordered
    // by increasing x whatever the result; false when nothing of the segment is inside.
    bool ClipLine(MPoint& p1, MPoint& p2) const;
};

struct MRectF
{
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;

    constexpr bool operator==(const MRectF&) const = default;
    // As MRect::ClipLine; a rectangle counts as empty unless right > left + 1e-10 and bottom >
    // top + 1e-10.
    bool ClipLine(MPointF& p1, MPointF& p2) const;
};

// Rectangle arithmetic on inclusive edges. An empty rectangle is the identity of a union, and an
// intersection that leaves nothing is the canonical empty rectangle.
MRect MUnionRect(const MRect& a, const MRect& b);
MRect MIntersectRect(const MRect& a, const MRect& b);
// True when inner lies inside a non-empty outer (edges included).
bool MRectContains(const MRect& outer, const MRect& inner);
// True when p lies inside r (edges included).
inline bool MRectContainsPoint(const MRect& r, MPoint p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
MRect MOffsetRect(const MRect& rect, int32_t dx, int32_t dy);
