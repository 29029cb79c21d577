#include "gui/controls/lists/MListControl.h"

#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/styles/MStyle.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>

MListControl::MListControl(MControl* parent, const MString& id) : MControl(parent, id)
{
    m_scrollBar = new MScrollBar(this, MString("VScrollBar"), 2, 0, 100, 0, 10);
    MSideLayout::AddTo(this, MSideLayout::Right)->Add(m_scrollBar);
}

MListControl::~MListControl() = default;

void MListControl::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    if (const MVariant* v = node.FindValue(MXMLKey(MString("itemchecks"))))
        SetItemChecks(v->ToBool());
    if (const MVariant* v = node.FindValue(MXMLKey(MString("itemheight"))))
        describedItemHeight = v->ToInt();
    if (const MVariant* v = node.FindValue(MXMLKey(MString("minvisiblerows"))))
        minVisibleRows = v->ToInt();
}

MRect MListControl::CheckBoxRect(const MRect& row) const
{
    const int32_t top = row.top + itemHeight / 2 - checkBoxSize / 2;
    return MRect{row.left + checkBoxMargin, top, row.left + checkBoxMargin + checkBoxSize - 1, top + checkBoxSize - 1};
}

int32_t MListControl::FontLineHeight()
{
    MStyleBase* style = GetStyleInstance();
    MFont* font = style ? style->GetFont(GetFontIndex(), this) : nullptr;
    return font && font->GetFace() ? font->GetFace()->GetLineHeight() : 0;
}

void MListControl::UpdateItemHeight()
{
    int32_t h = describedItemHeight;
    if (!(listFlags & ItemHeightInPixels))
        h = ScaleY(h);
    itemHeight = std::max(FontLineHeight(), h);
    itemHeight = std::max(itemHeight, ScaleY(GetStyleMetric(MStyle::DefaultTreeItemHeight)));
    checkBoxSize = ScaleX(GetStyleMetric(MStyle::TreeItemCheckBoxSize));
}
