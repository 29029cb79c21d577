// The file list: which files of a folder it lists and in what order, names shown without a
// single filter extension, listing on its worker (a slow folder arrives later, a newer folder
// wins), and the Delete and Rename commands with their questions, refusals and failures.

#include "BrowsersFixture.h"

#include "core/containers/MFileTypeList.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"

#include <chrono>
#include <filesystem>
#include <thread>

using namespace thrumwell::test;

namespace
{
std::vector<std::string> Shown(const MFileListBox& list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        out.push_back(Str(list.GetRow(i)->displayText));
    return out;
}
} // namespace

class FileListTest : public BrowsersTest
{
protected:
    void SetUp() override
    {
        BrowsersTest::SetUp();
        list = new MFileListBox(owner, MString("FileList"), false);
    }
    MFileListBox* list = nullptr;
};

TEST_F(FileListTest, ListsAcceptedFilesInNaturalOrderOfTheirShownNames)
{
    for (const char* name :
         {"10 b.wav", "9 b.wav", "a.wav", "b10.wav", "b9.wav", "notes.txt", "Take.wav", "take.WAV"})
        Touch(dir.File(name));
    MFile::CreatePath(S(dir.File("folder.wav")));
    Touch(dir.File(".hidden.wav")); // hidden on Linux

    // No types: every file, with its extension; folders are not files.
    list->SetDirectory(S(dir.Path()), nullptr);
    std::vector<std::string> shown = Shown(*list);
    // Numbers count by value wherever both names hold them ("b9" before "b10").
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 6),
              (std::vector<std::string>{"9 b.wav", "10 b.wav", "a.wav", "b9.wav", "b10.wav", "notes.txt"}));
    // Names equal but for case keep the order of the folder listing.
    const bool upperFirst = shown[6] == "Take.wav";

    // One extension in all: names without it.
    MFileTypeList wav;
    wav.Add(MString("Wave"), MString("wav"));
    list->SetDirectory(S(dir.Path()), &wav);
    const std::vector<std::string> cases =
        upperFirst ? std::vector<std::string>{"Take", "take"} : std::vector<std::string>{"take", "Take"};
    EXPECT_EQ(Shown(*list), (std::vector<std::string>{"9 b", "10 b", "a", "b9", "b10", cases[0], cases[1]}));

    // A type without extensions before the one extension: every file, all shown without it.
    MFileTypeList any;
    any.Add(MString("All"), MString());
    any.Add(MString("Wave"), MString("wav"));
    list->SetDirectory(S(dir.Path()), &any);
    EXPECT_EQ(Shown(*list),
              (std::vector<std::string>{"9 b", "10 b", "a", "b9", "b10", "notes", cases[0], cases[1]}));

    // Two extensions: full names; the current row index is kept and clamped.
    MFileTypeList two;
    two.Add(MString("Audio"), MString("wav;txt"));
    list->SelectItem(7, false);
    list->SetDirectory(S(dir.Path()), &two);
    EXPECT_EQ(list->GetCount(), 8);
    EXPECT_EQ(list->GetSelectedIndex(), 7);
    list->SetDirectory(S(dir.File("missing")), &two);
    EXPECT_EQ(list->GetCount(), 0) << "a folder that cannot be listed gives an empty list";
    EXPECT_EQ(Str(list->GetSelectedPath()), "");

    // The saved state names the current file with its extension.
    list->SetDirectory(S(dir.Path()), &wav);
    ASSERT_TRUE(list->SelectName(MString("a.wav")));
    MXMLItem state(MString("FileList"));
    list->SaveState(state);
    EXPECT_EQ(Str(state.GetAttributeText(MXMLKey(MString("selected")), MString())), "a.wav");
    EXPECT_EQ(Str(list->GetSelectedPath()), dir.File("a.wav"));
    list->SelectItem(0, false);
    list->LoadState(state);
    EXPECT_EQ(Str(list->GetSelectedFileName()), "a.wav");
}

