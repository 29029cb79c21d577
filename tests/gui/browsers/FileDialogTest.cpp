// The file dialog shown as the product shows it (ShowAsync) over a temporary folder: the
// overwrite question (No keeps the dialog open and the file untouched), OK without a usable
// choice, names and the filter's one extension, the path field, and the saved state that a
// second dialog of the same name brings back after OK but not after Cancel.

#include "BrowsersFixture.h"

#include "core/containers/MFileTypeList.h"
#include "gui/browsers/dialogs/MDirectoryDialog.h"
#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/directory/MDirectoryTree.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/browsers/tree/MDirectoryNode.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"

#include <filesystem>

using namespace thrumwell::test;

// Runs the file dialog through scripted steps. A test makes a dialog, Show opens it and hands back
// a result to be read after Play, and Play works through a list of steps and answers, each acting
// on the window that is in front at that moment. A step that raises a question box or a menu has
// to end there, because the next item in the list answers it. What the boxes said collects in
// boxTexts, and the files come from the temporary folder that SetUp fills.
class FileDialogTest : public BrowsersTest
{
protected:
    void SetUp() override
    {
        BrowsersTest::SetUp();
        MFile::CreatePath(S(dir.File("Drums")));
        // The content is read back after the overwrite questions, so a dialog that wrote to the
        // file itself would show up as a difference.
        Touch(dir.File("a.settings"), "original");
        Touch(dir.File("b.settings"));
        // Drums holds one file of each type, so the row listed there tells which filter is in
        // force.
        Touch(dir.File("Drums/take.csv"));
        Touch(dir.File("Drums/kit.settings"));
        settings.Add(MString("Settings files"), MString("settings"));
        two.Add(MString("Settings files"), MString("settings"));
        two.Add(MString("CSV files"), MString("csv"));
    }
    MFileDialog* Dialog() { return Front<MFileDialog>(); }
    // Wraps a step so that the dialog is looked up when the step runs, not when the list for Play
    // is built. If another window is in front, the fatal check leaves this lambda alone: the test
    // fails, but its body goes on after Play.
    std::function<void()> InDialog(std::function<void(MFileDialog&)> step)
    {
        return [this, step] {
            MFileDialog* dialog = Dialog();
            ASSERT_NE(dialog, nullptr) << "the file dialog was expected in front";
            step(*dialog);
        };
    }
    // Joins the shown names with a space after each one, so two files give "a.settings b.settings
    // " and an empty list gives an empty text. It reads the display text, so an extension that the
    // list hides is missing here too.
    std::string Files(MFileDialog& dialog)
    {
        std::string text;
        MFileListBox* list = dialog.GetSelector()->GetList();
        for (int32_t i = 0; i < list->GetCount(); ++i)
            text += Str(list->GetRow(i)->displayText) + " ";
        return text;
    }

    // Dialogs get these lists by address. As fixture members they outlive any dialog on a test's
    // stack. The first holds one type and the second two, which decides whether a dialog has a
    // filter button.
    MFileTypeList settings, two;
};

// The file and folder dialogs are plain dialogs: under a window manager they take its title
// bar in place of their drawn one, without one they keep theirs.
TEST_F(FileDialogTest, FileAndFolderDialogsTakeTheDesktopsTitleBarWhereTheDesktopDecorates)
{
    // A named local, so it lasts until the test ends; an unnamed temporary would be gone before
    // the windows open.
    const TexturedStyleOn textured(root.get(), owner);
    ExpectDesktopTitleBars([this] {
        // Both dialogs are made on the heap because their pointers leave the lambda in its result;
        // locals would be destroyed by then.
        auto* file = new MFileDialog(owner, MString("OpenSettings"), false, MString("Open settings"),
                                     &settings, S(dir.Path()), 62);
        auto* folder = new MDirectoryDialog(owner, S("Samples"), S("Pick a folder"), S(dir.Path()), true);
        for (MControl* dialog : {static_cast<MControl*>(file), static_cast<MControl*>(folder)})
        {
            dialog->SetFlag(MControl::AutoSaveState, false);
            dialog->ShowNative();
        }
        return OpenedWindows{{file, folder}, {}};
    });
}

