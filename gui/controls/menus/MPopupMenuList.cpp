/*
 * Shows a list box as a popup menu and links it with its submenus into a chain. Selecting a row
 * opens or closes a submenu through OpenSubmenu, while Activate, Dismiss, Escape or a lost
 * activation end the whole chain through CloseChain. Choice and result are kept in the top menu,
 * whichever level they came from. CloseChain then either notifies the owner, which has to hide the
 * top menu, or ends the modal run. PlaceAtPointer resets all this state, so an owner or a position
 * must be set after it. MPopupMenu fills such a menu from a description.
 */
#include "gui/controls/menus/MPopupMenuList.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBlendMode.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/controls/lists/MMeasureDrawer.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "gui/styles/MStyle.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>

namespace
{
MRect WorkAreaAt(MPoint p)
{
    // Without a window system this is a default rectangle, which callers test with IsEmpty before
    // they fit anything into it.
    MWindowSystem* system = MControlSystem();
    return system ? system->GetWorkAreaAt(&p) : MRect{};
}

// Places a corner so that the size fits the work area, the left and top edges winning.
MPoint FitInto(MPoint at, MSize size, const MRect& work)
{
    if (work.IsEmpty())
        return at;
    // Edges are inclusive: with a right edge of 1919, a width of 200 at x 1800 is 80 too far and
    // moves to 1720. Left and top are applied last, so a menu larger than the area keeps its
    // beginning visible.
    at.x -= std::max(0, at.x + size.width - 1 - work.right);
    at.y -= std::max(0, at.y + size.height - 1 - work.bottom);
    at.x = std::max(at.x, work.left);
    at.y = std::max(at.y, work.top);
    return at;
}
} // namespace

MPopupMenuList::MPopupMenuList(MControl* ownerControl, const MString& id)
    : MListBox(MGuiRoot(ownerControl->guiModule), id)
{
    // Known before its native window is made: the desktop never manages it, not even while
    // it is placed before its first show.
    Set(MControlBase::MenuWindow, true);
    CreateWindow(ownerControl, MString(), 0, MPoint{}, MSize{1, 1}, false);
    Init();
}

MPopupMenuList::MPopupMenuList(const MPopupMenuList& other)
    : MListBox(MGuiRoot(other.guiModule), MString())
{
    // The copy takes settings, not rows: Init gives it an empty store of its own. The settings
    // have to follow Init, which would overwrite the flags.
    Set(MControlBase::MenuWindow, true);
    CreateWindow(other.GetOwner() ? other.GetOwner() : const_cast<MPopupMenuList*>(&other), MString(), 0, MPoint{},
                 MSize{1, 1}, false);
    Init();
    owner = other.owner;
    arrowGap = other.arrowGap;
    menuFlags = other.menuFlags;
    listFlags = other.listFlags;
    // The store made by Init belongs to this copy, whatever the other menu does with its source.
    listBoxFlags = uint8_t(other.listBoxFlags | OwnsSource);
    describedItemHeight = other.describedItemHeight;
    style = other.style;
}

void MPopupMenuList::Init()
{
    // m_store is the typed view of the source handed over in the next line; the two must stay the
    // same object, as rows are read through either. The store in turn owns its items.
    m_store = new MMenuItemStore(true);
    SetItemSource(m_store, true);
    listBoxFlags = uint8_t(OwnsSource | SelectCurrentWhenNone | SkipDisabled | SelectOnMove);
    m_scrollBar->SetVisible(false);
    minVisibleRows = 0;
    SetCaptionType(0);
    controlType = TypeMenu;
    minimalClientSize.width = 100;
    resizeBorder = 0;
    SetFlag(ResizableX, false);
    SetFlag(ResizableY, false);
    SetFlag(ActivateOnClick, true);
    SetFlag(CloseOnDeactivation, true);
    SetFlag(MoveToScreenCentre, false);
    SetFlag(AutoSaveState, false);
    SetFlag(HelpKeys, false);
    onSelectionChanged.Connect(this, &MPopupMenuList::OnSelectionChanged);
    m_closeButton = MButton::CreateStandard(this, MString("Close"), MButton::Close);
    m_closeButton->controlType = MButton::kTypeNoBackground;
    // The keys belong to the rows, not to the button.
    m_closeButton->SetFlag(TabStop, false);
    MSideLayout::AddTo(this, MSideLayout::Bottom)->Add(m_closeButton);
    AddLayout(std::make_unique<MOccupyBorderLayout>(this, 0, 0, 0, 8));
}

