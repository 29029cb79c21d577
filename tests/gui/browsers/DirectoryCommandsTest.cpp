// The directory tree's command buttons against temporary folders: which buttons a tree gets,
// Rename and Delete kept away from the tree's root, "/", the home and standard folders and
// links to them, creating, renaming and deleting with their questions and errors, quick roots,
// the drives menu and the favourites menu.

#include "DirectoryFixture.h"

#include "gui/browsers/tree/MDirectoryNode.h"
#include "gui/browsers/tree/MFavouritePaths.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"

#include <unistd.h>

using namespace thrumwell::test;

namespace
{
// Tests share one tree of folders: Audio holds Bass and Drums, and Drums holds Kicks. Two path
// styles are used: SelectPathInTree and GetPathInTree work relative to the tree's root, such as
// "Drums/Kicks", while SelectPath and GetCurrentFolder work with full paths.
struct DirectoryCommandsTest : DirectoryTest
{
    void SetUp() override
    {
        DirectoryTest::SetUp();
        for (const char* folder : {"Audio/Drums/Kicks", "Audio/Bass"})
            MFile::CreatePath(S(dir.File(folder)));
        // The favourites file is not one of the folders made above. Entries left by an earlier
        // test would appear in the menu and shift its values, so the first menu could not be
        // expected to hold the two commands alone.
        if (MFile::Exists(MFavouritePaths::GetFilePath()))
            MFile::DeleteFile(MFavouritePaths::GetFilePath());
    }
    // An empty root stands for the whole file system and brings the quick root, Drives and
    // Favourites buttons; a folder as root gets the three commands alone.
    MDirectoryTree* MakeTreeWithButtons(const std::string& root)
    {
        MDirectoryTree* tree = MakeTree(root);
        tree->AddCommandButtons(nullptr, false);
        tree->Actualise();
        return tree;
    }
    // The ids come in child order, so comparing the result checks the order of the buttons as well
    // as which ones exist. Children that are not buttons are skipped.
    static std::vector<std::string> ButtonIds(MDirectoryTree* tree)
    {
        std::vector<std::string> ids;
        for (MControl* child : tree->GetChildren())
            if (dynamic_cast<MButton*>(child))
                ids.push_back(Str(child->GetId()));
        return ids;
    }
    // Gives null when no child has the id or the child is not a button. Callers click the result
    // unchecked, so ask for an id the tree has: "Drives", for one, needs a tree made with an empty
    // root.
    static MButton* FindButton(MDirectoryTree* tree, const char* id)
    {
        for (MControl* child : tree->GetChildren())
            if (child->GetId() == S(id))
                return dynamic_cast<MButton*>(child);
        return nullptr;
    }
    // Command buttons are counted 0 Create, 1 Rename, 2 Delete. A mismatch between the last two is
    // recorded as a failure, and Rename's state is still returned; Create has its own rule and is
    // left out.
    static bool Changeable(MDirectoryTree* tree)
    {
        const bool rename = tree->GetCommandButton(1)->Is(MControl::Enabled);
        EXPECT_EQ(rename, tree->GetCommandButton(2)->Is(MControl::Enabled)) << "Rename and Delete go together";
        return rename;
    }
};
} // namespace

