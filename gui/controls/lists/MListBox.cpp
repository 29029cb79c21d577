/*
 * Lays out the rows, paints them, and changes the current row, the selection and the checks.
 * Actualise is the hub: it settles the current row, then the row height, then the columns, and
 * last the scroll bar's range, and painting, hit testing and scrolling a row into view all rely on
 * those values. The setters for selection and checks post an event only when asked to. The current
 * row and each item's selected flag are separate things: a single-selection list shows the current
 * row as selected, while a multi-selection list goes by the flags.
 */
#include "gui/controls/lists/MListBox.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"
#include "gui/controls/lists/MListItemStores.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/styles/MStyle.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <limits>

namespace
{
// Null means the key is absent, which lets callers keep a default instead of reading a zero.
const MVariant* Key(const MXMLItem& node, const char* name)
{
    return node.FindValue(MXMLKey(MString::FromCString(name)));
}
} // namespace

// All four edges count as inside, in line with rectangles whose width is right - left + 1. The
// rectangle {0, 0, -1, -1} that GetItemRect gives for a bad index contains no point.
bool MPointInRect(const MRect& rect, MPoint p)
{
    return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom;
}

MListBox::MListBox(MControl* parent, const MString& id) : MListControl(parent, id)
{
    controlType = TypeControl;
    SetFlag(TabStop, true);
    m_scrollBar->changeEvent.Connect(this, &MListBox::OnScrolled);
}

MListBox::~MListBox()
{
    // Without OwnsSource the caller keeps the source and has to let it live as long as the list
    // uses it.
    if (listBoxFlags & OwnsSource)
        delete m_source;
}

void MListBox::OnScrolled(MEventPayload*)
{
    // Row rectangles are computed from the scroll position whenever they are needed, so a repaint
    // is enough and no layout has to be redone.
    Invalidate();
}

void MListBox::SetItemSource(MListItemSource* source, bool owns)
{
    // Passing the present source again only changes who owns it; the comparison keeps it from
    // being deleted while still in use. The current index and the scroll position stay as they are
    // until Actualise fits them to the new rows.
    if (source != m_source && (listBoxFlags & OwnsSource))
        delete m_source;
    m_source = source;
    listBoxFlags = owns ? listBoxFlags | OwnsSource : listBoxFlags & ~OwnsSource;
    SetFlag(MinimalSizeValid, false);
}

// A list without a source counts as empty, so code that has checked an index against this count
// can use m_source without a null test.
int32_t MListBox::GetCount() const
{
    return m_source ? m_source->GetCount() : 0;
}

MListItemInterface* MListBox::GetItem(int32_t index) const
{
    return index >= 0 && index < GetCount() ? m_source->GetItem(index) : nullptr;
}

void MListBox::AddSeparator()
{
    // The cast gives null for a missing source as well as for one of another kind, and both leave
    // the list unchanged.
    auto* store = dynamic_cast<MMenuItemStore*>(m_source);
    if (!store || store->GetCount() == 0)
        return;
    MCaptionRef caption;
    caption.MakePrivate().SetRichText(MString("<hline>"));
    // The line is an ordinary disabled item: it has an index and counts as a row, and only
    // SkipDisabled makes the list pass over it.
    auto* item = new MListItem(std::move(caption), 0);
    item->SetEnabled(false);
    store->Add(item);
    SetFlag(MinimalSizeValid, false);
}

void MListBox::ReadDescription(MXMLItem& node)
{
    MListControl::ReadDescription(node);
    // An absent key leaves its bit as it was; only a key that is present sets or clears it.
    auto flag = [&](const char* key, uint8_t bit) {
        if (const MVariant* v = Key(node, key))
            listBoxFlags = v->ToBool() ? listBoxFlags | bit : listBoxFlags & ~bit;
    };
    flag("multiselect", MultiSelect);
    flag("selectonmove", SelectOnMove);
    flag("itemmovable", ItemsMovable);
    flag("computecolumncount", ComputeColumnCount);
    // At least 1, because the layout divides by the column count.
    if (const MVariant* v = Key(node, "columncount"))
        columnCount = std::max(1, v->ToInt());
    if (const MVariant* v = Key(node, "columnwidth"))
        columnWidth = v->ToInt();
    ApplyDescribedSelection(node);
}

