// The preset management window on the headless window system: its modes, the list (duplicate
// names, search, favourites, auto-open), button states, and its commands with the dialogs
// answered by hooks, checked against the presets file they write.
#include "gui/browsers/dialogs/MPresetWindow.h"

#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/files/MFileSelector.h"

#include "BrowsersFixture.h"
#include "PresetTestTrees.h"
#include "core/errors/MException.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/styles/MTexturedStyle.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"
#include "support/PeakMemory.h"
#include "support/TempDir.h"
#include "support/ZlibRepeats.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

using namespace thrumwell::test;
namespace fs = std::filesystem;

namespace
{
MString WindowText(const std::string& s)
{
    return MString::FromCString(s.c_str());
}

// Stores one number as its settings and counts loads.
class Client : public MPresetClient
{
public:
    bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                    const MString& name) override
    {
        if (!MPresetClient::SavePreset(preset, index, parent, quiet, name))
            return false;
        preset.AddSubItem(MString("Gain"))->SetAttributeDouble(MXMLKey(MString("v")), gain);
        return true;
    }
    bool LoadPreset(MXMLItem& tree, MParameterView*) override
    {
        loaded.push_back(Attr(tree, "name"));
        return true;
    }
    double gain = 0.5;
    std::vector<std::string> loaded;
};

// The presets of a folder item, as the file holds them.
std::string FileListing(const std::string& path, const char* folder = nullptr)
{
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    if (!folder)
        return Names(tree);
    for (MXMLItem* item = tree.GetFirstSubItem(); item; item = item->GetNext())
        if (Attr(*item, "Name") == folder)
            return Names(*item);
    return "<no folder>";
}
} // namespace

// The browsers' fixture: the file dialogs' lists wait for their rows, as a user sees them before
// choosing a file.
class PresetWindowTest : public BrowsersTest
{
protected:
    void Open(const std::string& xml)
    {
        // A new file each time: the manager keeps a file's cache while its stamp is unchanged.
        path = dir.Write("Set" + std::to_string(++opened) + ".presets", xml);
        manager.SetPresetDirectory(&client, MString(), nullptr, WindowText(path));
        window.reset(new MPresetWindow(manager, owner));
        auto& d = window->dialogs;
        d.askText = [this](const MString& title, MString& text) {
            asked.push_back(Str(title));
            if (answers.empty())
                return false;
            text = WindowText(answers.front());
            answers.pop_front();
            return true;
        };
        d.askNameAndInfo = [this](const MString& title, MString& name, MString& info) {
            asked.push_back(Str(title));
            if (answers.size() < 2)
                return false;
            name = WindowText(answers[0]);
            info = WindowText(answers[1]);
            answers.erase(answers.begin(), answers.begin() + 2);
            return true;
        };
        d.askMultiLine = d.askText;
        d.askQuestion = [this](const MString& q) {
            asked.push_back(Str(q));
            return yes;
        };
        d.askAddOrReplace = [this](const MString&) { return addOrReplace; };
        d.showError = [this](const MString& m) { errors.push_back(Str(m)); };
        d.showInformation = [this](const MString& m) { infos.push_back(Str(m)); };
        d.showText = [this](const MString& t, const MString& m) { infos.push_back(Str(t) + ": " + Str(m)); };
        d.chooseFile = [this](const MString& name, const MString&, bool, MString& chosen, MString* info) {
            asked.push_back(Str(name));
            if (chosenFile.empty())
                return false;
            chosen = WindowText(chosenFile);
            if (info)
                *info = WindowText(importInfo);
            return true;
        };
        MSetPresetNameQuery(
            [](MParameterView*, const MString&, MString& name, const MString&, MString& info) {
                if (!nextName)
                    return false;
                name = MString::FromCString(nextName);
                info = MString("from query");
                return true;
            });
        window->Actualise();
    }
    void TearDown() override
    {
        MSetPresetNameQuery(nullptr);
        window.reset();
        BrowsersTest::TearDown();
    }
    // The captions of the list rows.
    std::string Rows()
    {
        std::string out;
        for (int32_t i = 0; i < window->presetList->GetCount(); ++i)
            out += (i ? "," : "") + Str(window->presetList->GetItem(i)->GetText());
        return out;
    }
    MItemTree::MItem* Node(const char* name)
    {
        // Folders only: the root has an empty name of its own.
        std::vector<MTreeItem*> pending{window->rootItem};
        while (!pending.empty())
        {
            auto* node = static_cast<MItemTree::MItem*>(pending.back());
            pending.pop_back();
            if (node != window->rootItem && Str(node->id) == name)
                return node;
            for (const auto& child : node->GetChildren())
                pending.push_back(child.get());
        }
        return nullptr;
    }
    void Select(const char* folder)
    {
        window->SelectNode(folder ? Node(folder) : window->rootItem);
        window->Actualise();
    }
    void SelectRow(int32_t row) { window->presetList->SelectItem(row, false); }
    std::string Caption(MItemTree::MItem* node)
    {
        return Str(static_cast<MPresetFolderItem*>(node)->captionMarkup);
    }

