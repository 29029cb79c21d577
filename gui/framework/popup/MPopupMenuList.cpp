#include "gui/framework/popup/MPopupMenuList.h"

#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>

MPopupMenuList::MPopupMenuList(MControl* owner, const MString& caption)
    : MControl(MGuiRoot(owner->guiModule), MString())
{
    SetCaption(caption, 0);
    CreateWindow(owner, MString(), 0, MPoint{}, MSize{1, 1}, false);
    SetFlag(ResizableX, false);
    SetFlag(ResizableY, false);
    minimalClientSize.width = 100;
    resizeBorder = 0;
    SetFlag(ActivateOnClick, true);
    SetFlag(CloseOnDeactivation, true);
    SetFlag(MoveToScreenCentre, false);
    SetFlag(AutoSaveState, false);
    captionFlags = 0x01;
    SetFlag(HelpKeys, false);
    controlType = TypeMenu;
    SetCaptionType(0);
}

MPopupMenuList::~MPopupMenuList()
{
    if (m_parentMenu && m_parentMenu->m_openSubmenu == this)
        m_parentMenu->m_openSubmenu = nullptr;
    if (m_openSubmenu && m_openSubmenu->m_parentMenu == this)
        m_openSubmenu->m_parentMenu = nullptr;
}

MListItem* MPopupMenuList::AddItem(MListItem* item)
{
    m_items.Add(item);
    SetFlag(MinimalSizeValid, false);
    return item;
}

int32_t MPopupMenuList::RowHeight()
{
    MStyleBase* style = GetStyle();
    return style ? style->Scale(20) : 20;
}

MSize MPopupMenuList::GetContentSize()
{
    bool anySubmenu = false;
    for (int32_t i = 0; i < m_items.GetCount(); ++i)
        anySubmenu = anySubmenu || m_items.GetItem(i)->GetSubmenu();
    const int32_t width =
        std::max(minimalClientSize.width, int32_t(100)) + (anySubmenu ? submenuMarkRoom + 8 : 0);
    return MSize{width, std::max(1, m_items.GetCount() * RowHeight())};
}

MRect MPopupMenuList::GetItemRect(int32_t index)
{
    const int32_t row = RowHeight();
    const MSize current = GetEffectiveSize();
    return MRect{0, index * row, current.width - 1, (index + 1) * row - 1};
}

int32_t MPopupMenuList::ItemAt(MPoint point)
{
    if (point.x < 0 || point.y < 0 || point.x >= GetEffectiveSize().width)
        return -1;
    const int32_t index = point.y / RowHeight();
    return index < m_items.GetCount() ? index : -1;
}

void MPopupMenuList::SetHighlight(int32_t index)
{
    if (index == m_highlight)
        return;
    m_highlight = index;
    Invalidate();
    // The highlight handler: an active item opens its submenu, any other closes the open one.
    MListItem* item = m_items.GetItem(index);
    if (!item)
        return;
    OpenSubmenu((item->GetState() & 0x04) ? item->GetSubmenu() : nullptr, index);
}

MPopupMenuList* MPopupMenuList::TopMenu()
{
    MPopupMenuList* top = this;
    while (top->m_parentMenu)
        top = top->m_parentMenu;
    return top;
}

void MPopupMenuList::Finish(MListItem* item)
{
    MPopupMenuList* top = TopMenu();
    top->m_chosenItem = item;
    top->m_chosenValue = item ? item->GetValue() : -1;
    const int32_t code = item ? 1 : 2;
    if (top->notificationTarget)
    {
        MInputEvent note;
        note.target = top->notificationTarget;
        note.type = MInputEvent::Notification;
        note.source = top;
        note.code = code;
        top->notificationTarget->HandleEvent(note, false);
        return;
    }
    top->EndModal(code);
}

void MPopupMenuList::Choose(int32_t index)
{
    if (MListItem* item = m_items.GetItem(index))
        Finish(item);
}

void MPopupMenuList::Dismiss()
{
    Finish(nullptr);
}

void MPopupMenuList::OpenSubmenu(MPopupMenuList* submenu, int32_t itemIndex)
{
    if (submenu == m_openSubmenu)
        return;
    for (MPopupMenuList* open = m_openSubmenu; open;)
    {
        MPopupMenuList* next = open->m_openSubmenu;
        open->OnHide();
        open->m_openSubmenu = nullptr;
        open = next;
    }
    m_openSubmenu = submenu;
    if (!submenu)
        return;
    submenu->style = style ? style : submenu->style;
    submenu->UpdateMinimalSize();
    submenu->size = submenu->minimalSize;
    const MRect row = GetItemRect(itemIndex);
    const MPoint at{position.x + GetEffectiveSize().width, position.y + row.top};
    submenu->position = at;
    submenu->FitPositionToMonitor(at);
    submenu->m_chosenItem = nullptr;
    submenu->m_openSubmenu = nullptr;
    submenu->m_parentMenu = this;
    // Opening the submenu takes the activation for a moment: this menu must not close on it.
    const bool closes = Is(CloseOnDeactivation);
    SetFlag(CloseOnDeactivation, false);
    submenu->ShowNative();
    ActivateWindow();
    SetFlag(CloseOnDeactivation, closes);
}

void MPopupMenuList::OnHide()
{
    if (m_openSubmenu)
        OpenSubmenu(nullptr, -1);
    MControl::OnHide();
}

int32_t MPopupMenuList::OnEvent(MInputEvent& event)
{
    const MPoint local{event.x - windowPosition.x, event.y - windowPosition.y};
    switch (event.type)
    {
    case MInputEvent::Move:
        if (ItemAt(local) >= 0)
            SetHighlight(ItemAt(local));
        return 1;
    case MInputEvent::LeftUp:
        if (ItemAt(local) >= 0)
            Choose(ItemAt(local));
        return 1;
    case MInputEvent::KeyDown:
        switch (event.key)
        {
        case MVirtualKey::Down:
            SetHighlight(std::min(m_highlight + 1, m_items.GetCount() - 1));
            return 1;
        case MVirtualKey::Up:
            SetHighlight(std::max(m_highlight - 1, int32_t(0)));
            return 1;
        case MVirtualKey::Return:
        case MVirtualKey::Space:
            Choose(m_highlight);
            return 1;
        case MVirtualKey::Escape:
            Dismiss();
            return 1;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return MControl::OnEvent(event);
}
