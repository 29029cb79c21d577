// Tab sets: geometry in the three modes, scrolling and its arrows, selection with pages, keys,
// the display order drag, enable flags, the context menu, window state and descriptions.

#include "ControlsFixture.h"
#include "HeadlessFixture.h"

#include "graphics/raster/MAlphaMask.h"
#include "gui/controls/buttons/MRepeaterButton.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/tabs/MTabSet.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <memory>
#include <vector>

using namespace thrumwell::test;

namespace
{
// The tests build a tab set in a headless window and mostly call its methods directly. Posted
// events reach their handlers only when Deliver runs, so a test calls it before it checks a
// counter or log fed by a posted event.
struct TabFixture : HeadlessTest
{
    // A tab set of tabs whose captions are masks of the given widths, laid out at a width.
    MTabSet* Make(std::vector<int32_t> widths, int32_t width, bool fitAll)
    {
        win = MakeWindow("Tabs", MSize{width + 100, 200});
        auto* tabs = new MTabSet(win, MString("Tabs"), fitAll);
        for (int32_t w : widths)
        {
            // The captions refer to the masks by raw pointer, so the fixture keeps the masks
            // alive. Each sits behind a unique_ptr, because the vector may move its elements as it
            // grows, while the masks must stay at their addresses.
            masks.push_back(std::make_unique<MAlphaMask>());
            masks.back()->SetSize(MSize{w, 16});
            tabs->AddTab(MCaptionRef::FromMask(masks.back().get(), 0, 0), nullptr);
        }
        tabs->position = MPoint{0, 0};
        tabs->size = MSize{width, 20};
        tabs->UpdatePosition();
        tabs->UpdatePosition(); // again once the arrows know whether they show
        return tabs;
    }
    static int32_t Width(MTabSet* tabs, int32_t i) { return int32_t(tabs->GetTabRect(i).Width()); }
    MControl* win = nullptr;
    std::vector<std::unique_ptr<MAlphaMask>> masks;
};
} // namespace

TEST_F(TabFixture, FitAllSharesTheSparePixelsInDisplayOrder)
{
    // The captions need 60 pixels, so 7 are spare: two for each tab, with the odd one going to the
    // third, which gives 12, 22 and 33. The tabs then fill the 67 pixels without a gap.
    MTabSet* tabs = Make({10, 20, 30}, 67, true);
    ASSERT_EQ(tabs->contentRect.right - tabs->contentRect.left + 1, 67);
    EXPECT_EQ(Width(tabs, 0), 12);
    EXPECT_EQ(Width(tabs, 1), 22);
    EXPECT_EQ(Width(tabs, 2), 33);
    EXPECT_EQ(tabs->GetTabRect(1).left, tabs->GetTabRect(0).right + 1);
    // When all tabs are fitted in there is nothing to scroll, so the arrows stay hidden.
    EXPECT_FALSE(tabs->GetLeftButton()->Is(MControl::Visible));
    // The content size is the sum of the natural widths and leaves out the shared spare pixels.
    EXPECT_EQ(tabs->GetContentSize().width, 60);

    // Equal widths split the whole width.
    tabs->tabFlags |= MTabSet::EqualWidths;
    EXPECT_EQ(tabs->GetTabRect(0).left, 0);
    EXPECT_EQ(tabs->GetTabRect(2).right, 66);
    EXPECT_LE(std::abs(Width(tabs, 0) - Width(tabs, 2)), 1);
    EXPECT_EQ(tabs->GetContentSize().width, 90);
}

TEST_F(TabFixture, ScrollingTabsMoveWithTheSelectionAndTheArrows)
{
    // Five tabs of 50 need 250 pixels and only 120 are there, so the arrows show.
    MTabSet* tabs = Make({50, 50, 50, 50, 50}, 120, false);
    EXPECT_TRUE(tabs->GetLeftButton()->Is(MControl::Visible));
    EXPECT_FALSE(tabs->GetLeftButton()->Is(MControl::Enabled)); // the first tab is at the edge
    EXPECT_TRUE(tabs->GetRightButton()->Is(MControl::Enabled));
    // The key counts as handled even at the first tab, where the selection can't move any further.
    MInputEvent left = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Left);
    EXPECT_EQ(tabs->OnEvent(left), 1);
    EXPECT_EQ(tabs->GetSelected(), 0);

    Counter changes;
    tabs->changeEvent.Connect(&changes, &Counter::Hit);
    // Selecting the last tab scrolls it fully into view and no further: its right edge meets the
    // content's right edge, which also leaves the right arrow nothing to do.
    tabs->Select(4, true);
    Deliver();
    EXPECT_EQ(changes.count, 1);
    const MRect last = tabs->GetTabRect(4);
    EXPECT_EQ(last.right, tabs->contentRect.right);
    EXPECT_GT(tabs->GetScrollOffset(), 0);
    EXPECT_TRUE(tabs->GetLeftButton()->Is(MControl::Enabled));
    EXPECT_FALSE(tabs->GetRightButton()->Is(MControl::Enabled));
    tabs->Select(0, false);
    EXPECT_EQ(tabs->GetScrollOffset(), 0);
}

