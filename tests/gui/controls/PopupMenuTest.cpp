// Popup menu lists on the headless window system: the menu chain and its results, dismissal,
// the column flow of long menus, menus from descriptions and who owns a submenu.

#include "ControlsFixture.h"
#include "HeadlessFixture.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MTexturedStyle.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <cstdlib>
#include <memory>
#include <string>

using namespace thrumwell::test;

namespace
{
struct MenuTest : HeadlessTest
{
    void SetUp() override
    {
        HeadlessTest::SetUp();
        win = MakeWindow("Main", MSize{400, 300});
        win->Show();
        system->Pump();
    }
    MNativeHandle Handle(MControl* w) { return system->GetNativeHandle(w); }
    // A menu "One" (submenu: "Inner" 7, "Minus" -1), "Two" 2.
    void Build(MPopupMenuList& menu)
    {
        sub = new MPopupMenuList(&menu, MString());
        sub->AddItem(new MListItem(MString("Inner"), -1, 7));
        sub->AddItem(new MListItem(MString("Minus"), -1, -1));
        menu.AddItem(new MListItem(MString("One"), -1, 1))->SetSubmenu(sub, true);
        menu.AddItem(new MListItem(MString("Two"), -1, 2));
    }
    MControl* win = nullptr;
    MPopupMenuList* sub = nullptr;
};

struct Chosen : MEventTarget
{
    void Hit(MEventPayload* p) { items.push_back(p->sender); }
    std::vector<void*> items;
};
} // namespace

TEST_F(MenuTest, EscInASubmenuClosesTheWholeChain)
{
    MPopupMenuList menu(win, MString());
    Build(menu);
    Steps({[&] {
               Deliver();
               EXPECT_EQ(menu.GetOpenSubmenu(), nullptr);
               system->InjectKey(MVirtualKey::Right, true); // item 0 is current: opens "One"
           },
           [&] {
               EXPECT_EQ(menu.GetOpenSubmenu(), sub);
               EXPECT_TRUE(Native(sub).visible);
               EXPECT_EQ(system->GetFocus(), Handle(sub));
               system->InjectKey(MVirtualKey::Escape, true);
           }});
    EXPECT_EQ(menu.ShowModal(), 2);
    EXPECT_EQ(menu.GetChosenValue(), -1);
    EXPECT_FALSE(Native(sub).visible);
    EXPECT_EQ(menu.GetOpenSubmenu(), nullptr);
}

TEST_F(MenuTest, ASubmenuChoiceEndsTheTopMenuWithTheItemsValue)
{
    MPopupMenuList menu(win, MString());
    Build(menu);
    Chosen chosen;
    sub->GetMenuItem(0)->onChosen.Connect(&chosen, &Chosen::Hit);
    Steps({[&] { system->InjectKey(MVirtualKey::Right, true); },
           [&] { system->InjectKey(MVirtualKey::Return, true); }});
    EXPECT_EQ(menu.ShowModal(), 1);
    EXPECT_EQ(menu.GetChosenValue(), 7);
    EXPECT_EQ(menu.GetChosenItem(), sub->GetMenuItem(0));
    Deliver();
    ASSERT_EQ(chosen.items.size(), 1u);
    EXPECT_EQ(chosen.items[0], sub->GetMenuItem(0));

    // A user value of -1 is chosen like any other, but reads as no choice. (The keys of the first
    // run come up first: a key still down when a menu opens is not the menu's.)
    system->InjectKey(MVirtualKey::Right, false);
    system->InjectKey(MVirtualKey::Return, false);
    system->Pump();
    Steps({[&] { system->InjectKey(MVirtualKey::Right, true); },
           [&] {
               system->InjectKey(MVirtualKey::Down, true);
               system->InjectKey(MVirtualKey::Return, true);
           }});
    EXPECT_EQ(menu.ShowModal(), 2);
    EXPECT_EQ(menu.GetChosenItem(), sub->GetMenuItem(1));
}

