// The layout pass: measure bottom up, arrange top down.

#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/layout/MLayout.h"
#include "gui/framework/painting/MWindowPainter.h"
#include "windowing/manager/MWindows.h"
#include "windowing/styles/MStyleBase.h"
#include "windowing/system/MWindowSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Sets a flag for a scope and restores it (or sets it to a given value) on every way out,
// exceptions included, so a failed pass never leaves a window that refuses to lay out again.
class MFlagScope
{
public:
    // Restores the value found at entry. It is read while the arguments are built, before the
    // other constructor sets the flag.
    MFlagScope(MControl& control, MControl::Flag flag, bool on)
        : MFlagScope(control, flag, on, control.Is(flag))
    {}
    MFlagScope(MControl& control, MControl::Flag flag, bool on, bool after)
        : m_control(control), m_flag(flag), m_old(after)
    {
        m_control.SetFlag(m_flag, on);
    }
    // The scope holds a reference, so the control has to outlive it.
    ~MFlagScope() { m_control.SetFlag(m_flag, m_old); }
    MFlagScope(const MFlagScope&) = delete;
    MFlagScope& operator=(const MFlagScope&) = delete;

private:
    MControl& m_control;
    MControl::Flag m_flag;
    bool m_old;
};

// Compares each axis on its own: 10 x 50 and 30 x 20 give 30 x 50.
MSize Max(const MSize& a, const MSize& b)
{
    return MSize{std::max(a.width, b.width), std::max(a.height, b.height)};
}

// Sums are formed in 64 bits and saturated here: INT32_MAX plus 10 stays INT32_MAX instead of
// overflowing.
int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A window whose style instance keeps changing during its pass is laid out this many times
// at most; the last pass stands.
constexpr int32_t kMaxPassRepeats = 8;
} // namespace

// A control that is measured as plastic must override this. Axis 0 asks for the height at a given
// width, axis 1 for the width at a given height.
int32_t MControl::ComputePlasticSize(int32_t axis, int32_t length)
{
    (void)axis;
    (void)length;
    throw MException(MString(), MString("Service \"compute plastic control size\" is not implemented."), 0);
}

// The content of a plastic control is measured inside the borders its look adds.
int32_t MControl::PlasticHeightFor(int32_t width)
{
    MStyleBase* style = GetStyleInstance();
    if (!style)
        return ComputePlasticSize(0, width);
    // Works from the inside out: the outer width is reduced to the inner one, the content gives
    // its height for that, and the style adds its borders to the height.
    return style->OuterSize(this, true, ComputePlasticSize(0, style->InnerSize(this, false, width)));
}

int32_t MControl::PlasticWidthFor(int32_t height)
{
    MStyleBase* style = GetStyleInstance();
    if (!style)
        return ComputePlasticSize(1, height);
    return style->OuterSize(this, false, ComputePlasticSize(1, style->InnerSize(this, true, height)));
}

int32_t MControl::ScaleX(int32_t n)
{
    MStyleBase* style = GetStyleInstance();
    return style ? style->ScaleX(n) : n;
}

int32_t MControl::ScaleY(int32_t n)
{
    MStyleBase* style = GetStyleInstance();
    return style ? style->ScaleY(n) : n;
}

int32_t MControl::GetStyleMetric(int32_t index)
{
    if (MStyleBase* style = GetStyleInstance())
        return style->GetMetric(index);
    // Without a style: the built-in defaults of the layout spacings.
    return index == DefLayoutSpace ? 1 : index == DefGridLayoutSpace ? 8 : 0;
}

// The control takes ownership. The order of the list matters, as ArrangeChildren hands each layout
// the space the ones before it left.
void MControl::AddLayout(std::unique_ptr<MLayout> layout)
{
    m_layouts.push_back(std::move(layout));
}

void MControl::InsertLayout(size_t index, std::unique_ptr<MLayout> layout)
{
    // An index past the end appends: 9 in a list of three becomes 3.
    m_layouts.insert(m_layouts.begin() + std::ptrdiff_t(std::min(index, m_layouts.size())), std::move(layout));
}

// Keeps the first layouts up to the given count and destroys the rest, last one first.
void MControl::DeleteLayouts(size_t first)
{
    while (m_layouts.size() > first)
        m_layouts.pop_back();
}