void MListBox::ApplyDescribedSelection(MXMLItem& node)
{
    const MVariant* v = Key(node, "selected");
    if (!v)
        return;
    const int32_t value = v->ToInt();
    // An index outside the rows is ignored rather than clamped, so nothing happens while the
    // source is still empty.
    if (value >= 0 && value < GetCount() && value != m_current.Get())
    {
        m_current.Set(value);
        // The anchor follows, so a later Shift click extends from the described row.
        m_anchor = value;
        Invalidate();
        EnsureRowVisible(value);
    }
}

// --- selection and checks ---

void MListBox::PostSelectionChanged()
{
    MEventPayload payload;
    payload.sender = this;
    onSelectionChanged.Post(nullptr, payload);
}

void MListBox::SetSelectedIndex(const MIntBinding& binding, bool notify)
{
    if (!m_source)
        return;
    // The binding's value is checked before m_current takes the binding over, so a refused one
    // leaves the list untouched. If Assign returns false, the anchor, the view and the listeners
    // are left alone as well.
    const int32_t wanted = binding.Get();
    if (wanted < 0 || wanted >= GetCount())
        return;
    if (!m_current.Assign(binding))
        return;
    m_anchor = m_current.Get();
    Invalidate();
    EnsureRowVisible(m_current.Get());
    if (notify)
        PostSelectionChanged();
}

void MListBox::SelectItem(int32_t index, bool notify)
{
    if (!m_source)
        return;
    if (!IsMultiSelect())
    {
        SetSelectedIndex(MIntBinding::Value(index), notify);
        return;
    }
    if (index < 0 || index >= GetCount())
        return;
    // The row becomes the only selected one. The inner calls stay silent, so listeners get a
    // single event, after the selection is complete, and they get it even if the selection was the
    // same before.
    SetSelectedIndex(MIntBinding::Value(index), false);
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
        m_source->GetItem(i)->SetSelected(false);
    Invalidate();
    SetItemSelected(m_current.Get(), true, false);
    if (notify)
        PostSelectionChanged();
}

// Changes only the item's flag, which has a meaning in multi-selection lists alone; the current
// row stays where it is. A row already in the wanted state causes no repaint and no event.
void MListBox::SetItemSelected(int32_t index, bool selected, bool notify)
{
    MListItemInterface* item = GetItem(index);
    if (!IsMultiSelect() || !item || item->GetSelected() == selected)
        return;
    item->SetSelected(selected);
    InvalidateItem(index);
    if (notify)
        PostSelectionChanged();
}

// Disabled items are included, and the event is posted even if no flag changed.
void MListBox::SelectAll(bool selected, bool notify)
{
    if (!IsMultiSelect() || !m_source)
        return;
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
        m_source->GetItem(i)->SetSelected(selected);
    if (notify)
        PostSelectionChanged();
    Invalidate();
}

// True for an empty list. ClickMulti uses it to let a click on the selected current row clear a
// full selection.
bool MListBox::AreAllSelected() const
{
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
        if (!m_source->GetItem(i)->GetSelected())
            return false;
    return true;
}

uint8_t MListBox::GetItemState(int32_t index) const
{
    const MListItemInterface* item = GetItem(index);
    return item ? item->GetState() : uint8_t(MListItemInterface::StateEnabled);
}

// Whether the item is enabled or has a check box is left to the callers. An unchanged state
// returns early, so the event reports real changes only.
void MListBox::SetItemCheck(int32_t index, uint8_t state, bool notify)
{
    MListItemInterface* item = GetItem(index);
    if (!item || item->GetCheck() == state)
        return;
    item->SetCheck(state);
    InvalidateItem(index);
    if (notify)
    {
        MListItemEventPayload payload;
        payload.sender = this;
        payload.item = item;
        onItemCheckChanged.Post(nullptr, payload);
    }
}