TEST_F(FileListTest, ASlowListingArrivesLaterAndANewerFolderWins)
{
    TempDir big, small;
    for (int i = 0; i < 3000; ++i)
        Touch(big.File("take " + std::to_string(i) + ".wav"));
    Touch(small.File("only.wav"));

    MFileListBox::listingWaitMilliseconds = 0; // every listing arrives through the queue
    {
        IconGate gate;
        list->SetShowImages(true);
        list->SetDirectory(S(big.Path()), nullptr);
        EXPECT_TRUE(list->IsListing());
        EXPECT_EQ(list->GetCount(), 0) << "the old rows go at once";
        EXPECT_FALSE(list->SelectName(MString("take 2999.wav"))) << "remembered until the rows are there";
        gate.Open();
        ASSERT_TRUE(list->WaitForListing(20000));
        list->SetShowImages(false);
    }
    EXPECT_EQ(list->GetCount(), 3000);
    EXPECT_EQ(Str(list->GetSelectedFileName()), "take 2999.wav");
    Deliver(); // the posted notice finds nothing left to apply
    EXPECT_EQ(list->GetCount(), 3000);

    // Asked for the big folder, then the small one at once: only the small one is shown, also
    // after every posted notice has been delivered.
    list->SetDirectory(S(big.Path()), nullptr);
    list->SetDirectory(S(small.Path()), nullptr);
    for (int i = 0; i < 2000 && list->IsListing(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Deliver();
    }
    Deliver();
    EXPECT_EQ(Shown(*list), (std::vector<std::string>{"only.wav"}));

    // A list destroyed while its worker lists goes without waiting for the rows.
    list->SetDirectory(S(big.Path()), nullptr);
    delete list;
    list = nullptr;
    Deliver();
}

TEST_F(FileListTest, DeleteAsksWithNoAsDefaultAndRemovesOnlyAfterTheFileWent)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        Touch(dir.File(name));
    MFileTypeList wav;
    wav.Add(MString("Wave"), MString("wav"));
    list->SetDirectory(S(dir.Path()), &wav);

    // No: nothing happens, but the key counts as handled.
    list->SelectItem(2, false);
    EXPECT_TRUE(list->OnDeleteKey());
    Play({No()});
    EXPECT_TRUE(std::filesystem::exists(dir.File("c.wav")));
    EXPECT_EQ(list->GetCount(), 3);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0], "Are you sure you want to delete the file?<p><p singleline=1><cred>c</cred>");

    // Yes on the last row: the file goes, the row before becomes current.
    EXPECT_TRUE(list->DeleteSelectedFile());
    EXPECT_TRUE(std::filesystem::exists(dir.File("c.wav"))) << "nothing before the answer";
    Play({Yes()});
    EXPECT_FALSE(std::filesystem::exists(dir.File("c.wav")));
    EXPECT_EQ(Shown(*list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list->GetSelectedIndex(), 1);

    // The file went behind the list's back: the error box, and the row stays.
    std::filesystem::remove(dir.File("b.wav"));
    EXPECT_TRUE(list->DeleteSelectedFile());
    Play({Yes(), Press(0)});
    ASSERT_EQ(boxTexts.size(), 4u);
    EXPECT_NE(boxTexts[3].find("b.wav"), std::string::npos) << boxTexts[3];
    EXPECT_EQ(list->GetCount(), 2);

    // A name with mark-up characters is shown as text, not read as mark-up.
    Touch(dir.File("<b>x.wav"));
    list->SetDirectory(S(dir.Path()), &wav);
    list->SelectItem(0, false);
    ASSERT_EQ(Str(list->GetSelectedFileName()), "<b>x.wav");
    list->DeleteSelectedFile();
    Play({No()});
    EXPECT_NE(boxTexts.back().find("&lt;b&gt;x"), std::string::npos) << boxTexts.back();

    // The only row: after Delete the list is empty and a further Delete asks nothing.
    TempDir one;
    Touch(one.File("solo.wav"));
    list->SetDirectory(S(one.Path()), &wav);
    EXPECT_TRUE(list->DeleteSelectedFile());
    Play({Yes()});
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_FALSE(list->DeleteSelectedFile());
}

