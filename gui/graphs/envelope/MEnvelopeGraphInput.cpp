// Pointer and keyboard editing of the envelope graph: selecting, dragging points, the
// selection, curvature, lines and smoothing, drawing and erasing strokes, inserting and
// removing points, and the context menu. Every pointer (0 the mouse, 1..15 touches) has its own
// drag state.
//
// Points change only under the curve's exclusive lock, and every notification goes out after
// the lock was released.

#include "gui/graphs/envelope/MEnvelopeGraph.h"

#include "core/errors/MException.h"
#include "core/threads/MLock.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace PF = EnvelopePointFlags;
constexpr uint8_t kFixed = PF::FixedX | PF::FixedY;

// True when at least one bit of the mask is set, so a combined mask asks for any of its flags, not
// for all of them.
bool Has(const MEnvelopePoint& p, uint8_t flag)
{
    return (p.flags & flag) != 0;
}

// Tests for both fixed bits together, because a point with one free axis can still be dragged.
bool Grabbable(const MEnvelopePoint& p)
{
    return !Has(p, PF::Locked) && (p.flags & kFixed) != kFixed;
}

// Stricter than Grabbable: a point fixed on just one axis may be dragged but is not removed by
// strokes or double clicks.
bool Free(const MEnvelopePoint& p)
{
    return !Has(p, PF::FixedX | PF::FixedY | PF::Locked);
}

// Finds a point by its address, because sorting can change its index during an edit. This depends
// on the curve keeping each point object in place when it sorts. The result -1, stored as a drag
// index, makes the drag idle.
int32_t IndexOf(MEnvelope& e, const MEnvelopePoint* point)
{
    for (int32_t i = 0; i < e.GetPointCount(); ++i)
        if (&e.GetPoint(i) == point)
            return i;
    return -1;
}

void SetSelected(MEnvelopePoint& p, bool on)
{
    p.flags = uint8_t(on ? p.flags | PF::Selected : p.flags & ~PF::Selected);
}

// Copies a shape setting of a dragged point to the other selected, unlocked points.
template <class F> void ForOtherSelected(MEnvelope& e, const MEnvelopePoint& source, F apply)
{
    // Nothing is copied unless the dragged point itself is selected together with at least one
    // other, so shaping an unselected point leaves the selection alone.
    if (!Has(source, PF::Selected) || e.CountSelectedPoints() < 2)
        return;
    for (int32_t i = 0; i < e.GetPointCount(); ++i)
    {
        MEnvelopePoint& q = e.GetPoint(i);
        if (&q != &source && Has(q, PF::Selected) && !Has(q, PF::Locked))
            apply(q);
    }
}
} // namespace

// Keeps exceptions from reaching the caller. After one, the event counts as handled, with the same
// 1 that HandleEvent returns for events it used.
int32_t MEnvelopeGraph::OnEvent(MGraphEditor& editor, MInputEvent& event)
{
    try
    {
        return HandleEvent(editor, event);
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MEnvelopeGraph::OnEvent");
    }
    return 1;
}

