/*
 * Lays out, paints and drives a row of titles whose popup menus open below it. Input goes through
 * OnEvent, which sets the menu mode and calls SetActiveItem; that hides the old title's menu chain
 * and lets OpenItemMenu show the new one. An open menu reports back with kMenuClosedEvent, because
 * the bar makes itself the menu's owner. Title widths are stored by LayoutItems, and GetItemRect
 * derives the cells for hit testing, painting and menu placement from them, so a layout has to
 * come first.
 */
#include "gui/controls/menus/MMenuBar.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/controls/lists/MMeasureDrawer.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/styles/MStyle.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>

// --- titles ---

MMenuBarItem::MMenuBarItem(const MCaptionRef& text, MPopupMenuList* submenu, bool ownsSubmenu, bool enabled)
    : caption(text), m_submenu(submenu)
{
    flags = uint8_t((ownsSubmenu ? OwnsSubmenu : 0) | (enabled ? Enabled : 0));
    if (submenu)
        submenu->destroyEvent.Connect(this, &MMenuBarItem::OnSubmenuDestroyed);
}

MMenuBarItem::~MMenuBarItem()
{
    if ((flags & OwnsSubmenu) && m_submenu)
    {
        // The member is cleared and the link cut before the delete, so the submenu's destroy event
        // can't call back into a title that is itself being destroyed.
        MPopupMenuList* submenu = m_submenu;
        m_submenu = nullptr;
        DisconnectAll();
        delete submenu;
    }
}

void MMenuBarItem::OnSubmenuDestroyed(MEventPayload* payload)
{
    if (payload->sender == static_cast<MControl*>(m_submenu))
        m_submenu = nullptr;
}

// --- the bar ---

MMenuBar::MMenuBar(MControl* parent, const MString& id) : MControl(parent, id)
{
    controlType = kTypeMenuBar;
    SetFlag(TabStop, true);
}

MMenuBar::~MMenuBar()
{
    // Titles, and the submenus they own, go while the bar is still a complete control; a submenu
    // may hold it as its owner.
    m_items.clear();
}

MMenuBarItem* MMenuBar::AddItem(MMenuBarItem* item)
{
    m_items.emplace_back(item);
    // The owner is what makes CloseChain send kMenuClosedEvent here instead of ending a modal run.
    if (MPopupMenuList* menu = item->GetSubmenu())
        menu->owner = this;
    SetFlag(MinimalSizeValid, false);
    return item;
}

MMenuBarItem* MMenuBar::GetItem(int32_t index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[size_t(index)].get() : nullptr;
}

void MMenuBar::Metrics(int32_t& l, int32_t& r, int32_t& o)
{
    l = GetStyleMetric(MStyle::MenuBarLeftSize);
    r = GetStyleMetric(MStyle::MenuBarRightSize);
    o = GetStyleMetric(MStyle::MenuBarOverlapSize);
}

void MMenuBar::LayoutItems(int32_t height)
{
    MMeasureDrawer drawer(this);
    for (auto& item : m_items)
    {
        // Each title measures a caption of its own, then a caption that is lower than the bar and
        // can wrap is measured again for the full height. The width never drops below the first
        // measurement.
        MCaption& c = item->caption.MakePrivate();
        c.GetSize(item->caption, drawer, item->width, item->height);
        if (item->height < height && c.CanWrap(item->caption))
        {
            item->width = std::max(item->width, c.GetWidth(item->caption, drawer, height));
            item->height = height;
        }
    }
}

MSize MMenuBar::GetContentSize()
{
    if (m_items.empty())
        return MSize{};
    LayoutItems(contentRect.bottom - contentRect.top + 1);
    int32_t l, r, o;
    Metrics(l, r, o);
    // Neighbours overlap, so n titles save n - 1 overlaps. With widths 40, 50 and 60, sides of 5
    // and an overlap of 2 this gives -4 + 50 + 60 + 70 = 176, which matches GetItemRect: the last
    // cell runs from 106 to 175. The sum is 64-bit and capped on return.
    int64_t width = -int64_t(GetItemCount() - 1) * o;
    int32_t height = 0;
    for (const auto& item : m_items)
    {
        width += l + item->width + r;
        height = std::max(height, item->height);
    }
    return MSize{int32_t(std::min<int64_t>(width, 0x7fffffff)), height};
}

void MMenuBar::UpdatePosition()
{
    MControl::UpdatePosition();
    LayoutItems(clientRect.bottom - clientRect.top + 1);
}

MRect MMenuBar::GetItemRect(int32_t index)
{
    // Right and bottom are inclusive, so this rectangle for a bad index contains no point.
    if (!GetItem(index))
        return MRect{0, 0, -1, -1};
    int32_t l, r, o;
    Metrics(l, r, o);
    int64_t left = clientRect.left;
    for (int32_t k = 0; k < index; ++k)
        left += l + m_items[size_t(k)]->width + r - o;
    return MRect{int32_t(left), clientRect.top, int32_t(left + l + m_items[size_t(index)]->width + r - 1),
                 clientRect.bottom};
}

