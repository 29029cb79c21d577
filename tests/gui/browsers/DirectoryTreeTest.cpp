// The directory tree over temporary folders: rows of the open folders, paths to nodes (also
// through the whole file system), closing and reopening against the disk, removing nodes and
// the window state by folder names.

#include "BrowsersFixture.h"
#include "../controls/ControlsFixture.h"

#include "gui/browsers/directory/MDirectoryTree.h"
#include "gui/browsers/tree/MDirectoryNode.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

using namespace thrumwell::test;

namespace
{
// Gives the tests the same starting folders: Bass, Drums with Kicks and Snares, and Keys with Old,
// all below Audio. The row strings expected in the tests spell out exactly these names, so a
// folder added here changes them.
struct DirectoryTreeTest : BrowsersTest
{
    void SetUp() override
    {
        // This override replaces the base SetUp, which therefore runs only because it is called
        // here.
        BrowsersTest::SetUp();
        // CreatePath makes missing parents too, so naming the deepest folders is enough:
        // "Audio/Drums/Kicks" also yields Audio and Drums.
        for (const char* folder : {"Audio/Drums/Kicks", "Audio/Drums/Snares", "Audio/Bass", "Audio/Keys/Old"})
            MFile::CreatePath(S(dir.File(folder)));
    }
};
} // namespace

TEST_F(DirectoryTreeTest, ANewTreeShowsItsRootOpenSelectsItQuietlyAndListsFoldersOnlyWhenOpened)
{
    MDirectoryTree* tree = MakeTree(dir.File("Audio"));
    // Kicks, Snares and Old are on disk but have no rows, because their parents are still closed.
    EXPECT_EQ(Rows(tree), "Root Bass Drums Keys ");
    EXPECT_EQ(tree->GetSelectedNode(), tree->GetRootNode());
    EXPECT_FALSE(PendingSelection(tree)) << "the first selection posts nothing";
    EXPECT_EQ(Str(tree->GetItemCaption(tree->GetRootNode()).GetText()), "Root");
    EXPECT_EQ(tree->GetItemCaption(tree->GetRootNode()).Get()->m_fontIndex, 2) << "italic";
    MDirectoryNode* drums = tree->FindNode(S("Drums"), false);
    ASSERT_NE(drums, nullptr);
    EXPECT_FALSE(drums->IsOpen());
    EXPECT_EQ(tree->FindNode(S("Drums/Missing"), false), nullptr);
    EXPECT_EQ(tree->FindNode(S("Drums/Missing"), true), drums) << "partial: the deepest folder reached";
    EXPECT_EQ(tree->FindNode(S(""), true), tree->GetRootNode());

    // The same folder again, this time with its full path as the root's caption, where the tree
    // fresh from MakeTree showed "Root".
    tree->SetRoot(S(dir.File("Audio")), true, true);
    EXPECT_EQ(Str(tree->GetItemCaption(tree->GetRootNode()).GetText()), dir.File("Audio"));
    EXPECT_TRUE(PendingSelection(tree)) << "SetRoot with notify posts the selection event";
    tree->SetRoot(MString(), false, true);
    EXPECT_EQ(Str(tree->GetItemCaption(tree->GetRootNode()).GetText()), "Root") << "an empty path shows Root";
}