// Returns 1 for events it used and 0 for those it leaves to others. An active drag (index 0 or
// higher) and a stroke (idle drag with a button held) are told apart by the pointer's drag state,
// and that decides what a move does.
int32_t MEnvelopeGraph::HandleEvent(MGraphEditor& editor, MInputEvent& event)
{
    if (!m_envelope)
        return 0;
    MEnvelope& e = *m_envelope;
    const MPoint p{event.x - editor.windowPosition.x, event.y - editor.windowPosition.y};
    // Contact numbers above the last slot share it: contact 20 uses state 15.
    const int32_t pointer = std::clamp(event.contact, 0, kPointers - 1);
    const bool touch = pointer > 0;
    EnvelopeDragState& drag = m_drag[pointer];
    const uint8_t keys = event.state;
    const bool ctrl = keys & MInputEvent::Ctrl, alt = keys & MInputEvent::Alt, shift = keys & MInputEvent::Shift;
    const bool inside = p.x >= 0 && p.y >= 0 && p.x < editor.size.width && p.y < editor.size.height;

    switch (event.type)
    {
    case MInputEvent::LeftDown:
    {
        // Cleared before the bounds check, so a press outside the editor leaves the pointer idle.
        drag.Reset();
        drag.last = p;
        if (!inside)
            return 0;
        // A stroke leaves the drag idle on purpose: following moves then take the idle branch of
        // Move and extend it from drag.last.
        if (ctrl || e.DrawingMode)
        {
            DrawStroke(editor, pointer, p.x, p.y, p.x);
            return 1;
        }
        // Exclusive because a press may change selection flags, and because the index found must
        // still fit the curve when the flags are read. The hit tests lock again inside this scope.
        MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
        int32_t side = 0, i;
        if ((i = HitPoint(editor, touch, p.x, p.y, true)) >= 0)
        {
            drag.index = i;
            // Pressing one of several selected points moves them all; pressing any other point
            // drops the selection and moves that point alone.
            if (Has(e.GetPoint(i), PF::Selected) && e.CountSelectedPoints() >= 2)
                drag.kind = EnvelopeDragKind::Selection;
            else
            {
                drag.kind = EnvelopeDragKind::Point;
                e.DeselectAll();
            }
        }
        else if ((i = HitCurvatureHandle(editor, touch, p.x, p.y, true)) >= 0)
            drag.index = i, drag.kind = EnvelopeDragKind::Curvature;
        else if ((i = HitSmoothing(editor, touch, p.x, p.y, side, true)) >= 0)
            drag.index = i,
            drag.kind = side == 0 ? EnvelopeDragKind::SmoothingLeft : EnvelopeDragKind::SmoothingRight;
        else if ((i = HitSegment(editor, touch, p.x, p.y, true)) >= 0)
            drag.index = i, drag.kind = EnvelopeDragKind::Segment;
        else
        {
            // Zero does not name a point here; it only makes IsActive true for the rubber band.
            drag.index = 0;
            drag.kind = EnvelopeDragKind::RubberBand;
            // The corners are kept in curve values, with elements 0 and 1 as the anchor and 2 and
            // 3 as the corner that follows the pointer. Both start equal, so the rectangle begins
            // empty.
            m_rubber[0] = m_rubber[2] = PixelToX(editor, p.x, false);
            m_rubber[1] = m_rubber[3] = PixelToY(editor, p.y, false);
            if (!shift)
                e.DeselectAll();
            editor.Invalidate();
        }
        return 1;
    }
    case MInputEvent::RightDown:
        drag.Reset();
        // Without Ctrl the press is left unhandled, and the release opens the menu in OnRightUp.
        if (!ctrl)
            return 0;
        drag.last = p;
        EraseStroke(editor, pointer, p.x, p.y, p.x);
        return 1;
    case MInputEvent::MiddleDown:
        drag.last = p;
        DrawStroke(editor, pointer, p.x, p.y, p.x);
        return 1;
    case MInputEvent::LeftUp:
    {
        const bool wasActive = drag.IsActive();
        if (wasActive)
        {
            const EnvelopeDragKind kind = drag.kind;
            // Only the index is cleared. A full Reset would also lose the pending change that
            // FireDeferred looks at below.
            drag.index = -1;
            if (kind == EnvelopeDragKind::RubberBand)
            {
                MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
                // Shift adds the enclosed points to the existing selection; without it they
                // replace it.
                if (!shift)
                    e.DeselectAll();
                // The user may pull the rectangle in any direction, so the corners are ordered
                // before the comparison.
                const double x1 = std::min(m_rubber[0], m_rubber[2]), x2 = std::max(m_rubber[0], m_rubber[2]);
                const double y1 = std::min(m_rubber[1], m_rubber[3]), y2 = std::max(m_rubber[1], m_rubber[3]);
                m_rubber[0] = x1, m_rubber[1] = y1, m_rubber[2] = x2, m_rubber[3] = y2;
                for (int32_t i = 0; i < e.GetPointCount(); ++i)
                {
                    MEnvelopePoint& q = e.GetPoint(i);
                    // The small slack, in curve units, keeps points lying exactly on an edge
                    // inside despite rounding.
                    if (x1 <= q.x + 1e-10 && q.x <= x2 + 1e-10 && y1 <= q.y + 1e-10 && q.y <= y2 + 1e-10)
                        SetSelected(q, true);
                }
            }
            editor.Invalidate();
        }
        // Asked even when no drag was active, because a finished stroke is idle but may have left
        // a deferred notification. This runs after the lock scope above has ended.
        if (FireDeferred(drag))
            return 1;
        return wasActive ? 1 : 0;
    }
    case MInputEvent::RightUp:
        return OnRightUp(editor, event, drag, p);
    case MInputEvent::MiddleUp:
        return FireDeferred(drag) ? 1 : 0;
    // A double click tries three things in turn: remove the point under the pointer, reset the
    // curvature or smoothing under it, and otherwise insert a new point.
    case MInputEvent::LeftDoubleClick:
    {
        if (!inside)
            return 0;
        if (RemovePointAt(editor, pointer, p.x, p.y))
        {
            NotifyChanged();
            return 1;
        }
        // The index is carried out of the locked scope so that the notification can be sent after
        // the release; -1 means nothing was reset.
        int32_t changedIndex = -1;
        {
            MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
            int32_t side = 0, i;
            if ((i = HitCurvatureHandle(editor, touch, p.x, p.y, true)) >= 0)
            {
                // Zero puts a handle placed by curvature back in the middle between its two
                // points.
                e.GetPoint(i).cx = e.GetPoint(i).c = 0;
                changedIndex = i;
            }
            else if ((i = HitSmoothing(editor, touch, p.x, p.y, side, true)) >= 0)
            {
                e.GetPoint(i).SmoothX1 = e.GetPoint(i).SmoothX2 = 0;
                changedIndex = i;
            }
            else
                e.DeselectAll();
            if (changedIndex >= 0)
                e.Update();
        }
        if (changedIndex >= 0)
        {
            editor.Invalidate();
            NotifyPointChanged(changedIndex);
        }
        else
            InsertPoint(editor, pointer, p.x, p.y, 0, true);
        return 1;
    }
    case MInputEvent::Move:
    {
        editor.Invalidate();
        // An idle pointer with a button held is in a stroke: the middle button draws at any time,
        // the left one in drawing mode or with Ctrl, and the right one erases with Ctrl.
        if (!drag.IsActive())
        {
            if (keys & MInputEvent::MiddleButton)
                DrawStroke(editor, pointer, p.x, p.y, drag.last.x);
            else if (keys & MInputEvent::LeftButton)
            {
                if (!(e.DrawingMode || ctrl))
                    return 0;
                DrawStroke(editor, pointer, p.x, p.y, drag.last.x);
            }
            else if ((keys & MInputEvent::RightButton) && ctrl)
                EraseStroke(editor, pointer, p.x, p.y, drag.last.x);
            else
                return 0;
            // Updated only after the stroke was applied, since the stroke needs the previous x to
            // cover the columns between two events.
            drag.last = p;
            return 1;
        }
        // Cleared for every move and set again by MoveDrag while a fine modifier is held, so
        // releasing the key returns to normal dragging at the next move.
        drag.fine = false;
        MoveDrag(editor, drag, p, keys);
        // A fine drag puts the mouse back at its last position, so it is not stopped by the edge
        // of the screen; the returned position is the base for the next distance. A touch cannot
        // be put back, so its own position is used.
        if (drag.fine && (p.x != drag.last.x || p.y != drag.last.y))
            drag.last = touch ? p : editor.SetMousePosition(drag.last, p, false);
        else
            drag.last = p;
        return 1;
    }
    case MInputEvent::Wheel:
    {
        if (ctrl || alt || shift || e.DrawingMode)
            return 0;
        int32_t side = 0;
        const int32_t hit = HitSmoothing(editor, touch, p.x, p.y, side);
        if (hit < 0)
            return 0;
        int32_t selected = 0;
        {
            MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
            // The hit test took and released its own lock, so the curve may have become shorter
            // before this one was acquired.
            if (hit >= e.GetPointCount())
                return 0;
            const int32_t d = event.delta;
            // Deltas smaller than 120 count as one step by their sign, larger ones as whole steps:
            // 240 gives 0.1, -60 gives -0.05 and 0 changes nothing.
            const double v = 0.05 * (std::abs(d) < 120 ? double((d > 0) - (d < 0)) : double(d / 120));
            MEnvelopePoint& h = e.GetPoint(hit);
            selected = e.CountSelectedPoints();
            // With LockSides the right amount is copied from the already clamped left one, so both
            // sides stay equal.
            auto apply = [v](MEnvelopePoint& q)
            {
                q.SmoothX1 = std::clamp(q.SmoothX1 + v, 0.0, 1.0);
                q.SmoothX2 = Has(q, PF::LockSides) ? q.SmoothX1 : std::clamp(q.SmoothX2 + v, 0.0, 1.0);
            };
            // Turning the wheel over a selected point changes all selected points; over an
            // unselected one it changes that point alone.
            if (Has(h, PF::Selected))
            {
                for (int32_t i = 0; i < e.GetPointCount(); ++i)
                    if (Has(e.GetPoint(i), PF::Selected))
                        apply(e.GetPoint(i));
            }
            else
                apply(h);
            e.Update();
        }
        // Below two selected points the notification names the point that was hit; otherwise it
        // covers the whole curve.
        NotifyPointChanged(selected < 2 ? hit : -1);
        editor.Invalidate();
        return 1;
    }
    case MInputEvent::KeyUp:
        if (event.key == 0x41 && ctrl)
        {
            {
                MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
                // Selecting changes no curve values, so a repaint follows but no change
                // notification.
                e.SelectAll();
            }
            editor.Invalidate();
            return 1;
        }
        if (event.key == 0x2E && e.CountSelectedPoints() > 0)
        {
            {
                MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
                e.RemoveSelectedPoints();
                e.Update();
            }
            NotifyChanged();
            editor.Invalidate();
            return 1;
        }
        return 0;
    case MInputEvent::FocusLost:
        // The releases of the held buttons may never arrive once focus is gone, so every pointer
        // is made idle, not just the one of this event.
        for (EnvelopeDragState& d : m_drag)
            d.Reset();
        editor.Invalidate();
        return 0;
    default:
        return 0;
    }
}