// Managed marks the child whose place and size come from SetLayoutRect, so the flag moves along
// with the role. No layout pass is started here.
void MControl::SetClientControl(MControl* child)
{
    if (child == m_clientControl)
        return;
    if (m_clientControl)
        m_clientControl->SetFlag(Managed, false);
    m_clientControl = child;
    if (child)
        child->SetFlag(Managed, true);
}

void MControl::UpdateBorders()
{
    // Negative borders count as 0. With a layout border of 4 and a style spacing of 6, the result
    // is 6.
    effectiveBorder = MSize{std::max(layoutBorderX, 0), std::max(layoutBorderY, 0)};
    // Every control of a type keeps the style's spacing for that type at least.
    if (MStyleBase* style = GetStyleInstance())
    {
        const MSize spacing = style->GetDefaultLayoutBorder(controlType);
        effectiveBorder = MSize{std::max(effectiveBorder.width, spacing.width),
                                std::max(effectiveBorder.height, spacing.height)};
    }
}

// Bit 1 stands for the width and bit 2 for the height. A visible client control and the layouts
// each add what they can use, and the search stops early once the client control gives 3.
uint8_t MControl::GetResizable()
{
    UpdateBorders();
    uint8_t result = 0;
    if (m_clientControl && m_clientControl->Is(Visible))
    {
        result = m_clientControl->GetResizable();
        if (result == 3)
            return result;
    }
    for (const auto& layout : m_layouts)
        result |= layout->GetResizable();
    return result;
}

// Measures bottom up: children first, then layouts, client control and own content, then the
// borders of the look and the limits. It runs with LaidOut off on the window, so the SetSize calls
// inside store sizes without starting a new pass.
void MControl::UpdateMinimalSize()
{
    UpdateBorders();
    MStyleBase* style = GetStyleInstance();
    if (style)
        style->UpdateControlMetrics(this);
    for (MControl* child : m_children)
        child->UpdateMinimalSize();

    MLayoutMeasure m;
    if (Is(LayoutsEnabled))
        for (const auto& layout : m_layouts)
            layout->MeasureMinimal(m);
    MSize content = m.minimal;
    bool keepSpacing = false;
    // The wanted client width is scaled and includes what the layouts use. For 300 at a scale of
    // 1.5 with 50 used, the content must be at least 400 wide.
    if (minimalClientSize.width > 0)
        content.width = std::max({content.width, ScaleX(minimalClientSize.width) - m.used.width, 0});
    if (minimalClientSize.height > 0)
        content.height = std::max({content.height, ScaleY(minimalClientSize.height) - m.used.height, 0});

    MControl* client = m_clientControl;
    if (Is(LayoutsEnabled) && client && client->Is(Visible))
    {
        if (!client->Is(Plastic))
            content = Max(content, client->collapsed ? client->collapsedSize : client->minimalSize);
        else
        {
            // Two shapes: height-driven (A) and width-driven (B); the one that grows the area
            // less wins, a tie goes to B.
            const int32_t hA = std::max(client->minimalSize.height, content.height);
            const int32_t wA = std::max(content.width, client->PlasticWidthFor(hA));
            const int32_t wB = std::max(client->minimalSize.width, content.width);
            const int32_t hB = std::max(content.height, client->PlasticHeightFor(wB));
            // Growth is the added width plus the added height. From 100 x 50, a shape A of 140 x
            // 60 grows by 50 and a shape B of 120 x 70 by 40, so B is taken.
            const int64_t growA = int64_t(std::max(0, wA - content.width)) + std::max(0, hA - content.height);
            const int64_t growB = int64_t(std::max(0, wB - content.width)) + std::max(0, hB - content.height);
            content = growA < growB ? MSize{wA, hA} : MSize{wB, hB};
        }
        // The client control's border lies on both sides of it, as SetLayoutRect takes it off
        // again on both sides.
        content.width = Clamp32(int64_t(content.width) + 2 * client->effectiveBorder.width);
        content.height = Clamp32(int64_t(content.height) + 2 * client->effectiveBorder.height);
        keepSpacing = true;
    }

    MSize captionPart;
    for (const MControl* child : m_children)
        if (child->Is(Visible) && child->Is(FollowsParentEnabled))
            captionPart = child->minimalSize;

    if (Is(ChildrenExtendContent))
        for (const MControl* child : m_children)
        {
            // Managed children were counted through the client control, and overlays do not take
            // part in the parent's size.
            if (!child->Is(Visible) || child->Is(Managed) || child->Is(Overlay))
                continue;
            const MSize current = child->GetEffectiveSize();
            // A free child needs room up to its far edge: at x 30 with a width of 100 the content
            // must be 130 wide.
            content.width = std::max(content.width, Clamp32(int64_t(child->position.x) + current.width));
            content.height = std::max(content.height, Clamp32(int64_t(child->position.y) + current.height));
            keepSpacing = true;
        }

    if (Is(PlasticAdapts))
        AdaptPlasticSize(content);
    else
    {
        const MSize own = GetContentSize();
        content = Max(content, own);
        if (own.width != 0 && own.height != 0)
            keepSpacing = true;
    }

    MSize used = m.used;
    // With nothing to keep apart, the spacings the layouts marked as droppable are taken off: 20
    // used with 4 and 4 to drop leaves 12.
    if (!keepSpacing)
    {
        used.width -= m.dropLeft + m.dropRight;
        used.height -= m.dropTop + m.dropBottom;
    }
    MSize outer{std::max(0, Clamp32(int64_t(used.width) + content.width)),
                std::max(0, Clamp32(int64_t(used.height) + content.height))};
    if (style)
    {
        // The borders and the caption of the control's look.
        outer = style->GetOuterSize(this, Max(outer, style->GetOverhang(this)), 0);
        if (collapsed)
            collapsedSize = style->GetCaptionSize(this);
    }
    if (collapsed)
        outer = Max(outer, collapsedSize);
    outer = Max(outer, captionPart);
    AdjustMinimalSize(outer);
    // INT32_MAX means no limit and must not be scaled. The maximum is applied after all the
    // growing steps, so it wins over the content.
    if (maximalSize.width != INT32_MAX)
        outer.width = std::min(outer.width, ScaleX(maximalSize.width));
    if (maximalSize.height != INT32_MAX)
        outer.height = std::min(outer.height, ScaleY(maximalSize.height));

    // A fixed size keeps the minimalSize that SetFixedSize stored.
    if (!Is(FixedSize))
    {
        if (Is(AutoMinWidth))
            minimalSize.width = outer.width;
        if (Is(AutoMinHeight))
            minimalSize.height = outer.height;
    }
    if (Is(SizeFollowsMinimal))
    {
        // Without the exact flag a larger size survives: 200 against a minimum of 150 stays 200,
        // while ExactWidth brings it to 150.
        int32_t w = Is(ExactWidth) ? minimalSize.width : std::max(size.width, minimalSize.width);
        int32_t h = Is(ExactHeight) ? minimalSize.height : std::max(size.height, minimalSize.height);
        if (IsWindow() && Is(ResizableRequest))
        {
            // An axis the content cannot use stays at exactly the minimal size.
            const uint8_t resizable = GetResizable();
            if (!(resizable & 1))
                w = minimalSize.width;
            if (!(resizable & 2))
                h = minimalSize.height;
        }
        // Inside a measure the window's LaidOut flag is off, so this stores the size and does not
        // start another pass.
        SetSize(w, h);
    }
}