TEST_F(FileDialogTest, SavingOverAnExistingFileAsksAndNoKeepsTheDialogOpen)
{
    MFileDialog dialog(owner, MString("SaveSettings"), true, MString("Save settings"), &settings,
                       S(dir.Path()), 62);
    EXPECT_EQ(dialog.GetId(), MString("File_SaveSettings"));
    EXPECT_EQ(dialog.GetFilterButton(), nullptr) << "one type: no filter button";
    int32_t stillOpen = 0;
    auto result = Show(dialog);
    Play({InDialog([](MFileDialog& d) {
              // Typed without an extension. The single type completes it to a.settings, which
              // exists, so OK has something to ask about.
              d.GetNameField()->SetText(MString("a"));
              d.OnOk(nullptr); // asks: the next step answers
          }),
          No(), InDialog([&](MFileDialog& d) {
              // Proves that the step between the two answers ran. Its own expectations could not
              // report that, as they would be skipped with it.
              ++stillOpen;
              EXPECT_EQ(Str(d.GetNameField()->GetText()), "a") << "the content stays";
              d.OnOk(nullptr);
          }),
          Yes()});
    // 1 stands for an accepted dialog; a cancelled one gives 2, as a later test checks.
    EXPECT_EQ(*result, 1);
    EXPECT_EQ(stillOpen, 1);
    // One text for each press of OK. The check is fatal because the next line reads the first
    // element.
    ASSERT_EQ(boxTexts.size(), 2u);
    // The question names the full path with the extension added, not the "a" that was typed.
    EXPECT_EQ(boxTexts[0], "Are you sure you want to rewrite the file?<p><p singleline=1><cred>" +
                               dir.File("a.settings") + "</cred>");
    EXPECT_EQ(Str(dialog.GetChosenPath()), dir.File("a.settings"));
    EXPECT_EQ(ReadFileBytes(dir.File("a.settings")), "original") << "the dialog itself writes nothing";
}

TEST_F(FileDialogTest, DoubleClickOnAnExistingFileAsksTooAndANewNameDoesNot)
{
    MFileDialog dialog(owner, MString("SaveSettings"), true, MString("Save"), &settings, S(dir.Path()), 62);
    auto result = Show(dialog);
    Play({InDialog([](MFileDialog& d) {
              MFileListBox* list = d.GetSelector()->GetList();
              // Rows are found by the full file name, although this list shows the file as "b".
              ASSERT_TRUE(list->SelectName(MString("b.settings")));
              d.OnFileActivated(nullptr);
          }),
          No(), InDialog([](MFileDialog& d) {
              EXPECT_EQ(Str(d.GetNameField()->GetText()), "b") << "shown without the filter's extension";
              // Typed with the extension: it is added once more, a new file, no question.
              d.GetNameField()->SetText(MString("b.settings"));
              d.OnOk(nullptr);
          })});
    EXPECT_EQ(*result, 1);
    // The one question came from the double-click. The name accepted afterwards,
    // b.settings.settings, is not in the folder, so OK ended the dialog unasked.
    EXPECT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(Str(dialog.GetFileName()), "b.settings.settings");
}

TEST_F(FileDialogTest, OkNeedsAFileAndWithoutFiltersEveryFileIsListed)
{
    // Without a type list names are shown in full and nothing is added to the chosen name.
    MFileDialog dialog(owner, MString("Open"), false, MString("Open"), nullptr, S(dir.Path()), 62);
    EXPECT_EQ(dialog.GetFilterButton(), nullptr);
    auto result = Show(dialog);
    Play({InDialog([this](MFileDialog& d) {
              EXPECT_EQ(Files(d), "a.settings b.settings ");
              d.GoToFolder(MString("Drums"), false);
              // The field gives the folder relative to the root that the dialog was opened with,
              // not the full path.
              EXPECT_EQ(Str(d.GetPathField()->GetText()), "Drums");
              EXPECT_EQ(Files(d), "kit.settings take.csv ");
              // kit.settings is the first row, and the list still holds it when OK is pressed. OK
              // finds no such file and says so instead of ending the dialog with a path that leads
              // nowhere.
              std::filesystem::remove(dir.File("Drums/kit.settings")); // gone behind the list's back
              d.OnOk(nullptr);
          }),
          Press(0), InDialog([](MFileDialog& d) {
              // Lists the folder again with take.csv as the current file, so that this OK has an
              // existing file to return.
              d.GetSelector()->RefreshFileList(MString("take.csv"));
              d.OnOk(nullptr);
          })});
    EXPECT_EQ(*result, 1);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0], "You have to select a file.");
    EXPECT_EQ(Str(dialog.GetChosenPath()), dir.File("Drums/take.csv"));
    MXMLItem state(MString("s"));
    dialog.SaveState(state);
    // With no types there is no filter choice to keep, so the attribute is absent rather than 0.
    // The file name is saved all the same, with its extension.
    EXPECT_EQ(state.FindValue(MXMLKey(MString("filterindex"))), nullptr);
    EXPECT_EQ(Str(state.GetAttributeText(MXMLKey(MString("FileName")), MString())), "take.csv");
}