// Opens the context menu for what lies under the pointer, or ends an erase stroke. The targets
// decide what the menu acts on: one point, the selection, both ends of a segment, or what
// CollectMenuTargets gives.
int32_t MEnvelopeGraph::OnRightUp(MGraphEditor& editor, MInputEvent& event, EnvelopeDragState& drag, MPoint p)
{
    MEnvelope& e = *m_envelope;
    // With Ctrl this release ends an erase stroke, so a pending notification is sent instead of
    // opening a menu.
    if (event.state & (MInputEvent::Ctrl | MInputEvent::Shift))
        return FireDeferred(drag) ? 1 : 0;
    const bool touch = event.contact > 0;
    std::vector<MEnvelopePoint*> targets;
    bool allowInsert = true;
    if (e.DrawingMode)
        CollectMenuTargets(targets);
    else
    {
        MLockGuard guard(e.lock, true, MLockGuard::Shared);
        int32_t side = 0, i;
        // The tests here include locked points, unlike those for dragging, so a locked point can
        // still be reached through the menu.
        if ((i = HitPoint(editor, touch, p.x, p.y)) >= 0)
        {
            allowInsert = false;
            // A selected point brings the whole selection along; an unselected one is the only
            // target even if others are selected.
            if (Has(e.GetPoint(i), PF::Selected) && e.CountSelectedPoints() > 1)
            {
                for (int32_t k = 0; k < e.GetPointCount(); ++k)
                    if (Has(e.GetPoint(k), PF::Selected))
                        targets.push_back(&e.GetPoint(k));
            }
            else
                targets.push_back(&e.GetPoint(i));
        }
        else if ((i = HitCurvatureHandle(editor, touch, p.x, p.y)) >= 0 ||
                 (i = HitSmoothing(editor, touch, p.x, p.y, side)) >= 0)
            targets.push_back(&e.GetPoint(i));
        else if ((i = HitSegment(editor, touch, p.x, p.y)) >= 0)
        {
            // The point at i + 1 exists, because HitSegment never returns the last index.
            targets.push_back(&e.GetPoint(i));
            targets.push_back(&e.GetPoint(i + 1));
        }
        else
        {
            // Released first so that CollectMenuTargets runs without this lock, as it does in the
            // drawing mode branch.
            guard.Release();
            CollectMenuTargets(targets);
        }
    }
    ShowMenu(editor, p, targets, allowInsert);
    return 1;
}