TEST_F(MenuTest, MovingTheSelectionOpensAndClosesSubmenusAndLeftGoesBack)
{
    MPopupMenuList menu(win, MString());
    Build(menu);
    auto* other = new MPopupMenuList(&menu, MString());
    other->AddItem(new MListItem(MString("X"), -1, 9));
    MListItem* disabled = menu.AddItem(new MListItem(MString("Off"), -1, 3));
    disabled->SetSubmenu(other, true);
    disabled->SetEnabled(false);
    menu.Show();
    system->Pump();
    menu.SelectItem(0, true);
    menu.SetSelectedIndex(MIntBinding::Value(1), true); // posted: the handler runs on delivery
    menu.SetSelectedIndex(MIntBinding::Value(0), true);
    Deliver();
    EXPECT_EQ(menu.GetOpenSubmenu(), sub);
    menu.SetSelectedIndex(MIntBinding::Value(1), true);
    Deliver();
    EXPECT_EQ(menu.GetOpenSubmenu(), nullptr);
    EXPECT_FALSE(Native(sub).visible);

    // A disabled item with a submenu: Enter closes any open submenu instead of opening it.
    menu.SetHighlight(0);
    EXPECT_EQ(menu.GetOpenSubmenu(), sub);
    menu.SetSelectedIndex(MIntBinding::Value(2), false);
    MInputEvent enter = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Return);
    menu.OnEvent(enter);
    EXPECT_EQ(menu.GetOpenSubmenu(), nullptr);

    // Left in a submenu goes back to its parent; in a top menu without owner it does nothing.
    menu.SetHighlight(0);
    MInputEvent left = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Left);
    EXPECT_EQ(sub->OnEvent(left), 1);
    EXPECT_EQ(menu.GetOpenSubmenu(), nullptr);
    EXPECT_EQ(sub->GetParentMenu(), nullptr);
    EXPECT_EQ(menu.OnEvent(left), 1);
    MInputEvent right = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Right);
    menu.SetSelectedIndex(MIntBinding::Value(1), false);
    EXPECT_EQ(menu.OnEvent(right), 1);
    EXPECT_TRUE(menu.Is(MControl::Visible));
}

TEST_F(MenuTest, ClickingAnotherWindowDismissesTheChainButItsOwnSubmenuDoesNot)
{
    MPopupMenuList menu(win, MString());
    Build(menu);
    Steps({[&] {
               menu.SetHighlight(0);
               system->Pump();
               system->InjectFocus(Handle(sub)); // into its own submenu: stays
           },
           [&] {
               EXPECT_EQ(menu.modalResult, 0);
               system->InjectFocus(Handle(win)); // anywhere else: closes
           }});
    EXPECT_EQ(menu.ShowModal(), 2);
    EXPECT_EQ(menu.GetChosenValue(), -1);
}

TEST_F(MenuTest, CursorsAndTheCloseButton)
{
    MPopupMenuList menu(win, MString());
    Build(menu);
    menu.Show();
    system->Pump();
    const MRect row = menu.GetItemRect(1);
    const MPoint at{menu.windowPosition.x + row.left + 3, menu.windowPosition.y + row.top + 3};
    EXPECT_EQ(menu.GetCursor(at, nullptr), MControl::CursorLink);
    EXPECT_EQ(menu.GetCursor(MPoint{menu.windowPosition.x + 3, menu.windowPosition.y + menu.size.height - 2}, nullptr),
              5);
}

TEST_F(MenuTest, LongMenusFlowIntoColumnsThatTheMonitorWidthLimits)
{
    MAlphaMask mask;
    mask.SetSize(MSize{100, 20});
    auto fill = [&](MPopupMenuList& menu, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            menu.AddItem(new MListItem(MCaptionRef::FromMask(&mask, 0, 0), i));
    };
    MPopupMenuList menu(win, MString());
    fill(menu, 100);
    const MSize size = menu.GetContentSize();
    const int32_t rowHeight = menu.GetItemHeight();
    ASSERT_GE(rowHeight, 22);
    const int32_t perColumn = 1040 / rowHeight, columns = (100 + perColumn - 1) / perColumn;
    EXPECT_EQ(menu.GetColumnCount(), columns);
    EXPECT_GE(columns, 2);
    EXPECT_EQ(size.height, rowHeight * ((100 + columns - 1) / columns));
    EXPECT_EQ(size.width, (100 + 4) * columns);

    // Too narrow a monitor for all the columns: as many as its width takes.
    system->workArea = MRect{0, 0, 2 * 104 + 50, 1039};
    MPopupMenuList narrow(win, MString());
    fill(narrow, 100);
    narrow.GetContentSize();
    EXPECT_EQ(narrow.GetColumnCount(), 2);

    // Single-column mode keeps one column at the rows' natural size.
    system->workArea = MRect{0, 0, 1919, 1039};
    MPopupMenuList single(win, MString());
    single.menuFlags = MPopupMenuList::SingleColumn;
    fill(single, 100);
    const MSize tall = single.GetContentSize();
    EXPECT_EQ(single.GetColumnCount(), 1);
    EXPECT_EQ(tall.height, 100 * single.GetItemHeight());
}

