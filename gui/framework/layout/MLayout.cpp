#include "gui/framework/layout/MLayout.h"

#include "gui/framework/control/MControl.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

MLayout::MLayout(MControl* owner, Side side, bool horizontal) : m_owner(owner), m_side(side), m_horizontal(horizontal)
{
}

MLayout::~MLayout()
{
    for (MControl* control : m_controls)
    {
        control->SetParentLayout(nullptr);
        control->SetFlag(MControl::Managed, false);
    }
}

void MLayout::Add(MControl* control)
{
    if (MLayout* old = control->GetParentLayout())
        old->RemoveChild(control);
    m_controls.push_back(control);
    control->SetParentLayout(this);
    control->SetFlag(MControl::Managed, true);
}

void MLayout::RemoveChild(MControl* control)
{
    const auto it = std::find(m_controls.begin(), m_controls.end(), control);
    if (it == m_controls.end())
        return;
    m_controls.erase(it);
    control->SetParentLayout(nullptr);
    control->SetFlag(MControl::Managed, false);
}

std::vector<int32_t> MLayout::Distribute(int32_t extra, const std::vector<int32_t>& ratios)
{
    std::vector<int32_t> shares(ratios.size(), 0);
    int64_t open = 0;
    for (const int32_t r : ratios)
        open += std::max(r, 0);
    int64_t free = extra;
    for (size_t i = 0; i < ratios.size(); ++i)
    {
        const int32_t r = std::max(ratios[i], 0);
        if (r == 0 || open <= 0)
            continue;
        const int64_t share = int64_t(r) * free / open;
        shares[i] = int32_t(share);
        free -= share;
        open -= r;
    }
    return shares;
}

namespace
{
bool Shown(const MControl* c)
{
    return c->Is(MControl::Visible);
}
} // namespace

MSize MLayout::MeasureMinimal()
{
    int64_t along = 0;
    int32_t across = 0;
    int32_t count = 0;
    for (MControl* c : m_controls)
    {
        if (!Shown(c))
            continue;
        MSize m = c->minimalSize;
        if (c->IsCollapsed()) // a collapsed control asks for its caption strip only
            m = MSize{std::max(m.width, c->collapsedSize.width), c->collapsedSize.height};
        along += (m_horizontal ? m.width : m.height) + 2 * border;
        if (count > 0)
            along += spacing;
        across = std::max(across, (m_horizontal ? m.height : m.width) + 2 * border);
        ++count;
    }
    const int32_t a = int32_t(std::min<int64_t>(along, INT32_MAX));
    return m_horizontal ? MSize{a, across} : MSize{across, a};
}

MRect MLayout::Arrange(const MRect& rect)
{
    const MSize need = MeasureMinimal();
    MRect area = rect;
    MRect rest = rect;
    switch (m_side)
    {
    case Left:
        area.right = std::min(rect.right, rect.left + need.width - 1);
        rest.left = area.right + 1;
        break;
    case Right:
        area.left = std::max(rect.left, rect.right - need.width + 1);
        rest.right = area.left - 1;
        break;
    case Top:
        area.bottom = std::min(rect.bottom, rect.top + need.height - 1);
        rest.top = area.bottom + 1;
        break;
    case Bottom:
        area.top = std::max(rect.top, rect.bottom - need.height + 1);
        rest.bottom = area.top - 1;
        break;
    case Fill:
        rest = MRect{};
        break;
    }
    std::vector<MControl*> shown;
    std::vector<int32_t> ratios;
    for (MControl* c : m_controls)
        if (Shown(c))
        {
            shown.push_back(c);
            ratios.push_back(m_horizontal ? c->layoutRatioX : c->layoutRatioY);
        }
    const int32_t length = int32_t(m_horizontal ? area.Width() : area.Height());
    const int32_t used = m_horizontal ? need.width : need.height;
    const std::vector<int32_t> extra = Distribute(std::max(length - used, 0), ratios);
    int32_t at = m_horizontal ? area.left : area.top;
    for (size_t i = 0; i < shown.size(); ++i)
    {
        MControl* c = shown[i];
        const MSize m = c->IsCollapsed() ? MSize{c->minimalSize.width, c->collapsedSize.height} : c->minimalSize;
        const int32_t own = (m_horizontal ? m.width : m.height) + extra[i];
        MRect cell;
        if (m_horizontal)
            cell = MRect{at + border, area.top + border, at + border + own - 1, area.bottom - border};
        else
            cell = MRect{area.left + border, at + border, area.right - border, at + border + own - 1};
        c->SetLayoutRect(cell);
        at += own + 2 * border + spacing;
    }
    return rest;
}

void MLayout::ReadDescription(MXMLItem& node)
{
    if (const MVariant* value = node.FindValue(MXMLKey(MString("spacing"))))
        spacing = value->ToInt();
}