// Applies one pointer move to the active drag. Each editing case locks the curve in its own scope
// and breaks to the notification at the end, which therefore runs unlocked. The rubber band
// changes no curve data and returns before it.
void MEnvelopeGraph::MoveDrag(MGraphEditor& editor, EnvelopeDragState& drag, MPoint p, uint8_t keys)
{
    MEnvelope& e = *m_envelope;
    const bool ctrl = keys & MInputEvent::Ctrl, shift = keys & MInputEvent::Shift;
    const MPoint d = drag.last;
    switch (drag.kind)
    {
    case EnvelopeDragKind::RubberBand:
        m_rubber[2] = PixelToX(editor, p.x, false);
        m_rubber[3] = PixelToY(editor, p.y, false);
        return;
    case EnvelopeDragKind::Curvature:
    {
        {
            MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
            // The curve is unlocked between events and may have lost points since the press; a
            // curvature drag also needs the point after the dragged one.
            if (drag.index < 0 || drag.index + 1 >= e.GetPointCount())
                return;
            MEnvelopePoint& a = e.GetPoint(drag.index);
            const MEnvelopePoint& b = e.GetPoint(drag.index + 1);
            const uint8_t info = EnvelopePointTypeInfo::Flags(a.type);
            const double dx = d.x - p.x, dy = d.y - p.y, sy = a.y >= b.y ? dy : -dy;
            const bool fine = ctrl || shift;
            // A handle on the curve sits at the middle x of its segment, so a pointer position
            // cannot be turned into a curvature. Such types, and fine dragging, add up pointer
            // distances instead, while other handles jump to the pointer.
            if (fine || (info & EnvelopePointTypeInfo::HandleOnCurve))
            {
                drag.fine = fine;
                // Twenty pixels change the curvature by 0.1 normally and by 0.01 in fine mode.
                const double factor = fine ? 0.0005 : 0.005;
                if (info & EnvelopePointTypeInfo::CurvatureX)
                    a.cx += dx * factor;
                if (info & EnvelopePointTypeInfo::CurvatureY)
                    a.c += sy * factor;
            }
            else
            {
                // Inverts the handle formula of GetCurvatureHandle: between 2 and 6 a pointer at 5
                // gives 2 * 3 / 4 - 1 = 0.5.
                if (info & EnvelopePointTypeInfo::CurvatureX)
                    a.cx = 2 * (PixelToX(editor, p.x, false) - a.x) / (b.x - a.x) - 1;
                if (info & EnvelopePointTypeInfo::CurvatureY)
                    a.c = 2 * (PixelToY(editor, p.y, false) - a.y) / (b.y - a.y) - 1;
            }
            // A segment without width or height divides by zero above; the infinite or undefined
            // result becomes 0. The clamp keeps the handle between its two points.
            a.cx = std::isfinite(a.cx) ? std::clamp(a.cx, -1.0, 1.0) : 0.0;
            a.c = std::isfinite(a.c) ? std::clamp(a.c, -1.0, 1.0) : 0.0;
            // The other selected points receive the final values, not the change, so their
            // curvatures become equal to this one.
            ForOtherSelected(e, a, [&](MEnvelopePoint& q) { q.cx = a.cx, q.c = a.c; });
            e.Update();
        }
        break;
    }
    case EnvelopeDragKind::Segment:
    {
        {
            MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
            if (drag.index < 0 || drag.index + 1 >= e.GetPointCount())
                return;
            double delta;
            if (ctrl)
            {
                drag.fine = true;
                double xl, yl, xh, yh;
                GetVisibleRange(editor, xl, yl, xh, yh);
                // The distance scales with the visible height: 100 pixels up in a window spanning
                // 2 units raise the line by 0.02. Pixel y grows downwards, hence the reversed
                // subtraction.
                delta = (d.y - p.y) * 0.0001 * (yh - yl);
            }
            else
            {
                // Rebuilt for each move, since the previous one changed the curve. The shift is
                // the pointer's height minus the curve's present height there, which draws the
                // line towards the pointer.
                m_segments.Build(e, true, false);
                delta = PixelToY(editor, p.y, e.SnapToGridY) - m_segments.Value(PixelToX(editor, p.x, e.SnapToGridX));
            }
            // Both ends get the same shift, so the segment keeps its slope unless one end is fixed
            // in Y or locked, in which case it tilts.
            for (int32_t i : {drag.index, drag.index + 1})
            {
                MEnvelopePoint& q = e.GetPoint(i);
                if (!Has(q, PF::FixedY | PF::Locked))
                    q.y += delta;
            }
            e.Update();
        }
        break;
    }
    case EnvelopeDragKind::SmoothingLeft:
    case EnvelopeDragKind::SmoothingRight:
    {
        {
            MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
            if (drag.index < 0 || drag.index >= e.GetPointCount() || e.GetPointCount() < 2)
                return;
            MEnvelopePoint& q = e.GetPoint(drag.index);
            double l, r;
            GetSmoothingSpan(e, drag.index, l, r);
            const bool leftSide = drag.kind == EnvelopeDragKind::SmoothingLeft;
            const double end = leftSide ? l : r;
            // The amount is the pointer's share of the way from the point to the end of its span:
            // for a point at 4 with end 7, a pointer at 5.5 gives 0.5.
            double u = (PixelToX(editor, p.x, false) - q.x) / (end - q.x);
            // A pointer on the opposite side of the point gives a negative share and so 0. A
            // neighbour at the same x makes the division meaningless, which also ends as 0.
            u = std::isfinite(u) ? std::clamp(u, 0.0, 1.0) : 0.0;
            // With LockSides both amounts are written whichever side is pulled, so they cannot
            // drift apart.
            if (leftSide || Has(q, PF::LockSides))
                q.SmoothX1 = u;
            if (!leftSide || Has(q, PF::LockSides))
                q.SmoothX2 = u;
            ForOtherSelected(e, q, [&](MEnvelopePoint& o) { o.SmoothX1 = q.SmoothX1, o.SmoothX2 = q.SmoothX2; });
            e.Update();
        }
        break;
    }
    case EnvelopeDragKind::Point:
    case EnvelopeDragKind::Selection:
        MovePoints(editor, drag, p, keys);
        break;
    }
    NotifyDragChange(drag);
}