// Works through SetItemCheck, so each row that changes posts its own event. Selected rows that are
// disabled keep their state.
void MListBox::CheckSelected(uint8_t state, bool notify)
{
    if (!IsMultiSelect())
        return;
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
    {
        MListItemInterface* item = m_source->GetItem(i);
        if (item->GetSelected() && item->GetEnabled())
            SetItemCheck(i, state, notify);
    }
    Invalidate();
}

void MListBox::ToggleCheck(int32_t index, bool notify)
{
    MListItemInterface* item = GetItem(index);
    if (!item)
        return;
    // States 1 and 2 both go to 0 and only 0 goes to 1, so a toggle never produces state 2.
    const uint8_t next = item->GetCheck() == 0 ? 1 : 0;
    // The toggled row decides for all selected, enabled rows, which end up alike: with states 1, 0
    // and 0, toggling the first sets all three to 0.
    if (IsMultiSelect() && item->GetSelected())
    {
        CheckSelected(next, notify);
        return;
    }
    if (!item->GetEnabled())
        return;
    SetItemCheck(index, next, notify);
}

int32_t MListBox::FindItemByText(const MString& text) const
{
    // The first item answers for the whole source on whether rows have text. Where texts are equal
    // apart from case, the search below finds the first of them.
    if (text.IsEmpty() || GetCount() == 0 || !m_source->GetItem(0)->HasText())
        return -1;
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
        if (CompareNoCase(m_source->GetItem(i)->GetText(), text) == 0)
            return i;
    return -1;
}

// --- geometry ---

int32_t MListBox::GetItemAtPoint(MPoint point)
{
    const int32_t n = GetCount();
    if (n == 0 || columnWidth < 1 || itemHeight < 1)
        return -1;
    const int32_t c = std::max(1, columnCount);
    // A point left or right of the rows counts as the first or last column, so callers that care
    // must test the client area themselves.
    const int32_t column = std::clamp((point.x - clientRect.left) / columnWidth, 0, c - 1);
    // The scroll position turns a point in the view into one in the whole content. With the client
    // area at 0,0, 3 columns of 100 pixels, rows of 20 and position 40, the point 250,10 gives
    // column 2 and y = 50, so row 2 and index 2 + 3 * 2 = 8.
    const int64_t y = int64_t(point.y) + m_scrollBar->GetPosition() - clientRect.top;
    const int64_t index = column + int64_t(c) * (y / itemHeight);
    // y needs its own test because division truncates toward zero: with rows of 20, y = -5 gives
    // row 0 and would otherwise hit the first row.
    return y < 0 || index < 0 || index >= n ? -1 : int32_t(index);
}

MRect MListBox::GetItemRect(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return MRect{0, 0, -1, -1};
    const int32_t c = columnCount >= 2 ? columnCount : 1;
    // The reverse of GetItemAtPoint: in its example, index 8 gives column 2 and row 2, so the
    // rectangle from 200,0 to 299,19. Rows scrolled out of view get rectangles too, outside the
    // client area.
    const int32_t column = c >= 2 ? index % c : 0, row = c >= 2 ? index / c : index;
    const int32_t left = clientRect.left + column * columnWidth;
    const int32_t top = clientRect.top + row * itemHeight - m_scrollBar->GetPosition();
    return MRect{left, top, left + columnWidth - 1, top + itemHeight - 1};
}

void MListBox::InvalidateItem(int32_t index)
{
    const MRect rect = GetItemRect(index);
    if (!rect.IsEmpty())
        InvalidateRect(rect);
}