TEST_F(DirectoryTreeTest, SelectingAPathOpensItsAncestorsAndFallsBackToTheDeepestExistingFolder)
{
    MDirectoryTree* tree = MakeTree(dir.File("Audio"));
    // The path is relative to the temporary folder, the expected selection to the tree's root,
    // Audio. So "Audio/Drums/Snares" is expected back as "Drums/Snares", and the root node itself
    // has no path in the tree.
    struct Case
    {
        const char* path;
        const char* selected;
    } cases[] = {
        {"Audio/Drums/Snares", "Drums/Snares"},
        {"Audio/Keys/Gone/Deeper", "Keys"},
        {"Audio", ""},
        {"Elsewhere/Drums", ""}, // outside the root: the root
        {"audio/Drums", ""},     // another folder: names differ in case
    };
    // The cases run on one tree, so each starts with the selection and the open folders the one
    // before it left.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        tree->SelectPath(S(dir.File(c.path)), true);
        EXPECT_EQ(Str(tree->GetPathInTree(tree->GetSelectedNode())), c.selected);
        // A node has a row only while all its ancestors are open, so this fails if the right node
        // was selected but a folder above it stayed closed.
        EXPECT_TRUE(tree->GetRows().end() !=
                    std::find(tree->GetRows().begin(), tree->GetRows().end(), tree->GetSelected()))
            << "the selection is a row";
        Deliver();
    }
    tree->SelectPath(S(dir.File("Audio/Drums/Kicks")), false);
    // Old has no row either: the second case selected Keys without leaving it open.
    EXPECT_EQ(Rows(tree), "Root Bass Drums Kicks Snares Keys ") << "the selected folder itself stays closed";
    EXPECT_EQ(Str(tree->GetCurrentFolder()), dir.File("Audio/Drums/Kicks"));
}

TEST_F(DirectoryTreeTest, ClosingAFolderSelectsItAndReopeningListsTheDiskAsItIsThen)
{
    MDirectoryTree* tree = MakeTree(dir.File("Audio"));
    tree->SelectPath(S(dir.File("Audio/Drums/Kicks")), false);
    MDirectoryNode* drums = tree->FindNode(S("Drums"), false);
    // Selecting Kicks has opened Drums, so this toggle closes it. The selected Kicks goes away
    // with the other children, which is why the selection has to move up to Drums.
    tree->ToggleOpen(drums);
    EXPECT_EQ(tree->GetSelectedNode(), drums);
    EXPECT_EQ(Rows(tree), "Root Bass Drums Keys ");
    EXPECT_EQ(drums->GetChildCount(), 0u) << "closing forgets the children";

    MFile::CreatePath(S(dir.File("Audio/Drums/Claps")));
    // The Drums node itself outlives the closing, so the pointer can be used again; only its
    // children were dropped. The new listing has to find Claps, made while the folder was closed,
    // which a remembered list would lack.
    tree->ToggleOpen(drums);
    EXPECT_EQ(Rows(tree), "Root Bass Drums Claps Kicks Snares Keys ");

    // A folder without subfolders has no expander: toggling it does nothing.
    MDirectoryNode* bass = tree->FindNode(S("Bass"), false);
    tree->ToggleOpen(bass);
    EXPECT_FALSE(bass->IsOpen());
}