// Moves the dragged point E or, in a selection drag, every selected point by the distance E
// travels. It then sorts the curve and looks up E's new index, so the next move continues with the
// same point.
void MEnvelopeGraph::MovePoints(MGraphEditor& editor, EnvelopeDragState& drag, MPoint p, uint8_t keys)
{
    MEnvelope& e = *m_envelope;
    MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
    if (drag.index < 0 || drag.index >= e.GetPointCount())
        return;
    MEnvelopePoint* point = &e.GetPoint(drag.index);
    MEnvelopePoint& E = *point;
    // Checked again because the flags may have changed since the press. Sorting and updating below
    // run in either case.
    if (Grabbable(E))
    {
        const bool selection = drag.kind == EnvelopeDragKind::Selection;
        // Calls apply for each moving point that has none of the flags in skip; in a single drag
        // that is E at most.
        auto forMoving = [&](uint8_t skip, auto apply)
        {
            if (!selection)
            {
                if (!Has(E, skip))
                    apply(E);
                return;
            }
            for (int32_t i = 0; i < e.GetPointCount(); ++i)
            {
                MEnvelopePoint& q = e.GetPoint(i);
                if (Has(q, PF::Selected) && !Has(q, skip))
                    apply(q);
            }
        };
        const MPoint d = drag.last;
        // One axis: the moving points follow E by delta, E kept inside the range.
        auto move = [&](double MEnvelopePoint::*coord, uint8_t fixed, double delta, double lo, double hi)
        {
            // E leads the movement, so if it is fixed on this axis, the rest of the selection does
            // not move along it either.
            if (Has(E, fixed))
                return;
            // Limited by E alone and computed before any point moves, because the loop also
            // changes E. With E at 0.9, a limit of 1 and a delta of 0.3, all points move by 0.1.
            delta = std::clamp(delta, lo - E.*coord, hi - E.*coord);
            forMoving(uint8_t(fixed | PF::Locked), [&](MEnvelopePoint& q) { q.*coord += delta; });
        };
        if (keys & (MInputEvent::Ctrl | MInputEvent::Shift))
        {
            drag.fine = true;
            double xl, yl, xh, yh;
            GetVisibleRange(editor, xl, yl, xh, yh);
            // Fine movement is a share of the visible window: 100 pixels move the points by one
            // hundredth of its width.
            move(&MEnvelopePoint::x, PF::FixedX, (xh - xl) * ((p.x - d.x) * 0.0001), e.MinX, e.MaxX);
            move(&MEnvelopePoint::y, PF::FixedY, (yh - yl) * ((d.y - p.y) * 0.0001), e.MinY, e.MaxY);
        }
        else
        {
            const bool alt = keys & MInputEvent::Alt;
            // Alt turns snapping on for this move even when the curve's own grid setting is off.
            const double tx = PixelToX(editor, p.x, alt || e.SnapToGridX);
            const double ty = PixelToY(editor, p.y, alt || e.SnapToGridY);
            if (!selection)
            {
                // A single point goes where the pointer is; normalising keeps it in range.
                if (!Has(E, PF::FixedX))
                    E.x = tx;
                if (!Has(E, PF::FixedY))
                    E.y = ty;
            }
            else
            {
                // Only E lands on the grid; the others keep their distance to it and may end up
                // between grid lines.
                move(&MEnvelopePoint::x, PF::FixedX, tx - E.x, e.MinX, e.MaxX);
                move(&MEnvelopePoint::y, PF::FixedY, ty - E.y, e.MinY, e.MaxY);
            }
        }
    }
    // Sorted first: a point dragged past its neighbour takes its place in the order.
    e.SortPoints();
    e.Update();
    // The address taken before sorting leads back to the dragged point after its index changed.
    drag.index = IndexOf(e, point);
}