    std::string path;
    Client client;
    MPresetManager manager;
    std::unique_ptr<MPresetWindow> window;
    std::deque<std::string> answers;
    std::vector<std::string> asked, errors, infos;
    bool yes = true;
    int32_t addOrReplace = 3;
    std::string chosenFile, importInfo;
    int opened = 0;
    static inline const char* nextName = nullptr;
};

TEST_F(PresetWindowTest, ModesFollowTheTreeWhenTheWindowIsBuilt)
{
    std::string nineteen = "<Presets>";
    for (int i = 0; i < 19; ++i)
        nineteen += "<Directory Name=\"F" + std::to_string(i) + "\"><Directory Name=\"Sub\"/></Directory>";
    Open(R"(<Presets><preset><Gain/></preset><preset name="Named"/></Presets>)");
    EXPECT_FALSE(window->hasNamedPresets) << "the first preset decides";
    EXPECT_EQ(window->searchEdit, nullptr);
    EXPECT_EQ(window->informationEdit, nullptr);
    EXPECT_EQ(window->renameButton, nullptr);

    Open(nineteen.substr(0, nineteen.size()) + "</Presets>");
    EXPECT_TRUE(window->autoOpen) << "38 folders";
    EXPECT_FALSE(Node("F0")->IsOpen()) << "first-level folders start closed";
    std::string few = "<Presets>";
    for (int i = 0; i < 19; ++i)
        few += "<Directory Name=\"F" + std::to_string(i) + "\"/>";
    Open(few + "<preset name=\"a\"/></Presets>");
    EXPECT_FALSE(window->autoOpen) << "19 folders";
    EXPECT_TRUE(window->hasNamedPresets);
    EXPECT_NE(window->searchEdit, nullptr);
    EXPECT_NE(window->renameButton, nullptr);
}

TEST_F(PresetWindowTest, DuplicateNamesAreRepairedInTheListButViewingWritesNothing)
{
    Open(
        R"(<Presets><preset name="Pad"/><preset name="pad"/><preset name="Pad"/>)"
        R"(<Directory Name="FX"><preset name="FX"/><preset name="FX"/><preset name=""/><preset name=""/><preset name=""/>)"
        R"(<preset name="Bass Z"/><preset name="Bass Z"/></Directory></Presets>)");
    const std::string before = ReadFileBytes(path);
    EXPECT_EQ(Rows(), "Pad,pad A,Pad B");
    Select("FX");
    EXPECT_EQ(Rows(), "FX,FY,Unnamed preset,X,Y,Bass Z,Bass Z A");
    EXPECT_EQ(ReadFileBytes(path), before) << "viewing never writes the presets file";

    // The repaired names reach the file with the next command that saves.
    SelectRow(0);
    window->OnFavourite();
    EXPECT_EQ(FileListing(path, "FX"), "FX,FY,,X,Y,Bass Z,Bass Z A");
}

