/*
 * Measures and places a container's children as a strip at one side, as one run filling what is
 * left, or one at a time over the whole area. The side and object layouts find the run's
 * thickness, let MeasureRun sum the lengths, and pass those sums to ArrangeRun or GetRunLength.
 * Arrange returns the remaining rectangle for the next layout, while Measure moves the strip's
 * thickness and spacing from the minimal size to the used size. The overlay skips the run
 * operations and sizes its children directly.
 */
#include "gui/framework/description/MDescriptionSource.h"
#include "gui/framework/layout/MSideLayouts.h"

#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <climits>

namespace
{
// Callers add in 64 bits and the sum saturates here, so an oversized extent stops at the int32_t
// limit instead of wrapping to the opposite sign.
int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Raised at the top of Arrange and Measure, so their later code can treat whatever is not Left,
// Right or Top as Bottom.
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
            // Kept apart from t because a visible child may have extent 0; MObjectLayout::Measure
            // then still adds the spacing and the run length.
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
        // Both conditions are needed: a ratio on a child that cannot grow adds nothing, and
        // neither does a growable child with ratio 0.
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
    // Taken before the move, which leaves the local pointer empty.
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
    // Hidden children count here, so a second child turns the lone-child handling off even while
    // it is invisible.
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
    const bool vertical = Vertical();
    // The flag is inverted because thickness lies across the run: a left strip is a column, so its
    // thickness is the largest child width.
    const int32_t t = Thickness(m_controls, !vertical, MExtent::Current, any);
    if (!any)
        return r;
    const int32_t s = Spacing();
    const RunSums sums = MeasureRun(vertical, t, MExtent::Current);
    if (t <= 0)
        return r;
    // The strip at the side, and what the rest of the area keeps.
    MRect strip = r;
    // Edges are inclusive, hence the 1. With r from 0 to 299, t = 100 and s = 4, a Left strip
    // covers 0 to 99 and the rest starts at 104; a Right strip covers 200 to 299 and the rest ends
    // at 195.
    switch (m_side)
    {
    case Left:
        strip.right = r.left + t - 1;
        r.left = Clamp32(int64_t(r.left) + t + s);
        break;
    case Right:
        strip.left = r.right - t + 1;
        r.right = Clamp32(int64_t(r.right) - t - s);
        break;
    case Top:
        strip.bottom = r.top + t - 1;
        r.top = Clamp32(int64_t(r.top) + t + s);
        break;
    default:
        strip.top = r.bottom - t + 1;
        r.bottom = Clamp32(int64_t(r.bottom) - t - s);
        break;
    }
    ArrangeRun(vertical, strip, sums.fixed + sums.plasticWithoutRatio, sums.ratio);
    return r;
}

void MSideLayout::Measure(MLayoutMeasure& m, MExtent extent)
{
    if (m_side < Left || m_side > Bottom)
        BadSide();
    bool any = false;
    const bool vertical = Vertical();
    const int32_t t = Thickness(m_controls, !vertical, extent, any);
    if (!any)
        return;
    const int32_t s = Spacing();
    const RunSums sums = MeasureRun(vertical, t, extent);
    if (t <= 0)
        return;
    const int32_t length = GetRunLength(vertical, sums.fixed + sums.plasticWithoutRatio, sums.ratio, extent);
    // across: the strip's thickness axis; along: its length.
    int32_t& used = vertical ? m.used.width : m.used.height;
    int32_t& across = vertical ? m.minimal.width : m.minimal.height;
    int32_t& along = vertical ? m.minimal.height : m.minimal.width;
    used = Clamp32(int64_t(used) + t + s);
    // May go below zero, and the excess is read from that, so the clamp to 0 has to come after it.
    // With minimal 52, t = 50 and s = 4 this gives -2, so 2 of the 4 can be dropped; with minimal
    // 60 it gives 6 and nothing can.
    across = Clamp32(int64_t(across) - t - s);
    // The strip's trailing spacing that the rest of the area does not need.
    const int32_t excess = std::max(0, std::min(s, -across));
    // The drops across the strip go; the one on the strip's side is its excess.
    (vertical ? m.dropTop : m.dropLeft) = 0;
    (vertical ? m.dropBottom : m.dropRight) = 0;
    *(m_side == Left    ? &m.dropLeft
      : m_side == Right ? &m.dropRight
      : m_side == Top   ? &m.dropTop
                        : &m.dropBottom) = excess;
    across = std::max(0, across);
    // The strip and the remaining area lie side by side on this axis, so the longer one decides
    // and nothing is added up.
    along = std::max({0, along, length});
}

void MSideLayout::MeasureMinimal(MLayoutMeasure& m)
{
    // No rectangle is at hand in the measure half, so the strip's length is taken from the owner's
    // scaled minimal client size; Arrange computes the thickness again from the real length.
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
    // Every value except Horizontal is treated as a column; no orientation is rejected.
    const bool vertical = m_orientation != Horizontal;
    // The run gets the full cross size of r as its thickness, not the largest child extent that a
    // side strip uses.
    const RunSums sums = MeasureRun(vertical, int32_t(vertical ? r.Width() : r.Height()), MExtent::Current);
    if (sums.visible > 0)
        ArrangeRun(vertical, r, sums.fixed + sums.plasticWithoutRatio, sums.ratio);
    return MRect{};
}

void MObjectLayout::Measure(MLayoutMeasure& m, MExtent extent)
{
    const bool vertical = m_orientation != Horizontal;
    bool any = false;
    const int32_t t = Thickness(m_controls, !vertical, extent, any);
    if (any)
    {
        const int32_t s = Spacing();
        const RunSums sums = MeasureRun(vertical, t, extent);
        // plasticWithRatio counts towards the length only here; Arrange and the side layout leave
        // it out of the fixed length.
        const int32_t length = GetRunLength(
            vertical, sums.plasticWithRatio + sums.fixed + sums.plasticWithoutRatio, sums.ratio, extent);
        int32_t& used = vertical ? m.used.width : m.used.height;
        int32_t& across = vertical ? m.minimal.width : m.minimal.height;
        int32_t& along = vertical ? m.minimal.height : m.minimal.width;
        used = Clamp32(int64_t(used) + t + s);
        across = std::max(0, Clamp32(int64_t(across) - t - s));
        along = std::max({0, along, length});
    }
    // The spacing after an object layout always counts.
    m.ClearDrops();
}

uint8_t MObjectLayout::GetResizable() const
{
    // Both bits are asked for whatever the orientation, so a row can also report that it can use
    // more height.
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
    // With no visible child the area passes on untouched to the next layout.
    return r;
}

void MOverlayLayout::Measure(MLayoutMeasure& m, MExtent extent)
{
    // Height comes first because the plastic widths depend on the final h: with heights 20 and 35,
    // each plastic child is asked for its width at 35.
    int32_t h = 0;
    for (const MControl* c : m_controls)
        h = std::max(h, Extent(c, true, extent));
    int32_t w = 0;
    for (MControl* c : m_controls)
        w = std::max(w, c->Is(MControl::Plastic) ? c->PlasticWidthFor(h) : Extent(c, false, extent));
    // Only the minimal size is raised; used stays as it is, since no strip is cut off the area.
    m.minimal.width = std::max(m.minimal.width, w);
    m.minimal.height = std::max(m.minimal.height, h);
    m.ClearDrops();
}

uint8_t MOverlayLayout::GetResizable() const
{
    // Hidden children count as they do in Measure, and layout ratios are not consulted.
    uint8_t result = 0;
    for (MControl* c : m_controls)
        result |= c->GetResizable();
    return result;
}
