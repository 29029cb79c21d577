/*
 * Clips segments to integer and floating-point rectangles and does the arithmetic on integer ones.
 * Both ClipLine versions order the ends by x, reject through OutCode, cut at left and right, take
 * the codes again, then cut at top and bottom. The points are changed in place, so even a rejected
 * segment may come back moved.
 */
#include "graphics/raster/MRect.h"

#include <algorithm>
#include <utility>

namespace
{
// One bit per edge the point lies beyond, 0 when inside or on an edge. A bit shared by both ends
// means the whole segment lies beyond that edge.
template <typename R, typename P> int32_t OutCode(const R& r, const P& p)
{
    return (p.x < r.left ? 1 : 0) | (p.x > r.right ? 2 : 0) | (p.y < r.top ? 4 : 0) |
           (p.y > r.bottom ? 8 : 0);
}

// a * b / c with the product in 64 bits (each factor a 33-bit difference at most). The
// moved coordinate lies between the segment's two ends, so it fits 32 bits again.
int64_t MulDiv(int64_t a, int64_t b, int64_t c)
{
    return a * b / c;
}
} // namespace

bool MRect::ClipLine(MPoint& p1, MPoint& p2) const
{
    if (IsEmpty())
        return false;
    if (p1.x > p2.x)
        std::swap(p1, p2);
    int32_t c1 = OutCode(*this, p1), c2 = OutCode(*this, p2);
    if (c1 & c2)
        return false;
    int32_t c = c1 | c2;
    // Differences are taken in 64 bits: coordinates at both ends of the range still clip.
    const auto diff = [](int32_t a, int32_t b) { return int64_t(a) - b; };
    // After the swap only p1 can be left of the rectangle and only p2 right of it, or the test
    // above would have rejected them. So p2.x exceeds p1.x and the divisor is not 0. With left 0,
    // (-5, 0) to (5, 10) starts at (0, 5).
    if (c & 1)
    {
        p1.y = int32_t(int64_t(p1.y) + MulDiv(diff(p2.y, p1.y), diff(left, p1.x), diff(p2.x, p1.x)));
        p1.x = left;
    }
    if (c & 2)
    {
        p2.y = int32_t(int64_t(p2.y) - MulDiv(diff(p2.y, p1.y), diff(p2.x, right), diff(p2.x, p1.x)));
        p2.x = right;
    }
    // The cuts changed y, so the old codes no longer hold. In a rectangle from 0 to 9, (-5, 5) to
    // (5, 15) passes the first test, but its start moves to (0, 10) and both ends are now below.
    c1 = OutCode(*this, p1);
    c2 = OutCode(*this, p2);
    if (c1 & c2)
        return false;
    c = c1 | c2;
    if (c & 4)
    {
        // Exactly one end is above, so the y difference is not 0; ordering by x does not tell
        // which end it is.
        if (p1.y < top)
        {
            p1.x = int32_t(int64_t(p1.x) + MulDiv(diff(top, p1.y), diff(p2.x, p1.x), diff(p2.y, p1.y)));
            p1.y = top;
        }
        else
        {
            p2.x = int32_t(int64_t(p2.x) + MulDiv(diff(p2.x, p1.x), diff(top, p2.y), diff(p2.y, p1.y)));
            p2.y = top;
        }
    }
    if (c & 8)
    {
        if (p1.y > bottom)
        {
            p1.x = int32_t(int64_t(p1.x) - MulDiv(diff(p2.x, p1.x), diff(p1.y, bottom), diff(p2.y, p1.y)));
            p1.y = bottom;
        }
        else
        {
            p2.x = int32_t(int64_t(p2.x) - MulDiv(diff(p2.x, p1.x), diff(p2.y, bottom), diff(p2.y, p1.y)));
            p2.y = bottom;
        }
    }
    return true;
}

bool MRectF::ClipLine(MPointF& p1, MPointF& p2) const
{
    // Written as negated comparisons so that a NaN edge also counts as empty.
    if (!(right > left + 1e-10) || !(bottom > top + 1e-10))
        return false;
    if (p1.x > p2.x)
        std::swap(p1, p2);
    int32_t c1 = OutCode(*this, p1), c2 = OutCode(*this, p2);
    if (c1 & c2)
        return false;
    int32_t c = c1 | c2;
    if (c & 1)
    {
        p1.y = p1.y + (p2.y - p1.y) * (left - p1.x) / (p2.x - p1.x);
        p1.x = left;
    }
    if (c & 2)
    {
        p2.y = p2.y - (p2.y - p1.y) * (p2.x - right) / (p2.x - p1.x);
        p2.x = right;
    }
    c1 = OutCode(*this, p1);
    c2 = OutCode(*this, p2);
    if (c1 & c2)
        return false;
    c = c1 | c2;
    if (c & 4)
    {
        // p1 is not above, so p2 must be the end to move.
        if (p1.y >= top)
        {
            p2.x = p2.x + (p2.x - p1.x) * (top - p2.y) / (p2.y - p1.y);
            p2.y = top;
        }
        else
        {
            p1.x = p1.x + (top - p1.y) * (p2.x - p1.x) / (p2.y - p1.y);
            p1.y = top;
        }
    }
    if (c & 8)
    {
        if (p1.y <= bottom)
        {
            p2.x = p2.x + (p2.x - p1.x) * (p2.y - bottom) / (p1.y - p2.y);
            p2.y = bottom;
        }
        else
        {
            p1.x = p1.x + (p2.x - p1.x) * (p1.y - bottom) / (p1.y - p2.y);
            p1.y = bottom;
        }
    }
    return true;
}

MRect MUnionRect(const MRect& a, const MRect& b)
{
    // Without these tests the canonical empty rectangle would pull the corner to 0: joined with
    // (5, 5, 9, 9) it would give (0, 0, 9, 9).
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return MRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

MRect MIntersectRect(const MRect& a, const MRect& b)
{
    const MRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    // Edges that crossed, such as left 6 and right 4, are replaced, so callers can compare the
    // result with MRect{}.
    return r.IsEmpty() ? MRect{} : r;
}

bool MRectContains(const MRect& outer, const MRect& inner)
{
    return !outer.IsEmpty() && inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

MRect MOffsetRect(const MRect& rect, int32_t dx, int32_t dy)
{
    // A moved empty rectangle stays empty but no longer equals MRect{}; test it with IsEmpty.
    return MRect{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}