void MListBox::EnsureRowVisible(int32_t index)
{
    const int32_t n = GetCount();
    if (n == 0)
        return;
    index = std::clamp(index, 0, n - 1);
    if (itemHeight < 1)
    {
        // Without a row height there is nothing to scroll by yet, so the row is kept and Actualise
        // reveals it after measuring.
        m_pendingRevealRow = index;
        return;
    }
    const int32_t row = columnCount >= 2 ? index / columnCount : index;
    const int64_t top = int64_t(row) * itemHeight, bottom = top + itemHeight - 1;
    const int64_t p = m_scrollBar->GetPosition(), g = m_scrollBar->GetPage();
    if (!(p <= top && bottom <= p + g))
    {
        // A row above the view, or one taller than the page, is aligned by its top edge.
        int64_t next = (p > top || g < itemHeight) ? top : bottom - g;
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. With a range of 0 to 399 and a page of 100 the last position is 300.
        next = std::clamp<int64_t>(next, m_scrollBar->GetMinimum(),
                                   std::max<int64_t>(m_scrollBar->GetMinimum(),
                                                     int64_t(m_scrollBar->GetMaximum()) - g + 1));
        if (next != p)
        {
            m_scrollBar->SetPosition(int32_t(next), false);
            m_scrollBar->Invalidate();
            MEventPayload payload;
            payload.sender = m_scrollBar;
            // Executed here rather than posted, so OnScrolled has run by the time this returns.
            m_scrollBar->changeEvent.ExecuteImmediately(&payload);
        }
    }
    Invalidate();
}

void MListBox::UpdateListItemHeight()
{
    // A described height of at least 1 wins; next comes a height the source gives for all rows,
    // which spares measuring; only then is the tallest row looked for.
    if (describedItemHeight < 1 && m_source && m_source->GetUniformHeight() > 0)
        itemHeight = m_source->GetUniformHeight();
    else if (describedItemHeight < 1)
    {
        int32_t best = 0;
        const int64_t clientWidth = std::min<int64_t>(int64_t(clientRect.right) - clientRect.left + 1,
                                                      std::numeric_limits<int32_t>::max());
        for (int32_t i = 0, n = GetCount(); i < n; ++i)
        {
            MListItemInterface* item = m_source->GetItem(i);
            int64_t width = clientWidth;
            if (HasItemChecks() && item->HasCheckBox())
                width -= 2 * checkBoxMargin + checkBoxSize;
            // The height may depend on whether the item is current, which is why Actualise settles
            // the current row before it measures.
            best = std::max(best, item->GetHeight(this, int32_t(std::max<int64_t>(width, 0)), i == m_current.Get()));
        }
        itemHeight = best;
    }
    else
    {
        const int32_t described = (listFlags & ItemHeightInPixels) ? describedItemHeight : ScaleY(describedItemHeight);
        itemHeight = std::max(FontLineHeight(), described);
    }
    // The style's default height is a lower bound in all three cases, also for a list without
    // rows.
    itemHeight = std::max(itemHeight, ScaleY(GetStyleMetric(MStyle::DefaultListBoxItemHeight)));
    checkBoxSize = ScaleX(GetStyleMetric(MStyle::ListBoxItemCheckBoxSize));
}

MSize MListBox::GetContentSize()
{
    // Refreshed first because the row height and the check box size both enter the result.
    // Captions do not count toward the width.
    UpdateListItemHeight();
    return MSize{(2 * checkBoxMargin + checkBoxSize) * columnCount, minVisibleRows * itemHeight};
}

void MListBox::UpdatePosition()
{
    MControl::UpdatePosition();
    // A new layout drops a reorder under way without an event, since EndReorder returns at once
    // when the origin is -1.
    m_moveOrigin = -1;
    Actualise();
}

