// Editors of file-path parameters over temporary folders: which editor a parameter gets and
// where it goes, editors and parameter following each other, dropped files inside and outside
// the root by whole path components, and the favourite directories menu with its file.

#include "DirectoryFixture.h"

#include "core/text/MStringArray.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/filepath/MFavouriteDirectories.h"
#include "gui/browsers/filepath/MFilePathEditors.h"
#include "gui/browsers/tree/MDirectoryNode.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "params/kinds/MFilePathParameter.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MFileStream.h"

#include <fstream>
#include <unistd.h>

using namespace thrumwell::test;

namespace
{
// Ties one file-path parameter to the editors made for it and checks both directions: an editor's
// OnChange writes the path, while SyncFromParameter or the parameter's Update shows it again. Some
// effects are posted, so tests call Deliver or Replies before they read the outcome. In the file
// selector the path is relative to baseFolder while customPath is 0 and a full path while it is 1.
// Favourites are kept in one file shared by the tests, so SetUp removes it first.
struct FilePathEditorsTest : DirectoryTest
{
    void SetUp() override
    {
        DirectoryTest::SetUp();
        MFile::CreatePath(S(dir.File("Lib/Drums")));
        // LibOld begins with the letters of Lib but lies beside it. A plain text prefix test would
        // count its files as inside the root.
        MFile::CreatePath(S(dir.File("LibOld")));
        // notes.txt is there to be refused, as Make sets wav as the extension.
        for (const char* name : {"Lib/Drums/k.wav", "Lib/Drums/s.wav", "Lib/notes.txt", "LibOld/x.wav"})
            Touch(dir.File(name));
        // The path of this file does not depend on the temporary folder, so an earlier test's
        // favourites may still be there, or there may be none yet.
        if (MFile::Exists(MFavouriteDirectories::GetFilePath()))
            MFile::DeleteFile(MFavouriteDirectories::GetFilePath());
    }
    // The kind picks the editor: 2 is the file selector, 1 the path selector and 0 a plain edit.
    // The extra flags are added after Setup and leave its other options as they are.
    void Make(int32_t kind, uint8_t extra = 0)
    {
        parameter.Setup(nullptr, S("Sample file"), S("smp"), S("The sample to play"), MString(), kind, S("wav"));
        parameter.pathOptions |= extra;
        // Relative paths start here: Drums/k.wav means Lib/Drums/k.wav in the temporary folder.
        parameter.baseFolder = S(dir.File("Lib"));
    }
    MParameterFileSelector* MakeSelector()
    {
        Make(2);
        MControl* editor = nullptr;
        // The control comes back twice, as the result and through the pointer, and for this kind
        // both are the same. A control of another type turns into null in the cast and fails the
        // comparison. The placement may be null when it is not wanted.
        auto* selector = dynamic_cast<MParameterFileSelector*>(MCreateFilePathEditor(parameter, owner, &editor, nullptr));
        EXPECT_EQ(selector, editor);
        return selector;
    }
    // The favourites file as "path:global" items.
    static std::string FavouritesFile()
    {
        // Reads the saved file directly rather than through a favourites object, so tests see what
        // reached the disk. One entry gives "FavoriteDirectories: Drums=0".
        MXMLItem root;
        MFileStream stream(MFavouriteDirectories::GetFilePath(), MFileStream::OpenRead);
        root.Load(stream);
        std::string text = Str(root.GetName()) + ":";
        // A question mark stands for a missing attribute, which keeps it apart from an empty one:
        // the favourite of the root has an empty path and appears as " =0".
        for (MXMLItem* item = root.GetFirstSubItem(); item; item = item->GetNext())
            text += " " + Str(item->GetAttributeText(MXMLKey(S("Path")), S("?"))) + "=" +
                    Str(item->GetAttributeText(MXMLKey(S("Global")), S("?")));
        return text;
    }
    MFilePathParameter parameter;
};
} // namespace