TEST_F(TabFixture, PagesFollowTheSelectionAndStateClampsIt)
{
    // A set without tabs has to give an empty content size.
    MTabSet* tabs = Make({}, 200, true);
    EXPECT_EQ(tabs->GetContentSize(), (MSize{0, 0}));
    std::vector<MControl*> pages;
    for (int32_t i = 0; i < 4; ++i)
    {
        pages.push_back(new MControl(win, MString("Page")));
        tabs->AddTab(MCaptionRef::FromText("Tab", 24), pages.back());
    }
    // No Select call has run yet: the first tab added becomes the selection, and its page shows
    // while the others are hidden.
    EXPECT_TRUE(pages[0]->Is(MControl::Visible));
    EXPECT_FALSE(pages[1]->Is(MControl::Visible));
    tabs->Select(2, false);
    EXPECT_TRUE(pages[2]->Is(MControl::Visible));
    EXPECT_FALSE(pages[0]->Is(MControl::Visible));

    MXMLItem state(MString("state"));
    // Index 9 is out of range for four tabs, so loading clamps it to 3, and the clamped index is
    // what gets saved.
    state.SetAttributeInt(MXMLKey(MString("selected")), 9);
    tabs->LoadState(state);
    EXPECT_EQ(tabs->GetSelected(), 3);
    MXMLItem saved(MString("state"));
    tabs->SaveState(saved);
    EXPECT_EQ(Str(saved.GetAttributeText(MXMLKey(MString("selected")), MString())), "3");

    // The selected page's shortcuts work while the keys pass the tab set.
    struct Keys : MEventTarget
    {
        int32_t hits = 0;
        void Hit(MKeyEventPayload*) { ++hits; }
    } keys;
    // Page 3 is the selected one after the clamped load, and the shortcut works because of that. A
    // matching key makes PreviewEvent return 1; any other returns 0, so that the event can go on.
    pages[3]->shortcutEvent.Connect(&keys, &Keys::Hit, 'S', MInputEvent::Ctrl, false, 0);
    MInputEvent ctrlS = Input(MInputEvent::KeyDown, 0, 0, MInputEvent::Ctrl, 'S');
    EXPECT_EQ(tabs->PreviewEvent(nullptr, ctrlS), 1);
    Deliver();
    EXPECT_EQ(keys.hits, 1);
    MInputEvent other = Input(MInputEvent::KeyDown, 0, 0, MInputEvent::Ctrl, 'T');
    EXPECT_EQ(tabs->PreviewEvent(nullptr, other), 0);

    // A shared selection.
    int32_t shared = 1;
    // The selection is taken from the bound variable, so page 1 shows at once.
    tabs->Select(MIntBinding::Outside(&shared), false);
    EXPECT_EQ(tabs->GetSelected(), 1);
    EXPECT_TRUE(pages[1]->Is(MControl::Visible));
}

