// What lies under a pointer in an envelope graph (points, curvature handles, smoothing rods,
// segments), the geometry of handles and rods that painting shares, and the cursor.

#include "gui/graphs/envelope/MEnvelopeGraph.h"

#include "core/errors/MException.h"
#include "core/threads/MLock.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

bool IsLocked(const MEnvelopePoint& p)
{
    return (p.flags & EnvelopePointFlags::Locked) != 0;
}

// A point fixed on one axis can still be dragged along the other, so only a locked point or one
// with both FixedX and FixedY set is passed over.
bool Grabbable(const MEnvelopePoint& p)
{
    constexpr uint8_t fixed = EnvelopePointFlags::FixedX | EnvelopePointFlags::FixedY;
    return !IsLocked(p) && (p.flags & fixed) != fixed;
}

// Types that offer neither a CurvatureX nor a CurvatureY value have nothing to drag, so no handle
// is hit for them.
bool HasHandle(int32_t type)
{
    return (EnvelopePointTypeInfo::Flags(type) &
            (EnvelopePointTypeInfo::CurvatureX | EnvelopePointTypeInfo::CurvatureY)) != 0;
}
} // namespace

// Returns the first match in curve order, so of several overlapping points the one with the lowest
// index wins. LeftDown calls this while it already holds the same lock exclusively, which makes
// the nested shared request rely on the lock being re-entrant.
int32_t MEnvelopeGraph::HitPoint(MGraphEditor& editor, bool touch, int32_t x, int32_t y, bool skipLocked)
{
    MLockGuard guard(m_envelope->lock, true, MLockGuard::Shared);
    // The test is a square around the point, not a circle: if ScaleX(6) gives 6, the mouse may be
    // 6 pixels off on each axis and a touch 12.
    const int32_t tolerance = editor.ScaleX(6) * (touch ? 2 : 1);
    const int32_t n = m_envelope->GetPointCount();
    for (int32_t i = 0; i < n; ++i)
    {
        const MEnvelopePoint& p = m_envelope->GetPoint(i);
        // Skipping instead of stopping lets a movable point be found beneath one that cannot be
        // moved.
        if (skipLocked && !Grabbable(p))
            continue;
        const int32_t px = int32_t(XToPixel(p.x)), py = int32_t(YToPixel(p.y));
        if (std::abs(px - x) <= tolerance && std::abs(py - y) <= tolerance)
            return i;
    }
    return -1;
}

// A handle belongs to the segment from point i to point i + 1, so the last point has none and a
// curve with fewer than two points gives -1.
int32_t MEnvelopeGraph::HitCurvatureHandle(MGraphEditor& editor, bool touch, int32_t x, int32_t y,
                                           bool skipLocked)
{
    MLockGuard guard(m_envelope->lock, true, MLockGuard::Shared);
    const int32_t tolerance = editor.ScaleX(4) * (touch ? 2 : 1);
    const int32_t n = m_envelope->GetPointCount();
    for (int32_t i = 0; i + 1 < n; ++i)
    {
        const MEnvelopePoint& p = m_envelope->GetPoint(i);
        // Only the lock counts here, not the fixed flags: dragging a handle changes the curvature
        // of a point and leaves its position alone.
        if (!HasHandle(p.type) || (skipLocked && IsLocked(p)))
            continue;
        double hx, hy;
        GetCurvatureHandle(*m_envelope, m_segments, i, hx, hy);
        const int32_t px = int32_t(XToPixel(hx)), py = int32_t(YToPixel(hy));
        if (std::abs(px - x) <= tolerance && std::abs(py - y) <= tolerance)
            return i;
    }
    return -1;
}