// Looks for a width whose height suits the proportions of the work area. It keeps two candidate
// shapes and probes between them in four steps, each time replacing the candidate that scores
// worse.
void MControl::AdaptPlasticSize(MSize& wanted)
{
    // Plastic while searching, and no longer afterwards.
    MFlagScope plastic(*this, Plastic, true, false);
    struct Shape
    {
        int32_t w, h;
    };
    const MSize work = GetWorkAreaSize();
    const int32_t m = std::min(work.width, work.height);
    // The proportions of the work area (with the layout weight of 1).
    const double t = double(m) / std::max(work.height, 1);
    // 1 is a perfect shape; larger is worse either way.
    const auto score = [t](const Shape& s) {
        // With t at 1, 400 x 200 gives 0.5 and 200 x 400 gives 2; both score 2, equally far from
        // the ideal. A shape without height scores as infinitely bad.
        const double v = t * s.h / std::max(s.w, 1);
        if (v <= 0.0)
            return HUGE_VAL;
        return v < 1.0 ? 1.0 / v : v;
    };
    const int32_t cw = GetContentSize().width;
    Shape a{cw, ComputePlasticSize(0, cw)};
    Shape b;
    b.h = ComputePlasticSize(0, m);
    b.w = ComputePlasticSize(1, b.h);
    Shape mid = b;
    for (int32_t step = 0; step < 4; ++step)
    {
        mid.h = ComputePlasticSize(0, int32_t(std::lround((int64_t(a.h) + b.h) * t)) / 2);
        mid.w = ComputePlasticSize(1, mid.h);
        // The probe fell back on a width already known, so the search would stand still. The
        // second try takes the midpoint of the widths instead of the heights.
        if (mid.w == a.w || mid.w == b.w)
        {
            mid.h = ComputePlasticSize(0, int32_t((int64_t(a.w) + b.w) / 2));
            mid.w = ComputePlasticSize(1, mid.h);
        }
        // The last probe stays in mid and replaces neither candidate.
        if (step == 3)
            break;
        if (score(a) <= score(b))
            b = mid;
        else
            a = mid;
    }
    const Shape result = score(b) < score(a) ? b : mid;
    // The search can enlarge the size the content asked for but not reduce it.
    wanted.width = std::max(wanted.width, result.w);
    wanted.height = std::max(wanted.height, result.h);
}

