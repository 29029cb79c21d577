#include "gui/controls/lists/MListItem.h"

#include "core/containers/MNameLists.h"
#include "core/text/MFormatter.h"
#include "gui/controls/lists/MMeasureDrawer.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/names/MKeywords.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace
{
MString IconName(int32_t icon)
{
    if (icon < 0 || icon >= MKeywords::Icons().GetCount())
        return MString();
    return MString::FromCString(MKeywords::Icons().GetName(icon));
}

const MVariant* Key(const MXMLItem& node, const char* name)
{
    return node.FindValue(MXMLKey(MString::FromCString(name)));
}
} // namespace

int32_t MMeasureCaptionHeight(MControl* control, MCaptionRef& caption, int32_t width)
{
    MCaption* c = caption.Get();
    if (!c)
        return 0;
    MMeasureDrawer drawer(control);
    return width < 1 ? c->GetNaturalHeight(caption, drawer) : c->GetHeight(caption, drawer, width);
}

MSize MMeasureCaptionSize(MControl* control, MCaptionRef& caption)
{
    MCaption* c = caption.Get();
    if (!c)
        return MSize{};
    MMeasureDrawer drawer(control);
    MSize size;
    c->GetSize(caption, drawer, size.width, size.height);
    return size;
}

MCaptionGlyphWidths::MCaptionGlyphWidths(MControl* control, const MCaptionRows& rows)
    : m_control(control), m_rows(rows)
{
    MCaptionRef empty = rows.Plain(MString());
    m_border = MMeasureCaptionSize(control, empty).width;
    std::fill(std::begin(m_latin), std::end(m_latin), -1);
}

int32_t MCaptionGlyphWidths::Width(char16_t c)
{
    int32_t* width = nullptr;
    if (c < 256)
        width = &m_latin[c];
    else
    {
        auto at =
            std::lower_bound(m_others.begin(), m_others.end(), c,
                             [](const std::pair<char16_t, int32_t>& a, char16_t b) { return a.first < b; });
        if (at == m_others.end() || at->first != c)
            at = m_others.insert(at, {c, -1});
        width = &at->second;
    }
    if (*width < 0)
    {
        // The character once and twice: the difference is what it adds to a text, the rest of
        // the one is the border a caption with text has (an empty caption may have none).
        const char16_t one[2] = {c, 0};
        const auto measure = [&](int32_t times) {
            MString text;
            for (int32_t k = 0; k < times; ++k)
                text.Append(MTextRef(one, 1));
            MCaptionRef caption = m_rows.Plain(text);
            return MMeasureCaptionSize(m_control, caption).width;
        };
        const int32_t once = measure(1);
        *width = std::max(0, measure(2) - once);
        m_border = std::max(m_border, once - *width);
    }
    return *width;
}

int32_t MCaptionGlyphWidths::TextWidth(const MString& text)
{
    int32_t width = 0;
    for (int32_t k = 0; k < text.Length(); ++k)
        width += Width(text[k]);
    return width;
}

void MCaptionGlyphWidths::MeasureLatin(int32_t* latin)
{
    for (int32_t c = 0; c < 256; ++c)
        latin[c] = Width(char16_t(c));
}

int32_t MCaptionGlyphWidths::LatinTextWidth(const int32_t* latin, const MString& text)
{
    int32_t width = 0;
    for (int32_t k = 0; k < text.Length(); ++k)
    {
        if (text[k] >= 256)
            return -1;
        width += latin[text[k]];
    }
    return width;
}

int32_t MWidestCaption(MControl* control, const MCaptionRows& rows)
{
    const int32_t count = rows.Count();
    if (count <= 0)
        return 0;
    MCaptionGlyphWidths glyphs(control, rows);
    // The image's share, once, from the first row that shows one.
    int32_t imageWidth = 0;
    for (int32_t i = 0; i < count; ++i)
        if (rows.HasImage(i))
        {
            MCaptionRef painted = rows.Caption(i), plain = rows.Plain(rows.Text(i));
            imageWidth = std::max(0, MMeasureCaptionSize(control, painted).width -
                                         MMeasureCaptionSize(control, plain).width);
            break;
        }
    // The bounds without the border, which grows while characters are measured.
    std::vector<int32_t> bounds(static_cast<size_t>(count), 0);
    std::vector<bool> exact(static_cast<size_t>(count), false);
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t bound = rows.KnownWidth(i);
        exact[size_t(i)] = bound >= 0;
        if (bound < 0)
        {
            int32_t text = rows.TextWidth(i);
            if (text < 0)
                text = glyphs.TextWidth(rows.Text(i));
            bound = (rows.HasImage(i) ? imageWidth : 0) + text;
        }
        bounds[size_t(i)] = bound;
    }
    const int32_t border = std::max(glyphs.Border(), rows.TextBorder());
    int32_t first = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!exact[size_t(i)])
            bounds[size_t(i)] += border;
        if (bounds[size_t(i)] > bounds[size_t(first)])
            first = i;
    }
    const auto measure = [&](int32_t i) {
        if (exact[size_t(i)])
            return bounds[size_t(i)];
        MCaptionRef caption = rows.Caption(i);
        const int32_t width = MMeasureCaptionSize(control, caption).width;
        rows.Measured(i, width);
        return width;
    };
    // The row that may be widest first; then only rows whose bound still exceeds the widest.
    int32_t widest = measure(first);
    for (int32_t i = 0; i < count; ++i)
        if (i != first && bounds[size_t(i)] > widest)
            widest = std::max(widest, measure(i));
    return widest;
}