// Measures only the vertical distance between the pointer and the curve at the pointer's x, then
// returns the index of the segment's left point.
int32_t MEnvelopeGraph::HitSegment(MGraphEditor& editor, bool touch, int32_t x, int32_t y, bool skipLocked)
{
    MLockGuard guard(m_envelope->lock, true, MLockGuard::Shared);
    const int32_t n = m_envelope->GetPointCount();
    if (n < 2)
        return -1;
    const int32_t tolerance = editor.ScaleX(2) * (touch ? 2 : 1);
    const double vx = PixelToX(editor, x, false);
    m_segments.Build(*m_envelope, true, false);
    const double cy = YToPixel(m_segments.Value(vx));
    if (std::fabs(cy - y) > tolerance)
        return -1;
    // Relies on points sorted by x. With points at 0, 0.5 and 1 and vx 0.6 the index goes from -1
    // over 0 to 1 and stops there; of points sharing one x the last is taken.
    int32_t index = -1;
    while (index + 1 < n && m_envelope->GetPoint(index + 1).x <= vx)
        ++index;
    // Left of the first point the index stays -1, and from the last point on it is n - 1; neither
    // has a segment.
    if (index < 0 || index >= n - 1)
        return -1;
    // A segment drag works on both end points, so one locked end is enough to refuse it.
    if (skipLocked && (IsLocked(m_envelope->GetPoint(index)) || IsLocked(m_envelope->GetPoint(index + 1))))
        return -1;
    return index;
}

// Finds the point whose horizontal smoothing rod lies under the pointer. side is written only on a
// hit; callers must not read it after -1.
int32_t MEnvelopeGraph::HitSmoothing(MGraphEditor& editor, bool touch, int32_t x, int32_t y, int32_t& side,
                                     bool skipLocked)
{
    MLockGuard guard(m_envelope->lock, true, MLockGuard::Shared);
    const int32_t n = m_envelope->GetPointCount();
    if (n < 2)
        return -1;
    const int32_t k = touch ? 2 : 1;
    const int32_t vertical = editor.ScaleX(6) * k, horizontal = editor.ScaleX(8) * k;
    for (int32_t i = 0; i < n; ++i)
    {
        const MEnvelopePoint& p = m_envelope->GetPoint(i);
        if (skipLocked && IsLocked(p))
            continue;
        const int32_t px = int32_t(XToPixel(p.x)), py = int32_t(YToPixel(p.y));
        if (std::abs(py - y) > vertical)
            continue;
        double left, right;
        GetSmoothingRod(*m_envelope, i, left, right);
        const int32_t l = int32_t(XToPixel(left)), r = int32_t(XToPixel(right));
        // The area around the point itself counts too, so a rod of zero length can still be pulled
        // out. It is wider than the tolerance in HitPoint, which leaves a narrow strip beside the
        // point for callers that test points first.
        if (std::abs(px - x) <= horizontal || (x >= l && x <= r))
        {
            // A pointer exactly on the point's column counts as the right side.
            side = x < px ? 0 : 1;
            return i;
        }
    }
    return -1;
}

void MEnvelopeGraph::GetCurvatureHandle(int32_t index, double& x, double& y)
{
    MLockGuard guard(m_envelope->lock, true, MLockGuard::Shared);
    GetCurvatureHandle(*m_envelope, m_segments, index, x, y);
}

// Needs a point at index + 1 and takes no lock, so the caller must hold it or pass a private copy.
void MEnvelopeGraph::GetCurvatureHandle(const MEnvelope& curve, MEnvelopeSegments& segments, int32_t index,
                                        double& x, double& y, bool build)
{
    const MEnvelopePoint& a = curve.GetPoint(index);
    const MEnvelopePoint& b = curve.GetPoint(index + 1);
    if (EnvelopePointTypeInfo::Flags(a.type) & EnvelopePointTypeInfo::HandleOnCurve)
    {
        // On a nearly vertical segment the middle x does not single out one height on the curve,
        // so the mean of both ends is used instead.
        if (std::fabs(a.x - b.x) >= 1e-5)
        {
            x = (a.x + b.x) / 2;
            if (build)
                segments.Build(curve, true, false);
            y = segments.Value(x);
        }
        else
        {
            x = a.x;
            y = (a.y + b.y) / 2;
        }
        return;
    }
    // Curvature -1 puts the handle on a, 0 in the middle and 1 on b. With a.x 2, b.x 6 and cx 0.5
    // the result is (2 * 0.5 + 6 * 1.5) / 2 = 5. MoveDrag inverts this formula, so both must
    // change together.
    x = (a.x * (1 - a.cx) + b.x * (1 + a.cx)) / 2;
    y = (a.y * (1 - a.c) + b.y * (1 + a.c)) / 2;
}