void MControl::RecomputeMinimalSize(bool grow)
{
    const MSize before = GetEffectiveSize();
    // The old size is dropped first, or it would hold the new one up, since the measure keeps a
    // size above the minimum.
    if (Is(SizeFollowsMinimal))
        size = MSize{};
    SetFlag(MinimalSizeValid, false);
    {
        // With LaidOut off, SetSize calls made by the measure do not set off a layout. The scope
        // ends before the SetSize below, which should set one off.
        MFlagScope quiet(*m_window, LaidOut, false);
        UpdateMinimalSize();
    }
    if (grow)
    {
        // Each axis keeps the larger of old and new: 200 x 50 before and 120 x 80 after give 200 x
        // 80.
        const MSize after = GetEffectiveSize();
        SetSize(std::max(before.width, after.width), std::max(before.height, after.height));
    }
}

// Clears managed sizes that follow their minimum, so the next measure can shrink them. Sizes of
// free children stay.
void MControl::ResetSizes()
{
    if (Is(Managed) && Is(SizeFollowsMinimal))
        size = MSize{};
    for (MControl* child : m_children)
        child->ResetSizes();
}

void MControl::SetSize(int32_t width, int32_t height)
{
    // An equal size ends here, which also stops loops of handlers that set the same size again.
    if (size.width == width && size.height == height)
        return;
    size = MSize{width, height};
    if (IsWindow())
    {
        if (IsNative() && !IsInHostWindow())
        {
            // No larger than the monitor it is on (a host's window holds and clips an
            // embedded one).
            const MRect work = GetWorkArea();
            if (!work.IsEmpty())
                size = MSize{int32_t(std::min<int64_t>(size.width, work.Width())),
                             int32_t(std::min<int64_t>(size.height, work.Height()))};
        }
        // The pass ends by handing the new geometry to the native window.
        if (Is(LaidOut))
            UpdateLayout();
        return;
    }
    // Before the first pass the size is just stored; that pass will use it.
    if (!m_window->Is(LaidOut))
        return;
    if (Is(Managed) && m_parent)
    {
        // The parent places a managed child, so the parent has to arrange again. A free child just
        // needs repainting.
        m_parent->InvalidateLayout();
        m_parent->Invalidate();
    }
    else
        Invalidate();
}

void MControl::SetFixedSize(int32_t width, int32_t height)
{
    // The flags change before SetSize, because on a laid-out window it starts a pass that must
    // already see a fixed size.
    SetFlag(AutoMinWidth, false);
    SetFlag(AutoMinHeight, false);
    SetFlag(FixedSize, true);
    SetFlag(ResizableX, false);
    SetFlag(ResizableY, false);
    SetFlag(ResizableRequest, false);
    Set(HResizable, false);
    Set(VResizable, false);
    SetSize(width, height);
    // Taken from size and not from the arguments, as SetSize may have cut it down to the monitor's
    // work area.
    minimalSize = size;
}

// Needs the parent's windowPosition and clientRect to be current, so parents go first.
void MControl::UpdateWindowPosition()
{
    if (IsWindow() || !m_parent)
    {
        windowPosition = MPoint{};
        return;
    }
    int64_t x = position.x, y = position.y;
    if (!Is(Overlay) && !(Is(Managed) && Is(ClientWithoutOffset)))
    {
        x += positionOffset.x;
        y += positionOffset.y;
    }
    // A managed position already counts from the parent's corner, a free one from its client area.
    // For a parent at 100 with a client left of 8, a free child at 20 with offset -5 lands at 123.
    if (!Is(Managed) && !Is(Overlay))
    {
        x += m_parent->clientRect.left;
        y += m_parent->clientRect.top;
    }
    windowPosition = MPoint{Clamp32(m_parent->windowPosition.x + x), Clamp32(m_parent->windowPosition.y + y)};
}

