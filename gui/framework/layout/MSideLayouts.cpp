#include "gui/framework/description/MDescriptionSource.h"
#include "gui/framework/layout/MSideLayouts.h"

#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <climits>

namespace
{
int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

[[noreturn]] void BadSide()
{
    throw MException(MString(), MString("Invalid side-layout direction."), 0);
}

// The largest extent of the visible children across the run, and whether any is visible.
int32_t Thickness(const std::vector<MControl*>& children, bool vertical, MExtent extent, bool& any)
{
    int32_t t = 0;
    any = false;
    for (const MControl* c : children)
        if (c->Is(MControl::Visible))
        {
            any = true;
            t = std::max(t, MLayout::Extent(c, vertical, extent));
        }
    return t;
}

// Bit 0 (horizontal run) or bit 1 from a visible child that stretches that way and can grow.
uint8_t RunResizable(const std::vector<MControl*>& children, uint8_t bits)
{
    uint8_t result = 0;
    for (MControl* c : children)
    {
        if (!c->Is(MControl::Visible))
            continue;
        const uint8_t own = c->GetResizable();
        if ((bits & 1) && c->layoutRatioX > 0 && (own & 1))
            result |= 1;
        if ((bits & 2) && c->layoutRatioY > 0 && (own & 2))
            result |= 2;
    }
    return result;
}
} // namespace

void MReadChildSpace(MControl* child, MXMLItem& node)
{
    MDescriptionSource::ReadInt(node, "space", child->layoutSpace, -MDescriptionSource::kMaxCoordinate, MDescriptionSource::kMaxCoordinate);
}

MSideLayout::MSideLayout(MControl* owner, int32_t side) : MLayout(owner), m_side(side)
{}

MSideLayout* MSideLayout::AddTo(MControl* owner, int32_t side)
{
    auto layout = std::make_unique<MSideLayout>(owner, side);
    MSideLayout* raw = layout.get();
    owner->AddLayout(std::move(layout));
    return raw;
}

void MSideLayout::ReadChildDescription(MControl* child, MXMLItem& node)
{
    MReadChildSpace(child, node);
}

MControl* MSideLayout::LonePlasticChild() const
{
    if (m_controls.size() != 1)
        return nullptr;
    MControl* c = m_controls.front();
    return c->Is(MControl::Plastic) && c->Is(MControl::Visible) ? c : nullptr;
}

MRect MSideLayout::Arrange(const MRect& rect)
{
    if (m_side < Left || m_side > Bottom)
        BadSide();
    MRect r = rect;
    if (MControl* lone = LonePlasticChild())
    {
        // A lone plastic child's thickness follows from the strip's length.
        if (Vertical())
            lone->minimalSize.width = lone->PlasticWidthFor(int32_t(r.Height()));
        else
            lone->minimalSize.height = lone->PlasticHeightFor(int32_t(r.Width()));
    }
    bool any = false;
    const int32_t t = Thickness(m_controls, !Vertical(), MExtent::Current, any);
    if (!any)
        return r;
    const int32_t s = Spacing();
    if (Vertical())
    {
        const RunSums sums = MeasureVerticalRun(t, MExtent::Current);
        if (t > 0)
        {
            const MRect strip = m_side == Left ? MRect{r.left, r.top, r.left + t - 1, r.bottom}
                                               : MRect{r.right - t + 1, r.top, r.right, r.bottom};
            ArrangeVerticalRun(strip, sums.fixed + sums.plasticWithoutRatio, sums.ratio);
            if (m_side == Left)
                r.left = Clamp32(int64_t(r.left) + t + s);
            else
                r.right = Clamp32(int64_t(r.right) - t - s);
        }
    }
    else
    {
        const RunSums sums = MeasureHorizontalRun(t, MExtent::Current);
        if (t > 0)
        {
            const MRect strip = m_side == Top ? MRect{r.left, r.top, r.right, r.top + t - 1}
                                              : MRect{r.left, r.bottom - t + 1, r.right, r.bottom};
            ArrangeHorizontalRun(strip, sums.fixed + sums.plasticWithoutRatio, sums.ratio);
            if (m_side == Top)
                r.top = Clamp32(int64_t(r.top) + t + s);
            else
                r.bottom = Clamp32(int64_t(r.bottom) - t - s);
        }
    }
    return r;
}