TEST_F(PresetWindowTest, SearchCountsFavouritesAndAutoOpenShapeTheList)
{
    Open(
        R"(<Presets><preset name="Deep Bass"/><preset name="Lead" info="deep and bass"/><preset name="Bass only"/>)"
        R"(<Directory Name="Randomizer"><preset name="deep bass r"/></Directory><Directory Name="online exchange"/>)"
        R"(<Directory Name="Pads"><preset name="Pad" Favourite="1"/><Directory Name="Soft"><preset name="Bass deep soft"/></Directory></Directory>)"
        R"(</Presets>)");
    EXPECT_EQ(Caption(window->rootItem), "<p singleline=1>Root <alpha value=120><i>(5)")
        << "randomizer left out";
    window->searchEdit->SetText(MString("deep bass"));
    window->Actualise();
    EXPECT_EQ(Rows(), "Deep Bass,Lead,deep bass r,Bass deep soft")
        << "all words, name or information, any case, in the whole subtree";
    EXPECT_EQ(Caption(window->rootItem), "<p singleline=1>Root <alpha value=120><i>(3 of 5)");
    EXPECT_EQ(Caption(Node("Pads")), "<p singleline=1>Pads <alpha value=120><i>(1 of 2)");
    window->searchEdit->SetText(MString("deep|only"));
    window->Actualise();
    EXPECT_EQ(Rows(), "Deep Bass,Lead,Bass only,deep bass r,Bass deep soft");
    EXPECT_FALSE(window->presetList->listBoxFlags & MListBox::ItemsMovable) << "a multi-folder list";
    window->OnClearSearch();
    EXPECT_EQ(Rows(), "Deep Bass,Lead,Bass only");

    window->autoOpen = true;
    Select("Pads");
    EXPECT_EQ(Rows(), "Pad,Bass deep soft") << "auto-open lists the whole subtree";
    Select(nullptr);
    EXPECT_EQ(Rows(), "Deep Bass,Lead,Bass only") << "but not for the root";
    window->autoOpen = false;

    Select("online exchange");
    EXPECT_FALSE(window->folderAddButton->Is(MControl::Enabled)) << "the exchange folder takes no folders";
    EXPECT_FALSE(window->importButton->Is(MControl::Enabled));
    EXPECT_TRUE(window->exportButton->Is(MControl::Enabled));
    Select(nullptr);
    EXPECT_TRUE(window->folderAddButton->Is(MControl::Enabled));

    window->showFavourites = true;
    window->Actualise();
    EXPECT_EQ(window->presetList->GetCount(), 0);
    for (MButton* b : {window->loadButton, window->renameButton, window->replaceButton, window->deleteButton,
                       window->submitButton})
        EXPECT_FALSE(b->Is(MControl::Enabled));
    EXPECT_FALSE(window->folderRenameButton->Is(MControl::Enabled)) << "the root";
    Select("Pads");
    EXPECT_EQ(Rows(), "Pad");
    EXPECT_TRUE(window->loadButton->Is(MControl::Enabled));
    EXPECT_TRUE(window->folderDeleteButton->Is(MControl::Enabled));
    window->showFavourites = false;
    window->sortByName = true;
    Select(nullptr);
    EXPECT_EQ(Rows(), "Bass only,Deep Bass,Lead");

    // The widest row, found without measuring every row, is the widest of all rows measured.
    MTexturedStyle style;
    style.ReadElements(nullptr);
    window->style = &style;
    window->searchEdit->SetText(MString("|"));
    window->Actualise();
    int32_t widest = 0;
    for (int32_t i = 0; i < window->presetList->GetCount(); ++i)
    {
        MCaptionRef caption = window->presetList->GetItem(i)->GetCaption(window->presetList, 0);
        widest = std::max(widest, MMeasureCaptionSize(window->presetList, caption).width);
    }
    EXPECT_EQ(window->presetList->GetCount(), 6);
    EXPECT_EQ(window->GetWidestRow(), widest);
    EXPECT_GT(widest, 0);
    window.reset();
}

