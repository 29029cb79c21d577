// The layout pass: measure bottom up, arrange top down.

#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MLayout.h"
#include "core/errors/MException.h"
#include "windowing/manager/MWindows.h"
#include "windowing/styles/MStyleBase.h"
#include "windowing/system/MWindowSystem.h"

#include <algorithm>

namespace
{
// Sets a flag for a scope and clears it on every way out, exceptions included, so a failed
// pass never leaves a window that refuses to lay out again.
class MFlagScope
{
public:
    MFlagScope(MControl& control, MControl::Flag flag) : m_control(control), m_flag(flag)
    {
        m_control.SetFlag(m_flag, true);
    }
    ~MFlagScope() { m_control.SetFlag(m_flag, false); }
    MFlagScope(const MFlagScope&) = delete;
    MFlagScope& operator=(const MFlagScope&) = delete;

private:
    MControl& m_control;
    MControl::Flag m_flag;
};
} // namespace

int32_t MControl::ComputePlasticSize(int32_t axis, int32_t length)
{
    (void)axis;
    (void)length;
    throw MException(MString(), MString("Service \"compute plastic control size\" is not implemented."), 0);
}

void MControl::AddLayout(std::unique_ptr<MLayout> layout)
{
    m_layouts.push_back(std::move(layout));
}

void MControl::SetClientControl(MControl* child)
{
    if (m_clientControl)
        m_clientControl->SetFlag(Managed, false);
    m_clientControl = child;
    if (child)
        child->SetFlag(Managed, true);
}

void MControl::UpdateMinimalSize()
{
    // The style may add children first (a caption panel with its buttons).
    MStyleBase* style = GetStyleInstance();
    if (style)
        style->UpdateControlMetrics(this);
    for (MControl* child : m_children)
        child->UpdateMinimalSize();
    MSize used{};
    if (Is(LayoutsEnabled))
    {
        for (const auto& layout : m_layouts)
        {
            const MSize part = layout->MeasureMinimal();
            used.width = std::max(used.width, part.width);
            used.height += part.height;
        }
        if (m_clientControl && m_clientControl->Is(Visible))
        {
            used.width = std::max(used.width, m_clientControl->minimalSize.width);
            used.height += m_clientControl->minimalSize.height;
        }
    }
    if (Is(Plastic))
    {
        const MSize content = GetContentSize();
        used.width = std::max(used.width, content.width);
        used.height = std::max(used.height, ComputePlasticSize(0, content.width));
    }
    const MSize content = GetContentSize();
    MSize outer{std::max(used.width, content.width), std::max(used.height, content.height)};
    // The style adds the borders and the caption of the control's look.
    if (style)
        outer = style->GetOuterSize(this, outer, 0);
    if (collapsed)
        outer = MSize{std::max(outer.width, collapsedSize.width), std::max(outer.height, collapsedSize.height)};
    minimalSize = outer;
    if (Is(SizeFollowsMinimal) && (size.width < outer.width || size.height < outer.height))
        size = MSize{std::max(size.width, outer.width), std::max(size.height, outer.height)};
}

void MControl::SetLayoutRect(const MRect& rect)
{
    MSize next{int32_t(rect.Width()), int32_t(rect.Height())};
    if (layoutRatioX == 0)
        next.width = std::min(next.width, std::max(minimalSize.width, 0));
    if (layoutRatioY == 0)
        next.height = std::min(next.height, std::max(minimalSize.height, 0));
    position = MPoint{rect.left, rect.top};
    size = MSize{std::max(next.width, 0), std::max(next.height, 0)};
}

void MControl::ArrangeChildren()
{
    const MSize current = GetEffectiveSize();
    clientRect = MRect{0, 0, current.width - 1, current.height - 1};
    // Children are placed inside the look's borders and below its caption.
    if (MStyleBase* style = GetStyleInstance())
    {
        MRect inner;
        style->GetContentRect(this, clientRect, inner);
    }
    const MRect content = clientRect;
    // Layouts work in client coordinates; the arrange pass adds the client origin.
    MRect rect = MOffsetRect(clientRect, -clientRect.left, -clientRect.top);
    for (const auto& layout : m_layouts)
        rect = layout->Arrange(rect);
    if (m_clientControl)
        m_clientControl->SetLayoutRect(MOffsetRect(rect, content.left, content.top));
    clientRect = content;
}

void MControl::InvalidateLayout()
{
    ArrangeChildren();
    const MSize current = GetEffectiveSize();
    const MRect own{0, 0, current.width - 1, current.height - 1};
    if (IsWindow())
    {
        windowPosition = MPoint{};
        visibleRect = own;
    }
    else
    {
        MPoint at = position;
        if (!Is(Overlay) && !(Is(Managed) && Is(ClientWithoutOffset)))
            at = MPoint{at.x + positionOffset.x, at.y + positionOffset.y};
        if (!Is(Managed) && !Is(Overlay))
            at = MPoint{at.x + m_parent->clientRect.left, at.y + m_parent->clientRect.top};
        windowPosition = MPoint{m_parent->windowPosition.x + at.x, m_parent->windowPosition.y + at.y};
        // The part the parent shows, moved into this control's coordinates.
        const MRect parentClip = MOffsetRect(m_parent->visibleRect, -at.x, -at.y);
        visibleRect = MIntersectRect(own, parentClip);
    }
    for (MControl* child : m_children)
        child->InvalidateLayout();
}

void MControl::Relayout()
{
    SetFlag(MinimalSizeValid, false);
    m_window->SetFlag(MinimalSizeValid, false);
    if (m_window->Is(LaidOut))
        m_window->UpdateLayout();
}

MRect MControl::GetWorkArea()
{
    MWindows* manager = MWindows::Instance.load();
    if (!manager || !manager->windowSystem)
        return MRect{};
    return manager->windowSystem->GetWorkArea(this);
}

void MControl::UpdateLayout()
{
    MControl* win = m_window;
    if (win != this)
    {
        win->UpdateLayout();
        return;
    }
    if (Is(LayoutBusy))
        return;
    const bool firstLayout = !Is(LaidOut);
    SetFlag(LaidOut, false);
    {
        MFlagScope busy(*this, LayoutBusy);
        if (controlType != 1 && controlType != TypeWindow && controlType != 23)
            controlType = TypeWindow;
        BuildTabOrder();
        if (!Is(MinimalSizeValid))
        {
            UpdateMinimalSize();
            SetFlag(MinimalSizeValid, true);
        }
        size = MSize{std::max(size.width, minimalSize.width), std::max(size.height, minimalSize.height)};
        SetFlag(LaidOut, true);
        if (firstLayout && Is(MoveToScreenCentre))
        {
            // Centre on the work area, and keep the window inside it: a monitor left of or above
            // the primary one has negative coordinates that must stay valid.
            const MRect work = GetWorkArea();
            if (!work.IsEmpty())
            {
                const MSize current = GetEffectiveSize();
                int32_t x = (work.left + work.right) / 2 - current.width / 2;
                int32_t y = (work.top + work.bottom) / 2 - current.height / 2;
                x = std::max(work.left, std::min(x, work.right + 1 - current.width));
                y = std::max(work.top, std::min(y, work.bottom + 1 - current.height));
                position = MPoint{std::max(x, work.left), std::max(y, work.top)};
            }
            SetFlag(MoveToScreenCentre, false);
        }
        InvalidateLayout();
    }
    Invalidate();
}
