// The list box's input, help, window state and the "listbox" element.
#include "core/text/MFormatter.h"
#include "gui/controls/lists/MListBox.h"
#include "gui/controls/lists/MListItemStores.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>

namespace
{
const MVariant* Key(const MXMLItem& node, const char* name)
{
    return node.FindValue(MXMLKey(MString::FromCString(name)));
}
constexpr uint8_t kCtrl = MInputEvent::Ctrl, kShift = MInputEvent::Shift, kAlt = MInputEvent::Alt;
} // namespace

// Event coordinates and the list's rectangles have different origins; everything compared with
// clientRect or GetItemRect must pass through here first.
MPoint MListBox::LocalPoint(const MInputEvent& event) const
{
    return MPoint{event.x - windowPosition.x, event.y - windowPosition.y};
}

bool MListBox::InClient(MPoint p) const
{
    return MPointInRect(clientRect, p);
}

// Closes a reorder with one event that spans the whole drag: a row dragged from 2 over 3 to 5
// reports 2 and 5. An origin below 0 means no row was moved, so the call is harmless after a plain
// click. The selection event is posted here because MoveSelected changes the current row without
// one.
void MListBox::EndReorder()
{
    if (m_moveOrigin < 0)
        return;
    MTwoValueEventPayload payload;
    payload.sender = this;
    payload.value1 = m_moveOrigin;
    payload.value2 = m_moveCurrent;
    onItemMoved.Post(nullptr, payload);
    m_moveOrigin = -1;
    PostSelectionChanged();
}

int32_t MListBox::OnEvent(MInputEvent& event)
{
    // Below this point there is at least one row and a source, which GoTo and the key handling
    // depend on.
    if (GetCount() == 0)
        return MControl::OnEvent(event);
    const MPoint p = LocalPoint(event);
    switch (event.type)
    {
    case MInputEvent::RightDown:
    case MInputEvent::RightUp:
    {
        const int32_t item = GetItemAtPoint(p);
        // OnItemClick turns away only the left release, so a right click that no handler takes
        // also selects the row.
        if (item >= 0)
            OnItemClick(event, item);
        return 1;
    }
    case MInputEvent::LeftUp:
    {
        m_pressed = false;
        m_doubleClicked = false;
        // Done before the client test, so letting go of the button outside the list still finishes
        // the reorder.
        EndReorder();
        if (!InClient(p))
            return MControl::OnEvent(event);
        const int32_t item = GetItemAtPoint(p);
        // OnItemClick here ignores a left release; the call matters to classes that override it,
        // and they get it only for the row that is current.
        if (item >= 0 && item == m_current.Get())
            OnItemClick(event, item);
        return 1;
    }
    case MInputEvent::Move:
        if (!(listBoxFlags & SelectOnMove))
        {
            // Without SelectOnMove, a move means something only while the button is held after a
            // press inside the list.
            if (!m_pressed)
                return 1;
            const int32_t t = GetItemAtPoint(p);
            if ((listBoxFlags & DragItems) && t >= 0)
                StartDragDrop(dragText);
            // The second press of a double click does not start a reorder.
            if (m_doubleClicked || !(listBoxFlags & ItemsMovable))
                return 1;
            // After each step the row under the pointer is the current one, so further moves
            // within it do nothing.
            if (t < 0 || t == m_current.Get())
                return 1;
            MoveSelected(t);
            return 1;
        }
        // With SelectOnMove, hovering is treated as a press on the row under the pointer.
        [[fallthrough]];
    case MInputEvent::LeftDown:
    case MInputEvent::LeftDoubleClick:
    {
        m_doubleClicked = event.type == MInputEvent::LeftDoubleClick;
        // A new press starts with no reorder, so the next MoveSelected records its own origin.
        m_moveOrigin = m_moveCurrent = -1;
        if (!InClient(p))
            return 1;
        // Hovering must not count as holding the button.
        if (event.type != MInputEvent::Move)
            m_pressed = true;
        const int32_t item = GetItemAtPoint(p);
        MListItemInterface* it = GetItem(item);
        if (!it)
            return 1;
        // A press on the box changes only the check: the row does not become current. Hovering and
        // the second press of a double click do not toggle.
        if (HasItemChecks() && it->HasCheckBox() && event.type == MInputEvent::LeftDown &&
            MPointInRect(CheckBoxRect(GetItemRect(item)), p))
        {
            ToggleCheck(item, true);
            return 1;
        }
        if ((listBoxFlags & SkipDisabled) && !it->GetEnabled())
            return 1;
        // Works on a copy, so the caller's event keeps its type while OnItemClick sees a hover as
        // a left press.
        MInputEvent click = event;
        if (click.type == MInputEvent::Move)
            click.type = MInputEvent::LeftDown;
        OnItemClick(click, item);
        return 1;
    }
    case MInputEvent::Wheel:
        if (event.state & (kCtrl | kAlt | kShift))
            return MControl::OnEvent(event);
        // The wheel is swallowed here without scrolling.
        if (listBoxFlags & SelectOnMove)
            return 1;
        m_scrollBar->Wheel(event.delta);
        return 1;
    case MInputEvent::KeyDown:
        return OnKeyDown(event);
    // Releases are claimed for keys that OnKeyDown uses, so MControl does not act on the second
    // half of a key press the list has handled. The tests for Return repeat those of the press and
    // have to be changed together with them.
    case MInputEvent::KeyUp:
        switch (event.key)
        {
        case MVirtualKey::Return:
        {
            MListItemInterface* cur = GetItem(m_current.Get());
            if (IsMultiSelect() || (cur && HasItemChecks() && cur->HasCheckBox()) || onActivate.GetHandlerCount() > 0)
                return 1;
            return MControl::OnEvent(event);
        }
        case MVirtualKey::Escape:
            return IsMultiSelect() ? 1 : MControl::OnEvent(event);
        case MVirtualKey::Prior:
        case MVirtualKey::Next:
        case MVirtualKey::End:
        case MVirtualKey::Home:
        case MVirtualKey::Left:
        case MVirtualKey::Up:
        case MVirtualKey::Right:
        case MVirtualKey::Down:
        case MVirtualKey::Delete:
            return 1;
        default:
            return MControl::OnEvent(event);
        }
    // The release of the button may not reach the list after a change of activation, so the press
    // and any reorder end here.
    case MInputEvent::Activation:
        m_pressed = false;
        EndReorder();
        return MControl::OnEvent(event);
    default:
        return MControl::OnEvent(event);
    }
}