// Places the client control in the space the layouts left over, given in the parent's coordinates
// and with inclusive edges.
void MControl::SetLayoutRect(const MRect& r)
{
    const int32_t bx = effectiveBorder.width, by = effectiveBorder.height;
    const bool aspectX = Is(SaveRatioX), aspectY = Is(SaveRatioY);
    const int64_t rw = r.Width(), rh = r.Height();
    if (aspectX && aspectY && minimalSize.width > 0 && minimalSize.height > 0)
    {
        // The largest shape of the minimal size's proportions, centred.
        const int64_t aw = rw - 2 * bx, ah = rh - 2 * by;
        // For a minimal size of 200 x 100 in an area of 500 x 300, v is the smaller of 60000 and
        // 50000, which gives 500 x 250. Comparing products avoids fractions, and 64 bits hold
        // them.
        const int64_t v = std::min(ah * minimalSize.width, aw * minimalSize.height);
        size = MSize{Clamp32(v / minimalSize.height), Clamp32(v / minimalSize.width)};
        position =
            MPoint{std::max(r.left + bx, Clamp32((int64_t(r.left) + r.right) / 2 - (size.width + 1) / 2)),
                   std::max(r.top + by, Clamp32((int64_t(r.top) + r.bottom) / 2 - (size.height + 1) / 2))};
    }
    else if (aspectX || aspectY)
    {
        // With one ratio flag, or both but no minimal size to take proportions from, the control
        // fills the area inside its borders.
        position = MPoint{r.left + bx, r.top + by};
        size = MSize{Clamp32(rw - 2 * bx), Clamp32(rh - 2 * by)};
    }
    else
    {
        const MSize current = GetEffectiveSize();
        // The axes are decided separately. A layout ratio or a plastic control fills the axis;
        // otherwise the size stays and the placement bits pick an edge, or the centre if neither
        // is set.
        if (layoutRatioX != 0 || Is(Plastic))
        {
            position.x = r.left + bx;
            size.width = Clamp32(rw - 2 * bx);
        }
        else if (layoutPlacement & 1)
            position.x = r.left + bx;
        else if (layoutPlacement & 2)
            position.x = Clamp32(int64_t(r.right) + 1 - bx - current.width);
        else
            position.x = Clamp32(r.left + (rw - current.width) / 2);
        int32_t y;
        if (layoutRatioY != 0 || Is(Plastic))
        {
            y = r.top + by;
            // A collapsed control keeps its stored height.
            if (!collapsed)
                size.height = Clamp32(rh - 2 * by);
        }
        else if (layoutPlacement & 4)
            y = r.top + by;
        else if (layoutPlacement & 8)
            y = Clamp32(int64_t(r.bottom) + 1 - by - current.height);
        else
            y = Clamp32(r.top + (rh - current.height) / 2);
        position.y = y;
    }
    // The window position derives from the position set above and would otherwise still show the
    // old place.
    UpdateWindowPosition();
}

void MControl::ArrangeChildren()
{
    if (!Is(Visible))
        return;
    const MSize current = GetEffectiveSize();
    contentRect = clientRect = MRect{0, 0, current.width - 1, current.height - 1};
    // Children are placed inside the look's borders and below its caption.
    if (MStyleBase* style = GetStyleInstance())
        style->GetContentRect(this, contentRect, clientRect);
    // Kept before the layouts take their share, because UpdatePosition clips managed children to
    // this larger area.
    fullClientRect = clientRect;
    // Needed before the layouts arrange anything, as children compute their own window position
    // from this one.
    UpdateWindowPosition();
    MRect rect = clientRect;
    // Each layout takes its part of the rectangle and returns the rest, so earlier layouts sit
    // further out.
    for (const auto& layout : m_layouts)
        rect = layout->Arrange(rect);
    clientRect = rect;
    contentRect = MRect{std::max(contentRect.left, rect.left), std::max(contentRect.top, rect.top),
                        std::min(contentRect.right, rect.right), std::min(contentRect.bottom, rect.bottom)};
    if (m_clientControl)
        m_clientControl->SetLayoutRect(clientRect);
}