MPopupMenuList::~MPopupMenuList()
{
    // Every link into this menu is cut, in both directions, so that neither a parent, a submenu
    // nor the owning item keeps a pointer to it. The store must still exist here, because the last
    // loop reads its items.
    if (m_parentMenu && m_parentMenu->m_openSubmenu == this)
        m_parentMenu->m_openSubmenu = nullptr;
    if (m_openSubmenu && m_openSubmenu->m_parentMenu == this)
        m_openSubmenu->m_parentMenu = nullptr;
    if (ownerItem)
        ownerItem->ForgetSubmenu(this);
    // Items may own submenus that point back at this menu.
    for (int32_t i = 0; i < m_store->GetCount(); ++i)
        if (MPopupMenuList* sub = m_store->GetMenuItem(i)->GetSubmenu(); sub && sub->m_parentMenu == this)
            sub->m_parentMenu = nullptr;
}

MListItem* MPopupMenuList::AddItem(MListItem* item)
{
    // The store deletes the item later. The cached minimal size no longer fits the rows and is
    // marked for a new calculation.
    m_store->Add(item);
    SetFlag(MinimalSizeValid, false);
    return item;
}

// --- measuring ---

MSize MPopupMenuList::GetContentSize()
{
    // Besides returning the size, this settles itemHeight, columnCount and m_hasSubmenus, which
    // placing submenus and painting rely on. It therefore has to run before the menu is shown.
    UpdateListItemHeight();
    MSize base{(2 * checkBoxMargin + checkBoxSize) * columnCount, minVisibleRows * itemHeight};
    const int32_t n = GetCount();
    if (!m_source)
        return base;
    MRect work = GetWorkArea();
    if (work.IsEmpty())
        work = WorkAreaAt(MPoint{});
    // Assumed screen size when no work area is known, so that the column calculation still has
    // limits.
    const int32_t sw = work.IsEmpty() ? 1920 : int32_t(work.Width());
    const int32_t sh = work.IsEmpty() ? 1080 : int32_t(work.Height());

    MMeasureDrawer drawer(this);
    m_hasSubmenus = false;
    for (int32_t i = 0; i < n && !m_hasSubmenus; ++i)
        m_hasSubmenus = m_store->GetMenuItem(i)->GetSubmenu() != nullptr;
    // Extra width that each row needs besides its caption: the arrow column, if at least one row
    // has a submenu, and the check box with its margins.
    int32_t a = 0;
    if (m_hasSubmenus)
    {
        MAlphaMask* arrow = drawer.GetIcon(1);
        a = arrowGap + (arrow ? arrow->GetWidth() : 0);
    }
    if (HasItemChecks())
        a += checkBoxSize + 2 * checkBoxMargin;
    const int32_t r0 = ScaleY(GetStyleMetric(MStyle::DefaultListBoxItemHeight));

    int32_t width = 0, height = 0;
    if (menuFlags & SingleColumn)
    {
        // All rows share the height of the tallest caption, and no caption is wrapped to the
        // screen.
        int32_t rowHeight = itemHeight, widest = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            MCaptionRef caption = m_store->GetMenuItem(i)->GetCaption(this, 0);
            if (MCaption* c = caption.Get())
            {
                int32_t w = 0, h = 0;
                c->GetSize(caption, drawer, w, h);
                rowHeight = std::max(rowHeight, h);
                widest = std::max(widest, w);
            }
        }
        itemHeight = rowHeight;
        width = std::max(widest + a, a + 1);
        describedItemHeight = 0;
        columnCount = 1;
        height = n * rowHeight;
    }
    else
    {
        // The caption gets two pixels less than the row; they are added back when the row height
        // is settled below.
        int32_t h0 = itemHeight - 2;
        for (int32_t i = 0; i < n; ++i)
        {
            MCaptionRef caption = m_store->GetMenuItem(i)->GetCaption(this, 0);
            MCaption* c = caption.Get();
            const int32_t w = (c ? c->GetWidth(caption, drawer, h0) : 0) + a;
            // One row too wide for the screen discards this first pass. The next loop then finds
            // width and height from captions limited to the screen width.
            if (w > sw)
            {
                width = 1;
                h0 = 1;
                break;
            }
            width = std::max(width, w);
        }
        for (int32_t i = 0; i < n; ++i)
        {
            MCaptionRef caption = m_store->GetMenuItem(i)->GetCaption(this, 0);
            MCaption* c = caption.Get();
            if (!c)
                continue;
            int32_t used = 0;
            // The caption may take at most the screen less the extra width, and reports the width
            // it really used.
            const int32_t h = c->GetHeight(caption, drawer, std::max(1, sw - a), &used);
            width = std::max(width, used + a);
            h0 = std::max(h0, h);
        }
        const int32_t rowHeight = std::max({r0, h0 + 2, itemHeight});
        describedItemHeight = rowHeight;
        listFlags |= ItemHeightInPixels;
        itemHeight = rowHeight;
        // Columns are added until the rows fit the screen height. For 120 rows of 20 pixels on
        // 1080, 54 fit in a column, so (120 + 53) / 54 = 3 columns are needed, each 40 rows or 800
        // pixels high.
        const int32_t perColumn = std::max(1, sh / rowHeight);
        const int32_t needed = (n + perColumn - 1) / perColumn;
        // A larger column count set before is kept, but the screen width has the last word; each
        // column takes 4 pixels more than its widest row.
        int32_t c = std::max(columnCount, needed);
        c = std::min(c, sw / (width + 4));
        c = std::max(c, 1);
        columnCount = c;
        height = rowHeight * ((n + c - 1) / c);
        width = (width + 4) * c;
    }
    return MSize{std::max(base.width, width), std::max(base.height, height)};
}