// --- insertion, removal and strokes ---

void MEnvelopeGraph::InsertPoint(MGraphEditor& editor, int32_t pointer, int32_t px, int32_t py, int32_t direction,
                                 bool onCurve)
{
    MEnvelope& e = *m_envelope;
    EnvelopeDragState& drag = GetDragState(pointer);
    {
        MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
        if (e.GetPointCount() >= maximumPoints)
            return;
        const double x = PixelToX(editor, px, e.SnapToGridX);
        // Ends as the number of points at or left of x, so h - 1 is the left neighbour.
        int32_t h = 0;
        while (h < e.GetPointCount() && e.GetPoint(h).x <= x)
            ++h;
        double y;
        // Only a pointer close to the line puts the new point on the curve; elsewhere, or with Y
        // snapping, it goes to the pointer's height.
        if (onCurve && !e.SnapToGridY && HitSegment(editor, false, px, py) >= 0)
        {
            m_segments.Build(e, true, false);
            y = m_segments.Value(x);
        }
        else
            y = PixelToY(editor, py, e.SnapToGridY);
        MEnvelopePoint fresh(x, y, 0);
        // The new point takes the shape of its left neighbour, or of the first point when inserted
        // before all others, so the divided segment keeps its type.
        if (e.GetPointCount() > 0)
            fresh.CopyShape(e.GetPoint(std::max(h - 1, 0)));
        MEnvelopePoint* added = &e.AddPoint(fresh);
        e.SortPoints();
        e.Update();
        // Makes the new point the dragged one, so moving on after a double click with the button
        // held places it. DrawStroke undoes this after its call.
        drag.kind = EnvelopeDragKind::Point;
        int32_t index = IndexOf(e, added);
        drag.index = index;
        if (index < 0)
            return;
        const int32_t count = e.GetPointCount();
        // Tells whether a point lies within half a pixel vertically of the straight line from a to
        // b. For a line from (0, 10) to (20, 20) and a point at pixel x 10, the line is at 15: a
        // height of 15.4 passes and 15.6 does not.
        auto near = [&](int32_t candidate, double ax, double ay, double bx, double by)
        {
            // A vertical line has no single height per column and would divide by zero, so nothing
            // counts as near it.
            if (std::fabs(bx - ax) < 1e-12)
                return false;
            const MEnvelopePoint& q = e.GetPoint(candidate);
            const double qx = XToPixel(q.x), qy = YToPixel(q.y);
            return std::fabs(ay + (by - ay) * (qx - ax) / (bx - ax) - qy) <= 0.5;
        };
        // A stroke leaves no point that the straight line through its neighbours already
        // passes: drawn curves keep few points.
        if (direction < 0 && index >= 2)
        {
            const MEnvelopePoint& o = e.GetPoint(index - 2);
            if (near(index - 1, XToPixel(o.x), YToPixel(o.y), px, py) && Free(e.GetPoint(index - 1)))
            {
                e.RemovePoint(index - 1, false, false);
                e.Update();
                // Removing a point on the left shifts the new one down by one; the removal on the
                // right below needs no such step.
                drag.index = --index;
            }
        }
        else if (direction > 0 && index < count - 2)
        {
            const MEnvelopePoint& o = e.GetPoint(index + 2);
            if (near(index + 1, px, py, XToPixel(o.x), YToPixel(o.y)) && Free(e.GetPoint(index + 1)))
            {
                e.RemovePoint(index + 1, false, false);
                e.Update();
            }
        }
    }
    editor.Invalidate();
    NotifyDragChange(drag);
}

