#include "gui/controls/values/MSelector.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"
#include "gui/controls/lists/MMeasureDrawer.h"
#include "gui/styles/MStyle.h"
#include "params/values/MValue.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>

namespace
{
// The middle colour of the selected item's mirrored gradient: brighter or darker by g.
MColor Shifted(MColor c, int32_t g)
{
    const int32_t m = std::max({int32_t(c.r), int32_t(c.g), int32_t(c.b)});
    const auto shift = [&](uint8_t channel) -> uint8_t {
        if (m >= 128)
            return g >= m ? 0 : uint8_t(channel * (m - g) / m);
        const int32_t top = std::min(m + g, 255);
        return m == 0 ? uint8_t(top) : uint8_t(channel * top / m);
    };
    MColor out = c;
    out.r = shift(c.r);
    out.g = shift(c.g);
    out.b = shift(c.b);
    return out;
}
} // namespace

MSelector::MSelector(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue, bool fill)
    : MValueControl(parent, id, value, ownsValue)
{
    controlType = kType;
    SetFlag(ShowsHover, true);
    if (value && fill)
        FillFromValue(value);
}

void MSelector::ReadDescription(MXMLItem& node)
{
    MCaptionControl::ReadDescription(node);
    for (MXMLItem* item = node.GetFirstSubItem(); item; item = item->GetNext())
        if (CompareNoCase(item->GetNameRef(), MTextRef("item")) == 0)
            AddItem(MCaptionRef(item->GetValue().ToString(), 24));
}

void MSelector::AddItem(const MCaptionRef& caption)
{
    Item item;
    item.caption = caption;
    item.caption.MakePrivate().m_contentPlacement = 0;
    m_items.push_back(std::move(item));
}

void MSelector::ClearItems()
{
    m_items.clear();
    m_items.shrink_to_fit();
}

int32_t MSelector::IndexFromValue() const
{
    MTypedValue* value = GetValue();
    return value ? CurrentItem(*value) : 0;
}

void MSelector::FillFromValue(MTypedValue* value)
{
    if (!value)
        return;
    const int32_t n = value->GetStepCount();
    for (int32_t i = 0; i < n; ++i)
        AddItem(MCaptionRef(value->GetStepText(i), 24));
    *m_selected.Place() = n >= 2 ? CurrentItem(*value) : 0;
}

void MSelector::SetValue(MTypedValue* value, bool owns)
{
    ClearItems();
    MValueControl::SetValue(value, owns);
    FillFromValue(value);
    MControl::Relayout();
}

void MSelector::Store(int32_t index)
{
    *m_selected.Place() = index;
    if (MTypedValue* value = GetValue())
        value->SetStep(index);
    MControl::Relayout();
}

void MSelector::SetSelected(const MBinding<int32_t>& selection, bool notify)
{
    if (!m_selected.Assign(selection))
        return;
    const int32_t n = GetItemCount();
    Store(n == 0 ? 0 : std::clamp(m_selected.Get(), int32_t(0), n - 1));
    if (notify)
        changeEvent.Post(nullptr, MEventPayload{nullptr, this});
}

void MSelector::Actualise()
{
    MValueControl::Actualise();
    if (!GetValue())
        return;
    const int32_t index = IndexFromValue();
    if (index == m_selected.Get())
        return;
    const int32_t n = GetItemCount();
    Store(n == 0 ? 0 : std::clamp(index, int32_t(0), n - 1));
}

bool MSelector::SaveState(MXMLItem& node)
{
    MControl::SaveState(node);
    node.SetAttributeInt(MXMLKey(MString("selected")), m_selected.Get());
    return true;
}

void MSelector::LoadState(MXMLItem& node)
{
    const MVariant* selected = node.FindValue(MXMLKey(MString("selected")));
    if (!selected)
    {
        MValueControl::LoadState(node);
        return;
    }
    const int32_t wanted = selected->ToInt();
    MControl::LoadState(node);
    const int32_t n = GetItemCount();
    const int32_t index = n == 0 ? 0 : std::clamp(wanted, int32_t(0), n - 1);
    if (index != m_selected.Get())
        Store(index);
}

// --- layout, measuring, painting ---

uint8_t MSelector::GetResizable()
{
    return (selectorFlags & Grid) ? 3 : MControl::GetResizable();
}

void MSelector::UpdatePosition()
{
    Actualise();
    MValueControl::UpdatePosition();
    LayoutItems();
}

