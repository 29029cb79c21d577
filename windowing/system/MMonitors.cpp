/*
 * Picks a work area from a list of monitors by integer geometry on inclusive rectangles, without
 * state or system calls. With a point, the nearest bounds win; without one, the fallbacks end at
 * the first monitor, so a list that is not empty yields one of its own work areas.
 */
#include "windowing/system/MMonitors.h"

#include <cstdint>
#include <limits>

namespace
{
bool Holds(const MRect& r, MPoint p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// Squared distance from p to the nearest pixel of r (0 inside), in 64 bits: desktop
// coordinates may be anything a window was moved to.
int64_t DistanceSquared(const MRect& r, MPoint p)
{
    // Widened before subtracting, since a difference of two int32 values may not fit one. With
    // right 1919, x = 1929 gives 10.
    const int64_t dx = p.x < r.left ? int64_t(r.left) - p.x : p.x > r.right ? int64_t(p.x) - r.right : 0;
    const int64_t dy = p.y < r.top ? int64_t(r.top) - p.y : p.y > r.bottom ? int64_t(p.y) - r.bottom : 0;
    return dx * dx + dy * dy;
}
} // namespace

MRect MMonitorWorkArea(const std::vector<MMonitor>& monitors, const MPoint* point, const MRect& single)
{
    if (monitors.empty())
        return single;
    if (!point)
    {
        for (const MMonitor& m : monitors)
            if (m.primary)
                return m.workArea;
        for (const MMonitor& m : monitors)
            if (Holds(m.bounds, MPoint{0, 0}))
                return m.workArea;
        return monitors.front().workArea;
    }
    const MMonitor* chosen = &monitors.front();
    int64_t best = std::numeric_limits<int64_t>::max();
    for (const MMonitor& m : monitors)
    {
        const int64_t d = DistanceSquared(m.bounds, *point);
        // Strictly less, so of two monitors at the same distance the first listed stays chosen.
        if (d < best)
        {
            best = d;
            chosen = &m;
        }
    }
    return chosen->workArea;
}

MRect MMonitorWorkAreaWithin(const MRect& bounds, const MRect& desktopWorkArea)
{
    const MRect inside = MIntersectRect(bounds, desktopWorkArea);
    return inside.IsEmpty() ? bounds : inside;
}