// --- showing and placing ---

void MPopupMenuList::PlaceAtPointer()
{
    MWindowSystem* system = MControlSystem();
    const MPoint p = IsNative() && system ? system->GetPointerPos() : MPoint{};
    const MRect work = WorkAreaAt(p);
    MPoint at = FitInto(p, GetEffectiveSize(), work);
    // The minimal size may enlarge the menu, so the position that counts is fitted after it.
    UpdateMinimalSize();
    size = MSize{std::max(size.width, minimalSize.width), std::max(size.height, minimalSize.height)};
    at = FitInto(p, size, work);
    position = at;
    if (IsNative() && system)
    {
        ApplyNativeGeometry();
        system->SetPosition(this, at);
    }
    // A new run starts without choice, chain or owner. Callers that want an owner, such as the
    // menu bar, set it after this call.
    m_chosenItem = nullptr;
    m_chosenValue = -1;
    m_openSubmenu = nullptr;
    m_parentMenu = nullptr;
    owner = nullptr;
}

void MPopupMenuList::BeforeModalRun()
{
    PlaceAtPointer();
}

int32_t MPopupMenuList::GetModalRunResult() const
{
    // The value -1 stands for no choice and gives 2, the same code a dismissed chain passes to
    // CloseChain; a choice gives 1. A row with the value -1 can't be told from a dismissed menu
    // here.
    return m_chosenValue == -1 ? 2 : 1;
}

void MPopupMenuList::Show()
{
    // This also clears the owner, so a menu shown this way ends through EndModal and not through
    // an owner.
    PlaceAtPointer();
    MControl::Show();
}

void MPopupMenuList::OnHide()
{
    HideOpenChain();
    MListBox::OnHide();
}

// --- the chain ---

MPopupMenuList* MPopupMenuList::TopMenu()
{
    MPopupMenuList* top = this;
    while (top->m_parentMenu)
        top = top->m_parentMenu;
    return top;
}

