// Tab sets, splitters, trees and pianos in a shown window, driven through the headless window
// system's injected pointer and keys (dispatch, focus and capture on the way).

#include "ControlsFixture.h"
#include "HeadlessFixture.h"

#include "graphics/raster/MAlphaMask.h"
#include "gui/controls/piano/MPiano.h"
#include "gui/controls/splitter/MSplitter.h"
#include "gui/controls/tabs/MTabSet.h"
#include "gui/controls/tree/MTreeControl.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <memory>

using namespace thrumwell::test;

namespace
{
struct InjectedFixture : HeadlessTest
{
    void SetUp() override
    {
        // The base sets up the window system first; MakeWindow relies on it.
        HeadlessTest::SetUp();
        win = MakeWindow("Form", MSize{600, 400});
    }
    // The rectangle's right and bottom edges belong to it, hence the + 1: {10, 10, 309, 29} gives
    // a size of 300 by 20.
    void Place(MControl* control, MRect r)
    {
        control->position = MPoint{r.left, r.top};
        control->size = MSize{r.right - r.left + 1, r.bottom - r.top + 1};
    }
    void Show()
    {
        win->Show();
        system->Pump();
    }
    // The modifiers stay set until the pump has delivered both button events and are then cleared,
    // so they cannot leak into the next click or key.
    void Click(MPoint at, uint8_t modifiers = 0)
    {
        system->SetModifiers(modifiers);
        system->InjectButton(win, 0, true, at.x, at.y);
        system->InjectButton(win, 0, false, at.x, at.y);
        system->Pump();
        system->SetModifiers(0);
        system->Advance(1000); // the next click is no double click
    }
    // InjectKey names no window, so the key depends on the focus. The tests here click a control
    // before they send it keys.
    void Key(int32_t key)
    {
        system->InjectKey(key, true);
        system->InjectKey(key, false);
        system->Pump();
    }
    MControl* win = nullptr;
};
} // namespace

TEST_F(InjectedFixture, ATabClickedAndTheArrowKeysSelect)
{
    auto* tabs = new MTabSet(win, MString("Tabs"), true);
    for (const char* name : {"Input", "Sub", "Output"})
        tabs->AddTab(MCaptionRef::FromText(name, 24), nullptr);
    Place(tabs, MRect{10, 10, 309, 29});
    Show();
    const MRect second = tabs->GetTabRect(1);
    // GetTabRect is relative to the tab set, while the injected position is relative to the
    // window, so the set's window position is added.
    Click(MPoint{tabs->windowPosition.x + (second.left + second.right) / 2, tabs->windowPosition.y + 5});
    EXPECT_EQ(tabs->GetSelected(), 1);
    EXPECT_TRUE(tabs->HasFocus());
    // The keys carry on from the tab chosen by the click: 1 to 2, the last of the three, where the
    // second press stays instead of wrapping.
    Key(MVirtualKey::Right);
    EXPECT_EQ(tabs->GetSelected(), 2);
    Key(MVirtualKey::Right); // at the end: nothing
    EXPECT_EQ(tabs->GetSelected(), 2);
}

TEST_F(InjectedFixture, ASplitterDividerDraggedWithTheButtonHeld)
{
    auto* split = new MSplitter(win, MString("Split"), false);
    split->SetGrid(2, 1);
    split->SetCell(0, 0, new MControl(split, MString("A")));
    split->SetCell(1, 0, new MControl(split, MString("B")));
    // The sizes set here work as shares, 1 to 3, and not as pixels. The control is 204 wide and
    // the columns get 200 of it, so they start out 50 and 150 wide.
    split->ColumnSize(0).size = 100;
    split->ColumnSize(1).size = 300;
    Place(split, MRect{0, 0, 203, 99});
    Show();
    const MPoint at = split->windowPosition;
    // 51 lies just past the first column's 50 pixels, on the divider. Moving 50 to the right makes
    // the columns 100 and 100.
    system->InjectButton(win, 0, true, at.x + 51, at.y + 20);
    system->InjectMove(win, at.x + 101, at.y + 20);
    system->Pump();
    // Checked before the release: the sizes follow the pointer during the drag, and they now add
    // up to the 200 pixels instead of the 400 set above.
    EXPECT_DOUBLE_EQ(split->ColumnSize(0).size, 100);
    EXPECT_DOUBLE_EQ(split->ColumnSize(0).size + split->ColumnSize(1).size, 200);
    system->InjectButton(win, 0, false, at.x + 101, at.y + 20);
    system->Pump();
    EXPECT_EQ(split->GetCursor(MPoint{at.x + 101, at.y + 20}, nullptr), MControl::CursorArrowLR);
}

TEST_F(InjectedFixture, TreeRowsClickedAndWalkedWithTheKeys)
{
    auto* tree = new MTreeControl(win, MString("Tree"));
    MXMLItem node(MString("treecontrol"));
    ParseXML(node, "<treecontrol><item text=\"Root\"><item text=\"A\"/><item text=\"B\"/><item text=\"C\"/>"
                   "</item></treecontrol>");
    tree->ReadDescription(node);
    tree->describedItemHeight = 20;
    Place(tree, MRect{10, 10, 209, 209});
    Show();
    // The click is computed from the height the tree really uses; the check below keeps it from
    // being zero.
    const int32_t rowHeight = tree->GetItemHeight();
    ASSERT_GE(rowHeight, 1);
    // The rows are Root, A, B, C, so two row heights down, plus 2 pixels, is inside B. The x of
    // 150 shows that the whole row takes the click, not just its short text.
    Click(MPoint{tree->windowPosition.x + tree->contentRect.left + 150,
                 tree->windowPosition.y + tree->contentRect.top + 2 * rowHeight + 2});
    ASSERT_NE(tree->GetSelected(), nullptr);
    EXPECT_EQ(Str(tree->GetSelected()->caption.GetText()), "B");
    Key(MVirtualKey::Down);
    EXPECT_EQ(Str(tree->GetSelected()->caption.GetText()), "C");
    Key(MVirtualKey::Home);
    EXPECT_EQ(Str(tree->GetSelected()->caption.GetText()), "Root");
    Key(MVirtualKey::Return); // closes the root
    // The closed root hides its three children, and only its own row is left.
    EXPECT_EQ(tree->GetRows().size(), 1u);
}

TEST_F(InjectedFixture, PianoKeysClickedThroughTheWindow)
{
    auto* piano = new MPiano(win, MString("Piano"), 1);
    Place(piano, MRect{0, 100, 599, 169});
    Show();
    piano->RepaintNow(); // the hit test uses the rectangles of the last paint
    system->Pump();
    ASSERT_EQ(piano->GetUpperRects().size(), 128u);
    // The rectangles are indexed by key and relative to the piano, so the middle of entry 2, moved
    // by the piano's window position, must select key 2.
    const MRect d = piano->GetLowerRects()[2];
    Click(MPoint{piano->windowPosition.x + (d.left + d.right) / 2, piano->windowPosition.y + (d.top + d.bottom) / 2});
    EXPECT_EQ(piano->GetSelectedKey(), 2);
}