TEST_F(DirectoryCommandsTest, AFolderTreeGetsThreeButtonsAndTheWholeFileSystemAlsoItsQuickRoots)
{
    EXPECT_EQ(ButtonIds(MakeTreeWithButtons(dir.File("Audio"))),
              (std::vector<std::string>{"create", "rename", "delete"}));
    MDirectoryTree* all = MakeTreeWithButtons("");
    EXPECT_EQ(ButtonIds(all), (std::vector<std::string>{"create", "rename", "delete", "Root", "Home", "Desktop",
                                                        "Documents", "Downloads", "Drives", "Favourites"}));
    // quickRootPaths counts from "Root", not from the first button: index 3 is Documents, which is
    // button 3 + 3 = 6 in the id list above.
    EXPECT_EQ(all->quickRootPaths[0], MString());
    EXPECT_EQ(all->quickRootPaths[3], MModule::GetSystemPath(MSystemFolders::Documents));
    EXPECT_EQ(FindButton(all, "Drives")->colorize, 0xFF007F1Bu);

    // "Documents" re-roots the tree there with the path as root caption; "Root" goes back.
    MFile::CreatePath(MModule::GetSystemPath(MSystemFolders::Documents));
    FindButton(all, "Documents")->Click(MPoint{});
    Deliver();
    // GetNodePath(nullptr) gives the path of the tree's root, which is empty again once "Root" has
    // been clicked.
    EXPECT_EQ(all->GetNodePath(nullptr), MModule::GetSystemPath(MSystemFolders::Documents));
    EXPECT_EQ(all->GetItemCaption(all->GetRootNode()).GetText(), MModule::GetSystemPath(MSystemFolders::Documents));
    FindButton(all, "Root")->Click(MPoint{});
    Deliver();
    EXPECT_EQ(all->GetNodePath(nullptr), MString());
    EXPECT_EQ(all->GetItemCaption(all->GetRootNode()).GetText(), MString("Root"));
}

TEST_F(DirectoryCommandsTest, RenameAndDeleteAreOffForTheRootsHomeStandardFoldersAndLinksToThem)
{
    const MString home = MModule::GetSystemPath(MSystemFolders::Home);
    // The links must exist before the tree lists Audio, and the cases below mean nothing without
    // them, hence the assertions.
    ASSERT_EQ(symlink(Str(home).c_str(), dir.File("Audio/home-link").c_str()), 0);
    ASSERT_EQ(symlink("/", dir.File("Audio/root-link").c_str()), 0);
    // The counter-example: a link to an ordinary folder stays changeable, so it is the target that
    // locks a link, not its being a link.
    ASSERT_EQ(symlink(dir.File("Audio/Bass").c_str(), dir.File("Audio/bass-link").c_str()), 0);

    MDirectoryTree* tree = MakeTreeWithButtons(dir.File("Audio"));
    struct Case
    {
        const char* path; // in the tree; empty: its root
        bool changeable;
    };
    for (const Case& c : {Case{"", false}, Case{"home-link", false}, Case{"root-link", false},
                          Case{"Bass", true}, Case{"bass-link", true}, Case{"Drums/Kicks", true}})
    {
        SCOPED_TRACE(c.path);
        tree->SelectPathInTree(S(c.path), true);
        Deliver();
        // Makes sure the selection landed where the case says. Otherwise the buttons would be
        // judged for the node selected by the case before.
        ASSERT_EQ(Str(tree->GetPathInTree(tree->GetSelectedNode())), c.path);
        EXPECT_EQ(Changeable(tree), c.changeable);
    }

    MDirectoryTree* all = MakeTreeWithButtons("");
    MFile::CreatePath(S(dir.File("Audio/Bass")));
    // Audio was locked as the root of the first tree but is changeable here, where it is an
    // ordinary folder. The home folder stays locked although it is not this tree's root.
    for (const auto& [path, changeable] : std::vector<std::pair<std::string, bool>>{
             {"/", false}, {Str(home), false}, {dir.File("Audio"), true}})
    {
        SCOPED_TRACE(path);
        all->SelectPath(S(path), false);
        ASSERT_EQ(Str(all->GetCurrentFolder()), path);
        EXPECT_EQ(Changeable(all), changeable);
    }
    all->SelectPathInTree(MString(), false);
    EXPECT_FALSE(all->GetCommandButton(0)->Is(MControl::Enabled)) << "nothing is created in the whole file system";

    // Even when asked directly, nothing is asked, renamed or deleted there.
    for (const MString& path : {S("/"), home})
    {
        // Calling the handlers directly goes past the disabled buttons, so the handlers themselves
        // have to refuse. No reply is scripted, so a question that opened by mistake would not be
        // answered with Yes on the real home folder.
        all->SelectPath(path, false);
        EXPECT_NO_THROW(all->OnDeleteDirectory(nullptr));
        EXPECT_NO_THROW(all->OnRenameDirectory(nullptr));
    }
    tree->SelectPathInTree(S("home-link"), false);
    EXPECT_NO_THROW(tree->OnDeleteDirectory(nullptr));
    Settle();
    EXPECT_FALSE(Front<MMessageBox>() || Front<MEditDialog>()) << "nothing is asked";
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(MFile::IsDirectory(home));
    EXPECT_TRUE(MFile::IsLink(S(dir.File("Audio/home-link"))));
}