void MPopupMenuList::HideOpenChain()
{
    // The chain is detached before anything is hidden, and each next link is read before it is
    // cleared. The base OnHide is used because this loop already covers the deeper levels.
    MPopupMenuList* open = m_openSubmenu;
    m_openSubmenu = nullptr;
    while (open)
    {
        MPopupMenuList* next = open->m_openSubmenu;
        open->m_openSubmenu = nullptr;
        open->m_parentMenu = nullptr;
        if (open->Is(Visible))
            open->MControl::OnHide();
        open = next;
    }
}

void MPopupMenuList::OpenSubmenu(MPopupMenuList* submenu, int32_t index)
{
    // Selecting the same row again must not close and reopen its submenu.
    if (submenu == m_openSubmenu)
        return;
    HideOpenChain();
    m_openSubmenu = submenu;
    // A null submenu only closes what was open.
    if (!submenu)
        return;
    // The submenu wears the style of the menu that opens it.
    submenu->UseStyleOf(this);
    submenu->UpdateMinimalSize();
    submenu->size = submenu->minimalSize;
    int32_t x = position.x + GetEffectiveSize().width;
    int32_t y = position.y;
    // Lines the submenu up with its row. Items run across the columns, so index 7 in 3 columns is
    // in row 2, which at 20 pixels is 40 below the first; the scroll position is taken off.
    if (index >= 0 && index < GetCount() && itemHeight > 0)
        y += clientRect.top + (index / std::max(1, columnCount)) * itemHeight - m_scrollBar->GetPosition();
    const MRect work = WorkAreaAt(MPoint{x, y});
    if (!work.IsEmpty())
    {
        if (x + submenu->size.width - 1 > work.right)
            x = work.right - submenu->size.width + 1;
        x = std::max(x, work.left);
        if (y + submenu->size.height - 1 > work.bottom)
            y = work.bottom - submenu->size.height + 1;
        y = std::max(y, work.top);
    }
    submenu->position = MPoint{x, y};
    if (submenu->IsNative())
        submenu->ApplyNativeGeometry();
    // A submenu shown before may still hold an old choice or chain, so both are reset before it is
    // linked to this menu.
    submenu->m_chosenItem = nullptr;
    submenu->m_openSubmenu = nullptr;
    submenu->m_parentMenu = this;
    // Showing the submenu takes the activation for a moment: that must not close this menu.
    const bool closes = Is(CloseOnDeactivation);
    SetFlag(CloseOnDeactivation, false);
    submenu->ShowNative();
    // The activation returns here, so the keys stay with this menu until Right moves them into the
    // submenu.
    ActivateWindow();
    SetFlag(CloseOnDeactivation, closes);
}

void MPopupMenuList::OpenSubmenuAt(int32_t index)
{
    if (index < 0 || !m_source || index >= GetCount())
        return;
    MListItem* item = m_store->GetMenuItem(index);
    // A row without submenu, or a disabled one, passes null and so closes the submenu of the row
    // selected before.
    OpenSubmenu(item->GetSubmenu() && item->GetEnabled() ? item->GetSubmenu() : nullptr, index);
}

void MPopupMenuList::OnSelectionChanged(MEventPayload*)
{
    OpenSubmenuAt(GetSelectedIndex());
}

void MPopupMenuList::Activate()
{
    MListItem* item = m_store->GetMenuItem(GetSelectedIndex());
    // Nothing is selected, so there is nothing to choose.
    if (!item)
        return;
    if (item->GetSubmenu())
    {
        // A row with a submenu is never a choice itself: activating it opens the submenu, or
        // closes the open one if the row is disabled.
        OpenSubmenu(item->GetEnabled() ? item->GetSubmenu() : nullptr, GetSelectedIndex());
        return;
    }
    if (!item->GetEnabled())
        return;
    // Whoever started the menu reads the result from the top menu, so the choice is stored there
    // and not in this submenu. The item's event is posted before the value is set and the chain
    // closed.
    MPopupMenuList* top = TopMenu();
    top->m_chosenItem = item;
    MEventPayload payload;
    payload.sender = item;
    item->onChosen.Post(nullptr, payload);
    top->m_chosenValue = item->GetValue();
    top->CloseChain(1);
}