void MListBox::GoTo(MInputEvent& event, int64_t index)
{
    const int32_t last = GetCount() - 1;
    // Targets past either end stop at the first or last row: with 10 rows, 8 + 5 gives 9. The sum
    // is 64-bit, so it cannot overflow before the clamp. The key event is passed on with its
    // modifiers, so in a multi-selection list Shift extends the selection and Ctrl toggles the row
    // reached.
    OnItemClick(event, int32_t(std::clamp<int64_t>(index, 0, last)));
}

int32_t MListBox::OnKeyDown(MInputEvent& event)
{
    const int32_t c = std::max(1, columnCount), last = GetCount() - 1, cur = m_current.Get();
    // A page of 95 pixels with rows of 20 holds 4 full rows; with 3 columns Page Down then moves
    // by 12 items.
    const int32_t rowsPerPage = itemHeight > 0 ? m_scrollBar->GetPage() / itemHeight : 1;
    switch (event.key)
    {
    // Return has one effect, the first that applies: toggle the selection of the current row,
    // toggle its check box, or post onActivate. Only when none applies does the key go to
    // MControl.
    case MVirtualKey::Return:
        if (IsMultiSelect())
        {
            if (MListItemInterface* item = GetItem(cur))
                SetItemSelected(cur, !item->GetSelected(), true);
            return 1;
        }
        if (MListItemInterface* item = GetItem(cur); item && HasItemChecks() && item->HasCheckBox())
        {
            ToggleCheck(cur, true);
            return 1;
        }
        if (onActivate.GetHandlerCount() > 0)
        {
            MEventPayload payload;
            payload.sender = this;
            onActivate.Post(nullptr, payload);
            return 1;
        }
        return MControl::OnEvent(event);
    case MVirtualKey::Escape:
        if (!IsMultiSelect())
            return MControl::OnEvent(event);
        // Cleared without an event, unlike Ctrl+A, which posts one.
        SelectAll(false, false);
        return 1;
    case MVirtualKey::Prior:
        GoTo(event, int64_t(cur) - int64_t(rowsPerPage) * c);
        return 1;
    case MVirtualKey::Next:
        GoTo(event, int64_t(cur) + int64_t(rowsPerPage) * c);
        return 1;
    case MVirtualKey::End:
        GoTo(event, last);
        return 1;
    case MVirtualKey::Home:
        GoTo(event, 0);
        return 1;
    case MVirtualKey::Left:
        // In a single column the key is consumed but moves nothing.
        if (c >= 2)
            GoTo(event, int64_t(cur) - 1);
        return 1;
    case MVirtualKey::Up:
        // One row up is c items back: with 3 columns, item 7 goes to 4, and item 1 to -2, which
        // GoTo turns into 0.
        GoTo(event, int64_t(cur) - c);
        return 1;
    case MVirtualKey::Right:
        if (c >= 2)
            GoTo(event, int64_t(cur) + 1);
        return 1;
    case MVirtualKey::Down:
        GoTo(event, int64_t(cur) + c);
        return 1;
    case MVirtualKey::Delete:
        return OnDeleteKey() ? 1 : MControl::OnEvent(event);
    case 'A':
        if ((event.state & kCtrl) && IsMultiSelect())
        {
            SelectAll(true, true);
            return 1;
        }
        return MControl::OnEvent(event);
    default:
        return MControl::OnEvent(event);
    }
}