TEST_F(PresetWindowTest, FolderCommandsChangeTheFileAndTheTree)
{
    Open(
        R"(<Presets><preset name="a"/><Directory Name="Bass"><preset name="b"/><Directory Name="Deep"/></Directory></Presets>)");
    answers = {"New folder "};
    window->OnAddFolder();
    EXPECT_EQ(FileListing(path), "a,[Bass],[New folder ]") << "the name is taken as entered";
    EXPECT_EQ(Str(window->GetSelectedNode()->id), "New folder ");
    answers = {""};
    window->OnRenameFolder();
    EXPECT_EQ(FileListing(path), "a,[Bass],[]");

    Select("Bass");
    yes = false;
    window->OnDeleteFolder();
    EXPECT_EQ(asked.back(),
              "Are you sure you want to delete the selected folder <cred>Bass</cred> including all its "
              "presets and sub-folders?");
    EXPECT_EQ(FileListing(path), "a,[Bass],[]") << "No changes nothing";
    yes = true;
    window->OnDeleteFolder();
    EXPECT_EQ(FileListing(path), "a,[]");
    EXPECT_EQ(window->GetSelectedNode(), window->rootItem) << "the parent is selected";

    // Close all keeps what lies deeper; Open all opens every depth.
    answers = {"Sub"};
    Select("");
    window->OnAddFolder();
    Node("")->SetOpen(true);
    Node("Sub")->SetOpen(false);
    window->OnCloseAll();
    EXPECT_FALSE(Node("")->IsOpen());
    EXPECT_FALSE(Node("Sub")->IsOpen());
    EXPECT_TRUE(window->rootItem->IsOpen());
    window->OnOpenAll();
    EXPECT_TRUE(Node("")->IsOpen());
    EXPECT_TRUE(Node("Sub")->IsOpen());

    // A presets file that cannot be written: the error shows and the tree returns to the file.
    window->libraryFile.midWrite = [] { throw MException(MString(), MString("disk full")); };
    answers = {"Lost"};
    window->OnAddFolder();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "disk full");
    EXPECT_EQ(Node("Lost"), nullptr);
    EXPECT_EQ(Names(manager.GetPresets()), "a,[]");
    EXPECT_EQ(Names(*manager.GetPresets().GetLastSubItem()), "[Sub]");
    EXPECT_EQ(window->GetSelectedNode(), window->rootItem);
}

TEST_F(PresetWindowTest, StepsWrapAndFavouriteTogglesAway)
{
    Open(R"(<Presets><preset name="r0"/><preset name="r1"/><preset name="r2"/></Presets>)");
    struct Step
    {
        int32_t selected;
        void (MPresetWindow::*command)(MEventPayload*);
        int32_t expected;
    };
    const Step steps[] = {{0, &MPresetWindow::OnPrevious, 2},
                          {0, &MPresetWindow::OnNext, 1},
                          {2, &MPresetWindow::OnNext, 0},
                          {-1, &MPresetWindow::OnNext, 0},
                          {-1, &MPresetWindow::OnPrevious, 1}};
    for (const Step& s : steps)
    {
        SelectRow(s.selected);
        if (s.selected < 0)
            window->presetList->CurrentBinding().Set(-1);
        (window.get()->*s.command)(nullptr);
        EXPECT_EQ(window->presetList->GetSelectedIndex(), s.expected) << s.selected;
        EXPECT_EQ(client.loaded.back(), "r" + std::to_string(s.expected));
    }
    EXPECT_EQ(Str(manager.currentPreset.name), "r1");

    SelectRow(1);
    window->OnFavourite();
    window->OnFavourite();
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    EXPECT_EQ(Attr(*tree.GetFirstSubItem()->GetNext(), "Favourite"), "<none>");
}

