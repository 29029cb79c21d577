// The menu bar: title geometry, menu mode, titles without menus, choices and dismissals from its
// menus, Left and Right from inside a menu, and the link a title keeps in its submenu.

#include "ControlsFixture.h"
#include "HeadlessFixture.h"

#include "graphics/raster/MAlphaMask.h"
#include "gui/controls/menus/MMenuBar.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/styles/MStyle.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/styles/MStyleBase.h"

#include <memory>
#include <vector>

using namespace thrumwell::test;

namespace
{
// A style that answers only the menu bar's three metrics.
class BarMetrics : public MStyleBase
{
public:
    int32_t GetMetric(int32_t index) const override
    {
        // With 8 pixels on each side a title is 16 wider than its caption, and neighbours share 4
        // pixels. Every other metric is 0.
        return index == MStyle::MenuBarLeftSize ? 8 : index == MStyle::MenuBarRightSize ? 8
                                                  : index == MStyle::MenuBarOverlapSize ? 4
                                                                                        : 0;
    }
};

struct BarFixture : HeadlessTest
{
    void SetUp() override
    {
        HeadlessTest::SetUp();
        win = MakeWindow("Bar", MSize{400, 200});
        bar = new MMenuBar(win, MString("Bar"));
        bar->position = MPoint{0, 0};
        bar->size = MSize{400, 20};
    }
    // The fixture owns the masks behind the captions. They are held by pointer so that their
    // addresses stay the same when the vector grows with further titles.
    MCaptionRef Title(int32_t width)
    {
        masks.push_back(std::make_unique<MAlphaMask>());
        masks.back()->SetSize(MSize{width, 12});
        return MCaptionRef::FromMask(masks.back().get(), 0, 0);
    }
    MPopupMenuList* Menu(std::initializer_list<int64_t> values)
    {
        auto* menu = new MPopupMenuList(bar, MString());
        for (int64_t v : values)
            menu->AddItem(new MListItem(MString("Item"), -1, v));
        return menu;
    }
    // Needs a laid-out bar, since the cell comes from the title's rectangle. The bar sits at 0, 0
    // of the window, so its coordinates serve as window coordinates, and y = 5 falls within its 20
    // pixels.
    void Click(int32_t index)
    {
        const MRect cell = bar->GetItemRect(index);
        Send(win, MInputEvent::LeftDown, cell.left + 2, 5);
        Send(win, MInputEvent::LeftUp, cell.left + 2, 5);
    }
    MControl* win = nullptr;
    MMenuBar* bar = nullptr;
    std::vector<std::unique_ptr<MAlphaMask>> masks;
};

struct ChosenLog : MEventTarget
{
    // Popup is null when a title without a menu was clicked; item is then the title itself,
    // otherwise the chosen menu item.
    void Hit(MMenuChosenPayload* p) { chosen.push_back({p->popup, p->item}); }
    std::vector<std::pair<MPopupMenuList*, void*>> chosen;
};
} // namespace

TEST_F(BarFixture, TitlesFollowEachOtherOverlappingByTheStylesMetric)
{
    EXPECT_EQ(bar->GetContentSize(), (MSize{0, 0}));
    BarMetrics metrics;
    win->style = &metrics;
    for (int32_t w : {40, 60, 50})
        bar->AddItem(new MMenuBarItem(Title(w), nullptr, true, true));
    // The titles are 56, 76 and 66 wide, 198 together; two overlaps of 4 leave 190.
    EXPECT_EQ(bar->GetContentSize().width, 190);
    bar->UpdatePosition();
    // Title 1 starts at 52 and ends at 127, both inclusive. The point x = 60 is past title 0,
    // which ends at 55.
    EXPECT_EQ(bar->GetItemRect(1).left, 56 - 4);
    EXPECT_EQ(bar->GetItemRect(1).right, 52 + 76 - 1);
    EXPECT_EQ(bar->GetItemAtPoint(60, 5), 1);
    // The style is a local object while the window lives on, so the pointer has to go before the
    // test returns. The checks above do not leave the test early, so this line is reached even if
    // one fails.
    win->style = nullptr;
}