void MPopupMenuList::CloseChain(int32_t result)
{
    HideOpenChain();
    // With an owner the top menu is not hidden here: the owner gets the result as the event's
    // code, with this menu as its source, and does the rest.
    if (owner)
    {
        MInputEvent note;
        note.target = owner;
        note.type = kMenuClosedEvent;
        note.source = this;
        note.code = result;
        owner->DispatchEvent(note);
        return;
    }
    if (IsNative())
        EndModal(result);
}

void MPopupMenuList::SetHighlight(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return;
    // The submenu is opened explicitly as well; if the selection event has opened it already,
    // OpenSubmenu returns at once.
    SetSelectedIndex(MIntBinding::Value(index), false);
    OpenSubmenuAt(index);
}

void MPopupMenuList::Choose(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return;
    SetSelectedIndex(MIntBinding::Value(index), false);
    // Takes the same path as Return, so a disabled row is not chosen and a row with a submenu
    // opens it.
    Activate();
}

void MPopupMenuList::Dismiss()
{
    m_chosenValue = -1;
    // The whole chain is dismissed, whichever level this is called on.
    TopMenu()->m_chosenValue = -1;
    TopMenu()->CloseChain(2);
}

bool MPopupMenuList::ChainContains(const MControlBase* window)
{
    // Looks down through the open submenus and up through the parents. This menu itself is not
    // part of the search, so the caller compares it separately.
    for (MPopupMenuList* m = m_openSubmenu; m; m = m->m_openSubmenu)
        if (m == window)
            return true;
    for (MPopupMenuList* m = m_parentMenu; m; m = m->m_parentMenu)
        if (m == window)
            return true;
    return false;
}

void MPopupMenuList::PassToOwner(MInputEvent& event)
{
    // A copy is forwarded, so the caller's event stays as it was. The top menu's owner receives
    // it; for a menu bar this lets the arrow keys change titles.
    MInputEvent copy = event;
    ForwardEvent(TopMenu()->owner, copy);
}

// --- input ---

int32_t MPopupMenuList::OnEvent(MInputEvent& event)
{
    if (event.type == MInputEvent::KeyDown)
    {
        switch (event.key)
        {
        case MVirtualKey::Return:
        case MVirtualKey::Space:
            Activate();
            return 1;
        case MVirtualKey::Escape:
            // Escape ends every level at once, while Left goes back by one.
            m_chosenValue = -1;
            TopMenu()->m_chosenValue = -1;
            TopMenu()->CloseChain(2);
            return 1;
        case MVirtualKey::Left:
            if (MPopupMenuList* parent = m_parentMenu)
            {
                // The parent is activated while the link to it still exists, so that a
                // deactivation arriving here finds it in the chain and doesn't dismiss the menu.
                // The links are cut before this menu hides.
                parent->ActivateWindow();
                parent->m_openSubmenu = nullptr;
                m_parentMenu = nullptr;
                HideOpenChain();
                MControl::OnHide();
            }
            else if (owner)
                PassToOwner(event);
            return 1;
        case MVirtualKey::Right:
        {
            MListItem* item = m_store->GetMenuItem(GetSelectedIndex());
            if (item && item->GetSubmenu())
            {
                OpenSubmenuAt(GetSelectedIndex());
                // Stays null for a disabled row, and the keys then remain here.
                if (m_openSubmenu)
                    m_openSubmenu->ActivateWindow();
            }
            else if (owner)
                PassToOwner(event);
            return 1;
        }
        default:
            break;
        }
    }
    else if (event.type == MInputEvent::KeyUp)
    {
        // Releases of the keys handled above must not reach the list box.
        switch (event.key)
        {
        case MVirtualKey::Return:
        case MVirtualKey::Escape:
        case MVirtualKey::Space:
        case MVirtualKey::Left:
        case MVirtualKey::Right:
            return 1;
        default:
            break;
        }
    }
    else if (event.type == MInputEvent::Activation && !event.activated && modalResult == 0 &&
             Is(CloseOnDeactivation))
    {
        MPopupMenuList* top = TopMenu();
        // Losing the activation to a menu of the same chain is normal while submenus open. With an
        // owner, closing is left to the owner altogether; otherwise the chain is dismissed as with
        // Escape.
        if (top->owner || ChainContains(event.other) || event.other == this)
            return 1;
        m_chosenValue = -1;
        top->m_chosenValue = -1;
        top->CloseChain(2);
        return 1;
    }
    return MListBox::OnEvent(event);
}