// Arranges this control's inside and then works out visibleRect, the part not clipped by its
// parents, which hit testing and hover rely on.
void MControl::UpdatePosition()
{
    UpdateBorders();
    if (MWindowPainter* painter = m_window->GetPainter())
        painter->ControlUpdated(this);
    // Notes that the style has dealt with this control, so ForgetStyleMeasures knows whether there
    // is something to detach.
    SetFlag(StyleApplied, true);
    ArrangeChildren();
    const MSize current = GetEffectiveSize();
    if (IsWindow() || !m_parent)
    {
        visibleRect = MRect{0, 0, current.width - 1, current.height - 1};
        return;
    }
    // The control's rectangle in its parent, clipped to what the parent shows.
    int64_t x = position.x, y = position.y;
    MRect clamp;
    if (Is(Overlay))
        clamp = m_parent->visibleRect;
    else if (Is(Managed))
    {
        if (!Is(ClientWithoutOffset))
        {
            x += positionOffset.x;
            y += positionOffset.y;
        }
        clamp = m_parent->fullClientRect;
    }
    else
    {
        x += int64_t(positionOffset.x) + m_parent->clientRect.left;
        y += int64_t(positionOffset.y) + m_parent->clientRect.top;
        clamp = m_parent->clientRect;
    }
    // This rectangle is in the parent's coordinates, the same ones its clientRect and visibleRect
    // use.
    const MRect own{Clamp32(x), Clamp32(y), Clamp32(x + current.width - 1), Clamp32(y + current.height - 1)};
    const MRect shown = MIntersectRect(MIntersectRect(own, clamp), m_parent->visibleRect);
    // Moved back to the control's own coordinates: columns 190 to 239 in a parent showing 0 to 199
    // leave 190 to 199, stored as 0 to 9. A fully clipped control gets an empty rectangle and
    // cannot be hit.
    visibleRect = shown.IsEmpty() ? MRect{} : MOffsetRect(shown, -own.left, -own.top);
}

// Goes top down, because a child's place and clipping come from its parent's fresh rectangles.
// During a measure LaidOut is off and the call does nothing.
void MControl::InvalidateLayout()
{
    if (!m_window->Is(LaidOut))
        return;
    UpdatePosition();
    for (MControl* child : m_children)
        if (child->Is(Visible))
            child->InvalidateLayout();
    SetFlag(LayoutPending, true);
}

void MControl::Relayout()
{
    SetFlag(MinimalSizeValid, false);
    // LayOutOnce looks at the window's flag, so clearing just the control's own would leave the
    // old measures in use.
    m_window->SetFlag(MinimalSizeValid, false);
    if (m_window->Is(LaidOut))
        m_window->UpdateLayout();
}

// Meant for the window, which holds m_focus. The focus path is cut without a FocusLost event.
void MControl::ForgetPointerAndFocus()
{
    ClearHover();
    // The focused control may look different or go; the next click or Tab sets it again.
    for (MControl* c = m_focus; c && c != this && c->m_parent; c = c->m_parent)
        c->m_parent->m_focusPath = nullptr;
    m_focus = m_focusPath = nullptr;
}

void MControl::ForgetStyleMeasures(MStyleBase* detachFrom)
{
    UpdateStyle();
    // Controls the style has not been applied to have nothing to detach. Both flags are then
    // cleared through the whole subtree, so each control is set up again.
    if (detachFrom && Is(StyleApplied))
        detachFrom->DetachFromControl(this);
    SetFlag(StyleApplied, false);
    SetFlag(MinimalSizeValid, false);
    for (MControl* child : m_children)
        child->ForgetStyleMeasures(detachFrom);
}

void MControl::ResetForStyleChange()
{
    MControl* win = m_window;
    win->ForgetPointerAndFocus();
    if (MWindowSystem* system = MControlSystem())
        system->ForgetControl(win);
    win->ForgetStyleMeasures();
}

void MControl::RefreshLayout()
{
    // Sizes measured with the old look are worth nothing now.
    ForgetStyleMeasures();
    m_window->SetFlag(MinimalSizeValid, false);
    if (Is(SizeFollowsMinimal))
        size = MSize{};
    // Without a finished layout the sizes are measured at once and the first pass does the
    // arranging.
    if (!m_window->Is(LaidOut))
    {
        UpdateMinimalSize();
        return;
    }
    if (IsWindow())
    {
        UpdateLayout();
        return;
    }
    if (!IsVisibleInTree())
        return;
    // A child is measured and arranged in place; the rest of the window keeps its layout.
    RecomputeMinimalSize(false);
    Invalidate();
    InvalidateLayout();
}