// Removes the point under the pointer unless the curve is at its minimum size or the point is
// locked or fixed on an axis. The result tells the double click whether to go on to its other
// actions.
bool MEnvelopeGraph::RemovePointAt(MGraphEditor& editor, int32_t pointer, int32_t px, int32_t py)
{
    MEnvelope& e = *m_envelope;
    bool removed = false;
    {
        MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
        if (e.GetPointCount() <= minimumPoints)
            return false;
        const int32_t i = HitPoint(editor, pointer > 0, px, py);
        if (i >= 0 && Free(e.GetPoint(i)))
        {
            e.RemovePoint(i, false, true);
            e.Update();
            removed = true;
        }
    }
    if (removed)
    {
        // Sent only after the scope above released the lock.
        NotifyDragChange(GetDragState(pointer));
        editor.Invalidate();
    }
    return removed;
}

// Sweeps the pixel columns between the previous and the present pointer position. Points there are
// removed or set to the pointer's height, and if none is left in the range, one new point is
// inserted at the pointer.
void MEnvelopeGraph::DrawStroke(MGraphEditor& editor, int32_t pointer, int32_t px, int32_t py, int32_t lastX)
{
    MEnvelope& e = *m_envelope;
    EnvelopeDragState& drag = GetDragState(pointer);
    const int32_t w = editor.ScaleX(3);
    int32_t lo, hi;
    // Starts just beyond the previous position, so a point set there by the last event survives.
    // With w 3, moving from 100 to 110 covers 101 to 113, and moving from 100 to 90 covers 87 to
    // 99.
    if (lastX < px)
        lo = lastX + 1, hi = px + w;
    else if (lastX == px)
        lo = px - w, hi = px + w;
    else
        lo = px - w, hi = lastX - 1;
    // With X snapping the range is widened to the grid lines next to its ends, since the points
    // sit on those lines. SnapX works on a share of the curve's width, hence the conversion; the
    // extra pixel absorbs the truncation.
    if (e.SnapToGridX)
    {
        const double span = e.MaxX - e.MinX;
        auto snapped = [&](int32_t pixel)
        {
            const double n = editor.SnapX((PixelToX(editor, pixel, false) - e.MinX) / span);
            return int32_t(XToPixel(e.MinX + span * n));
        };
        lo = snapped(lo) - 1;
        hi = snapped(hi) + 1;
    }
    // Columns outside the curve's own X range are left out.
    lo = std::max(lo, int32_t(std::lround(XToPixel(e.MinX))));
    hi = std::min(hi, int32_t(std::lround(XToPixel(e.MaxX))));
    int32_t kept = 0, count = 0;
    {
        MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
        for (int32_t i = 0; i < e.GetPointCount();)
        {
            MEnvelopePoint& q = e.GetPoint(i);
            const int32_t qx = int32_t(XToPixel(q.x));
            if (qx < lo || qx > hi)
            {
                ++i;
                continue;
            }
            // With X snapping a point on a grid line is reused and only changes height; without
            // it, free points give way to the new one. The index stays put after a removal because
            // the next point moves into its place.
            if (Free(q) && !e.SnapToGridX)
            {
                e.RemovePoint(i, false, false);
                continue;
            }
            if (!Has(q, PF::FixedY))
                q.y = PixelToY(editor, py, e.SnapToGridY);
            // Counted even when fixed in Y and therefore unchanged, so no second point is inserted
            // beside it.
            ++kept;
            ++i;
        }
        e.Update();
        e.RemoveDuplicatePoints();
        count = e.GetPointCount();
    }
    // Evaluated after the lock scope ended; InsertPoint locks for itself and checks the limit
    // again.
    if (kept == 0 && count < maximumPoints)
    {
        InsertPoint(editor, pointer, px, py, lastX - px, false);
        // InsertPoint made its point the dragged one. Going back to idle lets the next move
        // continue the stroke instead of dragging that point.
        drag.index = -1;
    }
    NotifyDragChange(drag);
    editor.Invalidate();
}

