// Tree controls: rows of the open part, the hidden root, checks and their third state, opening
// and closing with the selection, keys, the window state by caption path and described trees.

#include "ControlsFixture.h"

#include "core/errors/MException.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/tree/MTreeControl.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <string>

using namespace thrumwell::test;

namespace
{
const char* const kTree =
    "<treecontrol itemchecks=\"1\" showroot=\"0\"><item text=\"Root\">"
    "<item text=\"Bass\" open=\"1\"><item text=\"Sub\" check=\"2\"/><item text=\"Kick\" open=\"0\">"
    "<item text=\"Click\"/></item></item>"
    "<item text=\"Drums\"/><item text=\"Keys\"/></item></treecontrol>";

struct TreeFixture : ::testing::Test
{
    MTreeControl* Make(const char* xml = kTree)
    {
        auto* tree = new MTreeControl(w.window, MString("T"));
        MXMLItem node(MString("treecontrol"));
        ParseXML(node, xml);
        tree->ReadDescription(node);
        tree->describedItemHeight = 20;
        tree->size = MSize{200, 100};
        tree->UpdatePosition();
        return tree;
    }
    static std::string Rows(MTreeControl* tree)
    {
        std::string text;
        for (MTreeItem* item : tree->GetRows())
            text += Str(item->caption.GetText()) + " ";
        return text;
    }
    static std::string Name(MTreeItem* item) { return item ? Str(item->caption.GetText()) : "-"; }
    static int32_t Key(MTreeControl* tree, int32_t key)
    {
        MInputEvent e = Input(MInputEvent::KeyDown, 0, 0, 0, key);
        return tree->OnEvent(e);
    }
    ControlsWindow w;
};
} // namespace

TEST_F(TreeFixture, AHiddenRootShowsItsFirstChildOnly)
{
    MTreeControl* tree = Make();
    EXPECT_EQ(Rows(tree), "Bass Sub Kick ");
    EXPECT_EQ(Name(tree->GetSelected()), "Bass");
    tree->treeFlags |= MTreeControl::ShowRoot;
    tree->Actualise();
    EXPECT_EQ(Rows(tree), "Root Bass Sub Kick Drums Keys ");
}

TEST_F(TreeFixture, ChecksOpenAndCloseMoveTheSelectionAsTheyShould)
{
    MTreeControl* tree = Make();
    MTreeItem* sub = tree->GetRows()[1];
    ASSERT_EQ(sub->GetCheck(), 2);
    tree->ToggleCheck(sub); // the third state unchecks
    EXPECT_EQ(sub->GetCheck(), 0);
    tree->ToggleCheck(sub);
    EXPECT_EQ(sub->GetCheck(), 1);

    MTreeItem* kick = tree->GetRows()[2];
    tree->ToggleOpen(kick);
    EXPECT_EQ(Rows(tree), "Bass Sub Kick Click ");
    tree->SelectRow(3, false);
    MTreeItem* bass = tree->GetRows()[0];
    tree->ToggleOpen(bass); // closing above the selection selects the closed item
    EXPECT_EQ(Rows(tree), "Bass ");
    EXPECT_EQ(tree->GetSelected(), bass);

    // Enter and Space on a leaf without a check box do nothing.
    tree->ToggleOpen(bass);
    tree->SelectRow(3, false);
    MTreeItem* click = tree->GetSelected();
    click->flags &= ~MTreeItem::HasCheckBox;
    Counter opens;
    tree->onItemOpenChanged.Connect(&opens, &Counter::Hit);
    EXPECT_EQ(Key(tree, MVirtualKey::Return), 1);
    EXPECT_EQ(Key(tree, MVirtualKey::Space), 1);
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(opens.count, 0);
    EXPECT_EQ(Rows(tree), "Bass Sub Kick Click ");
}

TEST_F(TreeFixture, KeysMoveTheSelectionAndTheCurrentIndexPostsOnlyOnChange)
{
    MTreeControl* tree = Make("<treecontrol showroot=\"1\" open=\"1\"><item text=\"R\"><item text=\"a\"/>"
                              "<item text=\"b\"/><item text=\"c\"/><item text=\"d\"/><item text=\"e\"/>"
                              "<item text=\"f\"/><item text=\"g\"/></item></treecontrol>");
    ASSERT_EQ(tree->GetRows().size(), 8u);
    const int32_t pageRows = tree->GetScrollBar()->GetPage() / tree->GetItemHeight();
    ASSERT_GE(pageRows, 3);
    tree->SelectRow(4, false); // three rows from the end
    Key(tree, MVirtualKey::Next);
    EXPECT_EQ(Name(tree->GetSelected()), "g");
    Key(tree, MVirtualKey::Home);
    EXPECT_EQ(Name(tree->GetSelected()), "R");
    Key(tree, MVirtualKey::Up);
    EXPECT_EQ(Name(tree->GetSelected()), "R");
    Key(tree, MVirtualKey::Down);
    EXPECT_EQ(Name(tree->GetSelected()), "a");

    Counter changes;
    tree->onSelectionChanged.Connect(&changes, &Counter::Hit);
    tree->SetCurrentItemIndex(1, true); // already current
    tree->SetCurrentItemIndex(-1, true);
    tree->SetCurrentItemIndex(99, true);
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(changes.count, 0);
    tree->SetCurrentItemIndex(2, true);
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(changes.count, 1);

    // Replacing the root of a tree that does not own it leaves the old root intact.
    auto own = std::make_unique<MTreeItem>();
    own->AddChild(std::make_unique<MTreeItem>());
    tree->treeFlags &= ~MTreeControl::OwnsItems;
    MTreeItem* described = tree->GetRoot();
    tree->SetRootItem(own.get());
    tree->SetRootItem(own.get());
    EXPECT_EQ(described->GetChildren().size(), 7u);
    tree->SetRootItem(nullptr);
    delete described;
}

