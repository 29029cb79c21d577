#pragma once

// A menu: a list of items shown as a popup window. Highlighting an item with a submenu opens
// the submenu at the menu's right edge, level with the item; choosing an item ends the top menu
// of the chain with the item's value (or tells the notification target).

#include "gui/framework/control/MControl.h"
#include "gui/framework/popup/MListItem.h"

class MPopupMenuList : public MControl
{
public:
    MPopupMenuList(MControl* owner, const MString& caption);
    ~MPopupMenuList() override;

    // Takes the item over.
    MListItem* AddItem(MListItem* item);
    MListItemSource& GetItems() { return m_items; }
    int32_t GetHighlight() const { return m_highlight; }
    // Moves the highlight (the highlight handler then opens or closes submenus).
    void SetHighlight(int32_t index);
    // Chooses an item: the top menu keeps the item and its value and ends with result 1, or
    // reports the choice to its notification target.
    void Choose(int32_t index);
    // Ends the menu without a choice (chosen value -1).
    void Dismiss();
    intptr_t GetChosenValue() const { return m_chosenValue; }
    MListItem* GetChosenItem() const { return m_chosenItem; }
    // Opens (null: closes) the submenu of an item.
    void OpenSubmenu(MPopupMenuList* submenu, int32_t itemIndex);
    MPopupMenuList* GetOpenSubmenu() const { return m_openSubmenu; }
    MPopupMenuList* GetParentMenu() const { return m_parentMenu; }
    // The row of an item in menu coordinates.
    MRect GetItemRect(int32_t index);
    int32_t ItemAt(MPoint point);
    MControl* notificationTarget = nullptr;
    int32_t submenuMarkRoom = 12;

    int32_t OnEvent(MInputEvent& event) override;
    MSize GetContentSize() override;
    void OnHide() override;

private:
    int32_t RowHeight();
    MPopupMenuList* TopMenu();
    // Ends the chain with the item (null: without a choice).
    void Finish(MListItem* item);

    MListItemSource m_items{true};
    MListItem* m_chosenItem = nullptr;
    intptr_t m_chosenValue = -1;
    int32_t m_highlight = -1;
    MPopupMenuList* m_openSubmenu = nullptr;
    MPopupMenuList* m_parentMenu = nullptr;
};