TEST_F(DirectoryTreeTest, ExpandersFollowTheDiskAndClicksSelectOpenOrBoth)
{
    MDirectoryTree* tree = MakeTree(dir.File("Audio"));
    ASSERT_EQ(Rows(tree), "Root Bass Drums Keys ");
    const int32_t h = tree->GetItemHeight();
    ASSERT_GT(h, 0);
    // Window coordinates of a row's expander cell and caption (the root row is shown: a
    // first-level folder sits at level 1).
    auto at = [&](int32_t row, bool expander) {
        // At level 1 the expander cell starts one indent past the left margin and the caption two.
        // With an indent of 16, the expander point is 24 pixels past the margin, the middle of its
        // cell, and the caption point 40, a little way into the text.
        const int32_t x = tree->contentRect.left + tree->leftMargin + (expander ? tree->indent + tree->indent / 2
                                                                                  : 2 * tree->indent + 8);
        // Rows count from 0, the root, and half a height is added to hit the middle of the row:
        // row 2 at a height of 20 lies 50 pixels below the top of the content.
        return MPoint{tree->windowPosition.x + x, tree->windowPosition.y + tree->contentRect.top + row * h + h / 2};
    };
    // Sends one event of the given type and no button release after it, so the checks below see
    // what the press alone does.
    auto click = [&](MPoint p, int32_t type) {
        MInputEvent e = Input(type, p.x, p.y);
        return tree->OnEvent(e);
    };
    // A folder without subfolders has no expander: the normal cursor, no link.
    EXPECT_NE(tree->GetCursor(at(1, true), nullptr), MControl::CursorLink) << "Bass";
    EXPECT_EQ(tree->GetCursor(at(2, true), nullptr), MControl::CursorLink) << "Drums";

    // The expander opens Drums, read from disk, and keeps the selection.
    click(at(2, true), MInputEvent::LeftDown);
    EXPECT_EQ(Rows(tree), "Root Bass Drums Kicks Snares Keys ");
    EXPECT_EQ(tree->GetSelectedNode(), tree->GetRootNode());
    // A click on Bass selects it only; a double-click on Keys selects and opens it.
    click(at(1, false), MInputEvent::LeftDown);
    EXPECT_EQ(Str(tree->GetPathInTree(tree->GetSelectedNode())), "Bass");
    EXPECT_TRUE(PendingSelection(tree));
    // Keys has moved from row 3 to row 5, since the opened Drums now shows Kicks and Snares above
    // it.
    click(at(5, false), MInputEvent::LeftDoubleClick);
    EXPECT_EQ(Str(tree->GetPathInTree(tree->GetSelectedNode())), "Keys");
    EXPECT_EQ(Rows(tree), "Root Bass Drums Kicks Snares Keys Old ");
}

TEST_F(DirectoryTreeTest, RemovingANodeMovesASelectionInsideItNextToItAndRemovingTheRootEmptiesTheTree)
{
    MDirectoryTree* tree = MakeTree(dir.File("Audio"));
    tree->SelectPath(S(dir.File("Audio/Drums/Snares")), false);
    // The selected Snares lies inside Drums and would go with it, so the selection needs a new
    // place outside the removed branch.
    tree->RemoveNode(tree->FindNode(S("Drums"), false), true);
    EXPECT_EQ(Str(tree->GetPathInTree(tree->GetSelectedNode())), "Bass") << "the previous sibling";
    EXPECT_TRUE(PendingSelection(tree));
    EXPECT_EQ(Rows(tree), "Root Bass Keys ");
    // Now the selected node itself is removed. Keys still follows it, but the selection goes to
    // the parent rather than to the next sibling.
    tree->RemoveNode(tree->FindNode(S("Bass"), false), false);
    EXPECT_EQ(tree->GetSelectedNode(), tree->GetRootNode()) << "no previous sibling: the parent";
    EXPECT_TRUE(MFile::IsDirectory(S(dir.File("Audio/Bass")))) << "the disk is left alone";

    // Without a root the tree has no nodes at all, and the queries below must still answer.
    tree->RemoveNode(tree->GetRootNode(), false);
    EXPECT_EQ(tree->GetRootNode(), nullptr);
    EXPECT_TRUE(tree->GetRows().empty());
    EXPECT_EQ(Str(tree->GetCurrentFolder()), "");
}