void MSelector::LayoutItems()
{
    const int32_t n = GetItemCount();
    if (n == 0)
        return;
    const MRect content = GetPaintContentRect();
    const int64_t W = int64_t(content.right) - content.left + 1,
                  H = int64_t(content.bottom) - content.top + 1;
    const int32_t c = (selectorFlags & Grid) ? std::max(columns, int32_t(1)) : n;
    const int32_t r = (n + c - 1) / c;
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t col = i % c, row = i / c;
        m_items[size_t(i)].rect = MRect{
            int32_t(content.left + W * col / c), int32_t(content.top + H * row / r),
            int32_t(content.left + W * (col + 1) / c - 1), int32_t(content.top + H * (row + 1) / r - 1)};
    }
}

MSize MSelector::GetContentSize()
{
    MStyleBase* style = GetStyleInstance();
    const int32_t n = GetItemCount();
    if (n == 0)
    {
        const int32_t s = style ? style->ScaleX(16) : 16;
        return MSize{s, s};
    }
    MMeasureDrawer drawer(this);
    int32_t w = 0, h = 0;
    for (Item& item : m_items)
        if (MCaption* c = item.caption.Get())
        {
            int32_t iw = 0, ih = 0;
            c->GetSize(item.caption, drawer, iw, ih);
            w = std::max(w, iw);
            h = std::max(h, ih);
        }
    w += itemSpacing;
    h += itemSpacing;
    if (selectorFlags & Grid)
    {
        const int32_t c = std::max(columns, int32_t(1));
        return MSize{c * w, h * ((n + c - 1) / c)};
    }
    return MSize{n * w, h};
}

void MSelector::PaintContent(MDrawer& drawer)
{
    auto* style = dynamic_cast<MStyle*>(GetStyleInstance());
    const MColor selection = style ? style->GetSelectorColor(this, GetVisualState(), -1, -1) : MColor{};
    const int32_t blend = int32_t(MBlendMode::AlphaBlend);
    for (int32_t i = 0; i < GetItemCount(); ++i)
    {
        Item& item = m_items[size_t(i)];
        if (item.rect.IsEmpty())
            continue;
        if (i == m_selected.Get())
        {
            const int32_t g = style ? style->GetMetric(MStyle::SelectorGradient) : 0;
            if (g != 0)
                drawer.FillRectangleGradient(item.rect, selection, Shifted(selection, g), 2, blend);
            else
                drawer.FillRectangle(item.rect, selection, blend);
        }
        else if (i == m_hover)
        {
            MColor faint = selection;
            faint.a = uint8_t((selection.a * 30 + 30) / 256);
            drawer.FillRectangle(item.rect, faint, blend);
        }
        if (MCaption* c = item.caption.Get())
            c->Paint(item.caption, drawer, item.rect, nullptr, 255);
    }
}

// --- input ---

int32_t MSelector::ItemAt(MPoint point) const
{
    for (int32_t i = 0; i < GetItemCount(); ++i)
        if (MRectContainsPoint(m_items[size_t(i)].rect, point))
            return i;
    return -1;
}

int32_t MSelector::OnEvent(MInputEvent& event)
{
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    const auto hover = [&] {
        const int32_t at = ItemAt(p);
        if (at != m_hover)
        {
            m_hover = at;
            Invalidate();
        }
    };
    switch (event.type)
    {
    case MInputEvent::LeftDown: {
        const int32_t at = MRectContainsPoint(GetPaintContentRect(), p) ? ItemAt(p) : -1;
        if (at >= 0)
            SetSelected(MBinding<int32_t>::Value(at), true);
        hover();
        return 1;
    }
    case MInputEvent::Move:
        hover();
        return 1;
    case MInputEvent::RightUp:
        if (HandleRightButton(&event))
            SetSelected(MBinding<int32_t>::Value(IndexFromValue()), true);
        return 1;
    case MInputEvent::PointerLeft:
        if (m_hover != -1)
        {
            m_hover = -1;
            Invalidate();
        }
        return 1;
    case MInputEvent::KeyDown:
    case MInputEvent::KeyUp: {
        int32_t next = 0;
        if (!SelectionKey(event, m_selected.Get(), GetItemCount(), next))
            break;
        if (next != m_selected.Get())
            SetSelected(MBinding<int32_t>::Value(next), true);
        return 1;
    }
    default:
        break;
    }
    return MValueControl::OnEvent(event);
}

int32_t MSelector::GetCursor(MPoint, MCursorImage**)
{
    return CursorLink;
}
