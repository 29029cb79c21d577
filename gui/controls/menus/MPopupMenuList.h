#pragma once

// The list a popup menu shows: a list box in a captionless window of its own that follows the
// pointer, opens submenus beside itself and ends when an item is chosen or the menu is
// dismissed. Open menus form a chain (top menu, its open submenu, ...); the chosen item and
// value live on the top menu. A menu runs modally (ShowAsync, ShowModal: 1 chosen, 2 not) or modelessly
// for a menu bar, which then learns the outcome through a menu-closed record (type 21).
// MPopupMenu adds the reader of menus from description nodes.

#include "gui/controls/lists/MListBox.h"
#include "gui/controls/lists/MListItemStores.h"

class MButton;

class MPopupMenuList : public MListBox
{
public:
    enum MenuFlag : uint8_t
    {
        SingleColumn = 0x01,
    };
    // The nesting a described menu may have; deeper "item" levels are not read.
    static constexpr int32_t kMaxDescribedDepth = 16;

    MPopupMenuList(MControl* owner, const MString& id);
    // A menu with the settings and owner of another (its items are not copied).
    MPopupMenuList(const MPopupMenuList& other);
    ~MPopupMenuList() override;

    MSize GetContentSize() override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    // A modal run (ShowModal, ShowAsync) places the menu at the pointer; its result is 1 when
    // an item was chosen, 2 when not.
    void BeforeModalRun() override;
    int32_t GetModalRunResult() const override;
    void Show() override;
    void OnHide() override;
    void PaintItemCaption(MDrawer& drawer, MCaptionRef& caption, const MRect& rect, uint8_t state,
                          int32_t index) override;
    void OnItemClick(MInputEvent& event, int32_t index) override;

    // Takes the item over.
    MListItem* AddItem(MListItem* item);
    MMenuItemStore& GetItems() { return *m_store; }
    MListItem* GetMenuItem(int32_t index) const { return m_store->GetMenuItem(index); }

    void PlaceAtPointer();
    // Chooses or opens the current item.
    void Activate();
    // Opens a submenu beside a row (null: closes the open one with everything opened from it).
    void OpenSubmenu(MPopupMenuList* submenu, int32_t index);
    void OpenSubmenuAt(int32_t index);
    // Ends a chain from its top menu.
    void CloseChain(int32_t result);
    MPopupMenuList* TopMenu();

    // Code-driven forms of the pointer and keys: make an item current (opening or closing
    // submenus at once), choose an item, end without a choice.
    void SetHighlight(int32_t index);
    int32_t GetHighlight() const { return GetSelectedIndex(); }
    void Choose(int32_t index);
    void Dismiss();

    int64_t GetChosenValue() const { return m_chosenValue; }
    MListItem* GetChosenItem() const { return m_chosenItem; }
    MPopupMenuList* GetOpenSubmenu() const { return m_openSubmenu; }
    MPopupMenuList* GetParentMenu() const { return m_parentMenu; }
    bool HasSubmenus() const { return m_hasSubmenus; }

    // The menu bar that opened this menu: told when the chain closes and handed the Left and
    // Right keys the menu cannot use.
    MControl* owner = nullptr;
    // The item whose submenu this menu is (told when the menu goes first).
    MListItem* ownerItem = nullptr;
    int32_t arrowGap = 12;
    uint8_t menuFlags = 0;

protected:
    void OnSelectionChanged(MEventPayload* payload);
    void HideOpenChain();
    bool ChainContains(const MControlBase* window);
    void PassToOwner(MInputEvent& event);

    MMenuItemStore* m_store = nullptr;
    MButton* m_closeButton = nullptr;
    MListItem* m_chosenItem = nullptr;
    int64_t m_chosenValue = -1;
    bool m_hasSubmenus = false;
    MPopupMenuList* m_openSubmenu = nullptr;
    MPopupMenuList* m_parentMenu = nullptr;

private:
    void Init();
};

class MPopupMenu : public MPopupMenuList
{
public:
    using MPopupMenuList::MPopupMenuList;
    void ReadDescription(MXMLItem& node) override;
    // The icon of a described item: -1 without "icon", 0 for an empty or unknown name.
    static int32_t ReadIcon(const MXMLItem& item);

private:
    void ReadItems(MXMLItem& node, int32_t depth);
};

// The menu-closed record a menu sends its owner: source is the top menu, code the result.
constexpr int32_t kMenuClosedEvent = 21;