TEST_F(MenuTest, DescribedMenusReadEachItemsOwnNodeToABoundedDepth)
{
    MPopupMenu menu(win, MString());
    MXMLItem node(MString("menu"));
    ParseXML(node, "<menu><item text=\"Open\" id=\"1\" icon=\"help\"/>"
                   "<item text=\"Recent\" id=\"2\"><item text=\"A\" id=\"21\"/><item text=\"B\" id=\"22\">"
                   "<item text=\"B1\" id=\"221\"/></item></item>"
                   "<item text=\"Quit\" id=\"3\" icon=\"nosuchicon\"/></menu>");
    menu.ReadDescription(node);
    ASSERT_EQ(menu.GetCount(), 3);
    EXPECT_EQ(menu.GetMenuItem(1)->GetValue(), 2);
    MPopupMenuList* recent = menu.GetMenuItem(1)->GetSubmenu();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->GetCount(), 2); // its own items only, nothing of the parent's
    EXPECT_EQ(recent->GetMenuItem(0)->GetValue(), 21);
    ASSERT_NE(recent->GetMenuItem(1)->GetSubmenu(), nullptr);
    EXPECT_EQ(recent->GetMenuItem(1)->GetSubmenu()->GetCount(), 1);
    EXPECT_EQ(menu.GetMenuItem(0)->GetSubmenu(), nullptr);
    // No "icon": no image (the column stays); an unknown or empty name: the table's first icon.
    EXPECT_EQ(MPopupMenu::ReadIcon(*node.GetFirstSubItem()), 30);
    EXPECT_EQ(MPopupMenu::ReadIcon(*node.GetLastSubItem()), 0);
    EXPECT_EQ(MPopupMenu::ReadIcon(*node.GetFirstSubItem()->GetNext()), -1);

    // Nesting deeper than the bound stops there instead of recursing on.
    std::string deep = "<menu>";
    for (int32_t i = 0; i < 200; ++i)
        deep += "<item text=\"L\">";
    deep += std::string(200 * 7, ' ');
    for (int32_t i = 0; i < 200; ++i)
        deep += "</item>";
    deep += "</menu>";
    MXMLItem deepNode(MString("menu"));
    ParseXML(deepNode, deep);
    MPopupMenu deepMenu(win, MString());
    deepMenu.ReadDescription(deepNode);
    int32_t levels = 0;
    for (MPopupMenuList* m = &deepMenu; m && m->GetCount() > 0; m = m->GetMenuItem(0)->GetSubmenu())
        ++levels;
    EXPECT_EQ(levels, MPopupMenuList::kMaxDescribedDepth);
}

TEST_F(MenuTest, AnItemIsItsSubmenusOneOwner)
{
    auto* menu = new MPopupMenuList(win, MString());
    windows.emplace_back(menu);
    Build(*menu);
    int32_t gone = 0;
    struct Watch : MEventTarget
    {
        int32_t* count;
        void Gone(MEventPayload*) { ++*count; }
    } watch;
    watch.count = &gone;
    sub->destroyEvent.Connect(&watch, &Watch::Gone);
    // A submenu deleted on its own leaves the item without one.
    delete sub;
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(menu->GetMenuItem(0)->GetSubmenu(), nullptr);
    menu->SetHighlight(0); // nothing to open
    EXPECT_EQ(menu->GetOpenSubmenu(), nullptr);

    // Replacing an owned submenu deletes the old one once; the menu's end deletes the new one.
    auto* first = new MPopupMenuList(menu, MString());
    auto* second = new MPopupMenuList(menu, MString());
    first->destroyEvent.Connect(&watch, &Watch::Gone);
    second->destroyEvent.Connect(&watch, &Watch::Gone);
    menu->GetMenuItem(1)->SetSubmenu(first, true);
    menu->GetMenuItem(1)->SetSubmenu(second, true);
    EXPECT_EQ(gone, 2);
    windows.pop_back();
    EXPECT_EQ(gone, 3);
}

TEST_F(MenuTest, MenusWithSubmenusReserveTheArrowColumn)
{
    auto style = std::make_unique<MTexturedStyle>();
    style->ReadElements(nullptr);
    {
        MPopupMenuList menu(win, MString());
        menu.style = style.get();
        Build(menu);
        menu.AddItem(new MListItem(MString("Kick & <Snare>"), 30, 4));
        menu.Show();
        system->Pump();
        ASSERT_TRUE(menu.HasSubmenus());
        MBitmap target(menu.size);
        target.Fill(MColor::FromRGBA(0, 0, 0));
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, menu.size.width - 1, menu.size.height - 1});
        MControlDrawer control(&drawer, MPoint{0, 0}, menu.size, &menu, menu.GetVisualState(), 0);
        if (menu.PaintLook(control))
            menu.PaintContent(control);
        if (const char* dump = std::getenv("THRUMWELL_DUMP_MENU"))
            target.SavePNG(MString::FromCString(dump));
        // The arrow column: the same rows without a submenu measure narrower by the arrow gap and
        // the arrow icon (13 pixels at scale 1 in the built-in style).
        MPopupMenuList plain(win, MString());
        plain.style = style.get();
        for (const char* text : {"One", "Two"})
            plain.AddItem(new MListItem(MString::FromCString(text), -1, 0));
        plain.AddItem(new MListItem(MString("Kick & <Snare>"), 30, 4));
        const int32_t extra = menu.GetContentSize().width - plain.GetContentSize().width;
        EXPECT_GT(extra, menu.arrowGap * menu.GetColumnCount());
        EXPECT_LE(extra, (menu.arrowGap + 13) * menu.GetColumnCount());
        EXPECT_FALSE(plain.HasSubmenus());
    }
    style.reset();
}