TEST_F(FilePathEditorsTest, TheEditorKindDecidesTheControlAndWhereItGoes)
{
    struct Case
    {
        int32_t kind;
        uint8_t extra;
        bool beside;
        const char* type;
        // False when the editor becomes the client control of the parent, which leaves the caller
        // nothing to place.
        bool returned;
        int32_t placement;
    };
    // Kind 1 comes twice with nothing but the beside flag changed, and the placement moves from 0
    // to 2. Kind 0 also comes twice: the multi-line option turns the returned edit into one that
    // fills the parent.
    for (const Case& c : {Case{2, 0, true, "file selector", true, 3}, Case{1, 0, false, "path selector", true, 0},
                          Case{1, 0, true, "path selector", true, 2}, Case{0, 0, true, "edit", true, 2},
                          Case{0, MFilePathParameter::PathKindMultiLine, true, "edit", false, 0}})
    {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.placement));
        Make(c.kind, c.extra);
        parameter.editorBeside = c.beside;
        parameter.minEditorWidth = 321;
        // A new parent for each case, so an editor that takes the client area does not meet the
        // editor of the case before.
        MControl* parent = MakeWindow("Parent", MSize{400, 300});
        MControl* editor = nullptr;
        // No case expects -1, so a placement that was never written is noticed. Starting at 0
        // would hide that, as 0 is a valid result.
        int32_t placement = -1;
        MControl* returned = MCreateFilePathEditor(parameter, parent, &editor, &placement);
        // The pointer is set in each case, even when the call returns null, and the checks below
        // go through it.
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(returned != nullptr, c.returned);
        EXPECT_EQ(placement, c.placement);
        EXPECT_EQ(Str(editor->GetId()), "smp");
        EXPECT_EQ(Str(editor->GetHelpText()), "The sample to play");
        EXPECT_EQ(editor->minimalClientSize.width, 321);
        const bool isSelector = dynamic_cast<MParameterFileSelector*>(editor) != nullptr;
        const bool isPath = dynamic_cast<MParameterPathSelector*>(editor) != nullptr;
        EXPECT_EQ(std::string(isSelector ? "file selector" : isPath ? "path selector" : "edit"), c.type);
        if (!c.returned)
        {
            EXPECT_EQ(parent->GetClientControl(), editor);
            EXPECT_EQ(Str(editor->GetCaption()), "Sample file") << "the display name without a caption text";
        }
    }
}

TEST_F(FilePathEditorsTest, EditsWriteTheParameterAndItsNotificationReachesEveryEditor)
{
    Make(1);
    // Set before the editors exist, so they have to pick it up while being made, without a
    // notification.
    parameter.path = S("/old/place");
    // The static cast relies on kind 1 giving a path selector. With another kind it would not
    // yield null but a wrong pointer.
    auto* selector = static_cast<MParameterPathSelector*>(MCreateFilePathEditor(parameter, owner, nullptr, nullptr));
    // With the options cleared the same parameter now gets a plain edit, so two different editors
    // share it.
    parameter.pathOptions = 0;
    auto* edit = static_cast<MParameterEdit*>(MCreateFilePathEditor(parameter, owner, nullptr, nullptr));
    EXPECT_EQ(Str(selector->GetPathField()->GetText()), "/old/place") << "an empty root: the path itself";
    EXPECT_EQ(Str(edit->GetText()), "/old/place");

    // Typing in one editor sets the path without a notification: the other stays as it was.
    selector->GetPathField()->SetText(S("/new/place"));
    selector->OnChange(nullptr);
    // Gives a posted notification the chance to arrive. Without this the unchanged text of the
    // other editor would prove nothing.
    Deliver();
    EXPECT_EQ(Str(parameter.path), "/new/place");
    EXPECT_EQ(Str(edit->GetText()), "/old/place");

    // The parameter's own change notification re-shows it everywhere.
    parameter.path = S("/third");
    // Assigning the path tells no editor. Update sends the notice, and Deliver lets it arrive.
    parameter.Update(true, false, true);
    Deliver();
    EXPECT_EQ(Str(selector->GetPathField()->GetText()), "/third");
    EXPECT_EQ(Str(edit->GetText()), "/third");

    // An editor that is gone is no longer told.
    delete edit;
    parameter.path = S("/fourth");
    // If the deleted edit were still registered, this notice would go to a destroyed object.
    parameter.Update(true, false, true);
    Deliver();
    EXPECT_EQ(Str(selector->GetPathField()->GetText()), "/fourth");
}