TEST_F(PresetWindowTest, PresetCommandsReplaceRenameEditDeleteAndMove)
{
    Open(
        R"(<Presets><Directory Name="A"/><Directory Name="B"/><preset name="Warm" info="soft" Favourite="1" ExchangeIndex="4"><Gain v="1"/></preset>)"
        R"(<preset name="Cold"/><preset name="Last"/></Presets>)");
    SelectRow(0);
    client.gain = 0.25;
    window->OnReplace();
    EXPECT_EQ(asked.back(), "Are you sure you want to replace the selected preset <cred>Warm</cred> ?");
    MXMLItem* warm = window->GetSelectedPreset();
    EXPECT_EQ(Attr(*warm, "info"), "soft");
    EXPECT_EQ(Attr(*warm, "Favourite"), "1");
    EXPECT_EQ(Attr(*warm, "ExchangeIndex"), "<none>");
    EXPECT_EQ(Str(manager.currentPreset.name), "Warm");
    MXMLItem decoded;
    MPresetManager::DecompressPreset(*warm, decoded);
    EXPECT_EQ(Attr(*decoded.FindSubItem(MString("Gain")), "v"), "0.25");

    // Mark-up in a name reaches the question as plain text.
    SelectRow(1);
    window->GetSelectedPreset()->SetAttributeText(MXMLKey(MString("name")), MString("Co<b>ld</b>"));
    yes = false;
    window->OnDelete();
    EXPECT_EQ(asked.back(), "Are you sure you want to delete the selected preset <cred>Cold</cred> ?");
    yes = true;

    answers = {"Frozen", ""};
    window->OnRenamePreset();
    EXPECT_EQ(FileListing(path), "[A],[B],Warm,Frozen,Last");
    answers = {"new information"};
    window->OnEditInformation();
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    EXPECT_EQ(Attr(*tree.GetLastSubItem()->GetPrevious(), "info"), "new information");

    // The last preset dragged onto the first row: before the other presets, after the folders.
    window->MovePreset(2, 0);
    EXPECT_EQ(FileListing(path), "[A],[B],Last,Warm,Frozen");
    // In the sorted view the rows name the preset that moves.
    window->sortByName = true;
    window->Actualise();
    EXPECT_EQ(Rows(), "Frozen,Last,Warm");
    window->MovePreset(0, 1);
    EXPECT_EQ(FileListing(path), "[A],[B],Last,Frozen,Warm") << "Frozen dropped after Last";
    window->sortByName = false;
    window->Actualise();

    SelectRow(2);
    yes = false;
    window->OnDelete();
    EXPECT_EQ(FileListing(path), "[A],[B],Last,Frozen,Warm");
    yes = true;
    window->OnDelete();
    EXPECT_EQ(FileListing(path), "[A],[B],Last,Frozen");

    // Adding: cancelled changes nothing; confirmed makes the new preset current.
    const std::string before = ReadFileBytes(path);
    nextName = nullptr;
    window->OnAddPreset();
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(Names(manager.GetPresets()), "[A],[B],Last,Frozen");
    nextName = "Added";
    window->OnAddPreset();
    EXPECT_EQ(FileListing(path), "[A],[B],Last,Frozen,Added");
    EXPECT_EQ(Str(manager.currentPreset.name), "Added");
}

TEST_F(PresetWindowTest, ImportAddsOrReplacesAndExportRoundTrips)
{
    Open(R"(<Presets><preset name="Mine"/><Directory Name="Bass"><preset name="B"/></Directory></Presets>)");
    const std::string file = dir.File("folder.mpresets");
    chosenFile = file;
    window->OnExport();
    ASSERT_TRUE(fs::exists(file));

    importInfo = "Bank A";
    addOrReplace = 1;
    window->OnImport();
    window->OnImport();
    EXPECT_EQ(FileListing(path), "Mine,[Bass],Mine A,Mine")
        << "the name the view repaired is saved with the second";
    EXPECT_EQ(FileListing(path, "Bass"), "B,B,B");
    EXPECT_EQ(infos.back(), "2 new presets have been added.");
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    EXPECT_EQ(Attr(*tree.GetLastSubItem(), "info"), "Bank A");

    addOrReplace = 3;
    const std::string before = ReadFileBytes(path);
    window->OnImport();
    EXPECT_EQ(ReadFileBytes(path), before) << "Cancel changes nothing";

    addOrReplace = 2;
    importInfo.clear();
    window->OnImport();
    EXPECT_EQ(FileListing(path), "Mine,[Bass]");
    EXPECT_EQ(infos.back(), "The contents have been replaced with 2 new presets.");

    dir.Write("bad.mpresets", "\x01\x02 not a settings tree");
    chosenFile = dir.File("bad.mpresets");
    window->OnImport();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(FileListing(path), "Mine,[Bass]");
}