void MSideLayout::Measure(MLayoutMeasure& m, MExtent extent)
{
    if (m_side < Left || m_side > Bottom)
        BadSide();
    bool any = false;
    const int32_t t = Thickness(m_controls, !Vertical(), extent, any);
    if (!any)
        return;
    const int32_t s = Spacing();
    if (Vertical())
    {
        const RunSums sums = MeasureVerticalRun(t, extent);
        if (t <= 0)
            return;
        const int32_t length =
            GetVerticalRunLength(sums.fixed + sums.plasticWithoutRatio, sums.ratio, extent);
        m.used.width = Clamp32(int64_t(m.used.width) + t + s);
        m.minimal.width = Clamp32(int64_t(m.minimal.width) - t - s);
        // The strip's trailing spacing that the rest of the area does not need.
        const int32_t excess = std::max(0, std::min(s, -m.minimal.width));
        (m_side == Left ? m.dropLeft : m.dropRight) = excess;
        m.dropTop = m.dropBottom = 0;
        m.minimal.width = std::max(0, m.minimal.width);
        m.minimal.height = std::max(m.minimal.height, length);
    }
    else
    {
        const RunSums sums = MeasureHorizontalRun(t, extent);
        if (t <= 0)
            return;
        const int32_t length =
            GetHorizontalRunLength(sums.fixed + sums.plasticWithoutRatio, sums.ratio, extent);
        m.used.height = Clamp32(int64_t(m.used.height) + t + s);
        m.minimal.height = Clamp32(int64_t(m.minimal.height) - t - s);
        const int32_t excess = std::max(0, std::min(s, -m.minimal.height));
        (m_side == Top ? m.dropTop : m.dropBottom) = excess;
        m.dropLeft = m.dropRight = 0;
        m.minimal.height = std::max(0, m.minimal.height);
        m.minimal.width = std::max({0, m.minimal.width, length});
    }
}

void MSideLayout::MeasureMinimal(MLayoutMeasure& m)
{
    if (MControl* lone = LonePlasticChild(); lone && m_owner)
    {
        // The thickness follows from the container's minimal client length.
        if (Vertical())
            lone->minimalSize.width =
                lone->PlasticWidthFor(m_owner->ScaleY(m_owner->minimalClientSize.height));
        else
            lone->minimalSize.height =
                lone->PlasticHeightFor(m_owner->ScaleX(m_owner->minimalClientSize.width));
    }
    Measure(m, MExtent::Minimal);
}

uint8_t MSideLayout::GetResizable() const
{
    return RunResizable(m_controls, Vertical() ? 2 : 1);
}

MObjectLayout::MObjectLayout(MControl* owner, int32_t orientation)
    : MLayout(owner), m_orientation(orientation)
{}

void MObjectLayout::ReadChildDescription(MControl* child, MXMLItem& node)
{
    MReadChildSpace(child, node);
}

MRect MObjectLayout::Arrange(const MRect& r)
{
    if (m_orientation == Horizontal)
    {
        const RunSums sums = MeasureHorizontalRun(int32_t(r.Height()), MExtent::Current);
        if (sums.visible > 0)
            ArrangeHorizontalRun(r, sums.fixed + sums.plasticWithoutRatio, sums.ratio);
    }
    else
    {
        const RunSums sums = MeasureVerticalRun(int32_t(r.Width()), MExtent::Current);
        if (sums.visible > 0)
            ArrangeVerticalRun(r, sums.fixed + sums.plasticWithoutRatio, sums.ratio);
    }
    return MRect{};
}

void MObjectLayout::Measure(MLayoutMeasure& m, MExtent extent)
{
    const bool horizontal = m_orientation == Horizontal;
    bool any = false;
    const int32_t t = Thickness(m_controls, horizontal, extent, any);
    if (any)
    {
        const int32_t s = Spacing();
        if (horizontal)
        {
            const RunSums sums = MeasureHorizontalRun(t, extent);
            const int32_t length = GetHorizontalRunLength(
                sums.plasticWithRatio + sums.fixed + sums.plasticWithoutRatio, sums.ratio, extent);
            m.used.height = Clamp32(int64_t(m.used.height) + t + s);
            m.minimal.height = std::max(0, Clamp32(int64_t(m.minimal.height) - t - s));
            m.minimal.width = std::max({0, m.minimal.width, length});
        }
        else
        {
            const RunSums sums = MeasureVerticalRun(t, extent);
            const int32_t length = GetVerticalRunLength(
                sums.plasticWithRatio + sums.fixed + sums.plasticWithoutRatio, sums.ratio, extent);
            m.used.width = Clamp32(int64_t(m.used.width) + s + t);
            m.minimal.width = std::max(0, Clamp32(int64_t(m.minimal.width) - s - t));
            m.minimal.height = std::max(m.minimal.height, length);
        }
    }
    // The spacing after an object layout always counts.
    m.ClearDrops();
}

uint8_t MObjectLayout::GetResizable() const
{
    return RunResizable(m_controls, 3);
}

MRect MOverlayLayout::Arrange(const MRect& r)
{
    for (MControl* c : m_controls)
        if (c->Is(MControl::Visible))
        {
            c->SetLayoutRect(r);
            return MRect{};
        }
    return r;
}

void MOverlayLayout::Measure(MLayoutMeasure& m, MExtent extent)
{
    int32_t h = 0;
    for (const MControl* c : m_controls)
        h = std::max(h, Extent(c, true, extent));
    int32_t w = 0;
    for (MControl* c : m_controls)
        w = std::max(w, c->Is(MControl::Plastic) ? c->PlasticWidthFor(h) : Extent(c, false, extent));
    m.minimal.width = std::max(m.minimal.width, w);
    m.minimal.height = std::max(m.minimal.height, h);
    m.ClearDrops();
}

uint8_t MOverlayLayout::GetResizable() const
{
    uint8_t result = 0;
    for (MControl* c : m_controls)
        result |= c->GetResizable();
    return result;
}