TEST_F(FilePathEditorsTest, TheFileSelectorShowsThePathAndWritesTheTreeAndListChoice)
{
    MParameterFileSelector* selector = MakeSelector();
    // The path is split between the two parts: the tree goes to Lib/Drums and the list to s.wav.
    // k.wav sorts before it, so s.wav is not current merely by being the first row.
    parameter.path = S("Drums/s.wav");
    selector->SyncFromParameter();
    EXPECT_EQ(Str(selector->GetCurrentFolder()), dir.File("Lib/Drums"));
    EXPECT_EQ(Str(selector->GetList()->GetSelectedFileName()), "s.wav");

    selector->GetTree()->SelectPath(S(dir.File("Lib")), false);
    selector->RefreshFileList(MString());
    // The change joins the tree's folder with the list's current file. Lib itself holds just
    // notes.txt, which the wav filter leaves out, so the folder stands alone and is empty relative
    // to the root.
    selector->OnChange(nullptr);
    EXPECT_EQ(Str(parameter.path), "") << "the root itself, no file row";

    // A custom path shows the whole file system.
    parameter.customPath = 1;
    // Flag and path change together before the sync, because the flag decides how the path is
    // read.
    parameter.path = S(dir.File("LibOld/x.wav"));
    selector->SyncFromParameter();
    // Null asks for the root of the tree; an empty path there stands for the whole file system.
    EXPECT_EQ(Str(selector->GetTree()->GetNodePath(nullptr)), "");
    EXPECT_EQ(Str(selector->GetCurrentFolder()), dir.File("LibOld"));
    selector->OnChange(nullptr);
    EXPECT_EQ(Str(parameter.path), dir.File("LibOld/x.wav"));
    EXPECT_TRUE(selector->GetCustomPathBox()->Is(MControl::Enabled));
}

TEST_F(FilePathEditorsTest, TheCustomPathBoxKeepsTheSameFileAsAFullOrARelativePath)
{
    MParameterFileSelector* selector = MakeSelector();
    parameter.path = S("Drums/k.wav");
    selector->SyncFromParameter();
    // One toggle changes the flag and rewrites the path with it, putting the root in front of
    // Drums/k.wav.
    selector->GetCustomPathBox()->Toggle();
    EXPECT_EQ(parameter.customPath, 1);
    EXPECT_EQ(Str(parameter.path), dir.File("Lib/Drums/k.wav"));
    EXPECT_EQ(Str(selector->GetTree()->GetNodePath(nullptr)), "") << "the whole file system";
    EXPECT_EQ(Str(selector->GetCurrentFolder()), dir.File("Lib/Drums"));
    // Toggling back takes the root off again, which works because the file lies inside Lib.
    selector->GetCustomPathBox()->Toggle();
    EXPECT_EQ(parameter.customPath, 0);
    EXPECT_EQ(Str(parameter.path), "Drums/k.wav");
    EXPECT_EQ(Str(selector->GetList()->GetSelectedFileName()), "k.wav");
}