// The item's own handler is asked first, then the list's virtual one, and the second is skipped if
// the first returns true. Key events reach this through GoTo, match none of the handler cases and
// go straight to the selection.
void MListBox::OnItemClick(MInputEvent& event, int32_t index)
{
    if (event.type == MInputEvent::LeftUp || index < 0 || index >= GetCount())
        return;
    MListItemInterface* item = m_source->GetItem(index);
    bool handled = false;
    if (event.type == MInputEvent::LeftDoubleClick)
        handled = item->OnDoubleClick(this) || OnItemDoubleClick(index);
    else if (event.type == MInputEvent::RightDown)
        handled = item->OnRightDown(this) || OnItemRightDown(index);
    else if (event.type == MInputEvent::LeftDown)
        handled = item->OnLeftDown(this) || OnItemLeftDown(index);
    // A handled press leaves the current row and the selection unchanged; the repaint shows
    // whatever the handler altered.
    if (handled)
    {
        Invalidate();
        return;
    }
    if (!IsMultiSelect())
    {
        SetSelectedIndex(MIntBinding::Value(index), true);
        return;
    }
    ClickMulti(event, index);
}

void MListBox::ClickMulti(MInputEvent& event, int32_t index)
{
    const int32_t last = GetCount() - 1;
    const int32_t i = std::min(index, last);
    if (event.state & kShift)
    {
        // The range replaces the old selection, and the anchor stays put so the range can be
        // adjusted: with anchor 2, Shift clicks on 5 and then 0 select 2 to 5 and then 0 to 2.
        const int32_t a = m_anchor;
        for (int32_t k = 0; k <= last; ++k)
            m_source->GetItem(k)->SetSelected(false);
        Invalidate();
        for (int32_t k = std::min(i, a); k <= std::max(i, a); ++k)
            m_source->GetItem(k)->SetSelected(true);
        InvalidateItem(i);
        InvalidateItem(m_current.Get());
        // Set directly, because SetSelectedIndex would move the anchor along.
        m_current.Set(i);
    }
    else
    {
        MListItemInterface* item = m_source->GetItem(i);
        // Ctrl changes this row's flag alone and leaves the rest of the selection in place.
        if (event.state & kCtrl)
            SetItemSelected(i, !item->GetSelected(), false);
        else if (i == m_current.Get())
        {
            // A click on the current row makes it the only selected row if it was not selected. If
            // it was, the selection stays, unless every row is selected; then all are cleared,
            // which in a list of one row means a second click deselects it.
            if (!item->GetSelected())
            {
                SelectAll(false, false);
                item->SetSelected(true);
            }
            else if (AreAllSelected())
                SelectAll(false, false);
        }
        else
        {
            // A plain press on a selected row of a movable list keeps the selection, so the
            // rows can be dragged together.
            const bool keep = (listBoxFlags & ItemsMovable) && !m_doubleClicked && item->GetSelected();
            if (!keep)
                SelectAll(false, false);
            item->SetSelected(true);
        }
        InvalidateItem(i);
        const int32_t before = m_current.Get();
        SetSelectedIndex(MIntBinding::Value(i), false);
        // For a row that is already current, SetSelectedIndex may return before it moves the
        // anchor, so the anchor is set here.
        if (before == i)
            m_anchor = i;
    }
    // The calls above pass false for notify, so one click gives one event, sent when all flags and
    // the current row are final.
    PostSelectionChanged();
}