// Three dialogs named Shared follow one another and the order matters: the first is accepted, the
// second is cancelled after changes, and the third must still show what the first one left.
TEST_F(FileDialogTest, TheStateOfTheLastOkComesBackInTheNextDialogOfThatName)
{
    {
        MFileDialog dialog(owner, MString("Shared"), true, MString("Save"), &two, S(dir.Path()), 62);
        ASSERT_NE(dialog.GetFilterButton(), nullptr);
        EXPECT_EQ(Str(dialog.GetFilterButton()->GetCaptionRef().GetText()), "Settings files (settings)");
        std::vector<std::string> entries;
        auto result = Show(dialog);
        Play({InDialog([](MFileDialog& d) {
                  d.GoToFolder(MString("Drums"), false);
                  d.OnFilter(nullptr); // the menu: the next step chooses
              }),
              [&] {
                  // The menu is in front now, so this step cannot go through InDialog, which
                  // expects the file dialog there.
                  auto* menu = Front<MPopupMenuList>();
                  ASSERT_NE(menu, nullptr);
                  for (int32_t i = 0; i < menu->GetCount(); ++i)
                      entries.push_back(std::to_string(menu->GetMenuItem(i)->GetValue()));
                  // Position and value agree in this menu, so 1 is the CSV type either way.
                  menu->Choose(1);
              },
              InDialog([this](MFileDialog& d) {
                  EXPECT_EQ(d.GetFilterIndex(), 1);
                  EXPECT_EQ(Files(d), "take ") << "one csv file, shown without the extension";
                  // No such file exists, so OK asks nothing. The path is built from the folder,
                  // this name and the extension of the chosen type: Drums, export and csv give
                  // Drums/export.csv.
                  d.GetNameField()->SetText(MString("export"));
                  d.OnOk(nullptr);
              })});
        EXPECT_EQ(*result, 1);
        EXPECT_EQ(Str(dialog.GetChosenPath()), dir.File("Drums/export.csv"));
        EXPECT_EQ(entries, (std::vector<std::string>{"0", "1"})) << "one entry per type, valued by its index";
    }
    // Cancelled after moving elsewhere: nothing is written.
    {
        MFileDialog dialog(owner, MString("Shared"), true, MString("Save"), &two, S(dir.Path()), 62);
        auto result = Show(dialog);
        Play({InDialog([](MFileDialog& d) {
            EXPECT_EQ(Str(d.GetPathField()->GetText()), "Drums");
            // Folder and filter both change before Cancel, so a state saved by mistake would
            // differ from the first dialog's in both.
            d.GoToFolder(MString(), false);
            // Called directly with a type's index, the same value a menu entry carries, so no menu
            // opens and no extra step is needed.
            d.OnFilterChosen(0);
            d.GetCancelButton()->Click(MPoint{});
        })});
        EXPECT_EQ(*result, 2);
    }
    MFileDialog dialog(owner, MString("Shared"), true, MString("Save"), &two, S(dir.Path()), 62);
    // Filled while the dialog is open and compared after it has closed. The starting values differ
    // from the expected ones, so a step that never ran is noticed.
    std::string folder, name, filter;
    int32_t index = -1;
    Show(dialog);
    Play({InDialog([&](MFileDialog& d) {
        folder = Str(d.GetCurrentFolder());
        name = Str(d.GetNameField()->GetText());
        index = d.GetFilterIndex();
        filter = Str(d.GetFilterButton()->GetCaptionRef().GetText());
        d.GetCancelButton()->Click(MPoint{});
    })});
    EXPECT_EQ(folder, dir.File("Drums"));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(filter, "CSV files (csv)");
    EXPECT_EQ(name, "export") << "restored without the filter's extension, so it is not doubled";

    // A saved filter index beyond the caller's list falls back to the first type.
    MXMLItem state(MString("s"));
    // Two types allow the indexes 0 and 1. The dialog stands at 1 before this load, so the 0 found
    // afterwards cannot be left over from before.
    state.SetAttributeText(MXMLKey(MString("filterindex")), MString("7x"));
    dialog.LoadState(state);
    EXPECT_EQ(dialog.GetFilterIndex(), 0);
    state.SetAttributeText(MXMLKey(MString("filterindex")), MString("-1"));
    dialog.LoadState(state);
    EXPECT_EQ(dialog.GetFilterIndex(), 0);
}