TEST_F(FilePathEditorsTest, ADroppedFileInsideTheRootByWholeComponentsIsRelativeAnyOtherIsCustom)
{
    MParameterFileSelector* selector = MakeSelector();
    struct Case
    {
        std::string dropped;
        bool taken;
        uint8_t custom;
        std::string path;
    };
    // The cases build on each other. A refused file leaves the parameter as the case before left
    // it, so the last two expect LibOld/x.wav and flag 1 again; another order would need other
    // values.
    for (const Case& c : {Case{dir.File("Lib/Drums/k.wav"), true, 0, "Drums/k.wav"},
                          Case{dir.File("LibOld/x.wav"), true, 1, dir.File("LibOld/x.wav")},
                          Case{dir.File("Lib/missing.wav"), false, 1, dir.File("LibOld/x.wav")},
                          Case{dir.File("Lib/notes.txt"), false, 1, dir.File("LibOld/x.wav")}})
    {
        SCOPED_TRACE(c.dropped);
        MStringArray files;
        files.Add(S(c.dropped));
        // The result is false for accepted and refused files alike, so the parameter has to tell
        // which it was.
        EXPECT_FALSE(selector->AcceptFiles(files));
        EXPECT_EQ(parameter.customPath, c.custom);
        EXPECT_EQ(Str(parameter.path), c.path);
        // The posted change writes back what the selector then shows: the same path.
        Deliver();
        EXPECT_EQ(Str(parameter.path), c.path);
        EXPECT_EQ(Str(selector->GetList()->GetSelectedFileName()), Str(MFile::GetFileName(S(c.path))));
    }
    // The root compares ignoring case, as the drop rule says.
    parameter.baseFolder = S(dir.File("LIB"));
    MStringArray files;
    files.Add(S(dir.File("Lib/Drums/k.wav")));
    EXPECT_FALSE(selector->AcceptFiles(files));
    // The flag was still 1 after the loop, so this 0 comes from the drop just made.
    EXPECT_EQ(parameter.customPath, 0);
    EXPECT_EQ(Str(parameter.path), "Drums/k.wav");
}

TEST_F(FilePathEditorsTest, FavouritesAreCreatedChosenAndDeletedWithTheirCustomPathFlag)
{
    MParameterFileSelector* selector = MakeSelector();
    // The selector is not synced here: the new favourite is taken from the parameter, not from
    // what the selector shows.
    parameter.path = S("Drums");
    selector->GetFavouritesButton()->Click(MPoint{});
    // One command does both jobs. It adds the parameter's path when no favourite matches and
    // removes the match when there is one.
    Replies({MenuValue(MParameterFileSelector::kFavouriteCommand)});
    EXPECT_EQ(shown, (std::vector<std::string>{"10000 "})) << "no favourites: the command alone";
    EXPECT_EQ(FavouritesFile(), "FavoriteDirectories: Drums=0");

    // The file is replaced, not written in place: a second name of the old file keeps it.
    const std::string before = ReadFileBytes(Str(MFavouriteDirectories::GetFilePath()));
    // A hard link, so writing in place would change the bytes under both names. The call returns 0
    // on success and needs both names on one file system; the check is fatal because the later
    // comparison reads the linked file.
    ASSERT_EQ(link(Str(MFavouriteDirectories::GetFilePath()).c_str(), dir.File("old-name").c_str()), 0);
    parameter.customPath = 1;
    parameter.path = S(dir.File("LibOld"));
    selector->OnFavourites(nullptr);
    Replies({MenuValue(MParameterFileSelector::kFavouriteCommand)});
    EXPECT_EQ(ReadFileBytes(dir.File("old-name")), before);
    parameter.customPath = 0;
    // An empty path with flag 0 is the root folder itself, and it can be a favourite like any
    // other.
    parameter.path = MString();
    selector->OnFavourites(nullptr);
    Replies({MenuValue(MParameterFileSelector::kFavouriteCommand)});
    EXPECT_EQ(FavouritesFile(), "FavoriteDirectories: Drums=0 " + dir.File("LibOld") + "=1 =0");

    // Choosing one restores its flag and path; the file is not written. The selector then shows
    // the folder, and its posted change writes back the folder's file it selected.
    shown.clear();
    selector->OnFavourites(nullptr);
    // Favourites carry their index as value, so 1 is the second one, LibOld with its flag set.
    Replies({MenuValue(1)});
    EXPECT_EQ(shown, (std::vector<std::string>{"0 1 2 - 10000 "}));
    EXPECT_EQ(parameter.customPath, 1);
    EXPECT_EQ(Str(parameter.path), dir.File("LibOld/x.wav"));

    // Two favourites of one path: Delete removes the later one only.
    parameter.customPath = 0;
    parameter.path = S("Drums");
    MFavouriteDirectories twice;
    // Saved through a separate list, so the selector has to read the file again to know this
    // entry.
    twice.Append(S("drums"), true);
    twice.Save();
    selector->OnFavourites(nullptr);
    // Drums now matches both the first entry and the new drums with flag 1, as case and flag do
    // not count. The last match goes, which leaves the three earlier favourites.
    Replies({MenuValue(MParameterFileSelector::kFavouriteCommand)});
    EXPECT_EQ(FavouritesFile(), "FavoriteDirectories: Drums=0 " + dir.File("LibOld") + "=1 =0");

    // A dismissed menu changes nothing.
    selector->OnFavourites(nullptr);
    Replies({MenuValue(-1)});
    EXPECT_EQ(Str(parameter.path), "Drums");
}