void MListBox::MoveSelected(int32_t t)
{
    const int32_t cur = m_current.Get(), last = GetCount() - 1;
    if (cur < 0)
        return; // no row chosen: nothing to move
    // Recorded on the first step only, so that EndReorder can report where the drag began.
    if (m_moveOrigin < 0)
        m_moveOrigin = cur;
    if (!IsMultiSelect())
        m_source->MoveItem(cur, t);
    else
    {
        const int32_t delta = t - cur;
        // Items are collected by pointer because each move shifts the indexes of others; IndexOf
        // finds the present place again.
        std::vector<MListItemInterface*> selected;
        for (int32_t j = 0; j <= last; ++j)
            if (m_source->GetItem(j)->GetSelected())
                selected.push_back(m_source->GetItem(j));
        if (delta < 0)
        {
            // Moving up runs from the first selected row to the last, and r is the first slot not
            // yet taken. Rows 1 and 2 moved by -2 go to 0 and 1; without r both would aim at 0 and
            // change their order.
            int32_t r = 0;
            for (MListItemInterface* item : selected)
            {
                const int32_t j = m_source->IndexOf(item);
                const int32_t target = std::clamp(std::max(r, j + delta), 0, last);
                m_source->MoveItem(j, target);
                r = target + 1;
            }
        }
        else
        {
            // Moving down mirrors this from the last row back, with r as the highest free slot: in
            // 10 rows, rows 7 and 8 moved by 3 go to 8 and 9.
            int32_t r = last;
            for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            {
                const int32_t j = m_source->IndexOf(*it);
                const int32_t target = std::clamp(std::min(r, j + delta), 0, last);
                m_source->MoveItem(j, target);
                r = target - 1;
            }
        }
    }
    // The current row follows the pointer directly, without a selection event; EndReorder sends
    // that once for the whole drag.
    m_current.Set(t);
    m_anchor = t;
    m_moveCurrent = t;
    EnsureRowVisible(t);
    Invalidate();
    MTwoValueEventPayload payload;
    payload.sender = this;
    payload.value1 = m_moveOrigin;
    payload.value2 = m_moveCurrent;
    // Executed during the drag, so listeners can follow each step, while onItemMoved is posted
    // once at the end.
    onItemMoving.ExecuteImmediately(&payload);
}

void MListBox::DragFinished(MControl*, const MString&, MPoint, bool accepted)
{
    m_pressed = false;
    if (!accepted)
    {
        // A drag that was not accepted is forgotten without events. The source is not changed
        // here, so rows moved on the way keep their places.
        m_moveOrigin = -1;
        return;
    }
    EndReorder();
}

bool MListBox::GetHelp(MXMLItem& node)
{
    // The text is built from the present flags, so reordering and the Ctrl and Shift clicks are
    // described only where the list has them turned on.
    MControl::GetHelp(node);
    MControl::SetHelpKind(node, IsMultiSelect() ? "Multi-selection listbox" : "Listbox");
    auto line = [&](const char* text) { AddHelpItem(node, text); };
    line("<control>Left mouse button</control> selects an item. If you click on a check-box, the item will be "
         "checked/unchecked.");
    if (listBoxFlags & ItemsMovable)
        line("<control>Left mouse button drag</control> changes the order of items by moving the selected item(s).");
    line("<control>Mouse-wheel</control> scrolls the view.");
    line("<control>Arrow keys</control>, <control>Page Up</control> and <control> Page Down</control> move the "
         "selection.");
    line("<control>Space</control> checks or unchecks the selected item(s).");
    line("<control>Home</control> key selects the first item, <control>End</control> selects the last one.");
    if (IsMultiSelect())
    {
        line("<control>Click with Ctrl</control> inverts the items selection state.");
        line("<control>Click with Shift</control> selects all items from the clicked one to the selected one.");
    }
    return true;
}

