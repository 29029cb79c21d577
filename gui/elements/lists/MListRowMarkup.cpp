#include "gui/elements/lists/MListRowMarkup.h"

#include "core/containers/MNameLists.h"
#include "storage/settings/MXMLItem.h"

MString MListRowMarkup::Build(const MString& text, int32_t icon, bool bold)
{
    MString cell;
    // Index 138 ("controlitem") is a standard icon too, reached by index only.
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
