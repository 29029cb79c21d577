#include "gui/framework/popup/MListItem.h"

#include "core/text/MFormatter.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/popup/MPopupMenuList.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

MListItem::MListItem(const MString& title, const MString& description, int32_t iconIndex, intptr_t value,
                     bool bold, bool descriptionIsMarkup)
    : m_value(value), m_caption(BuildCaption(title, description, iconIndex, bold, descriptionIsMarkup))
{}

MListItem::~MListItem()
{
    if (m_ownsSubmenu)
        delete m_submenu;
}

MString MListItem::BuildCaption(const MString& title, const MString& description, int32_t iconIndex,
                                bool bold, bool descriptionIsMarkup)
{
    MString icon;
    if (iconIndex >= 0 && iconIndex < MKeywords::Icons().GetCount())
    {
        MFormatter f(MString("<img icon={0} align=center valign=center>"));
        f.Arg(MString::FromCString(MKeywords::Icons().GetName(iconIndex)));
        icon = f.GetResult();
    }
    MString shownTitle = MXMLItem::EscapeText(title);
    if (bold)
    {
        MString wrapped("<b>");
        wrapped.Append(shownTitle);
        wrapped.Append(MString("</b>"));
        shownTitle = wrapped;
    }
    MFormatter f(
        MString("<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX fillalpha=50 "
                "padding=3><center>{0}</center></td><td valign=center autosize=1><left><b>{1}</b><p><alpha "
                "value=128>{2}</td></tr>"));
    f.Arg(icon).Arg(shownTitle).Arg(descriptionIsMarkup ? description : MXMLItem::EscapeText(description));
    return f.GetResult();
}

uint8_t MListItem::GetState() const
{
    return uint8_t((m_flags & 0x03) | (m_active ? 0x04 : 0) | (m_further1 ? 0x08 : 0) |
                   (m_further2 ? 0x10 : 0) | (m_last ? 0x20 : 0));
}

void MListItem::SetSubmenu(MPopupMenuList* submenu, bool owned)
{
    if (m_ownsSubmenu && m_submenu != submenu)
        delete m_submenu;
    m_submenu = submenu;
    m_ownsSubmenu = owned;
}

MListItemSource::~MListItemSource()
{
    if (m_owns)
        for (MListItem* item : m_items)
            delete item;
}

MListItem* MListItemSource::GetItem(int32_t index) const
{
    return index >= 0 && index < GetCount() ? m_items[size_t(index)] : nullptr;
}

int32_t MListItemSource::IndexOf(const MListItem* item) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : int32_t(it - m_items.begin());
}

void MListItemSource::Move(int32_t from, int32_t to)
{
    if (m_items.empty())
        return;
    const int32_t last = GetCount() - 1;
    from = std::clamp(from, int32_t(0), last);
    to = std::clamp(to, int32_t(0), last);
    if (from == to)
        return;
    MListItem* item = m_items[size_t(from)];
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, item);
}