int32_t MMenuBar::GetItemAtPoint(int32_t x, int32_t y)
{
    // Where two cells overlap, the left title wins, as the first match is returned.
    for (int32_t i = 0; i < GetItemCount(); ++i)
    {
        const MRect cell = GetItemRect(i);
        if (x >= cell.left && x <= cell.right && y >= cell.top && y <= cell.bottom)
            return i;
    }
    return -1;
}

void MMenuBar::SetActiveItem(int32_t index)
{
    // The title is active already, so its menu is just shown again. Outside menu mode the same
    // index goes on below instead, which is how a second click on an open title closes its menu.
    if (index == m_active && m_menuMode)
    {
        OpenItemMenu(index);
        return;
    }
    if (MMenuBarItem* active = GetItem(m_active); active && active->IsEnabled() && active->GetSubmenu())
    {
        // MControl::OnHide is called directly: the menu's own OnHide would clear the link to its
        // open submenu, and this walk would stop after the first menu.
        for (MPopupMenuList* m = active->GetSubmenu(); m; m = m->GetOpenSubmenu())
            if (m->Is(Visible))
                m->MControl::OnHide();
        m_menuOpen = false;
    }
    // Listeners hear of a real change only, not of a menu closed or opened under the same title.
    if (index != m_active)
    {
        m_active = index;
        Invalidate();
        MEventPayload payload;
        payload.sender = this;
        changeEvent.Post(nullptr, payload);
    }
    OpenItemMenu(index);
}

void MMenuBar::OpenItemMenu(int32_t index)
{
    MMenuBarItem* item = GetItem(index);
    if (!m_menuMode || !item || !item->IsEnabled() || !item->GetSubmenu())
        return;
    MPopupMenuList* menu = item->GetSubmenu();
    const MRect cell = GetItemRect(index);
    MControl* win = GetWindowControl();
    // Screen position: the window, then the bar inside it, then the title's left edge and the
    // bar's lower edge.
    const MPoint at{win->position.x + windowPosition.x + cell.left,
                    win->position.y + windowPosition.y + GetEffectiveSize().height};
    menu->UpdateMinimalSize();
    menu->size = menu->minimalSize;
    menu->position = at;
    menu->FitPositionToMonitor(at);
    // This call moves the menu to the pointer and clears its choice, chain links and owner.
    // Position and owner therefore have to be set again after it; without the owner the bar would
    // not hear that the menu closed.
    menu->PlaceAtPointer();
    menu->position = at;
    menu->FitPositionToMonitor(at);
    if (menu->IsNative())
        menu->ApplyNativeGeometry();
    menu->owner = this;
    menu->ShowNative();
    m_menuOpen = true;
}

int32_t MMenuBar::GetCursor(MPoint point, MCursorImage** image)
{
    const int32_t at = GetItemAtPoint(point.x - windowPosition.x, point.y - windowPosition.y);
    if (MMenuBarItem* item = GetItem(at); item && item->IsEnabled())
        return CursorLink;
    return MControl::GetCursor(point, image);
}

