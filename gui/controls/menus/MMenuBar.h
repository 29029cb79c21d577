#pragma once

// A row of menu titles, each of which may open a popup menu below it. Clicking or Enter enters
// menu mode, in which the active title's menu opens as soon as the title becomes active; Left
// and Right move between titles (also from inside an open menu). A chosen item, or a title
// without menu, is reported through onItemChosen.

#include "core/events/MEvent.h"
#include "graphics/captions/MCaption.h"
#include "gui/framework/control/MControl.h"

#include <memory>
#include <vector>

class MListItem;
class MPopupMenuList;

// One title of the bar. When it has a submenu it keeps a link in it: a submenu destroyed first
// leaves the title without one.
class MMenuBarItem : public MEventTarget
{
public:
    enum Flag : uint8_t
    {
        OwnsSubmenu = 0x01,
        Enabled = 0x02,
    };
    MMenuBarItem(const MCaptionRef& caption, MPopupMenuList* submenu, bool ownsSubmenu, bool enabled);
    ~MMenuBarItem() override;
    MMenuBarItem(const MMenuBarItem&) = delete;
    MMenuBarItem& operator=(const MMenuBarItem&) = delete;

    MPopupMenuList* GetSubmenu() const { return m_submenu; }
    bool IsEnabled() const { return (flags & Enabled) != 0; }

    MCaptionRef caption;
    uint8_t flags = 0;
    int32_t width = 0;
    int32_t height = 0;
    MBareEvent onChosen;

private:
    void OnSubmenuDestroyed(MEventPayload* payload);
    MPopupMenuList* m_submenu = nullptr;
};

struct MMenuChosenPayload : MEventPayload
{
    int64_t value = 0;
    MPopupMenuList* popup = nullptr;
    void* item = nullptr; // the chosen MListItem, or the MMenuBarItem of a title without menu
};
using MMenuChosenEvent = MEventOf<MMenuChosenPayload>;

class MMenuBar : public MControl
{
public:
    static constexpr int32_t kTypeMenuBar = 24;

    MMenuBar(MControl* parent, const MString& id);
    ~MMenuBar() override;

    MSize GetContentSize() override;
    void UpdatePosition() override;
    void PaintContent(MDrawer& drawer) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    virtual void PaintItemContent(MDrawer& drawer, int32_t index, const MRect& rect, uint8_t state);

    // Takes the title over.
    MMenuBarItem* AddItem(MMenuBarItem* item);
    int32_t GetItemCount() const { return int32_t(m_items.size()); }
    MMenuBarItem* GetItem(int32_t index) const;
    void LayoutItems(int32_t height);
    MRect GetItemRect(int32_t index);
    int32_t GetItemAtPoint(int32_t x, int32_t y);
    void SetActiveItem(int32_t index);
    void OpenItemMenu(int32_t index);
    int32_t GetActiveItem() const { return m_active; }
    bool IsInMenuMode() const { return m_menuMode; }
    bool IsMenuOpen() const { return m_menuOpen; }

    MMenuChosenEvent onItemChosen;

private:
    void Metrics(int32_t& l, int32_t& r, int32_t& o);

    std::vector<std::unique_ptr<MMenuBarItem>> m_items;
    int32_t m_active = -1;
    bool m_menuMode = false;
    bool m_menuOpen = false;
};

// The "menubar" element: titles from "item" nodes, each with its menu from nested items.
class MMenuBarElement : public MMenuBar
{
public:
    using MMenuBar::MMenuBar;
    void ReadDescription(MXMLItem& node) override;
};
