#include "gui/controls/tree/MTreeControl.h"

#include "gui/controls/scrolling/MScrollBar.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>

int32_t MTreeControl::OnEvent(MInputEvent& event)
{
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    case MInputEvent::LeftDoubleClick: {
        if (p.x < contentRect.left || p.x > contentRect.right || p.y < contentRect.top ||
            p.y > contentRect.bottom)
            return MListControl::OnEvent(event);
        if (m_rows.empty())
            return 1;
        const int32_t row = RowAt(p.y);
        if (row < 0)
            return 1;
        MTreeItem* item = m_rows[size_t(row)];
        if (item->IsPlaceholder())
            return 1;
        if (OnCheckBox(item, p.x))
        {
            ToggleCheck(item);
            return 1;
        }
        if (OnExpander(item, p.x))
        {
            ToggleOpen(item);
            return 1;
        }
        if (treeFlags & ClickOpens)
        {
            if ((treeFlags & CloseOthers) && m_root)
                SetSubtreeOpen(m_root, false, false);
            item->SetOpen(true);
            for (MTreeItem* a = item->parent; a; a = a->parent)
                a->SetOpen(true);
            m_selected = item;
            PostSelectionChanged();
            Actualise();
            EnsureRowVisible(row);
        }
        else
        {
            SelectRow(row, true);
            if (event.type == MInputEvent::LeftDoubleClick)
                ToggleOpen(item);
        }
        return 1;
    }
    case MInputEvent::Wheel:
        if (event.state & (MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift))
            return MListControl::OnEvent(event);
        m_scrollBar->Wheel(event.delta);
        return 1;
    case MInputEvent::KeyDown: {
        if (!m_selected)
            return MListControl::OnEvent(event);
        const int32_t row = RowOf(m_selected), last = int32_t(m_rows.size()) - 1;
        const int32_t pageRows = itemHeight > 0 ? m_scrollBar->GetPage() / itemHeight : 1;
        switch (event.key)
        {
        case MVirtualKey::Return:
            ToggleOpen(m_selected);
            return 1;
        case MVirtualKey::Space:
            if (HasItemChecks() && (m_selected->flags & MTreeItem::HasCheckBox))
                ToggleCheck(m_selected);
            else
                ToggleOpen(m_selected);
            return 1;
        // Placeholder rows are passed over in the direction of the move.
        case MVirtualKey::Prior:
            SelectRow(SelectableRow(row < 0 ? 0 : std::clamp(row - pageRows, 0, last), -1), true);
            return 1;
        case MVirtualKey::Next:
            SelectRow(SelectableRow(row < 0 ? pageRows - 1 : std::clamp(row + pageRows, 0, last), 1), true);
            return 1;
        case MVirtualKey::End:
            SelectRow(SelectableRow(last, -1), true);
            return 1;
        case MVirtualKey::Home:
            SelectRow(SelectableRow(0, 1), true);
            return 1;
        case MVirtualKey::Up:
            if (row > 0)
                SelectRow(SelectableRow(row - 1, -1), true);
            return 1;
        case MVirtualKey::Down:
            SelectRow(row < 0 ? 0 : SelectableRow(std::min(row + 1, last), 1), true);
            return 1;
        default:
            return MListControl::OnEvent(event);
        }
    }
    case MInputEvent::KeyUp:
        switch (event.key)
        {
        case MVirtualKey::Return:
        case MVirtualKey::Space:
        case MVirtualKey::Prior:
        case MVirtualKey::Next:
        case MVirtualKey::End:
        case MVirtualKey::Home:
        case MVirtualKey::Up:
        case MVirtualKey::Down:
            return 1;
        default:
            return MListControl::OnEvent(event);
        }
    default:
        return MListControl::OnEvent(event);
    }
}

int32_t MTreeControl::GetCursor(MPoint point, MCursorImage** image)
{
    const MPoint p{point.x - windowPosition.x, point.y - windowPosition.y};
    const int32_t row = RowAt(p.y);
    if (row >= 0 && (OnCheckBox(m_rows[size_t(row)], p.x) || OnExpander(m_rows[size_t(row)], p.x)))
        return CursorLink;
    return MListControl::GetCursor(point, image);
}

// --- help ---

bool MTreeControl::GetHelp(MXMLItem& node)
{
    MListControl::GetHelp(node);
    MControl::SetHelpKind(node, "Tree-control");
    static const char* const kLines[] = {
        "<control>Left mouse button</control> selects an item. If you click on a check-box, the item will be "
        "checked/unchecked.",
        "<control>Mouse-wheel</control>, <control>Up</control> and <control>Down</control> arrow keys, "
        "<control>Page Up</control> and <control> Page Down</control> move the selection.",
        "<control>Enter</control> opens/closes the selected item.",
        "<control>Space</control> checks or unchecks the selected item.",
        "<control>Home</control> key selects the topmost item, <control>End</control> selects the last one.",
    };
    for (const char* line : kLines)
        MControl::AddHelpItem(node, line);
    return true;
}