// Gives the widest reach of a point's smoothing, halfway to each neighbour, so the reaches of
// adjacent points meet without overlapping. The curve needs at least two points.
void MEnvelopeGraph::GetSmoothingSpan(const MEnvelope& curve, int32_t index, double& left, double& right)
{
    const int32_t n = curve.GetPointCount();
    const MEnvelopePoint& p = curve.GetPoint(index);
    const bool hasPrevious = index > 0, hasNext = index + 1 < n;
    if (p.flags & EnvelopePointFlags::Proportional)
    {
        // The huge number stands for a missing neighbour, so the minimum picks the other side. For
        // a point at 4 between 0 and 10 the halves are 2 and 3, giving 2 to 6; without
        // Proportional the span is 2 to 7.
        const double a = hasPrevious ? (p.x - curve.GetPoint(index - 1).x) / 2 : 1.7e308;
        const double b = hasNext ? (curve.GetPoint(index + 1).x - p.x) / 2 : 1.7e308;
        const double h = std::min(a, b);
        left = p.x - h;
        right = p.x + h;
        return;
    }
    left = hasPrevious ? (curve.GetPoint(index - 1).x + p.x) / 2 : 0.0;
    right = hasNext ? (p.x + curve.GetPoint(index + 1).x) / 2 : 0.0;
    // An end point mirrors its only known side: a first point at 1 with the next at 3 has right 2
    // and therefore left 0.
    if (!hasPrevious)
        left = 2 * p.x - right;
    if (!hasNext)
        right = 2 * p.x - left;
}

// Scales each side of the span by its smoothing amount; LockSides applies the left amount to both.
// For a point at 4 with span 2 to 7 and SmoothX1 0.5, the rod starts at 3 and, with LockSides,
// ends at 5.5.
void MEnvelopeGraph::GetSmoothingRod(const MEnvelope& curve, int32_t index, double& left, double& right)
{
    double l, r;
    GetSmoothingSpan(curve, index, l, r);
    const MEnvelopePoint& p = curve.GetPoint(index);
    const double s = (p.flags & EnvelopePointFlags::LockSides) ? p.SmoothX1 : p.SmoothX2;
    left = p.x + (l - p.x) * p.SmoothX1;
    right = p.x + (r - p.x) * s;
}

// No exception leaves this method; after one, the result is -1, the same value CursorAt gives
// while Alt is held.
int32_t MEnvelopeGraph::GetCursor(MGraphEditor& editor, MPoint point, MCursorImage** image)
{
    (void)image;
    try
    {
        return CursorAt(editor, point);
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MEnvelopeGraph::GetCursor");
    }
    return -1;
}

int32_t MEnvelopeGraph::CursorAt(MGraphEditor& editor, MPoint point)
{
    enum
    {
        Arrow = 0,
        Link = 4,
        Pen = 6,
        Move = 9,
        ArrowUD = 11,
        ArrowLR = 12,
        Hollow = 13
    };
    // During a drag the cursor follows the kind of drag of pointer 0, not what lies beneath, so it
    // stays the same when the pointer runs ahead of the dragged item.
    const EnvelopeDragState& drag = m_drag[0];
    if (drag.IsActive())
    {
        if (drag.fine)
            return Hollow;
        switch (drag.kind)
        {
        case EnvelopeDragKind::RubberBand:
            return Arrow;
        case EnvelopeDragKind::Point:
        case EnvelopeDragKind::Selection:
            return Move;
        case EnvelopeDragKind::Curvature:
            return Link;
        case EnvelopeDragKind::Segment:
            return ArrowUD;
        default:
            return ArrowLR;
        }
    }
    const uint8_t keys = editor.GetKeyState();
    if (keys & MInputEvent::Alt)
        return -1;
    // In drawing mode a press draws without any hit test, so none is made here either.
    if (m_envelope->DrawingMode)
        return Pen;
    // The order of tests matches that of a plain press in HandleEvent, also passing over locked
    // items, so the cursor announces what would be grabbed. Changing one order requires changing
    // the other.
    int32_t side = 0;
    if (HitPoint(editor, false, point.x, point.y, true) >= 0)
        return Move;
    if (HitCurvatureHandle(editor, false, point.x, point.y, true) >= 0)
        return Link;
    if (HitSmoothing(editor, false, point.x, point.y, side, true) >= 0)
        return ArrowLR;
    if (HitSegment(editor, false, point.x, point.y, true) >= 0)
        return ArrowUD;
    return (keys & MInputEvent::Ctrl) ? Pen : Arrow;
}