TEST_F(TabFixture, DraggingATabReordersTheDisplayAndDoubleClicksToggleEnable)
{
    // Three tabs of 30 fill the 90 pixels exactly, so they cover 0 to 29, 30 to 59 and 60 to 89.
    // The event positions below rely on this.
    MTabSet* tabs = Make({30, 30, 30}, 90, true);
    // Over the selected tab: the control's own cursor without a display order, "move" with
    // one; "link" over another tab.
    const int32_t selected = tabs->GetSelected();
    // GetCursor takes a point in the window's coordinates, while GetTabRect counts from the tab
    // set, so the set's place is added.
    const MPoint overSelected{tabs->windowPosition.x + tabs->GetTabRect(selected).left + 5,
                              tabs->windowPosition.y + 5};
    const MPoint overOther{tabs->windowPosition.x + tabs->GetTabRect(selected == 0 ? 1 : 0).left + 5,
                           tabs->windowPosition.y + 5};
    // The qualified call skips the override and gives the plain control's cursor for comparison.
    EXPECT_EQ(tabs->GetCursor(overSelected, nullptr), tabs->MControl::GetCursor(overSelected, nullptr));
    std::vector<int32_t> order{0, 1, 2};
    // The tab set keeps the pointer and rewrites the vector during a drag, so the vector has to
    // outlive the drag.
    tabs->SetDisplayOrder(&order);
    EXPECT_EQ(tabs->GetCursor(overSelected, nullptr), MControl::CursorMove);
    EXPECT_EQ(tabs->GetCursor(overOther, nullptr), MControl::CursorLink);
    struct Log : MEventTarget
    {
        std::vector<std::pair<int64_t, int64_t>> moves;
        std::vector<int64_t> enables;
        void Moved(MTwoValueEventPayload* p) { moves.emplace_back(p->value1, p->value2); }
        void Enabled(MValueEventPayload* p) { enables.push_back(p->value); }
    } log;
    tabs->onTabMoved.Connect(&log, &Log::Moved);
    tabs->onTabEnableChanged.Connect(&log, &Log::Enabled);
    // The events go straight to OnEvent, so the pressed state that the drag depends on is set by
    // hand.
    tabs->SetFlag(MControl::LeftPressed, true);
    MInputEvent press = Input(MInputEvent::LeftDown, 5, 5);
    tabs->OnEvent(press);
    // The press took the tab at place 0, and x 65 lies in place 2. The dragged tab goes there and
    // the other two close up: {0, 1, 2} becomes {1, 2, 0}. A jump over two places gives a single
    // event with the old and new place, and it arrives without Deliver.
    MInputEvent move = Input(MInputEvent::Move, 65, 5, MInputEvent::LeftButton);
    tabs->OnEvent(move);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 0}));
    ASSERT_EQ(log.moves.size(), 1u);
    EXPECT_EQ(log.moves[0], (std::pair<int64_t, int64_t>{0, 2}));
    // The selection stays with the dragged tab and so counts as place 2 now.
    EXPECT_EQ(tabs->GetSelected(), 2);
    tabs->SetFlag(MControl::LeftPressed, false);

    uint8_t enabled = 1;
    // After the reorder x 5 hits the tab now shown first, and GetTabAt(0) and the reported 0 both
    // mean that place. The double click flips the caller's byte through the pointer, from 1 to 0.
    tabs->GetTabAt(0)->enableFlag = &enabled;
    MInputEvent twice = Input(MInputEvent::LeftDoubleClick, 5, 5);
    tabs->OnEvent(twice);
    Deliver();
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(log.enables, (std::vector<int64_t>{0}));
}

TEST_F(TabFixture, TheContextMenuListsTheTabs)
{
    MTabSet* tabs = Make({}, 200, false);
    for (const char* name : {"Input", "Sub", "Output"})
        tabs->AddTab(MCaptionRef::FromText(name, 24), nullptr);
    MInputEvent up = Input(MInputEvent::RightUp, 5, 5);
    EXPECT_EQ(tabs->OnEvent(up), 1);
    MPopupMenuList* menu = tabs->GetContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetCount(), 3);
    // The choice doesn't act at once: the pump and then Deliver have to run before the selection
    // changes.
    menu->Choose(2);
    system->Pump();
    Deliver();
    EXPECT_EQ(tabs->GetSelected(), 2);

    MXMLItem help(MString("help"));
    tabs->GetHelp(help);
    EXPECT_EQ(Str(help.GetAttributeText(MXMLKey(MString("controlname")), MString())), "Tab-set");
    EXPECT_EQ(help.GetSubItemCount(), 4);

    auto* described = new MTabSet(win, MString(), true);
    MXMLItem node(MString("tabset"));
    // The constructor sets FitAll, so this shows that the attribute can clear a flag as well as
    // set one.
    ParseXML(node, "<tabset fitallbuttons=\"0\"><items><item text=\"A\"/><item text=\"B\" size=\"4\"/></items>"
                   "</tabset>");
    described->ReadDescription(node);
    EXPECT_EQ(described->GetTabCount(), 2);
    EXPECT_EQ(described->tabFlags & MTabSet::FitAll, 0);
}
