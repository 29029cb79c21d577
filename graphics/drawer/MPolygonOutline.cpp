/*
 * Turns a drawer's integer or real points into the 64-bit outline a polygon fill consumes,
 * refilling the caller's vector from scratch; the real-point version converts through
 * MOutlinePointOf and gives up at the first point it refuses.
 */
#include "graphics/drawer/MPolygonOutline.h"

#include <algorithm>
#include <cmath>

void MOutlineOf(const MPointArray& points, MPoint offset, std::vector<MOutlinePoint>& outline)
{
    outline.clear();
    // A negative count is raised to 0 first, since as a size_t it would be a huge reservation.
    outline.reserve(size_t(std::max(points.GetCount(), 0)));
    for (int32_t i = 0; i < points.GetCount(); ++i)
        outline.emplace_back(int64_t(points[i].x) + offset.x, int64_t(points[i].y) + offset.y);
}

bool MOutlinePointOf(MPointF point, MPoint offset, MOutlinePoint& out)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return false;
    // Clamping must precede the cast, because converting a double beyond int64_t's range is
    // undefined: 1e30 becomes 2^33, while -2.7 becomes -2.
    const auto truncated = [](double v) {
        constexpr double kFar = 8589934592.0; // 2^33
        return int64_t(std::clamp(std::trunc(v), -kFar, kFar));
    };
    out = MOutlinePoint{truncated(point.x + offset.x), truncated(point.y + offset.y)};
    return true;
}

bool MOutlineOf(const MPointFArray& points, MPoint offset, std::vector<MOutlinePoint>& outline)
{
    outline.clear();
    outline.reserve(size_t(std::max(points.GetCount(), 0)));
    for (int32_t i = 0; i < points.GetCount(); ++i)
    {
        MOutlinePoint p;
        if (!MOutlinePointOf(points[i], offset, p))
        {
            outline.clear();
            return false;
        }
        outline.push_back(p);
    }
    return true;
}