int32_t MPopupMenuList::GetCursor(MPoint point, MCursorImage**)
{
    const MPoint p{point.x - windowPosition.x, point.y - windowPosition.y};
    // Rows show the link cursor; the rest of the menu, such as its border, shows CursorNo.
    return GetItemAtPoint(p) >= 0 && MPointInRect(clientRect, p) ? CursorLink : CursorNo;
}

void MPopupMenuList::OnItemClick(MInputEvent& event, int32_t index)
{
    // The base class handles the click first, because Activate works on the selected row and not
    // on the index passed in.
    MListBox::OnItemClick(event, index);
    if (event.type == MInputEvent::LeftUp)
        Activate();
}

void MPopupMenuList::PaintItemCaption(MDrawer& drawer, MCaptionRef& caption, const MRect& rect, uint8_t state,
                                      int32_t index)
{
    MRect rest = rect;
    // The arrow column is kept free in every row once one row has a submenu, just as
    // GetContentSize measured it. With a right edge of 199 and a cell of 12, the arrow takes 188
    // to 199 and the caption ends at 187.
    if (m_hasSubmenus)
    {
        MAlphaMask* arrow = drawer.GetIcon(1);
        const int32_t cell = arrowGap + (arrow ? arrow->GetWidth() : 0);
        const MRect arrowCell{rect.right - cell + 1, rect.top, rect.right, rect.bottom};
        rest.right = arrowCell.left - 1;
        MListItem* item = m_store->GetMenuItem(index);
        if (arrow && item && item->GetSubmenu())
            drawer.DrawMaskFitted(arrowCell, arrow, MRect{0, 0, arrow->GetWidth() - 1, arrow->GetHeight() - 1}, 0,
                                  drawer.GetColor(1), int32_t(MBlendMode::AlphaBlend),
                                  MPoint{arrow->GetWidth(), arrow->GetHeight()});
    }
    MListBox::PaintItemCaption(drawer, caption, rest, state, index);
}

// --- menus from descriptions ---

void MPopupMenu::ReadDescription(MXMLItem& node)
{
    MListBox::ReadDescription(node);
    // The top menu is depth 0.
    ReadItems(node, 0);
}

int32_t MPopupMenu::ReadIcon(const MXMLItem& item)
{
    // Three results: -1 without the attribute, 0 for an empty or unknown name, otherwise the
    // keyword's positive number.
    const MVariant* v = item.FindValue(MXMLKey(MString("icon")));
    if (!v)
        return -1;
    const MString name = v->ToString();
    const int32_t found = name.IsEmpty() ? 0 : MKeywords::Icons().Find(name);
    return found < 1 ? 0 : found;
}

void MPopupMenu::ReadItems(MXMLItem& node, int32_t depth)
{
    for (MXMLItem* sub = node.GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        if (!(sub->GetName() == "item"))
            continue;
        const MString text = sub->GetAttributeText(MXMLKey(MString("text")), MString());
        const int32_t icon = ReadIcon(*sub);
        const MVariant* id = sub->FindValue(MXMLKey(MString("id")));
        // An item without an id gets the value 0, so several such rows can't be told apart by
        // value.
        MListItem* item = AddItem(new MListItem(text, icon, id ? id->ToInt64() : 0, false));
        bool nested = false;
        for (MXMLItem* inner = sub->GetFirstSubItem(); inner && !nested; inner = inner->GetNext())
            nested = inner->GetName() == "item";
        // The submenu reads the item's own node, so nested levels become its items; the depth
        // is bounded because descriptions come from files.
        if (nested && depth + 1 < kMaxDescribedDepth)
        {
            // The submenu copies this menu's settings but none of its rows. It is handed to the
            // item before it is filled, so it has an owner while the deeper levels are read.
            auto* submenu = new MPopupMenu(*this);
            item->SetSubmenu(submenu, true);
            submenu->ReadItems(*sub, depth + 1);
        }
    }
}
