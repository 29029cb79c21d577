// Invalidation and the paint pass of a window's controls.

#include "gui/framework/control/MControl.h"
#include "gui/framework/control/MManualContext.h"
#include "gui/framework/painting/MWindowPainter.h"
#include "core/errors/MException.h"
#include "windowing/styles/MStyleBase.h"

#include <mutex>

namespace
{
// One recursive lock for every change of the invalidation fields: controls may be invalidated
// from another thread while the window system paints.
std::recursive_mutex& PaintLock()
{
    static std::recursive_mutex lock;
    return lock;
}
} // namespace

void MControl::SetPainter(std::unique_ptr<MWindowPainter> painter)
{
    m_window->m_painter = std::move(painter);
}

MWindowPainter* MControl::GetPainter() const
{
    MControl* win = m_window;
    // A native window gets the standard painter the first time one is asked for.
    if (!win->m_painter && win->IsNative())
        win->m_painter = std::make_unique<MWindowPainter>();
    return win->m_painter.get();
}

uint8_t MControl::GetVisualState() const
{
    uint8_t state = IsEnabledInTree() ? StateEnabled : 0;
    if (Is(Hovered) && Is(ShowsHover))
        state |= StateHighlighted;
    if (HasFocus())
        state |= StateFocused;
    if (Is(ShowsPressed) && Is(LeftPressed))
        state |= StatePressed;
    return state;
}

MStyleBase* MControl::GetStyleInstance()
{
    MStyleBase* style = GetStyle();
    return style ? style->GetScaledInstance(m_window) : nullptr;
}

bool MControl::PaintLook(MDrawer& drawer)
{
    // The window's style paints the look of the control's type; without one the content is
    // drawn bare.
    MStyleBase* style = GetStyleInstance();
    return style ? style->PaintControl(this, drawer) : true;
}

MRect MControl::GetPendingRect() const
{
    const MRect pending = m_window->dirtyRect;
    if (pending.IsEmpty())
        return MRect{};
    return MRect{pending.left, pending.top, pending.right + 1, pending.bottom + 1};
}

void MControl::InvalidateRect(const MRect& rect)
{
    MControl* win = m_window;
    if (!win->Is(LaidOut) || !GetPainter())
        return;
    const MSize current = GetEffectiveSize();
    if (current.width <= 0 || current.height <= 0 || !IsVisibleInTree())
        return;
    if (win->Is(OpenGLWindow))
    {
        std::lock_guard<std::recursive_mutex> guard(PaintLock());
        win->Set(WholeRepaint, true);
        win->dirtyRect = MRect{0, 0, 0, 0};
        return;
    }
    const MRect clipped = MIntersectRect(rect, visibleRect);
    if (!AddDirtyRectLocked(clipped))
        return;
    std::lock_guard<std::recursive_mutex> guard(PaintLock());
    // The window system's pending area is inclusive in window coordinates (GetPendingRect
    // shows it with exclusive edges).
    win->dirtyRect = MUnionRect(win->dirtyRect, MOffsetRect(clipped, windowPosition.x, windowPosition.y));
}

void MControl::Invalidate()
{
    InvalidateRect(visibleRect);
}

void MControl::InvalidateWindow()
{
    MControlBase::InvalidateWindow();
    m_window->Invalidate();
}

void MControl::MarkDirty()
{
    const MSize current = GetEffectiveSize();
    std::lock_guard<std::recursive_mutex> guard(PaintLock());
    dirtyArea = MUnionRect(dirtyArea, MRect{0, 0, current.width - 1, current.height - 1});
    dirtyFlag = true;
}

bool MControl::AddDirtyRectLocked(const MRect& rect)
{
    if (rect.IsEmpty() || m_window->Is(OpenGLWindow))
        return false;
    MWindowPainter* painter = GetPainter();
    if (!painter)
        return false;
    std::lock_guard<std::recursive_mutex> guard(PaintLock());
    return painter->AddDirtyRect(this, rect);
}

void MControl::PerformPaintDispatch()
{
    try
    {
        if (!Is(OpenGLWindow))
        {
            // While the manual writes its pages a window never shows half an update.
            const MSize current = GetCurrentSize();
            const MRect whole{0, 0, current.width - 1, current.height - 1};
            ComputePaintAreas(MManualContext::manualMode != 0 ? &whole : nullptr);
        }
        PaintTree();
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MControl::PerformPaintDispatch");
    }
}

void MControl::ComputePaintAreas(const MRect* area)
{
    if (m_window->Is(OpenGLWindow))
        return;
    std::lock_guard<std::recursive_mutex> guard(PaintLock());
    paintFlag = dirtyFlag;
    paintRect = dirtyArea;
    if (area)
    {
        paintFlag = true;
        paintRect = MUnionRect(paintRect, *area);
    }
    for (MControl* child : m_children)
    {
        const MSize childSize = child->GetEffectiveSize();
        if (childSize.width <= 0 || childSize.height <= 0 || !child->IsVisibleInTree())
        {
            child->dirtyFlag = child->paintFlag = false;
            child->dirtyArea = MRect{};
            continue;
        }
        // The same place UpdatePosition gives the child: layouts place their (managed) children
        // in container coordinates, only free children sit relative to the client rectangle.
        MPoint at = child->position;
        if (!child->Is(Overlay))
        {
            if (child == m_clientControl || child->Is(Managed))
            {
                if (!child->Is(ClientWithoutOffset))
                    at = MPoint{at.x + child->positionOffset.x, at.y + child->positionOffset.y};
            }
            else
            {
                at = MPoint{at.x + child->positionOffset.x + clientRect.left,
                            at.y + child->positionOffset.y + clientRect.top};
            }
        }
        const MRect childRect{at.x, at.y, at.x + childSize.width - 1, at.y + childSize.height - 1};
        const MRect overlap = MIntersectRect(childRect, paintRect);
        if (overlap.IsEmpty() || !paintFlag)
        {
            child->ComputePaintAreas(nullptr);
        }
        else
        {
            const MRect local = MOffsetRect(overlap, -at.x, -at.y);
            child->ComputePaintAreas(&local);
        }
    }
    dirtyFlag = false;
    dirtyArea = MRect{};
}

void MControl::PaintTree()
{
    const MSize current = GetEffectiveSize();
    if (current.width <= 0 || current.height <= 0 || !IsVisibleInTree())
        return;
    // The style decides the inversion before anything is painted, also for controls that paint
    // their own look or none: their children take it from them.
    if (MStyleBase* style = GetStyleInstance())
        style->PreparePaint(this, GetVisualState());
    SetFlag(DarkBackgroundSaved, Is(DarkBackground));
    if (MWindowPainter* painter = GetPainter())
    {
        if (m_window->Is(OpenGLWindow))
        {
            if (!visibleRect.IsEmpty())
                painter->PaintControl(this, visibleRect);
        }
        else if (paintFlag)
        {
            const MRect area = MIntersectRect(visibleRect, paintRect);
            if (!area.IsEmpty())
                painter->PaintControl(this, area);
        }
    }
    SetFlag(DarkBackground, Is(DarkBackgroundSaved));
    for (MControl* child : m_children)
        child->PaintTree();
}