TEST_F(FileListTest, RenamePutsTheSingleExtensionBackAndKeepsTheRenamedRowCurrent)
{
    for (const char* name : {"take.wav", "zulu.wav", "busy.wav"})
        Touch(dir.File(name));
    MFileTypeList wav;
    wav.Add(MString("Wave"), MString("wav"));
    list->SetDirectory(S(dir.Path()), &wav);
    list->AddFileCommands(nullptr, false);
    auto* renameButton = dynamic_cast<MButton*>(list->GetChildren()[list->GetChildren().size() - 2]);
    ASSERT_NE(renameButton, nullptr);
    EXPECT_EQ(renameButton->GetId(), MString("rename"));

    ASSERT_TRUE(list->SelectName(MString("take.wav")));
    renameButton->Click(MPoint{});
    Play({Answer("  take 2 ")});
    ASSERT_EQ(dialogTitles.size(), 1u);
    EXPECT_EQ(dialogTitles[0], "Rename file \"take\" to");
    EXPECT_TRUE(std::filesystem::exists(dir.File("take 2.wav")));
    EXPECT_EQ(Str(list->GetSelectedFileName()), "take 2.wav");
    EXPECT_EQ(Shown(*list), (std::vector<std::string>{"busy", "take 2", "zulu"}));

    // The extension typed as well is added once more.
    list->OnRename(nullptr);
    Play({Answer("zz.wav")});
    EXPECT_TRUE(std::filesystem::exists(dir.File("zz.wav.wav")));
    EXPECT_EQ(list->GetSelectedIndex(), 2);

    // A failed rename (the file is gone) shows the error and keeps the row's name.
    list->SelectItem(0, false);
    std::filesystem::remove(dir.File("busy.wav"));
    list->OnRename(nullptr);
    Play({Answer("other"), Press(0)});
    EXPECT_EQ(Str(list->GetRow(0)->name), "busy.wav");
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.wav")));
}

TEST_F(FileListTest, TheWidestRowIsMeasuredOnceAndIsTheWidestOfAll)
{
    // Narrow letters that make long names, wide ones that make short names wider, the widest
    // row late in the listing, with file images and without.
    for (const char* name :
         {"iiiiiiiiiiiiiiii.wav", "WWWWWWWW.wav", "a.wav", "b.txt", "zzWWWWWWWWM.wav", "lll.wav"})
        Touch(dir.File(name));
    // Another font: the listing's character widths are measured again.
    MTexturedStyle textured;
    textured.ReadElements(nullptr);
    for (bool images : {false, true})
    {
        SCOPED_TRACE(images ? "images" : "plain");
        auto* shown = new MFileListBox(owner, MString("Measured"), images);
        for (MStyle* style : {static_cast<MStyle*>(nullptr), static_cast<MStyle*>(&textured)})
        {
            shown->style = style;
            shown->SetDirectory(S(dir.Path()), nullptr);
            int32_t widest = 0;
            for (int32_t i = 0; i < shown->GetCount(); ++i)
            {
                MCaptionRef caption = shown->GetRow(i)->GetCaption(shown, 0);
                widest = std::max(widest, MMeasureCaptionSize(shown, caption).width);
            }
            EXPECT_EQ(shown->widestRowWidth, widest) << (style ? "textured" : "default");
            const int32_t client = shown->clientRect.right - shown->clientRect.left + 1;
            EXPECT_EQ(shown->GetColumnCount(), std::clamp(client / (widest + 20), 1, shown->GetCount()));
        }
        shown->style = nullptr;
        delete shown;
    }
}
