#include "gui/controls/tree/MTreeControl.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/styles/MTexturedStyle.h"

#include <algorithm>

void MTreeControl::PaintContent(MDrawer& drawer)
{
    if (!m_root || itemHeight < 1)
        return;
    const MRect saved = drawer.GetClipRect();
    const MRect clip = MIntersectRect(saved, contentRect);
    if (clip.IsEmpty())
        return;
    const int32_t p = m_scrollBar->GetPosition();
    for (int32_t i = p / itemHeight; i < int32_t(m_rows.size()); ++i)
    {
        const int32_t top = contentRect.top + i * itemHeight - p;
        if (top > clip.bottom)
            break;
        const MRect row{contentRect.left, top, contentRect.right, top + itemHeight - 1};
        const MRect part = MIntersectRect(row, clip);
        if (part.IsEmpty())
            continue;
        drawer.SetClipRect(part);
        PaintItem(drawer, MRect{row.left + 2, row.top, row.right - 2, row.bottom}, part, i);
    }
    drawer.SetClipRect(saved);
}

void MTreeControl::PaintItem(MDrawer& drawer, const MRect& row, const MRect&, int32_t index)
{
    MTreeItem* item = m_rows[size_t(index)];
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    const uint8_t saved = drawer.GetState();
    uint8_t visual = GetVisualState();
    if (!item->IsEnabled())
        visual &= uint8_t(~StateEnabled);
    drawer.SetState(visual);
    const bool selected = item == m_selected;
    const uint8_t flags =
        uint8_t(item->flags | (selected && item->IsEnabled() ? MTreeItem::PaintedSelected : 0));
    if (style)
        style->PaintListRow(this, drawer, row, flags, selected);
    const int32_t x0 = row.left + leftMargin, d = Depth(item);
    const int32_t contentX = x0 + d * indent;
    int32_t captionX = contentX;
    MRect box{0, 0, -1, -1};
    if (HasItemChecks() && (item->flags & MTreeItem::HasCheckBox))
    {
        const int32_t top = row.top + itemHeight / 2 - checkBoxSize / 2;
        box = MRect{contentX, top, contentX + checkBoxSize - 1, top + checkBoxSize - 1};
        captionX = contentX + checkBoxSize - 1 + checkBoxMargin;
    }
    if (showLines && style)
    {
        int32_t lineX = x0 + (d - 1) * indent + lineOffset;
        const int32_t mid = (row.top + row.bottom) / 2;
        style->PaintTreeLine(this, drawer, lineX, row.top, lineX, item->next ? row.bottom : mid);
        style->PaintTreeLine(this, drawer, lineX, mid, contentX - lineGap, mid);
        if (!item->IsLeaf())
        {
            // The expander grows with the row, so it stays a clear target at every scale.
            const int32_t half = std::max(4, std::min(itemHeight * 3 / 10, indent / 2));
            style->PaintTreeCross(this, drawer,
                                  MRect{lineX - half + 1, mid - half + 1, lineX + half, mid + half}, lineX,
                                  mid, item->IsOpen());
        }
        for (MTreeItem* a = item->parent; a && ((treeFlags & ShowRoot) || a != m_root); a = a->parent)
        {
            lineX -= indent;
            if (a->next)
                style->PaintTreeLine(this, drawer, lineX, row.top, lineX, row.bottom);
        }
    }
    MCaptionRef caption = GetItemCaption(item);
    if (MCaption* c = caption.Get())
    {
        const uint8_t placement = MCaption::PlaceLeft;
        c->Paint(caption, drawer, MRect{captionX, row.top, row.right, row.bottom}, &placement, 255);
    }
    if (!box.IsEmpty() && style)
        style->PaintCheckIcon(this, drawer, item->GetCheck(), box);
    drawer.SetState(saved);
}