void MControl::RescaleWindow(double oldScale, double newScale)
{
    // Written as a negation so that NaN is turned away along with zero and negative scales.
    if (!(oldScale > 0.0) || !(newScale > 0.0))
        return;
    MControl* win = m_window;
    win->ForgetPointerAndFocus();
    ForgetStyleMeasures();
    const MSize current = GetEffectiveSize();
    const double factor = newScale / oldScale;
    if (IsNative())
        if (MWindowSystem* system = MControlSystem())
        {
            // The system's bounds are taken over, since the stored position may be behind where
            // the window really is.
            const MRect bounds = system->GetBounds(this);
            if (!bounds.IsEmpty())
                position = MPoint{bounds.left, bounds.top};
        }
    // Fractions are cut off: a width of 101 going from scale 1 to 1.25 becomes 126, not 126.25.
    const MSize scaled{Clamp32(int64_t(current.width * factor)), Clamp32(int64_t(current.height * factor))};
    size = scaled;
    SetFlag(MinimalSizeValid, false);
    if (win->Is(LaidOut))
    {
        if (IsWindow())
            UpdateLayout();
        else if (IsVisibleInTree())
        {
            Invalidate();
            InvalidateLayout();
        }
    }
    if (IsWindow())
        InvalidateWindow();
    OnResize(scaled);
}

void MControl::SetStyle(MStyleBase* newStyle)
{
    MControl* win = m_window;
    // Compared with the scaled instance in use too, so setting the style already on screen does
    // not throw away its measures.
    if (newStyle == win->style || (newStyle && newStyle == GetStyleInstance()))
        return;
    // The looks of the old style go with it: caption panels and measures are made anew.
    win->ForgetStyleMeasures(GetStyleInstance());
    win->style = newStyle;
    if (MStyleBase* style = GetStyle())
        style->GetScaledInstance(win);
    win->RefreshLayout();
}

void MControl::UseStyleOf(MControl* other)
{
    if (!other || other->m_window->style == m_window->style)
        return;
    SetStyle(other->m_window->style);
}

// Finds the nearest ancestor of a type listed below and steps over the others; without one the
// control counts as part of a window.
int32_t MControl::GetStyleGroupType() const
{
    for (const MControl* p = m_parent; p; p = p->m_parent)
        switch (p->controlType)
        {
        case TypeWindow:
        case TypePanel:
        case TypeControl:
        case TypeDisplay:
        case TypeEditor:
        case TypeEdit:
        case TypeMenu:
            return p->controlType;
        default:
            break;
        }
    return TypeWindow;
}

MRect MControl::GetWorkArea()
{
    MWindows* manager = MWindows::Instance.load();
    // Callers have to expect an empty rectangle: it means the work area is not known, not that
    // there is no room.
    if (!manager || !manager->windowSystem)
        return MRect{};
    return manager->windowSystem->GetWorkArea(this);
}

MSize MControl::GetWorkAreaSize()
{
    const MRect work = m_window->GetWorkArea();
    double scale = 1.0;
    MWindows* manager = MWindows::Instance.load();
    if (manager && manager->windowSystem && m_window->IsNative())
        scale = manager->windowSystem->GetDPIScale(m_window);
    if (work.IsEmpty() || scale <= 0.0)
        return MSize{1920, 1080}; // no monitor known: a common desktop
    // Dividing by the scale gives unscaled units: 2880 pixels at 1.5 are 1920.
    return MSize{int32_t(std::lround(work.Width() / scale)), int32_t(std::lround(work.Height() / scale))};
}