int32_t MMenuBar::OnEvent(MInputEvent& event)
{
    const int32_t x = event.x - windowPosition.x;
    // Hit tests use the bar's middle height, so only the horizontal position picks a title.
    const int32_t middle = (clientRect.top + clientRect.bottom) / 2;
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    {
        // A click toggles the mode before the title is set, because SetActiveItem opens a menu
        // only in menu mode.
        m_menuMode = !m_menuMode;
        const int32_t t = GetItemAtPoint(x, middle);
        SetActiveItem(t);
        // A title without menu is a choice in itself: it is reported by its own event and by the
        // bar's, then the bar returns to having no active title.
        if (MMenuBarItem* item = GetItem(t); item && !item->GetSubmenu())
        {
            MEventPayload own;
            own.sender = item;
            item->onChosen.Post(nullptr, own);
            MMenuChosenPayload chosen;
            chosen.sender = this;
            chosen.item = item;
            onItemChosen.Post(nullptr, chosen);
            m_menuMode = false;
            SetActiveItem(-1);
        }
        return 1;
    }
    // In menu mode, moving over another title switches to its menu; otherwise only the highlight
    // follows.
    case MInputEvent::Move:
        SetActiveItem(GetItemAtPoint(x, middle));
        return 1;
    case MInputEvent::PointerLeft:
        if (!HasFocus() && !m_menuMode)
            SetActiveItem(-1);
        return MControl::OnEvent(event);
    case MInputEvent::FocusLost:
        // Opening a menu of the bar takes the activation from the bar's window: that is no
        // reason to close the menu again.
        if (!m_menuMode)
            SetActiveItem(-1);
        return MControl::OnEvent(event);
    case MInputEvent::KeyDown:
        if (event.key == MVirtualKey::Return)
        {
            m_menuMode = true;
            OpenItemMenu(m_active);
            return 1;
        }
        if (event.key == MVirtualKey::Left || event.key == MVirtualKey::Right)
        {
            // The ends don't wrap around. With no active title (-1), Left gives -2 and Right 0,
            // and both end at the first title.
            const int32_t next = m_active + (event.key == MVirtualKey::Left ? -1 : 1);
            SetActiveItem(std::clamp(next, 0, std::max(0, GetItemCount() - 1)));
            return 1;
        }
        if (m_active < 0)
            SetActiveItem(0);
        return MControl::OnEvent(event);
    case MInputEvent::KeyUp:
        // The releases of keys handled on KeyDown are swallowed too.
        if (event.key == MVirtualKey::Return || event.key == MVirtualKey::Left || event.key == MVirtualKey::Right)
            return 1;
        return MControl::OnEvent(event);
    case MInputEvent::FocusGained:
        if (m_active < 0)
            SetActiveItem(0);
        return MControl::OnEvent(event);
    case kMenuClosedEvent:
    {
        m_menuMode = false;
        auto* popup = static_cast<MPopupMenuList*>(static_cast<MControl*>(event.source));
        // Code 2 is a dismissed menu: the title stays active, so the keyboard can go on from it.
        // Any other code is a choice, which is reported and then clears the active title.
        if (event.code == 2)
        {
            m_menuOpen = false;
        }
        else
        {
            MMenuChosenPayload chosen;
            chosen.sender = this;
            chosen.popup = popup;
            chosen.item = popup ? popup->GetChosenItem() : nullptr;
            onItemChosen.Post(nullptr, chosen);
            if (popup && popup->Is(Visible))
                popup->MControl::OnHide();
            m_menuOpen = false;
            m_active = -1;
            Invalidate();
        }
        // The menu has already hidden its submenus in CloseChain but leaves hiding itself to its
        // owner.
        if (event.code == 2 && popup && popup->Is(Visible))
            popup->MControl::OnHide();
        GetWindowControl()->ActivateWindow();
        return 1;
    }
    default:
        return MControl::OnEvent(event);
    }
}

void MMenuBar::PaintContent(MDrawer& drawer)
{
    if (m_items.empty())
        return;
    // Null with another kind of style: the captions are then painted without a title background.
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    const MRect saved = drawer.GetClipRect();
    const uint8_t state = GetVisualState();
    auto paint = [&](int32_t i) {
        const MRect cell = GetItemRect(i);
        const MRect clip = MIntersectRect(saved, cell);
        if (clip.IsEmpty())
            return;
        drawer.SetClipRect(clip);
        if (style)
            style->PaintMenuBarItem(this, drawer, cell, i == m_active, m_items[size_t(i)]->IsEnabled());
        int32_t l, r, o;
        Metrics(l, r, o);
        PaintItemContent(drawer, i, MRect{cell.left + l, clientRect.top, cell.right - r, clientRect.bottom}, state);
        drawer.SetClipRect(saved);
    };
    // The active title is painted last, so that it covers the overlap with both neighbours.
    for (int32_t i = 0; i < GetItemCount(); ++i)
        if (i != m_active)
            paint(i);
    if (GetItem(m_active))
        paint(m_active);
}

void MMenuBar::PaintItemContent(MDrawer& drawer, int32_t index, const MRect& rect, uint8_t state)
{
    MMenuBarItem* item = GetItem(index);
    MCaption* c = item ? item->caption.Get() : nullptr;
    if (!c)
        return;
    const uint8_t saved = drawer.GetState();
    drawer.SetState(state);
    c->Paint(item->caption, drawer, rect, nullptr, 255);
    drawer.SetState(saved);
}

void MMenuBarElement::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    for (MXMLItem* sub = node.GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        if (!(sub->GetName() == "item"))
            continue;
        bool nested = false;
        // One nested item is enough to make a menu; a title without any gets none and acts as a
        // plain button.
        for (MXMLItem* inner = sub->GetFirstSubItem(); inner && !nested; inner = inner->GetNext())
            nested = inner->GetName() == "item";
        MPopupMenu* menu = nullptr;
        if (nested)
        {
            auto made = std::make_unique<MPopupMenu>(this, MString());
            made->ReadDescription(*sub);
            // The title created below owns the menu from here on.
            menu = made.release();
        }
        MCaptionRef caption;
        caption.ReadDescription(*sub);
        AddItem(new MMenuBarItem(caption, menu, true, true));
    }
}