uint8_t MListItemInterface::GetState() const
{
    return uint8_t((m_check & CheckMask) | (m_enabled ? StateEnabled : 0) | (m_selected ? StateSelected : 0) |
                   (m_fourth ? StateFourth : 0) | (m_hasCheckBox ? StateHasCheckBox : 0));
}

MListItem::MListItem(const MString& text, int32_t icon, int64_t userValue, bool bold) : m_value(userValue)
{
    MCaption& caption = m_caption.MakePrivate();
    caption.SetRichText(BuildMenuCaption(text, icon, bold));
    caption.SetBorder(0, 0);
}

MListItem::MListItem(const MString& title, const MString& description, int32_t iconIndex, int64_t userValue,
                     bool bold, bool descriptionIsMarkup)
    : m_value(userValue)
{
    MCaption& caption = m_caption.MakePrivate();
    caption.SetRichText(BuildCaption(title, description, iconIndex, bold, descriptionIsMarkup));
    caption.SetBorder(0, 0);
}

MListItem::MListItem(MCaptionRef&& caption, int64_t userValue)
    : m_value(userValue), m_caption(std::move(caption))
{}

MListItem::~MListItem()
{
    if (m_ownsSubmenu)
    {
        MPopupMenuList* submenu = m_submenu;
        m_submenu = nullptr;
        delete submenu;
    }
}

MString MListItem::BuildMenuCaption(const MString& text, int32_t icon, bool bold)
{
    // An index that names no standard icon leaves the first cell empty; 138 ("controlitem")
    // is a standard icon too, reached by index only.
    MString cell;
    if (icon >= 0 && icon < int32_t(sizeof(MStdIconNames) / sizeof(MStdIconNames[0])))
    {
        cell = MString("<img icon=");
        cell.Append(MString::FromCString(MStdIconNames[icon]));
        cell.Append(MString(" align=center valign=center>"));
    }
    // Put together piece by piece rather than through a pattern, so that braces in the text
    // stay text.
    MString row("<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX fillalpha=50 "
                "padding=3><center>");
    row.Append(cell);
    row.Append(MString("</center></td><td valign=center><left>"));
    if (bold)
        row.Append(MString("<b>"));
    row.Append(MXMLItem::EscapeText(text));
    row.Append(MString("</td></tr>"));
    return row;
}

MString MListItem::BuildCaption(const MString& title, const MString& description, int32_t iconIndex,
                                bool bold, bool descriptionIsMarkup)
{
    MString icon;
    if (iconIndex >= 0 && iconIndex < MKeywords::Icons().GetCount())
    {
        MFormatter f(MString("<img icon={0} align=center valign=center>"));
        f.Arg(IconName(iconIndex));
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

int32_t MListItem::GetHeight(MControl* control, int32_t, int32_t)
{
    return MMeasureCaptionHeight(control, m_caption, 0);
}

MCaptionRef MListItem::GetCaption(MControl*, int32_t)
{
    return m_caption;
}

void MListItem::SetSubmenu(MPopupMenuList* submenu, bool owned)
{
    if (m_ownsSubmenu && m_submenu && m_submenu != submenu)
    {
        MPopupMenuList* old = m_submenu;
        m_submenu = nullptr;
        delete old;
    }
    m_submenu = submenu;
    m_ownsSubmenu = owned && submenu;
    if (submenu)
        submenu->ownerItem = this;
}

void MListItem::ForgetSubmenu(const MPopupMenuList* submenu)
{
    if (m_submenu == submenu)
    {
        m_submenu = nullptr;
        m_ownsSubmenu = false;
    }
}

MListTextItem::MListTextItem() : MListTextItem(MString())
{}

MListTextItem::MListTextItem(const MString& text) : m_caption(text, 0)
{}

void MListTextItem::ReadDescription(const MXMLItem& node)
{
    m_caption.ReadDescription(node);
    if (const MVariant* v = Key(node, "check"))
        SetCheck(uint8_t(v->ToInt() & CheckMask));
    if (const MVariant* v = Key(node, "hascheckbox"))
        SetHasCheckBox(v->ToBool());
    if (const MVariant* v = Key(node, "enabled"))
        SetEnabled(v->ToBool());
    if (const MVariant* v = Key(node, "selected"))
        SetSelected(v->ToBool());
}

int32_t MListTextItem::GetHeight(MControl* control, int32_t width, int32_t)
{
    return MMeasureCaptionHeight(control, m_caption, width);
}

MCaptionRef MListTextItem::GetCaption(MControl*, int32_t)
{
    return m_caption;
}

MString MListTextItem::GetText() const
{
    return m_caption.GetText();
}

int32_t MListTextItem::Compare(const MListItemInterface& other) const
{
    return CompareText(other.GetText());
}

int32_t MListTextItem::CompareText(const MString& text) const
{
    return CompareNoCase(GetText(), text);
}