TEST_F(DirectoryTreeTest, TheWholeFileSystemListsTheRootAndTheStandardFoldersAndTakesFullPaths)
{
    const MString documents = MModule::GetSystemPath(MSystemFolders::Documents);
    // The folders have to exist before the path is selected, because SelectPath stops at the
    // deepest folder it finds.
    MFile::CreatePath(MFile::CombinePath(documents, S("Projects/Live")));
    MDirectoryTree* tree = MakeTree("");
    ASSERT_GE(tree->GetRootNode()->GetChildCount(), 2u);
    EXPECT_EQ(Str(tree->GetRootNode()->GetChild(0)->name), "/");

    // A path in a standard folder is found below that folder's own entry, not below "/".
    tree->SelectPath(MFile::CombinePath(documents, S("Projects/Live")), false);
    MDirectoryNode* live = tree->GetSelectedNode();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(Str(live->name), "Live");
    // Two levels above Live is the standard folder's own entry, which is named by its full path.
    // Reached through "/", the same folder would be named by its last part only.
    EXPECT_EQ(Str(live->GetParent()->GetParent()->name), Str(documents));
    EXPECT_EQ(Str(tree->GetCurrentFolder()), Str(MFile::CombinePath(documents, S("Projects/Live"))));

    // Other paths go through "/".
    tree->SelectPath(S(dir.File("Audio/Bass")), false);
    EXPECT_EQ(Str(tree->GetCurrentFolder()), dir.File("Audio/Bass"));
    // A folder whose name only begins like a standard folder's is not inside it.
    MFile::CreatePath(S(Str(documents) + "Old"));
    // Comparing only the beginning of the text would take "/home/u/DocumentsOld" to be inside
    // "/home/u/Documents"; the match has to end where a folder name ends.
    tree->SelectPath(S(Str(documents) + "Old"), false);
    EXPECT_EQ(Str(tree->GetCurrentFolder()), Str(documents) + "Old");
}

TEST_F(DirectoryTreeTest, TheStateNamesTheSelectionAndTheOpenFoldersAndSkipsFoldersThatAreGone)
{
    MDirectoryTree* tree = MakeTree(dir.File("Audio"));
    tree->SelectPath(S(dir.File("Audio/Keys")), false);
    // SelectPath leaves Keys closed, so the first toggle opens it and the second closes it, with
    // Keys still selected.
    tree->ToggleOpen(tree->FindNode(S("Keys"), false));
    tree->ToggleOpen(tree->FindNode(S("Keys"), false)); // closed again: only the root is open
    MXMLItem state(S("tree"));
    EXPECT_TRUE(tree->SaveState(state));
    ASSERT_NE(state.FindValue(MXMLKey(S("open"))), nullptr);
    // The root has no item of its own: its open flag sits on the state element itself.
    EXPECT_EQ(state.FindValue(MXMLKey(S("open")))->ToInt(), 1);
    int32_t items = 0;
    // Only direct children count here, so the item inside "selected" is not mistaken for an open
    // folder.
    for (MXMLItem* sub = state.GetFirstSubItem(); sub; sub = sub->GetNext())
        items += sub->GetName() == S("item");
    EXPECT_EQ(items, 0) << "closed folders write nothing";
    MXMLItem* selected = state.FindSubItem(S("selected"));
    ASSERT_NE(selected, nullptr);
    ASSERT_NE(selected->GetFirstSubItem(), nullptr);
    EXPECT_EQ(Str(selected->GetFirstSubItem()->GetAttributeText(MXMLKey(S("id")), MString())), "Keys");
    // The selection is stored as one item per folder on its path, in order from below the root.
    // Keys is one level down, so exactly one item is written.
    EXPECT_EQ(selected->GetFirstSubItem()->GetNext(), nullptr);

    // A state naming Audio's Drums, then a missing folder, restores Drums (names ignore case).
    MXMLItem saved(S("tree"));
    // Folders are matched here without regard to case, unlike in SelectPath, where "audio/Drums"
    // does not lead into Audio.
    ParseXML(saved, "<tree open=\"1\"><item id=\"drums\" open=\"1\"/><item id=\"Gone\" open=\"1\"/>"
                    "<selected><item id=\"Drums\"/><item id=\"Missing\"/></selected></tree>");
    MDirectoryTree* other = MakeTree(dir.File("Audio"));
    other->LoadState(saved);
    EXPECT_EQ(Str(other->GetPathInTree(other->GetSelectedNode())), "Drums");
    // Kicks and Snares show because of the "drums" item with its open flag; selecting Drums alone
    // would leave it closed.
    EXPECT_EQ(Rows(other), "Root Bass Drums Kicks Snares Keys ");
    // Restoring a state announces its selection, unlike the first selection of a new tree.
    EXPECT_TRUE(PendingSelection(other));
}
