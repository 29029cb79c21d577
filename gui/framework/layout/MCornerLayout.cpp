#include "gui/framework/layout/MCornerLayout.h"

#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cstring>

MCornerLayout::MCornerLayout(MControl* owner) : MLayout(owner)
{
    m_runs[0] = std::make_unique<MObjectLayout>(owner, MObjectLayout::Vertical);
    m_runs[1] = std::make_unique<MObjectLayout>(owner, MObjectLayout::Horizontal);
    m_runs[2] = std::make_unique<MObjectLayout>(owner, MObjectLayout::Vertical);
    m_runs[3] = std::make_unique<MObjectLayout>(owner, MObjectLayout::Horizontal);
}

MCornerLayout::~MCornerLayout()
{
    for (auto& run : m_runs)
        run.reset();
}

void MCornerLayout::RemoveChild(MControl* control)
{
    MLayout::RemoveChild(control);
    for (MControl*& corner : m_corners)
        if (corner == control)
            corner = nullptr;
}

void MCornerLayout::Place(MControl* control, Target target)
{
    if (target <= BottomRight)
    {
        if (m_corners[target])
            RemoveChild(m_corners[target]);
        MLayout::AddChild(control);
        control->layoutPlacement = 0;
        m_corners[target] = control;
        return;
    }
    m_runs[target - LeftEdge]->AddChild(control);
    control->layoutSpace = 0;
}

void MCornerLayout::ReadChildDescription(MControl* control, MXMLItem& node)
{
    static const char* const targets[] = {"corner0", "corner1", "corner2", "corner3",
                                          "left",    "top",     "right",   "bottom"};
    if (const MVariant* value = node.FindValue(MXMLKey(MString("target"))))
    {
        const MString text = value->ToString();
        for (int32_t i = 0; i < 8; ++i)
            if (CompareNoCase(text, MString::FromCString(targets[i])) == 0)
            {
                Place(control, Target(i));
                if (i >= LeftEdge)
                    MReadChildSpace(control, node);
                return;
            }
    }
    throw MException(MString(), MString("Invalid target for corner layout."), 0);
}

bool MCornerLayout::Shown(int32_t corner) const
{
    return m_corners[corner] && m_corners[corner]->Is(MControl::Visible);
}

int32_t MCornerLayout::CornerSpacing(bool measuring) const
{
    // Edges keep a spacing from the corners only when there are corner children.
    if (!m_controls.empty())
        return Spacing();
    return measuring ? 0 : std::max(0, space);
}

MCornerLayout::Edges MCornerLayout::EdgeSizes() const
{
    MLayoutMeasure runs[4];
    for (int32_t i = 0; i < 4; ++i)
        m_runs[i]->MeasureMinimal(runs[i]);
    Edges e{runs[0].used.width,
            runs[1].used.height,
            runs[2].used.width,
            runs[3].used.height,
            std::max(runs[0].minimal.height, runs[2].minimal.height),
            std::max(runs[1].minimal.width, runs[3].minimal.width)};
    auto widen = [&](int32_t corner, int32_t& x, int32_t& y) {
        if (!Shown(corner))
            return;
        x = std::max(x, m_corners[corner]->minimalSize.width);
        y = std::max(y, m_corners[corner]->minimalSize.height);
    };
    widen(TopLeft, e.left, e.top);
    widen(TopRight, e.right, e.top);
    widen(BottomLeft, e.left, e.bottom);
    widen(BottomRight, e.right, e.bottom);
    return e;
}

void MCornerLayout::Measure(MLayoutMeasure& m, MExtent extent)
{
    (void)extent;
    const Edges e = EdgeSizes();
    const int32_t s = CornerSpacing(true);
    const int32_t leftCorners = Shown(TopLeft) + Shown(BottomLeft),
                  rightCorners = Shown(TopRight) + Shown(BottomRight);
    const int32_t topCorners = Shown(TopLeft) + Shown(TopRight),
                  bottomCorners = Shown(BottomLeft) + Shown(BottomRight);
    const int32_t width = e.left + e.right + s * std::max(leftCorners, rightCorners);
    const int32_t height = e.top + e.bottom + s * std::max(topCorners, bottomCorners);
    m.used.width += width;
    m.used.height += height;
    m.minimal.width = std::max(std::max(0, m.minimal.width - width), e.rowLength);
    m.minimal.height = std::max(std::max(0, m.minimal.height - height), e.columnLength);
    m.ClearDrops();
}

MRect MCornerLayout::Arrange(const MRect& r)
{
    const Edges e = EdgeSizes();
    const int32_t s = CornerSpacing(false);
    const int32_t L = e.left, T = e.top, R = e.right, B = e.bottom;
    const auto place = [&](int32_t corner, MRect cell) {
        if (Shown(corner))
            m_corners[corner]->SetLayoutRect(cell);
    };
    place(TopLeft, MRect{r.left, r.top, r.left + L - 1, r.top + T - 1});
    place(TopRight, MRect{r.right - R + 1, r.top, r.right, r.top + T - 1});
    place(BottomLeft, MRect{r.left, r.bottom - B + 1, r.left + L - 1, r.bottom});
    place(BottomRight, MRect{r.right - R + 1, r.bottom - B + 1, r.right, r.bottom});
    const auto gap = [&](int32_t corner) { return Shown(corner) ? s : 0; };
    m_runs[0]->Arrange(
        MRect{r.left, r.top + T + gap(TopLeft), r.left + L - 1, r.bottom - B - gap(BottomLeft)});
    m_runs[1]->Arrange(MRect{r.left + L + gap(TopLeft), r.top, r.right - R - gap(TopRight), r.top + T - 1});
    m_runs[2]->Arrange(
        MRect{r.right - R + 1, r.top + T + gap(TopRight), r.right, r.bottom - B - gap(BottomRight)});
    m_runs[3]->Arrange(
        MRect{r.left + L + gap(BottomLeft), r.bottom - B + 1, r.right - R - gap(BottomRight), r.bottom});
    return MRect{r.left + L + (L > 0 ? s : 0), r.top + T + (T > 0 ? s : 0), r.right - R - (R > 0 ? s : 0),
                 r.bottom - B - (B > 0 ? s : 0)};
}

uint8_t MCornerLayout::GetResizable() const
{
    uint8_t result = 0;
    for (const auto& run : m_runs)
        result |= run->GetResizable();
    return result;
}