TEST_F(DirectoryCommandsTest, CreateMakesTheFolderBelowTheSelectionListsItAgainAndSelectsTheNewFolder)
{
    MDirectoryTree* tree = MakeTreeWithButtons(dir.File("Audio"));
    struct Case
    {
        const char* selected;
        const char* typed;
        const char* expected; // the selection afterwards, announced when it moved
    };
    // The cases run on one tree and build on each other. "  Snares " loses its blanks, "a/b" makes
    // two levels and selects the deeper one, and "   " leaves nothing after trimming, so no folder
    // is made and Bass stays selected.
    for (const Case& c : {Case{"Drums", "  Snares ", "Drums/Snares"}, Case{"Bass", "a/b", "Bass/a/b"},
                          Case{"Bass", "   ", "Bass"}, Case{"Drums", "Pads", "Drums/Pads"}})
    {
        SCOPED_TRACE(c.typed);
        tree->SelectPathInTree(S(c.selected), false);
        tree->GetCommandButton(0)->Click(MPoint{});
        Replies({Typed(c.typed)});
        EXPECT_EQ(Str(tree->GetPathInTree(tree->GetSelectedNode())), c.expected);
        EXPECT_TRUE(MFile::IsDirectory(S(dir.File(std::string("Audio/") + c.expected))));
        // The third case moves from Bass/a/b to Bass before the click, yet nothing may be pending:
        // selecting with false as second argument is not announced, so what is pending here comes
        // from the command.
        EXPECT_EQ(PendingSelection(tree), std::string(c.selected) != c.expected);
    }
    // Listing Bass again closed its "a".
    EXPECT_EQ(Rows(tree), "Root Bass a Drums Kicks Pads Snares ");
    EXPECT_FALSE(MFile::Exists(S(dir.File("Audio/Bass/   "))));

    // Cancel makes nothing; a failure is shown and the nearest existing folder is selected.
    tree->SelectPathInTree(S("Drums"), false);
    tree->OnCreateDirectory(nullptr);
    // Typed(nullptr) presses Cancel, unlike Typed(""), which would confirm an empty name.
    Replies({Typed(nullptr)});
    EXPECT_EQ(Rows(tree), "Root Bass a Drums Kicks Pads Snares ");
    // With nothing selected the root folder takes it; listing the root again closes the rest.
    tree->ClearSelection();
    tree->OnCreateDirectory(nullptr);
    Replies({Typed("Keys")});
    EXPECT_TRUE(MFile::IsDirectory(S(dir.File("Audio/Keys"))));
    EXPECT_EQ(Rows(tree), "Root Bass Drums Keys ");
    EXPECT_EQ(Str(tree->GetPathInTree(tree->GetSelectedNode())), "Keys");
    // A plain file named "file" blocks the path "file/inner", which makes the creation fail.
    const std::string file = dir.Write("Audio/Drums/file", "x");
    tree->SelectPathInTree(S("Drums"), false);
    shown.clear();
    tree->OnCreateDirectory(nullptr);
    Replies({Typed("file/inner"), Button(0)});
    // Each window adds one entry: shown[0] is the start text of the edit dialog, shown[1] the
    // error box that Button(0) then closes.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].find("Could not create path"), std::string::npos) << shown[1];
    EXPECT_EQ(Str(tree->GetPathInTree(tree->GetSelectedNode())), "Drums");
}