TEST_F(PresetWindowTest, BackupAndRestoreThroughTheWindow)
{
    TempDir data;
    Open(R"(<Presets><preset name="Mine"/></Presets>)");
    window->userDataFolder = WindowText(data.Path());
    data.Write("Other.presets", R"(<Presets><preset name="x"/></Presets>)");
    chosenFile = dir.File("all.presetbackup");
    window->OnBackup();
    EXPECT_EQ(infos.back(), "Backup: Backup has been successful, processed 1 preset files:\n\nOther.presets");

    data.Write("Other.presets", R"(<Presets><preset name="y"/></Presets>)");
    yes = false;
    window->OnRestore();
    EXPECT_EQ(FileListing(data.File("Other.presets")), "y") << "No restores nothing";
    yes = true;
    window->OnRestore();
    EXPECT_EQ(FileListing(data.File("Other.presets")), "y,x");
    EXPECT_EQ(
        infos.back().rfind("Restore from backup: Restore has been successful, processed 1 preset files:\n\n"
                           "Other.presets\n\nThe files as they were before are kept in ",
                           0),
        0u)
        << infos.back();
}

TEST_F(PresetWindowTest, ShowPresetWindowOpensThenClosesAndReplacesAHiddenWindow)
{
    path = dir.Write("Set.presets", R"(<Presets><preset name="a"/></Presets>)");
    manager.SetPresetDirectory(&client, MString(), nullptr, WindowText(path));
    MInstallPresetWindow();
    manager.presetWindowParent = owner;
    manager.ShowPresetWindow(nullptr);
    system->Pump();
    MPresetWindowLink* first = manager.GetPresetWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsOpen());
    manager.ShowPresetWindow(nullptr);
    EXPECT_EQ(manager.GetPresetWindow(), nullptr) << "an open window closes";
    manager.ShowPresetWindow(nullptr);
    system->Pump();
    auto* shown = static_cast<MControl*>(system->GetForegroundControl());
    ASSERT_NE(dynamic_cast<MPresetWindow*>(shown), nullptr);
    shown->Hide();
    manager.ShowPresetWindow(nullptr);
    system->Pump();
    EXPECT_NE(static_cast<MControl*>(system->GetForegroundControl()), shown) << "a hidden window is replaced";
    EXPECT_TRUE(manager.GetPresetWindow()->IsOpen());

    // A window that cannot be built leaves the one before in place.
    MPresetWindowLink* before = manager.GetPresetWindow();
    static_cast<MControl*>(system->GetForegroundControl())->Hide();
    dir.Write(
        "Set.presets",
        R"(<Presets><preset name="a"/><Directory><preset name="no folder name"/></Directory></Presets>)");
    EXPECT_THROW(manager.ShowPresetWindow(nullptr), MException);
    EXPECT_EQ(manager.GetPresetWindow(), before);
    manager.SetPresetDirectory(&client, MString("Other"), nullptr, MString());
    EXPECT_EQ(manager.GetPresetWindow(), nullptr);
    MPresetManager::createPresetWindow = nullptr;
}