void MListBox::Actualise()
{
    if (!m_source)
    {
        m_scrollBar->SetRaw(0, 1, 0, 1);
        m_scrollBar->Invalidate();
        m_scrollBar->Enable(false);
    }
    else
    {
        m_source->Prepare();
        const int32_t n = GetCount();
        if (m_current.Get() < 0 && !keepsNoCurrent)
            m_current.Set(0);
        // The search only goes forward. If every row from the current one on is disabled it stops
        // at n, and the next test brings it back to the last row, enabled or not.
        if ((listBoxFlags & SkipDisabled) && m_current.Get() >= 0)
            while (m_current.Get() < n && !m_source->GetItem(m_current.Get())->GetEnabled())
                m_current.Set(m_current.Get() + 1);
        // An empty list ends up with -1 if keepsNoCurrent is set and 0 otherwise, so a current
        // index of 0 does not prove that a row exists.
        if (m_current.Get() >= n)
            m_current.Set(keepsNoCurrent ? n - 1 : std::max(0, n - 1));
        UpdateListItemHeight();
        const int32_t clientWidth = clientRect.right - clientRect.left + 1;
        if (listBoxFlags & ComputeColumnCount)
        {
            if (n <= 1)
                columnCount = 1;
            else
            {
                int32_t widest = widestRowWidth;
                for (int32_t i = 0; i < n && widestRowWidth < 0; ++i)
                {
                    MListItemInterface* item = m_source->GetItem(i);
                    MCaptionRef caption = item->GetCaption(this, item->GetState());
                    widest = std::max(widest, MMeasureCaptionSize(this, caption).width);
                }
                // A client width of 500 and a widest caption of 80 give 500 / 100 = 5 columns, but
                // never more columns than rows of the source: with 3 items it is 3.
                columnCount = std::clamp(clientWidth / (widest + 20), 1, n);
            }
        }
        columnCount = std::max(1, columnCount);
        columnWidth = clientWidth / columnCount;
        // Rounded up so that a partly filled last row counts: 10 items in 3 columns give 12 / 3 =
        // 4 rows.
        const int32_t rows = (n + columnCount - 1) / columnCount;
        const int64_t total = int64_t(itemHeight) * rows;
        const int32_t clientHeight = clientRect.bottom - clientRect.top + 1;
        const int32_t totalClamped = int32_t(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
        const int32_t page = std::max(1, std::min(totalClamped, clientHeight));
        // Pulls the view back when the content got shorter or the list taller: with a total of 80
        // and a client height of 60 the position is at most 20.
        const int32_t position = std::max(0, std::min(m_scrollBar->GetPosition(), totalClamped - page));
        m_scrollBar->SetRaw(0, totalClamped - 1, position, page);
        m_scrollBar->Enable(page < totalClamped);
        m_scrollBar->Invalidate();
        // This runs at each layout, so a selection cleared with Escape comes back as the current
        // row the next time, without an event.
        if ((listBoxFlags & MultiSelect) && (listBoxFlags & SelectCurrentWhenNone) && n > 0)
        {
            bool any = false;
            for (int32_t i = 0; i < n && !any; ++i)
                any = m_source->GetItem(i)->GetSelected();
            if (!any && m_current.Get() >= 0)
                m_source->GetItem(m_current.Get())->SetSelected(true);
        }
    }
    if (m_pendingRevealRow >= 0)
    {
        const int32_t row = m_pendingRevealRow;
        // Cleared before the call, because EnsureRowVisible stores the row again if there is still
        // no height.
        m_pendingRevealRow = -1;
        EnsureRowVisible(row);
    }
    m_pendingReveal = -1;
    Invalidate();
}

// --- painting ---

void MListBox::PaintContent(MDrawer& drawer)
{
    if (!m_source || itemHeight < 1)
        return;
    m_source->Prepare();
    const MRect saved = drawer.GetClipRect();
    const MRect clip = MIntersectRect(saved, clientRect);
    if (clip.IsEmpty())
        return;
    const int32_t c = std::max(1, columnCount);
    const int32_t n = GetCount();
    // Starts with the first item of the topmost visible row: position 50 with rows of 20 and 3
    // columns gives row 2, so item 6.
    for (int32_t i = (m_scrollBar->GetPosition() / itemHeight) * c; i < n; ++i)
    {
        const MRect rect = GetItemRect(i);
        // Tops never decrease as the index grows, so the first row below the client area ends the
        // loop.
        if (rect.top > clientRect.bottom)
            break;
        const MRect area = MIntersectRect(rect, clip);
        if (area.IsEmpty())
            continue;
        // The client area is part of the clip, so a row scrolled halfway out does not draw beyond
        // the list's edge.
        drawer.SetClipRect(area);
        PaintItem(drawer, rect, i);
    }
    drawer.SetClipRect(saved);
}

void MListBox::PaintItem(MDrawer& drawer, const MRect& rect, int32_t index)
{
    MListItemInterface* item = GetItem(index);
    uint8_t state = item ? item->GetState() : uint8_t(MListItemInterface::StateEnabled);
    // state describes the item and visual the control. In a multi-selection list the item's own
    // flag already tells whether it is selected.
    if (index == m_current.Get() && !IsMultiSelect())
        state |= MListItemInterface::StateSelected;
    uint8_t visual = GetVisualState();
    if (!(state & MListItemInterface::StateEnabled))
        visual &= uint8_t(~StateEnabled);
    // An item that returns true has painted its whole row and gets no background, check box or
    // caption from here.
    if (!item || item->Paint(this, drawer, rect, visual, index))
        return;
    const uint8_t savedState = drawer.GetState();
    drawer.SetState(visual);
    if (paintFlags & 0x01)
        paintingCurrentRow = index == m_current.Get();
    MColor fill, frame;
    if (item->PaintBackground(this, state, rect, fill, frame))
    {
        if (fill.a)
            drawer.FillRectangle(rect, fill, int32_t(MBlendMode::AlphaBlend));
        if (frame.a)
            drawer.Rectangle(rect, frame, int32_t(MBlendMode::AlphaBlend));
    }
    else if (auto* textured = dynamic_cast<MTexturedStyle*>(GetStyleInstance()))
        textured->PaintListRow(this, drawer, rect, state, index == m_current.Get());
    else if (state & MListItemInterface::StateSelected)
    {
        // The selected row: the style's highlight colour over the background.
        MColor highlight = drawer.GetColor(1);
        // Reduced to three eighths so the background shows through: an alpha of 255 becomes 95.
        highlight.a = uint8_t(highlight.a * 3 / 8);
        drawer.FillRectangle(rect, highlight, int32_t(MBlendMode::AlphaBlend));
    }
    MRect captionRect = rect;
    if (HasItemChecks() && item->HasCheckBox())
    {
        const MRect box = CheckBoxRect(rect);
        const uint8_t check = state & MListItemInterface::CheckMask;
        if (auto* textured = dynamic_cast<MTexturedStyle*>(GetStyleInstance()))
            textured->PaintCheckIcon(this, drawer, check, box);
        else
        {
            const MColor ink = drawer.GetColor(0);
            drawer.Rectangle(box, ink, int32_t(MBlendMode::AlphaBlend));
            MColor mark = ink;
            // State 2 is drawn at half strength, 0 leaves the box empty, and other states fill it
            // fully.
            mark.a = check == 2 ? uint8_t(mark.a / 2) : check ? mark.a : 0;
            drawer.FillRectangle(MRect{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2}, mark,
                                 int32_t(MBlendMode::AlphaBlend));
        }
        // box.right is the last pixel of the box, hence the extra 1 before the margin.
        captionRect.left = box.right + 1 + checkBoxMargin;
    }
    MCaptionRef caption = item->GetCaption(this, state);
    PaintItemCaption(drawer, caption, captionRect, visual, index);
    if (paintFlags & 0x01)
        paintingCurrentRow = false;
    drawer.SetState(savedState);
}

void MListBox::PaintItemCaption(MDrawer& drawer, MCaptionRef& caption, const MRect& rect, uint8_t state, int32_t)
{
    MCaption* c = caption.Get();
    if (!c)
        return;
    const uint8_t saved = drawer.GetState();
    drawer.SetState(state);
    c->Paint(caption, drawer, MRect{rect.left + 2, rect.top, rect.right - 2, rect.bottom}, nullptr, 255);
    drawer.SetState(saved);
}

int32_t MListBox::GetCursor(MPoint point, MCursorImage** image)
{
    if (HasItemChecks())
    {
        const MPoint p{point.x - windowPosition.x, point.y - windowPosition.y};
        // Outside the rows the index is -1 and GetItem gives null. The rectangle test is still
        // needed, because a point beside the rows is assigned to a column.
        const int32_t index = GetItemAtPoint(p);
        if (MListItemInterface* item = GetItem(index))
            if (item->HasCheckBox() && MPointInRect(CheckBoxRect(GetItemRect(index)), p))
                return item->GetEnabled() ? CursorLink : CursorNo;
    }
    return MControl::GetCursor(point, image);
}