TEST_F(BarFixture, ClicksToggleMenuModeAndTitlesWithoutMenusReportAtOnce)
{
    MPopupMenuList* file = Menu({1, 2});
    bar->AddItem(new MMenuBarItem(Title(40), file, true, true));
    MMenuBarItem* help = bar->AddItem(new MMenuBarItem(Title(40), nullptr, true, true));
    win->Show();
    system->Pump();
    // Click reads the title rectangles, so the layout has to come first.
    bar->UpdatePosition();
    ChosenLog log;
    bar->onItemChosen.Connect(&log, &ChosenLog::Hit);

    Click(0);
    EXPECT_TRUE(bar->IsInMenuMode());
    EXPECT_TRUE(file->Is(MControl::Visible));
    EXPECT_EQ(file->owner, bar);
    // An open menu is placed in screen coordinates: the window's position plus the bar's, plus the
    // bar's height of 20.
    EXPECT_EQ(file->position.y, win->position.y + bar->windowPosition.y + 20); // below the bar
    // The second click on the same title closes the menu and leaves menu mode.
    Click(0);
    EXPECT_FALSE(bar->IsInMenuMode());
    EXPECT_FALSE(file->Is(MControl::Visible));

    Click(1);
    // The report is read after delivery. There is no popup to name, and the bar is back to no
    // active title, -1.
    Deliver();
    ASSERT_EQ(log.chosen.size(), 1u);
    EXPECT_EQ(log.chosen[0].first, nullptr);
    EXPECT_EQ(log.chosen[0].second, help);
    EXPECT_EQ(bar->GetActiveItem(), -1);
    EXPECT_FALSE(bar->IsInMenuMode());
}

TEST_F(BarFixture, MenusReportChoicesAndPassLeftAndRightToTheBar)
{
    MPopupMenuList* file = Menu({1, 2});
    MPopupMenuList* edit = Menu({3});
    bar->AddItem(new MMenuBarItem(Title(40), file, true, true));
    bar->AddItem(new MMenuBarItem(Title(40), edit, true, true));
    win->Show();
    system->Pump();
    bar->UpdatePosition();
    ChosenLog log;
    bar->onItemChosen.Connect(&log, &ChosenLog::Hit);

    Click(0);
    ASSERT_TRUE(file->Is(MControl::Visible));
    // Right on an item without submenu goes to the bar: the next title opens its menu.
    MInputEvent right = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Right);
    // The key is handed directly to the open menu, with that menu as its target, to show that the
    // menu itself passes it on to the bar.
    right.target = file;
    file->OnEvent(right);
    EXPECT_EQ(bar->GetActiveItem(), 1);
    EXPECT_FALSE(file->Is(MControl::Visible));
    EXPECT_TRUE(edit->Is(MControl::Visible));

    // Esc closes without a choice: the title stays active.
    MInputEvent esc = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Escape);
    edit->OnEvent(esc);
    EXPECT_EQ(bar->GetActiveItem(), 1);
    EXPECT_FALSE(bar->IsInMenuMode());
    EXPECT_FALSE(edit->Is(MControl::Visible));

    // A choice is reported with its menu and item, and no title stays active.
    Click(1);
    edit->Choose(0);
    Deliver();
    // One entry in all: neither changing menus with Right nor closing with Esc was reported as a
    // choice.
    ASSERT_EQ(log.chosen.size(), 1u);
    EXPECT_EQ(log.chosen[0].first, edit);
    EXPECT_EQ(log.chosen[0].second, edit->GetMenuItem(0));
    // Unlike after Esc, which left title 1 active, a choice resets the active title.
    EXPECT_EQ(bar->GetActiveItem(), -1);
}

TEST_F(BarFixture, ATitleForgetsASubmenuDestroyedBeforeIt)
{
    MPopupMenuList* file = Menu({1});
    MMenuBarItem* title = bar->AddItem(new MMenuBarItem(Title(40), file, false, true));
    delete file;
    // The title must answer null here and not the address of the deleted menu, which it was given
    // at construction.
    EXPECT_EQ(title->GetSubmenu(), nullptr);

    auto* element = new MMenuBarElement(win, MString());
    MXMLItem node(MString("menubar"));
    ParseXML(node, "<menubar><item text=\"File\"><item text=\"Open\" id=\"1\"/><item text=\"Save\" id=\"2\"/>"
                   "</item><item text=\"Help\"/></menubar>");
    element->ReadDescription(node);
    ASSERT_EQ(element->GetItemCount(), 2);
    // Nested items become the submenu of their title. Help has none and gets no menu at all,
    // rather than an empty one, so a click on it would report at once.
    ASSERT_NE(element->GetItem(0)->GetSubmenu(), nullptr);
    EXPECT_EQ(element->GetItem(0)->GetSubmenu()->GetCount(), 2);
    EXPECT_EQ(element->GetItem(1)->GetSubmenu(), nullptr);
}