// Erases by column only: the pointer's height plays no part, so points above and below it go as
// well.
void MEnvelopeGraph::EraseStroke(MGraphEditor& editor, int32_t pointer, int32_t px, int32_t py, int32_t lastX)
{
    (void)py;
    MEnvelope& e = *m_envelope;
    const int32_t w = editor.ScaleX(3);
    int32_t lo, hi;
    // While moving, the range excludes the previous column, which the last event already handled,
    // and reaches w pixels past the pointer.
    if (lastX < px)
        lo = lastX + 1, hi = px + w;
    else if (lastX == px)
        lo = px, hi = px + w;
    else
        lo = px - w, hi = lastX - 1;
    int32_t removed = 0;
    {
        MLockGuard guard(e.lock, true, MLockGuard::Exclusive);
        for (int32_t i = 0; i < e.GetPointCount();)
        {
            const MEnvelopePoint& q = e.GetPoint(i);
            const int32_t qx = int32_t(XToPixel(q.x));
            // Locked points and those fixed on either axis stay where they are.
            if (qx >= lo && qx <= hi && Free(q))
            {
                e.RemovePoint(i, false, false);
                ++removed;
            }
            else
                ++i;
        }
        e.Update();
    }
    // A sweep that removed nothing sends no notification, but the view is repainted anyway.
    if (removed > 0)
        NotifyDragChange(GetDragState(pointer));
    editor.Invalidate();
}