// Two instances (or processes) with their lists read at once: each one's save keeps what the
// other saved in between, additions and removals alike; the data folder comes with the first.
TEST_F(FilePathEditorsTest, FavouritesSavedByTwoInstancesKeepBothChanges)
{
    const MString folder = MFile::GetParentPath(MFavouriteDirectories::GetFilePath());
    RemoveTree(Str(folder)); // earlier cases' favourites
    MFavouriteDirectories seed;
    EXPECT_FALSE(MFile::Exists(folder));
    seed.Append(S("Keep"), false);
    seed.Append(S("Gone"), false);
    seed.Save();
    // Both lists read Keep and Gone before either one saves. If the second were made after the
    // first save, it would already know FromFirst and the test would show nothing.
    MFavouriteDirectories first, second;
    first.Append(S("FromFirst"), true);
    first.Save();
    second.Remove(second.FindMatching(S("Gone")));
    second.Append(S("FromSecond"), false);
    // This list has never seen FromFirst. Its save applies its own two changes, Gone out and
    // FromSecond in, to the file as it stands now; writing its entries as they are would lose
    // FromFirst.
    second.Save();
    EXPECT_EQ(FavouritesFile(), "FavoriteDirectories: Keep=0 FromFirst=1 FromSecond=0");
    EXPECT_EQ(second.GetEntries().size(), 3u) << "the list is the file's after a save";
}

TEST_F(FilePathEditorsTest, AFavouritesFileThatDoesNotLoadIsNotReplaced)
{
    // Damaged contents, and a folder where the file should be: the menu shows none, the new
    // favourite is refused with the reason, and what was there stays.
    MParameterFileSelector* selector = MakeSelector();
    parameter.path = S("Drums");
    const std::string file = Str(MFavouriteDirectories::GetFilePath());
    // The damaged file has to come first: the second round deletes it and puts a folder in its
    // place.
    for (bool folder : {false, true})
    {
        SCOPED_TRACE(folder ? "folder" : "damaged");
        if (folder)
        {
            MFile::DeleteFile(S(file));
            MFile::CreatePath(S(file));
        }
        else
        {
            // The folder may be missing if another test removed it, and an output stream does not
            // create folders.
            MFile::CreatePath(MFile::GetParentPath(S(file)));
            // The stream is a temporary, closed at the end of this statement, so the bytes are in
            // the file before the menu reads it.
            std::ofstream(file, std::ios::trunc) << "\x01\x02 not a settings file";
        }
        shown.clear();
        selector->OnFavourites(nullptr);
        // The second reply closes the error box that the refused command brings up.
        Replies({MenuValue(MParameterFileSelector::kFavouriteCommand), Button(0)});
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0], "10000 ");
        // Searching backwards from position 0 matches at the very start or not at all, so the
        // reason after the line break may vary.
        EXPECT_EQ(shown[1].rfind("The favourites file \"" + file + "\" could not be read, so it was left as it is.\n", 0),
                  0u)
            << shown[1];
        if (folder)
            EXPECT_TRUE(MFile::IsDirectory(S(file)));
        else
            EXPECT_EQ(ReadFileBytes(file), "\x01\x02 not a settings file");
    }
    // The second round leaves a folder where the favourites file belongs. SetUp deletes a file
    // there, not a folder, so it has to go here.
    MFile::RemoveDirectory(S(file));
}