// Rows are stored by their text and not by index, so the state still fits after rows were added or
// reordered. A source whose first item has no text stores only what MControl writes. The result
// tells whether anything was written.
bool MListBox::SaveState(MXMLItem& node)
{
    bool wrote = MControl::SaveState(node);
    if (GetCount() == 0 || !m_source->GetItem(0)->HasText())
        return wrote;
    if (MListItemInterface* cur = GetItem(m_current.Get()))
    {
        const MString text = cur->GetText();
        if (!text.IsEmpty())
        {
            node.SetAttributeText(MXMLKey(MString("selected")), text);
            wrote = true;
        }
    }
    if (!HasItemChecks() && !IsMultiSelect())
        return wrote;
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
    {
        MListItemInterface* item = m_source->GetItem(i);
        const MString text = item->GetText();
        const bool checked = HasItemChecks() && item->GetCheck() != 0;
        const bool selected = IsMultiSelect() && item->GetSelected();
        // LoadState starts by clearing all rows, so rows with nothing set can be left out. A row
        // without text could not be found again, as FindItemByText refuses an empty string.
        if (text.IsEmpty() || (!checked && !selected))
            continue;
        MXMLItem* sub = node.AddSubItem(MString("item"));
        sub->SetAttributeText(MXMLKey(MString("id")), text);
        // Only what is set gets written: a row with check 2 that is not selected has an id and a
        // check but no selected attribute.
        if (checked)
            sub->SetAttributeInt(MXMLKey(MString("check")), item->GetCheck());
        if (selected)
            sub->SetAttributeInt(MXMLKey(MString("selected")), 1);
        wrote = true;
    }
    return wrote;
}

void MListBox::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
    {
        // Cleared directly on the items and so without events, even when the node holds no rows.
        // Rows that are not mentioned below stay unchecked and unselected.
        m_source->GetItem(i)->SetCheck(0);
        m_source->GetItem(i)->SetSelected(false);
    }
    if (GetCount() == 0 || !m_source->GetItem(0)->HasText())
        return;
    if (const MVariant* v = Key(node, "selected"))
    {
        const int32_t found = FindItemByText(v->ToString());
        // A stored text that no longer matches a row leaves the current row as it is.
        if (found >= 0)
            SetSelectedIndex(MIntBinding::Value(found), true);
    }
    if (!HasItemChecks() && !IsMultiSelect())
        return;
    for (MXMLItem* sub = node.GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        if (!(sub->GetName() == "item"))
            continue;
        // Of several rows with the same text, each stored entry reaches the first one only.
        const int32_t found = FindItemByText(sub->GetAttributeText(MXMLKey(MString("id")), MString()));
        if (found < 0)
            continue;
        const MVariant* check = Key(*sub, "check");
        const MVariant* selected = Key(*sub, "selected");
        // Only the two low bits are used, so a stored value stays within 0 to 3, and a missing one
        // means 0. The event comes only if this differs from the cleared state.
        if (HasItemChecks() && m_source->GetItem(found)->HasCheckBox())
            SetItemCheck(found, uint8_t(check ? check->ToInt() & 3 : 0), true);
        if (IsMultiSelect())
            SetItemSelected(found, selected && selected->ToInt() != 0, true);
    }
}

MListBoxElement::MListBoxElement(MControl* parent, const MString& id) : MListBox(parent, id)
{
    // The list owns the store, so it is deleted in the base destructor.
    SetItemSource(new MListItemStore(true), true);
}

MListItemStore& MListBoxElement::GetStore()
{
    // The cast is not checked at run time: it holds as long as the source is the store from the
    // constructor or another MListItemStore.
    return *static_cast<MListItemStore*>(m_source);
}

// The base class applies "selected" before the items are read, when their indexes are not yet
// valid, so it is applied a second time after the loop. Items are appended, so a second call adds
// to those already present.
void MListBoxElement::ReadDescription(MXMLItem& node)
{
    MListBox::ReadDescription(node);
    listBoxFlags |= OwnsSource;
    for (MXMLItem* sub = node.GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        if (!(sub->GetName() == "item"))
            continue;
        // The unique_ptr frees the item if reading its description throws; release then hands it
        // to the store.
        auto item = std::make_unique<MListTextItem>();
        item->ReadDescription(*sub);
        GetStore().Add(item.release());
    }
    // Again now that the items exist.
    ApplyDescribedSelection(node);
    if (const MVariant* v = Key(node, "checkboxes"))
        SetItemChecks(v->ToBool());
}