TEST_F(DirectoryCommandsTest, RenameKeepsThePlaceAndShowsTheErrorOfAClashingName)
{
    // Cello sorts between Bass and Drums, so a renamed Bass that was sorted again would visibly
    // move behind both.
    MFile::CreatePath(S(dir.File("Audio/Cello")));
    MDirectoryTree* tree = MakeTreeWithButtons(dir.File("Audio"));
    tree->SelectPathInTree(S("Bass"), false);
    tree->GetCommandButton(1)->Click(MPoint{});
    Replies({Typed("Zither")});
    EXPECT_EQ(shown, (std::vector<std::string>{"Bass"})) << "the dialog starts with the old name";
    EXPECT_EQ(Rows(tree), "Root Zither Cello Drums ") << "kept in place until listed again";
    EXPECT_TRUE(MFile::IsDirectory(S(dir.File("Audio/Zither"))));
    EXPECT_FALSE(MFile::Exists(S(dir.File("Audio/Bass"))));
    EXPECT_EQ(Str(tree->GetCurrentFolder()), dir.File("Audio/Zither"));
    // The same node stays selected, but its path changed, so the selection is announced all the
    // same.
    EXPECT_TRUE(PendingSelection(tree));

    shown.clear();
    // Zither is still selected and Cello exists, so the rename fails; folder and row must keep the
    // name Zither.
    tree->OnRenameDirectory(nullptr);
    Replies({Typed("Cello"), Button(0)});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].find("Could not rename file"), std::string::npos) << shown[1];
    EXPECT_EQ(Rows(tree), "Root Zither Cello Drums ");
    EXPECT_TRUE(MFile::IsDirectory(S(dir.File("Audio/Zither"))));
}

TEST_F(DirectoryCommandsTest, DeleteAsksWithNoAsDefaultAndRemovesTheFolderWithEverythingBelowIt)
{
    dir.Write("Audio/Drums/Kicks/k.wav", "RIFF");
    MDirectoryTree* tree = MakeTreeWithButtons(dir.File("Audio"));
    // Going to Kicks first makes the tree list what is below Drums, so the later deletion also has
    // to take away a child row.
    tree->SelectPathInTree(S("Drums/Kicks"), false);
    tree->SelectPathInTree(S("Drums"), false);
    tree->GetCommandButton(2)->Click(MPoint{});
    Replies({Button(1)}); // No
    EXPECT_EQ(shown, (std::vector<std::string>{"<rich>"}));
    EXPECT_TRUE(MFile::Exists(S(dir.File("Audio/Drums/Kicks/k.wav"))));

    // A selection that moved while the question was up deletes nothing: Yes meant Drums.
    tree->OnDeleteDirectory(nullptr);
    // Replies can only answer windows, so this step is written out to move the selection while the
    // question is open. Button 0 is Yes, button 1 is No.
    Play({[&] {
        tree->SelectPathInTree(S("Bass"), false);
        Front<MMessageBox>()->GetButton(0)->Click(MPoint{});
    }});
    EXPECT_TRUE(MFile::IsDirectory(S(dir.File("Audio/Bass"))));
    EXPECT_TRUE(MFile::IsDirectory(S(dir.File("Audio/Drums"))));

    tree->SelectPathInTree(S("Drums"), false);
    tree->OnDeleteDirectory(nullptr);
    Replies({Button(0)}); // Yes
    EXPECT_FALSE(MFile::Exists(S(dir.File("Audio/Drums"))));
    EXPECT_EQ(Rows(tree), "Root Bass ");
    // Drums was the last row at its level, so the selection falls to its remaining neighbour Bass
    // and is announced.
    EXPECT_EQ(Str(tree->GetPathInTree(tree->GetSelectedNode())), "Bass");
    EXPECT_TRUE(PendingSelection(tree));
}

TEST_F(DirectoryCommandsTest, TheDrivesMenuReRootsTheTree)
{
    MDirectoryTree* tree = MakeTreeWithButtons("");
    FindButton(tree, "Drives")->Click(MPoint{});
    Replies({MenuValue(0)});
    // The menu holds a single entry with value 0, and choosing it roots the tree at "/", which
    // differs from the empty path of the whole file system.
    EXPECT_EQ(shown, (std::vector<std::string>{"0 "}));
    EXPECT_EQ(Str(tree->GetNodePath(nullptr)), "/");
    tree->OnDrives(nullptr);
    // No entry has the value -1, so the scripted reply dismisses the menu.
    Replies({MenuValue(-1)});
    EXPECT_EQ(Str(tree->GetNodePath(nullptr)), "/") << "dismissed: nothing changes";
}

