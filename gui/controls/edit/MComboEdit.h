#pragma once

// An edit with a button on its right edge that opens a menu of predefined values; choosing a
// value replaces the text (as SetText: no change event). The combo edit is the menu's one
// owner. Up and Down open the menu too.

#include "core/text/MStringArray.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/lists/MListItem.h"

#include <memory>

class MPopupMenuList;

class MComboEditItem : public MListItem
{
public:
    explicit MComboEditItem(const MString& text);
    const MString& GetValueText() const { return m_text; }

private:
    MString m_text;
};

class MComboEdit : public MEdit
{
public:
    MComboEdit(MControl* parent, const MString& id, const MString& text);
    ~MComboEdit() override;

    void ReadDescription(MXMLItem& node) override;
    bool GetHelp(MXMLItem& node) override;
    int32_t OnEvent(MInputEvent& event) override;

    void SetItems(const MStringArray& texts);
    void ShowMenu(MEventPayload* payload = nullptr);
    void OnMenuClosed(MEventPayload* payload);
    MPopupMenuList* GetMenu() const { return m_menu.get(); }
    MButton* GetMenuButton() const { return m_menuButton; }

private:
    void CreateMenuButton();

    std::unique_ptr<MPopupMenuList> m_menu;
    MButton* m_menuButton = nullptr;
};
