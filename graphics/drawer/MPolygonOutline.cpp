#include "graphics/drawer/MPolygonOutline.h"

#include <algorithm>
#include <cmath>

void MOutlineOf(const MPointArray& points, MPoint offset, std::vector<MOutlinePoint>& outline)
{
    outline.clear();
    outline.reserve(size_t(std::max(points.GetCount(), 0)));
    for (int32_t i = 0; i < points.GetCount(); ++i)
        outline.emplace_back(int64_t(points[i].x) + offset.x, int64_t(points[i].y) + offset.y);
}

bool MOutlineOf(const MPointFArray& points, MPoint offset, std::vector<MOutlinePoint>& outline)
{
    const auto truncated = [](double v) {
        constexpr double kFar = 8589934592.0; // 2^33
        return int64_t(std::clamp(std::trunc(v), -kFar, kFar));
    };
    outline.clear();
    outline.reserve(size_t(std::max(points.GetCount(), 0)));
    for (int32_t i = 0; i < points.GetCount(); ++i)
    {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
        {
            outline.clear();
            return false;
        }
        outline.emplace_back(truncated(points[i].x + offset.x), truncated(points[i].y + offset.y));
    }
    return true;
}