TEST_F(PresetWindowTest, TheCurrentPresetWinsOverTheSavedSelectionOnce)
{
    const std::string xml =
        R"(<Presets><preset name="a"/><Directory Name="Pads"><preset name="p0"/><preset name="p1"/></Directory></Presets>)";
    manager.currentPreset.path = MString("Pads~p1");
    Open(xml);
    EXPECT_EQ(window->GetSelectedNode(), Node("Pads"));
    EXPECT_EQ(Attr(*window->GetSelectedPreset(), "name"), "p1");

    // A saved state that selects the root and its first row.
    Select(nullptr);
    SelectRow(0);
    MXMLItem state;
    window->SaveState(state);
    SelectRow(0);
    window->LoadState(state);
    EXPECT_EQ(Attr(*window->GetSelectedPreset(), "name"), "p1")
        << "the current preset is selected after the state";
    window->LoadState(state);
    EXPECT_EQ(window->GetSelectedNode(), window->rootItem) << "the second time the saved state holds";
    EXPECT_EQ(Attr(*window->GetSelectedPreset(), "name"), "a");
}

TEST_F(PresetWindowTest, APresetDroppedOnAFolderMovesThere)
{
    Open(
        R"(<Presets><preset name="a"/><preset name="b"/><Directory Name="Pads"><preset name="p"/></Directory></Presets>)");
    SelectRow(1);
    MPresetFolderTree* tree = window->folderTree;
    const MPoint overPads{1, tree->contentRect.top +
                                 tree->RowOf(Node("Pads")) * std::max(1, tree->GetItemHeight())};
    EXPECT_FALSE(tree->DragOver(window->presetList, MString("file"), overPads)) << "only presets are taken";
    EXPECT_EQ(window->GetSelectedNode(), window->rootItem);
    EXPECT_TRUE(tree->DragOver(window->presetList, MString("preset"), overPads));
    EXPECT_EQ(window->GetSelectedNode(), Node("Pads")) << "the folder under the pointer is selected";
    EXPECT_TRUE(tree->Drop(window->presetList, MString("preset"), overPads));
    EXPECT_EQ(FileListing(path), "a,[Pads]");
    EXPECT_EQ(FileListing(path, "Pads"), "p,b");
}

TEST_F(PresetWindowTest, HostileImportsAreRefusedAndChangeNothing)
{
    Open(R"(<Presets><preset name="Mine"/></Presets>)");
    const std::string before = ReadFileBytes(path);
    // A zlib stream that inflates to 1 GiB, far beyond any presets file.
    chosenFile = dir.Write("bomb.mpresets", ZeroBomb(int64_t(1) << 30));
    addOrReplace = 2;
    window->OnImport();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(Names(manager.GetPresets()), "Mine");
}

TEST_F(PresetWindowTest, ExportAndImportRunTheFileDialogWhenNoHookChooses)
{
    Open(R"(<Presets><preset name="Mine" info="Author: X"/></Presets>)");
    window->dialogs.chooseFile = nullptr;
    std::vector<std::string> titles;
    auto inDialog = [&](std::function<void(MFileDialog&)> step) {
        return [&, step] {
            auto* dialog = Front<MFileDialog>();
            ASSERT_NE(dialog, nullptr);
            titles.push_back(Str(Native(dialog).title));
            step(*dialog);
        };
    };
    Steps({inDialog([&](MFileDialog& d) {
        d.GoToFolder(WindowText(dir.Path()), false);
        d.GetNameField()->SetText(MString("bank"));
        d.OnOk(nullptr);
    })});
    window->OnExport();
    ASSERT_TRUE(fs::exists(dir.File("bank.mpresets"))) << "the one extension is added";

    Steps({inDialog([&](MFileDialog& d) {
        MEdit* info = nullptr;
        for (MControl* c : d.GetCustomPanel()->GetChildren())
            if (c->GetId() == MString("Info"))
                info = dynamic_cast<MEdit*>(c);
        ASSERT_NE(info, nullptr);
        info->SetText(MString("Bank A"));
        ASSERT_TRUE(d.GetSelector()->GetList()->SelectName(MString("bank.mpresets")));
        d.OnOk(nullptr);
    })});
    addOrReplace = 1;
    window->OnImport();
    EXPECT_EQ(FileListing(path), "Mine,Mine");
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    EXPECT_EQ(Attr(*tree.GetLastSubItem(), "info"), "Bank AAuthor: X");
    EXPECT_EQ(titles, (std::vector<std::string>{"Export a preset directory", "Import a preset directory"}));
}