TEST_F(TreeFixture, WindowStateFollowsCaptionPathsAsFarAsTheyMatch)
{
    MTreeControl* tree = Make();
    tree->ToggleOpen(tree->GetRows()[2]); // Kick opens
    tree->SelectRow(3, false);            // Click
    MXMLItem state(MString("state"));
    EXPECT_TRUE(tree->SaveState(state));

    // The same tree comes back with the third state saved as checked.
    MTreeControl* same = Make();
    same->LoadState(state);
    EXPECT_EQ(Name(same->GetSelected()), "Click");
    EXPECT_EQ(same->GetRows()[1]->GetCheck(), 1);

    // A middle item renamed: the deepest item still matched is selected.
    MTreeControl* renamed =
        Make("<treecontrol showroot=\"0\"><item text=\"Root\"><item text=\"Bass\">"
             "<item text=\"Kick2\"><item text=\"Click\"/></item></item></item></treecontrol>");
    renamed->LoadState(state);
    EXPECT_EQ(Name(renamed->GetSelected()), "Bass");

    // Two items differing only in case: the first receives the state of both.
    MTreeControl* twins = Make("<treecontrol showroot=\"1\"><item text=\"Root\"><item text=\"pad\"/>"
                               "<item text=\"PAD\"/></item></treecontrol>");
    MXMLItem saved(MString("state"));
    ParseXML(saved, "<state open=\"1\"><item id=\"PAD\" open=\"1\"/><item id=\"pad\" check=\"1\"/></state>");
    twins->SetItemChecks(true);
    twins->LoadState(saved);
    EXPECT_EQ(twins->GetRoot()->GetChildren()[0]->GetCheck(), 1);
    EXPECT_EQ(twins->GetRoot()->GetChildren()[1]->GetCheck(), 0);

    MXMLItem help(MString("help"));
    tree->GetHelp(help);
    EXPECT_EQ(help.GetSubItemCount(), 5);
}

TEST_F(TreeFixture, ClicksOnExpandersAndCheckBoxes)
{
    MTreeControl* tree = Make();
    MTreeItem* bass = tree->GetRows()[0];
    const int32_t y = tree->contentRect.top + 5;
    // Bass is level 1 with the root hidden: its expander is the first indent step.
    MInputEvent e = Input(MInputEvent::LeftDown, tree->windowPosition.x + tree->contentRect.left + 2 + 3,
                          tree->windowPosition.y + y);
    EXPECT_EQ(tree->OnEvent(e), 1);
    EXPECT_FALSE(bass->IsOpen());
    EXPECT_EQ(tree->GetCursor(MPoint{e.x, e.y}, nullptr), MControl::CursorLink);
    tree->OnEvent(e);
    EXPECT_TRUE(bass->IsOpen());
    // Sub's check box sits after two indent steps.
    MTreeItem* sub = tree->GetRows()[1];
    MInputEvent c =
        Input(MInputEvent::LeftDown, tree->windowPosition.x + tree->contentRect.left + 2 + 2 * tree->indent,
              tree->windowPosition.y + tree->contentRect.top + tree->GetItemHeight() + 5);
    tree->OnEvent(c);
    EXPECT_EQ(sub->GetCheck(), 0);
}

// The expander grows with the row: on tall rows it is a clear target, not a dot.
TEST_F(TreeFixture, ExpandersGrowWithTheRows)
{
    MFont::InitializeLibrary();
    struct Fonts
    {
        ~Fonts() { MFont::ShutdownLibrary(); }
    } fonts;
    MTexturedStyle style;
    style.ReadElements(nullptr);
    w.window->style = &style;
    MTreeControl* tree = Make();
    tree->describedItemHeight = 40;
    tree->indent = 28;
    tree->UpdatePosition();
    // An open and a closed expander differ only where the expander is.
    const auto paint = [tree](MBitmap& target) {
        target.SetSize(tree->size);
        target.Fill(MColor::FromRGBA(40, 44, 48));
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, tree->size.width - 1, tree->size.height - 1});
        MControlDrawer control(&drawer, MPoint{}, tree->size, tree, 1, 0);
        control.SetClipRect(MRect{0, 0, tree->size.width - 1, tree->size.height - 1});
        tree->PaintContent(control);
    };
    ASSERT_GE(tree->GetItemHeight(), 40);
    MTreeItem* bass = tree->GetRows()[0];
    ASSERT_TRUE(bass->IsOpen());
    MBitmap open, closed;
    paint(open);
    tree->ToggleOpen(bass);
    ASSERT_FALSE(bass->IsOpen());
    paint(closed);
    int32_t differing = 0;
    for (int32_t y = 0; y < tree->GetItemHeight() + tree->contentRect.top; ++y)
        for (int32_t x = 0; x < tree->size.width; ++x)
            differing += MColor::ToHex(open.Pixel(x, y)) != MColor::ToHex(closed.Pixel(x, y));
    EXPECT_GE(differing, 100) << "an expander of " << differing << " pixels";
    w.window->style = nullptr;
}
