// The graph layer's menu: the layer is the menu's one owner; the menu of a closed run is
// released after its closed event has been delivered, never from inside it.
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/framework/graph/MGraphLayer.h"

MPopupMenuList* MGraphLayer::GetMenu() const
{
    return static_cast<MPopupMenuList*>(m_menu.get());
}

void MGraphLayer::OpenMenu(MControl* source)
{
    // The menu shown before goes now (its choice, if any, has been delivered).
    m_closedMenu.reset();
    auto menu = std::make_unique<MPopupMenuList>(source, MString());
    m_menuSource = source;
    FillMenu(*menu);
    if (menu->GetItems().GetCount() == 0)
    {
        m_menu.reset();
        return;
    }
    menu->closedEvent.Connect(this, &MGraphLayer::OnMenuClosed);
    MPopupMenuList* shown = menu.get();
    m_menu = std::move(menu);
    shown->Show();
}

void MGraphLayer::OnMenuClosed(MEventPayload* payload)
{
    MPopupMenuList* menu = GetMenu();
    if (!menu || payload->sender != static_cast<MControl*>(menu))
        return;
    OnMenuChoice(*menu, intptr_t(menu->GetChosenValue()), m_menuSource);
    // Not deleted here: the menu's own event is still delivering this call.
    m_closedMenu = std::move(m_menu);
    MEventPayload release;
    release.sender = this;
    m_release.Post(nullptr, release);
}