TEST_F(FileDialogTest, ThePathFieldMovesInsideTheRootOrAcrossTheWholeFileSystem)
{
    // This dialog is never shown: the path field and its handler work without a window, so no
    // steps are needed.
    MFileDialog rooted(owner, MString("Rooted"), false, MString("Open"), nullptr, S(dir.Path()), 62);
    rooted.GetPathField()->SetText(MString("Drums"));
    rooted.OnPathEnter(nullptr);
    EXPECT_EQ(Str(rooted.GetCurrentFolder()), dir.File("Drums"));
    rooted.GetPathField()->SetText(MString("missing"));
    rooted.OnPathEnter(nullptr);
    EXPECT_EQ(Str(rooted.GetCurrentFolder()), dir.File("Drums")) << "a missing folder changes nothing";
    EXPECT_EQ(Str(rooted.GetPathField()->GetText()), "missing") << "and the typed text stays";

    // The whole file system: a full path moves there, and the next dialog of the name opens there.
    {
        MFileDialog whole(owner, MString("Whole"), false, MString("Open"), nullptr, MString(), 62);
        auto result = Show(whole);
        Play({InDialog([this](MFileDialog& d) {
            d.GetPathField()->SetText(S(dir.File("Drums")));
            d.OnPathEnter(nullptr);
            EXPECT_EQ(Str(d.GetCurrentFolder()), dir.File("Drums"));
            // The state is kept after OK, and OK needs a file, so one has to be picked for the
            // next dialog to have something to restore.
            ASSERT_TRUE(d.GetSelector()->GetList()->SelectName(MString("take.csv")));
            d.OnOk(nullptr);
        })});
        EXPECT_EQ(*result, 1);
    }
    // The name Whole is what ties this dialog to the one before; no folder or file is passed in.
    MFileDialog again(owner, MString("Whole"), false, MString("Open"), nullptr, MString(), 62);
    std::string folder, file;
    Show(again);
    Play({InDialog([&](MFileDialog& d) {
        folder = Str(d.GetCurrentFolder());
        file = Str(d.GetFileName());
        d.GetCancelButton()->Click(MPoint{});
    })});
    EXPECT_EQ(folder, dir.File("Drums"));
    EXPECT_EQ(file, "take.csv");
}

TEST_F(FileDialogTest, AFileDroppedOnTheWindowIsShownAndADoubleClickOnItChoosesIt)
{
    MFileDialog dialog(owner, MString("Drop"), false, MString("Open"), nullptr, S(dir.Path()), 62);
    // Declared outside the steps because the message of the last check tells where the click went.
    MPoint row;
    auto result = Show(dialog);
    Play({InDialog([&](MFileDialog& d) {
              MFileListBox* list = d.GetSelector()->GetList();
              const MRect shown = list->visibleRect;
              // The pointer is put over the middle of the list before the files are dropped.
              system->InjectMove(&d, (shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
              // The outcome is read in the next step, which leaves room for the injected events to
              // be handled in between.
              system->InjectDropFiles(&d, {S(dir.File("Drums/take.csv"))});
          }),
          InDialog([&](MFileDialog& d) {
              EXPECT_EQ(Str(d.GetCurrentFolder()), dir.File("Drums"));
              EXPECT_EQ(Str(d.GetFileName()), "take.csv");
              MFileListBox* list = d.GetSelector()->GetList();
              const MRect item = list->GetItemRect(list->GetSelectedIndex());
              // Rows are placed in the list's own coordinates.
              row = MPoint{list->windowPosition.x + item.left + 8,
                           list->windowPosition.y + (item.top + item.bottom) / 2};
              // Down, up, down, up on one spot with no move between them: two clicks that make one
              // double-click.
              for (bool down : {true, false, true, false})
                  system->InjectButton(&d, 0, down, row.x, row.y);
          })});
    EXPECT_EQ(*result, 1) << "the double-click ends the dialog at " << row.x << "," << row.y;
    EXPECT_EQ(Str(dialog.GetChosenPath()), dir.File("Drums/take.csv"));
}