// One pass; false when the style instance changed meanwhile and the pass must run again (the
// last allowed pass arranges whatever it found).
bool MControl::LayOutOnce(bool last)
{
    // While this is off, SetSize stores sizes and InvalidateLayout returns at once. LayoutBusy,
    // held to the end of the pass, makes UpdateLayout ignore calls from inside it.
    SetFlag(LaidOut, false);
    MFlagScope busy(*this, LayoutBusy, true);
    MWindowSystem* system = IsNative() ? MControlSystem() : nullptr;
    // The window may have moved to a monitor of another scale since its last pass.
    if (system)
        system->RefreshDPI(this);
    if (controlType != MControl::TypeNoBackground && controlType != TypeWindow &&
        controlType != MControl::TypeMenu)
        controlType = TypeWindow;
    // The saved geometry comes first: the measure below keeps a restored size that is large
    // enough, and the saved place wins over centring.
    bool restored = false;
    if (IsNative() && Is(AutoSaveState) && !Is(StateLoadAttempted))
    {
        // Marked before loading, so repeated passes do not try again. StateApplied is cleared
        // first to show whether this load really applied something.
        SetFlag(StateLoadAttempted, true);
        SetFlag(StateApplied, false);
        restored = LoadWindowStateFile() == 0 && Is(StateApplied);
    }
    // The instance is remembered here, after the DPI refresh, and compared again at the end of the
    // pass.
    MStyleBase* style = GetStyleInstance();
    // Done in each pass, because the measure below may be skipped while its results are valid.
    if (collapsed && style)
        collapsedSize = style->GetCaptionSize(this);
    BuildTabOrder();
    if ((Is(AutoMinWidth) || Is(AutoMinHeight)) && !Is(MinimalSizeValid))
    {
        // The sizes of the last pass must go before measuring, or managed controls could not
        // shrink.
        ResetSizes();
        UpdateMinimalSize();
        SetFlag(MinimalSizeValid, true);
        // What the content can use decides which edges the user may drag. A window whose content
        // can grow in width alone gets ResizableX without ResizableY.
        if (Is(ResizableRequest))
        {
            const uint8_t resizable = GetResizable();
            SetFlag(ResizableX, resizable & 1);
            SetFlag(ResizableY, resizable & 2);
            Set(HResizable, resizable & 1);
            Set(VResizable, resizable & 2);
        }
    }
    // On again before arranging, as InvalidateLayout would otherwise return without doing
    // anything.
    SetFlag(LaidOut, true);
    if (system && system->IsMaximized(this) && (Is(ResizableX) || Is(ResizableY)) &&
        !((captionFlags & 0x02) && !collapsed && IsResizable(true)))
    {
        // Only a window that offers its maximize button stays maximized.
        system->CaptureMouse(this, false);
        resizeMode = 0;
        SetFlag(Moving, false);
        SetFlag(FrameDrag, false);
        system->Restore(this);
    }
    if (Is(MoveToScreenCentre))
    {
        // A window in a host's window fills it from its corner; the monitor's centre lies
        // outside the host, where nobody sees or clicks it.
        if (IsInHostWindow())
            position = MPoint{0, 0};
        else if (!restored)
            MoveToWorkAreaCentre();
        // Centring happens once; later passes leave the window where the user put it.
        SetFlag(MoveToScreenCentre, false);
    }
    ++layoutPasses;
    // On the last allowed pass this test is skipped, so the window gets arranged even if the
    // instance keeps changing.
    if (GetStyleInstance() != style && !last)
    {
        // The display scale changed under the pass: everything measured is at the old scale.
        SetFlag(MinimalSizeValid, false);
        return false;
    }
    // Measuring is finished and the window's place is known, so the tree can be arranged from the
    // top.
    InvalidateLayout();
    return true;
}

void MControl::MoveToWorkAreaCentre()
{
    // Centre on the work area of the owner's monitor, and keep the window inside it: a monitor
    // left of or above the primary one has negative coordinates that must stay valid.
    const MRect work = m_owner ? m_owner->GetWorkArea() : GetWorkArea();
    if (work.IsEmpty())
        return;
    const MSize current = GetEffectiveSize();
    int32_t x = (work.left + work.right) / 2 - current.width / 2;
    int32_t y = (work.top + work.bottom) / 2 - current.height / 2;
    // The lower bound is applied last and wins for a window wider than the area: 1500 on columns 0
    // to 1279 first gives -220, then 0, so the left edge stays in view.
    x = std::max(work.left, std::min(x, work.right + 1 - current.width));
    y = std::max(work.top, std::min(y, work.bottom + 1 - current.height));
    MWindowSystem* system = MControlSystem();
    if (system && IsNative())
        system->SetPosition(this, MPoint{x, y});
    else
        position = MPoint{x, y};
}

// A call on any control lays out its whole window. The passes repeat while LayOutOnce reports a
// changed style instance, up to the limit.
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
    for (int32_t pass = 0; pass < kMaxPassRepeats; ++pass)
        if (LayOutOnce(pass == kMaxPassRepeats - 1))
            break;
    Invalidate();
    // What the pass decided reaches the screen.
    ApplyNativeGeometry();
    // Controls may have moved under a pointer that stood still, so the cursor is looked up again
    // after the new geometry is in place.
    UpdateMouseCursor();
}