TEST_F(PresetWindowTest, AStoredPresetThatInflatesPastTheBoundIsRefusedWithItsError)
{
    // About 130 kB of file holding one preset whose settings inflate to 128 MiB of zeros.
    const std::string packed = ZlibOfRepeats("", std::string(64, '\0'), int64_t(2) << 20, "");
    MXMLItem root(MString("Presets"));
    root.AddSubItem(MString("preset"))->SetAttributeText(MXMLKey(MString("name")), MString("r0"));
    MXMLItem* bomb = root.AddSubItem(MString("preset"));
    bomb->SetAttributeText(MXMLKey(MString("name")), MString("bomb"));
    bomb->SetAttributeInt(MXMLKey(MString("compressed")), 1);
    bomb->GetValue().SetBlock(packed.data(), int64_t(packed.size()), true);
    const std::string made = dir.File("made.presets");
    root.SaveFile(WindowText(made), false);
    Open(ReadFileBytes(made));
    const std::string before = ReadFileBytes(path);
    ASSERT_EQ(Rows(), "r0,bomb");

    const MeasuredRun run = RunMeasured([&] {
        SelectRow(1);
        window->OnLoad();
        return errors == std::vector<std::string>{"Decompressed data exceeds the allowed size."} &&
                       client.loaded.empty()
                   ? 0
                   : 1;
    });
    EXPECT_EQ(run.code, 0) << "the bound's error is shown and nothing is loaded";
    EXPECT_LT(run.peakGrowthBytes, int64_t(112) << 20) << (run.peakGrowthBytes >> 20) << " MiB";
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(PresetWindowTest, TheListOpensWithoutASelectionAndCommandsWaitForAChosenPreset)
{
    Open(R"(<Presets><preset name="r0"/><preset name="r1"/></Presets>)");
    const std::string before = ReadFileBytes(path);
    EXPECT_EQ(window->presetList->GetSelectedIndex(), -1);
    window->Actualise();
    EXPECT_EQ(window->presetList->GetSelectedIndex(), -1) << "laying out again chooses nothing";
    answers = {"renamed", "info"};
    for (void (MPresetWindow::*command)(MEventPayload*) :
         {&MPresetWindow::OnLoad, &MPresetWindow::OnReplace, &MPresetWindow::OnRenamePreset,
          &MPresetWindow::OnDelete, &MPresetWindow::OnFavourite})
        (window.get()->*command)(nullptr);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(client.loaded.empty());
    EXPECT_EQ(ReadFileBytes(path), before);
    // A chosen row is what the commands act on.
    SelectRow(1);
    window->OnLoad();
    EXPECT_EQ(client.loaded, std::vector<std::string>{"r1"});
}

TEST_F(PresetWindowTest, BackupTextsNameTheMakerWhoseFolderTheyCover)
{
    Open(R"(<Presets><preset name="r0"/></Presets>)");
    std::vector<std::string> titles;
    window->dialogs.chooseFile = [&](const MString&, const MString& title, bool, MString& chosen, MString*) {
        titles.push_back(Str(title));
        chosen = WindowText(dir.File("none.presetbackup"));
        return titles.size() > 1; // the backup is cancelled, the restore chosen
    };
    yes = false;
    window->OnBackup();
    window->OnRestore();
    const std::string maker = MGetProductVendorName();
    ASSERT_EQ(maker, Str(MFile::GetFileName(MModule::GetSystemPath(MSystemFolders::UserData))))
        << "the user data folder carries the maker's name";
    EXPECT_EQ(titles, (std::vector<std::string>{"Backup presets for all " + maker + " software",
                                                "Restore presets from backup for all " + maker + " software"}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Are you sure you want to replace all preset files for every " + maker +
                            " software with the contents of the backup?");
}