TEST_F(DirectoryCommandsTest, TheFavouritesMenuAddsRemovesAndOpensFavouritesOfTheCurrentFolder)
{
    // Drums and DRUMS must be two folders side by side, which takes a file system that tells case
    // apart; the assertion on the current folder below confirms it.
    MFile::CreatePath(S(dir.File("Audio/DRUMS")));
    MDirectoryTree* tree = MakeTreeWithButtons("");
    MButton* favourites = FindButton(tree, "Favourites");
    // With no favourites only the two commands, without a separator.
    tree->SelectPath(S(dir.File("Audio/Drums")), false);
    favourites->Click(MPoint{});
    Replies({MenuValue(MDirectoryTree::kAddFavourite)});
    // Favourites are numbered from 0, while the two commands have the values 10000 and 10001, so a
    // reply by value finds a command however many favourites precede it.
    EXPECT_EQ(shown, (std::vector<std::string>{"10000 10001 "}));

    // A folder differing from a favourite in case only is refused.
    shown.clear();
    tree->SelectPath(S(dir.File("Audio/Bass")), false);
    favourites->Click(MPoint{});
    Replies({MenuValue(MDirectoryTree::kAddFavourite)});
    tree->SelectPath(S(dir.File("Audio/DRUMS")), false);
    ASSERT_EQ(Str(tree->GetCurrentFolder()), dir.File("Audio/DRUMS"));
    favourites->Click(MPoint{});
    Replies({MenuValue(MDirectoryTree::kAddFavourite), Button(0)});
    // Three windows were shown: the menu in which Bass was added, the menu opened on DRUMS, and
    // the refusal. By the second menu Drums and Bass are stored, hence 0 and 1 before the
    // separator.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], "0 1 - 10000 10001 ");
    EXPECT_EQ(shown[2], "Directory '" + dir.File("Audio/DRUMS") + "' already is in the Favourites.");
    // Removing it is not found either: removal keeps case.
    shown.clear();
    favourites->Click(MPoint{});
    Replies({MenuValue(MDirectoryTree::kRemoveFavourite), Button(0)});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "Directory '" + dir.File("Audio/DRUMS") + "' is not present in the Favourites.");

    // Choosing a favourite roots the tree at the whole file system and selects it.
    tree->SetRoot(S(dir.File("Audio")), false, true);
    tree->OnFavourites(nullptr);
    Replies({MenuValue(0)}); // sorted: Bass before Drums
    EXPECT_EQ(Str(tree->GetNodePath(nullptr)), "");
    EXPECT_EQ(Str(tree->GetCurrentFolder()), dir.File("Audio/Bass"));

    // Removing the current folder; a favourite whose folder is gone offers to remove it.
    tree->OnFavourites(nullptr);
    Replies({MenuValue(MDirectoryTree::kRemoveFavourite)});
    // Bass, the current folder, is taken out, so Drums moves up to value 0, which the next replies
    // choose.
    EXPECT_EQ(MFavouritePaths::LoadSorted(), (std::vector<MString>{S(dir.File("Audio/Drums"))}));
    MFile::Delete(S(dir.File("Audio/Drums")));
    shown.clear();
    tree->OnFavourites(nullptr);
    Replies({MenuValue(0), Button(1)}); // No: kept
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "Directory '" + dir.File("Audio/Drums") +
                            "' doesn't exist. Do you want to remove it from the favourites?");
    // The entry has to survive No, because the next round chooses the same value 0 and answers
    // Yes.
    EXPECT_EQ(MFavouritePaths::LoadSorted().size(), 1u);
    tree->OnFavourites(nullptr);
    Replies({MenuValue(0), Button(0)}); // Yes: removed
    EXPECT_TRUE(MFavouritePaths::LoadSorted().empty());
}
