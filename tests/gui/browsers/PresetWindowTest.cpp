// The preset management window on the headless window system: its modes, the list (duplicate
// names, search, favourites, auto-open), button states, and its commands with their boxes and
// dialogs answered as a user answers them (names through the test's GUI services), checked
// against the presets file they write; answers that come after the window went do nothing.
#include "gui/browsers/dialogs/MPresetWindow.h"

#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/files/MFileSelector.h"

#include "BrowsersFixture.h"
#include "core/errors/MException.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/styles/MTexturedStyle.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetLibraryFile.h"
#include "plugin/presets/MPresetManager.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"
#include "support/GoldenImage.h"
#include "support/PeakMemory.h"
#include "support/TempDir.h"
#include "support/ZlibRepeats.h"
#include "tests/plugin/presets/PresetTestTrees.h"

#include <gtest/gtest.h>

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
        // The base class saves first, and its refusal is passed on before the Gain item is added,
        // so a refused save carries no settings from this client. The number written here is what
        // the replace test later reads back as 0.25 after unpacking the preset.
        if (!MPresetClient::SavePreset(preset, index, parent, quiet, name))
            return false;
        preset.AddSubItem(MString("Gain"))->SetAttributeDouble(MXMLKey(MString("v")), gain);
        return true;
    }
    bool LoadPreset(MXMLItem& tree, MParameterView*) override
    {
        // The settings themselves are ignored; the name alone is noted, in the order of loading.
        // Tests read the last entry to see which preset a command loaded, and an empty vector to
        // prove that nothing was loaded.
        loaded.push_back(Attr(tree, "name"));
        return true;
    }
    double gain = 0.5;
    std::vector<std::string> loaded;
};

// The presets of a folder item, as the file holds them.
std::string FileListing(const std::string& path, const char* folder = nullptr)
{
    // The file is read from disk into a tree of its own at each call, so the checks see what was
    // really written and not what the manager holds in memory. Folders are looked for at the top
    // level alone. A missing folder gives "<no folder>", which keeps it apart from an empty one,
    // whose listing is "".
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    if (!folder)
        return Names(tree);
    for (MXMLItem* item = tree.GetFirstSubItem(); item; item = item->GetNext())
        if (Attr(*item, "Name") == folder)
            return Names(*item);
    return "<no folder>";
}

// The textured style the product draws, on the root and the window's owner while it lives.
struct TexturedLook
{
    // The old style is read in the initialiser list, before the body puts the new one in its
    // place. One saved pointer serves both controls, so root and owner have to share a style when
    // this object is made.
    TexturedLook(MControl* root, MControl* owner) : on{root, owner}, before(root->style)
    {
        MFont::InitializeLibrary();
        style.displayScale = 1;
        style.ReadElements(nullptr);
        root->style = owner->style = &style;
    }
    ~TexturedLook()
    {
        // The destructor's body runs before the members are destroyed, so both controls have let
        // go of the style member by the time it dies. A window built under this look should go
        // before it as well.
        on[0]->style = on[1]->style = before;
        MFont::ShutdownLibrary();
    }
    MControl* on[2];
    MStyleBase* before;
    MTexturedStyle style;
};
} // namespace

// The browsers' fixture: the file dialogs' lists wait for their rows, as a user sees them before
// choosing a file.
class PresetWindowTest : public BrowsersTest
{
protected:
    // The window's messages are counted, not shown; its questions are answered in their boxes.
    void SetUp() override
    {
        BrowsersTest::SetUp();
        // A kind of call named in realBoxes opens a real box that a test has to answer through
        // Play; a kind taken out is just recorded. With these two removed, tests can count
        // messages and read the last one without having to close it.
        TestGUIServices().realBoxes.erase("ShowError");
        TestGUIServices().realBoxes.erase("ShowInformation");
    }
    void Open(const std::string& xml)
    {
        // A new file each time: the manager keeps a file's cache while its stamp is unchanged.
        path = dir.Write("Set" + std::to_string(++opened) + ".presets", xml);
        // The manager has to know the file before the window is built, because the window takes
        // its modes and its tree from the manager's presets during construction.
        manager.SetPresetDirectory(&client, MString(), nullptr, WindowText(path));
        // On a second Open within one test, the new window is constructed before reset destroys
        // the previous one. For that moment two windows exist on the same manager, which already
        // points at the new file.
        window.reset(new MPresetWindow(manager, owner));
        window->Actualise();
    }
    void TearDown() override
    {
        // The window goes first, while the owner it was built on and the rest of the base fixture
        // are still in place.
        window.reset();
        BrowsersTest::TearDown();
    }
    // The step that reads the text viewer in front ("title: text") and closes it.
    std::function<void()> ReadText()
    {
        // The returned step runs later, when Play reaches it and the viewer is in front. The title
        // and text are copied before the click, since the click closes the viewer. A failed ASSERT
        // leaves this lambda alone, not the test, so a missing viewer shows up again in the checks
        // on texts.
        return [this] {
            auto* viewer = Front<MEditDialog>();
            ASSERT_NE(viewer, nullptr) << "the text viewer was expected";
            texts.push_back(Str(Native(viewer).title) + ": " + Str(viewer->GetEditor()->GetText()));
            viewer->GetOkButton()->Click(MPoint{});
        };
    }
    // The step that chooses a file in the file dialog in front: its folder, then its name
    // (typed without the dialog's extension when saving, selected when opening); info goes into
    // the import's information field.
    std::function<void()> ChooseFile(const std::string& file, const std::string& info = "")
    {
        // File and info are captured by value because the step runs after ChooseFile has returned
        // and its arguments are gone.
        return [this, file, info] {
            auto* dialog = Front<MFileDialog>();
            ASSERT_NE(dialog, nullptr) << "the file dialog was expected";
            fileDialogs.push_back(Str(Native(dialog).title));
            const fs::path chosen(file);
            dialog->GoToFolder(WindowText(chosen.parent_path().string()), false);
            // A name field tells a saving dialog from an opening one. For "folder.mpresets" the
            // saving dialog is given "folder" and adds the extension itself, while the opening
            // dialog needs the row "folder.mpresets" to be present in its list, so the file has to
            // exist by then.
            if (dialog->GetNameField())
                dialog->GetNameField()->SetText(WindowText(chosen.stem().string()));
            else
                ASSERT_TRUE(
                    dialog->GetSelector()->GetList()->SelectName(WindowText(chosen.filename().string())));
            // The field with the id "Info" belongs to the import. In dialogs without one the loop
            // finds nothing and info is ignored. An import with no info given gets an empty text.
            for (MControl* c : dialog->GetCustomPanel()->GetChildren())
                if (c->GetId() == MString("Info"))
                    static_cast<MEdit*>(c)->SetText(WindowText(info));
            dialog->OnOk(nullptr);
        };
    }
    // The buttons of the import's question.
    std::function<void()> Add() { return Press(0); }
    std::function<void()> Cancel() { return Press(1); }
    std::function<void()> Replace() { return Press(2); }
    // This is a running total and not the errors since the last check, so a later check for the
    // same number means that no further error was shown. It relies on SetUp having taken
    // "ShowError" out of the real boxes.
    static int32_t Errors() { return TestGUIServices().Count("ShowError"); }

    // The captions of the list rows.
    std::string Rows()
    {
        std::string out;
        // The captions come from the list control, not from the presets tree, so filtering,
        // sorting and repaired names are all visible in the result. Folders have no rows here,
        // which makes a row number differ from a position in the tree.
        for (int32_t i = 0; i < window->presetList->GetCount(); ++i)
            out += (i ? "," : "") + Str(window->presetList->GetItem(i)->GetText());
        return out;
    }
    MItemTree::MItem* Node(const char* name)
    {
        // Folders only: the root has an empty name of its own.
        std::vector<MTreeItem*> pending{window->rootItem};
        // The walk takes the newest entry first, so later siblings are visited before earlier
        // ones, and of two folders with one name the later is returned. Skipping the root by its
        // pointer matters for Node(""), which has to find a folder that was renamed to an empty
        // name.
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
        // A null pointer selects the root, whereas "" selects a folder whose name is empty.
        // Actualise then brings the list up to date, so Rows can be read straight after this call.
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
    // Members are destroyed in reverse order of declaration: the window before the manager it
    // refers to, and the manager before the client whose address it was given. Moving these lines
    // about would change that order.
    MPresetManager manager;
    std::unique_ptr<MPresetWindow> window;
    std::vector<std::string> texts, fileDialogs;
    int opened = 0;
};

TEST_F(PresetWindowTest, ModesFollowTheTreeWhenTheWindowIsBuilt)
{
    // Each of the 19 folders holds one more, which makes 38 when nested folders count and 19 when
    // they do not. The later tree of 19 flat folders leaves autoOpen off, so the two cases
    // together show that the count goes through every depth.
    std::string nineteen = "<Presets>";
    for (int i = 0; i < 19; ++i)
        nineteen += "<Directory Name=\"F" + std::to_string(i) + "\"><Directory Name=\"Sub\"/></Directory>";
    Open(R"(<Presets><preset><Gain/></preset><preset name="Named"/></Presets>)");
    // The second preset does have a name, yet the mode stays without names. In that mode the
    // search field, the information field and the rename button are never built, so code that
    // touches them has to expect null.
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
    // The comparison ignores case, and the first holder of a name keeps it. "pad" clashes with
    // "Pad" and becomes "pad A"; the third would then clash with that as "Pad A" and so becomes
    // "Pad B".
    EXPECT_EQ(Rows(), "Pad,pad A,Pad B");
    Select("FX");
    // A closing capital is stepped on, so the second FX becomes FY. Z has no next letter, so the
    // second "Bass Z" gets " A" appended. The first empty name is shown as "Unnamed preset", and
    // the two after it get names of their own, X and Y.
    EXPECT_EQ(Rows(), "FX,FY,Unnamed preset,X,Y,Bass Z,Bass Z A");
    EXPECT_EQ(ReadFileBytes(path), before) << "viewing never writes the presets file";

    // The repaired names reach the file with the next command that saves.
    SelectRow(0);
    window->OnFavourite();
    // The empty entry after FY is the first nameless preset. "Unnamed preset" is a caption of the
    // list and does not become the name, whereas the repaired names FY, X, Y and "Bass Z A" are
    // written.
    EXPECT_EQ(FileListing(path, "FX"), "FX,FY,,X,Y,Bass Z,Bass Z A");
}

TEST_F(PresetWindowTest, SearchCountsFavouritesAndAutoOpenShapeTheList)
{
    Open(
        R"(<Presets><preset name="Deep Bass"/><preset name="Lead" info="deep and bass"/><preset name="Bass only"/>)"
        R"(<Directory Name="Randomizer"><preset name="deep bass r"/></Directory><Directory Name="online exchange"/>)"
        R"(<Directory Name="Pads"><preset name="Pad" Favourite="1"/><Directory Name="Soft"><preset name="Bass deep soft"/></Directory></Directory>)"
        R"(</Presets>)");
    // Three presets lie directly in the root, one in Pads and one in Soft, which makes 5. The one
    // in "Randomizer" is not counted.
    EXPECT_EQ(Caption(window->rootItem), "<p singleline=1>Root <alpha value=120><i>(5)")
        << "randomizer left out";
    window->searchEdit->SetText(MString("deep bass"));
    window->Actualise();
    EXPECT_EQ(Rows(), "Deep Bass,Lead,deep bass r,Bass deep soft")
        << "all words, name or information, any case, in the whole subtree";
    // The list has four rows but the count says 3, because the match inside "Randomizer" is listed
    // without being counted. Lead matches through its information and "Bass deep soft" through its
    // name, with the words in another order.
    EXPECT_EQ(Caption(window->rootItem), "<p singleline=1>Root <alpha value=120><i>(3 of 5)");
    EXPECT_EQ(Caption(Node("Pads")), "<p singleline=1>Pads <alpha value=120><i>(1 of 2)");
    // A bar separates alternatives, where a space asks for both words. "Bass only" matches through
    // the second alternative, while "Pad" contains neither word and stays out.
    window->searchEdit->SetText(MString("deep|only"));
    window->Actualise();
    EXPECT_EQ(Rows(), "Deep Bass,Lead,Bass only,deep bass r,Bass deep soft");
    EXPECT_FALSE(window->presetList->listBoxFlags & MListBox::ItemsMovable) << "a multi-folder list";
    window->OnClearSearch();
    EXPECT_EQ(Rows(), "Deep Bass,Lead,Bass only");

    // This tree has just four folders, so the mode is switched on by hand. It affects the next
    // selection, which then shows the preset of Soft along with that of Pads.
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

    // The one favourite lies in Pads, so the root's list becomes empty, and with no row there is
    // nothing for the preset buttons to act on. Selecting Pads below gives the list a row again.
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
    // A lone bar lets every preset through and lists the whole subtree: 3 in the root and one each
    // in Randomizer, Pads and Soft, 6 rows together.
    window->searchEdit->SetText(MString("|"));
    window->Actualise();
    // This is the slow, plain reference: it measures every caption and keeps the first of the
    // widest rows. It reads the list anew at each call, so it stays right after a rename or a
    // change of style.
    const auto measured = [&] {
        int32_t widest = 0, row = 0;
        for (int32_t i = 0; i < window->presetList->GetCount(); ++i)
        {
            MCaptionRef caption = window->presetList->GetItem(i)->GetCaption(window->presetList, 0);
            const int32_t width = MMeasureCaptionSize(window->presetList, caption).width;
            if (width > widest)
                widest = width, row = i;
        }
        return std::pair{widest, row};
    };
    const auto [widest, row] = measured();
    EXPECT_EQ(window->presetList->GetCount(), 6);
    EXPECT_EQ(window->GetWidestRow(), widest);
    EXPECT_GT(widest, 0);
    // Widths remembered from one filling to the next follow a renamed row and another font.
    MXMLItem* preset = static_cast<MPresetList*>(window->presetList)->GetPresetItem(row);
    // The widest row is first made short, so that the maximum has to pass to another row, and then
    // longer than the rest, so that it has to come back. A width remembered per row without regard
    // to its text would fail one of the two.
    for (const char* name : {"W", "A much longer name than any other row"})
    {
        preset->SetAttributeText(MXMLKey(MString("name")), MString::FromCString(name));
        window->Actualise();
        EXPECT_EQ(window->GetWidestRow(), measured().first) << name;
    }
    // Giving up the style does two jobs. It makes remembered widths stale, because the font
    // changes, and it frees the window from a local object that dies at the end of this test.
    window->style = nullptr;
    window->Actualise();
    EXPECT_EQ(window->GetWidestRow(), measured().first) << "the default style";
    window.reset();
}

TEST_F(PresetWindowTest, TheSearchAndTheRepairedNamesFollowPresetsChangedSinceTheLastView)
{
    Open(
        R"(<Presets><preset name="Deep Bass" info="dark"/><preset name="Lead" info="bright"/><preset name="Pad"/></Presets>)");
    const auto search = [&](const char* text) {
        window->searchEdit->SetText(MString::FromCString(text));
        window->Actualise();
        return Rows();
    };
    EXPECT_EQ(search("bass"), "Deep Bass");
    // These references point into the manager's own tree, so the edits below bypass the window
    // entirely. The window has to notice them at its next Actualise.
    MXMLItem& lead = *manager.GetPresets().GetFirstSubItem()->GetNext();
    MXMLItem& pad = *lead.GetNext();
    // Changed behind the window's back, through the window's commands, and to a number.
    lead.SetAttributeText(MXMLKey(MString("info")), MString("bright bass"));
    EXPECT_EQ(search("bass"), "Deep Bass,Lead") << "new information";
    SelectRow(0);
    // One answer carries both the new name and the new information. "Deep" with "dark" no longer
    // contains "bass", so the search that follows must drop this preset and keep Lead, whose
    // information was changed just before.
    TestGUIServices().names = {{MString("Deep"), MString("dark")}};
    window->OnRenamePreset();
    Settle();
    EXPECT_EQ(search("bass"), "Lead") << "renamed";
    // The attribute now holds an integer and no text, so the search has to compare the number's
    // written form. Once the attribute is removed, the same search must find nothing, not the text
    // it saw last.
    pad.SetAttributeInt(MXMLKey(MString("name")), 42);
    EXPECT_EQ(search("42"), "42") << "a number as the name";
    pad.RemoveAttribute(MXMLKey(MString("name")));
    EXPECT_EQ(search("42"), "");
    // A name that now repeats another is repaired in the view, as on the first view.
    lead.SetAttributeText(MXMLKey(MString("name")), MString("deep"));
    // "deep" repeats "Deep" when case is ignored, and it comes later in the tree, so it is the one
    // that gets the letter.
    EXPECT_EQ(search(""), "Deep,deep A") << "the nameless preset is not listed";
    // A row kept from the last view shows a heart given or taken since.
    const auto hearts = [&] {
        // One character stands for each row: "h" when its caption carries the style icon that
        // shows a favourite, "-" when not. The third preset has lost its name and has no row, so
        // two characters are expected.
        std::string out;
        for (int32_t i = 0; i < window->presetList->GetCount(); ++i)
        {
            MCaptionRef caption = window->presetList->GetItem(i)->GetCaption(window->presetList, 0);
            out += caption.Get()->m_imageKind == MCaption::ImageStyleIcon ? "h" : "-";
        }
        return out;
    };
    EXPECT_EQ(hearts(), "--");
    lead.SetAttributeText(MXMLKey(MString("Favourite")), MString("1"));
    window->Actualise();
    EXPECT_EQ(hearts(), "-h");
    lead.RemoveAttribute(MXMLKey(MString("Favourite")));
    window->Actualise();
    EXPECT_EQ(hearts(), "--");
}

// Texts changed again and again leave their old blocks behind until the window drops them: the
// search, the names and the widths still follow every preset, the unchanged ones and a renamed one
// of another width, through the drops.
TEST_F(PresetWindowTest, TheSearchFollowsPresetsRenamedManyTimes)
{
    Open(
        R"(<Presets><preset name="Deep Bass" info="dark"/><preset name="Lead"/><preset name="Pad" info="bass"/></Presets>)");
    MXMLItem& lead = *manager.GetPresets().GetFirstSubItem()->GetNext();
    const auto search = [&](const char* text) {
        window->searchEdit->SetText(MString::FromCString(text));
        window->Actualise();
        return Rows();
    };
    // The filler makes every name more than 300 characters long, so 600 renames leave well over
    // 180,000 characters of outdated text. Odd rounds contain "bass" and even rounds do not, so a
    // stale text shows up in the very next round.
    const std::string filler(300, 'x');
    for (int n = 0; n < 600; ++n)
    {
        const std::string name = "Lead " + std::to_string(n) + (n % 2 ? " bass " : " ") + filler;
        lead.SetAttributeText(MXMLKey(MString("name")), MString::FromCString(name.c_str()));
        ASSERT_EQ(search("bass"), n % 2 ? "Deep Bass," + name + ",Pad" : "Deep Bass,Pad") << n;
        ASSERT_EQ(search(("lead " + std::to_string(n) + " ").c_str()), name) << n;
    }
    // The length is given in 16-bit units: two Cyrillic letters, a space and "Lead" make 7. The
    // search text is the first two of them. The match is then identified by its item and not by a
    // caption.
    lead.SetAttributeText(MXMLKey(MString("name")), MString::FromUTF16(u"\u0434\u0430 Lead", 7));
    window->searchEdit->SetText(MString::FromUTF16(u"\u0434\u0430", 2));
    window->Actualise();
    ASSERT_EQ(window->presetList->GetCount(), 1) << "a name of 16-bit characters";
    EXPECT_EQ(window->presetList->GetPresetItem(0), &lead);
    EXPECT_EQ(search("dark"), "Deep Bass");
    // The renamed preset comes before the old "Pad" in the tree, so it keeps the name, and the
    // preset that nobody touched becomes "Pad A". The repair depends on the order in the tree and
    // not on which name changed last.
    lead.SetAttributeText(MXMLKey(MString("name")), MString("Pad"));
    EXPECT_EQ(search(""), "Deep Bass,Pad,Pad A") << "the repair reads the renamed name";
}

// Presets moved, added and deleted behind the window's back change the order of the tree: each
// search and each folder's list still names exactly the presets there, with the counts.
TEST_F(PresetWindowTest, TheSearchFollowsPresetsMovedAddedAndDeletedSinceTheLastView)
{
    Open(R"(<Presets><Directory Name="A"><preset name="Bass 1"/><preset name="Lead 1"/></Directory>)"
         R"(<Directory Name="B"><preset name="Bass 2"/><preset name="Pad 2"/></Directory></Presets>)");
    // The text is set before the folder is selected, and Select ends with the update, so one
    // update takes in both changes.
    const auto search = [&](const char* folder, const char* text) {
        window->searchEdit->SetText(MString::FromCString(text));
        Select(folder);
        return Rows();
    };
    MXMLItem& a = *manager.GetPresets().GetFirstSubItem();
    MXMLItem& b = *a.GetNext();
    EXPECT_EQ(search(nullptr, "bass"), "Bass 1,Bass 2");
    EXPECT_EQ(search("B", "bass"), "Bass 2");
    // Bass 1 moves to the end of B: the walk's order changes.
    MXMLItem* bass1 = a.GetFirstSubItem();
    // The item is detached but not destroyed, so the same pointer can be appended to B on the next
    // line. What the window remembers about this preset therefore has to survive a change of
    // parent.
    a.UnlinkSubItem(bass1, true);
    b.AppendSubItem(bass1);
    EXPECT_EQ(search(nullptr, "bass"), "Bass 2,Bass 1");
    EXPECT_EQ(search("B", "bass"), "Bass 2,Bass 1");
    EXPECT_EQ(search("A", "bass"), "");
    // B now holds Bass 2, Pad 2 and Bass 1, of which two match "bass".
    EXPECT_EQ(Caption(Node("B")), "<p singleline=1>B <alpha value=120><i>(2 of 3)");
    // A new preset at the end of A, the first of B deleted.
    a.AddSubItem(MString("preset"))->SetAttributeText(MXMLKey(MString("name")), MString("Bass 3"));
    // This removes Bass 2. The tree then reads Lead 1 and Bass 3 in A, Pad 2 and Bass 1 in B,
    // which is the order the searches below must follow.
    b.GetFirstSubItem()->Delete();
    EXPECT_EQ(search(nullptr, "bass"), "Bass 3,Bass 1");
    EXPECT_EQ(search("A", "bass"), "Bass 3");
    EXPECT_EQ(search("B", ""), "Pad 2,Bass 1");
    EXPECT_EQ(search("B", "1"), "Bass 1");
}

TEST_F(PresetWindowTest, FolderCommandsChangeTheFileAndTheTree)
{
    Open(
        R"(<Presets><preset name="a"/><Directory Name="Bass"><preset name="b"/><Directory Name="Deep"/></Directory></Presets>)");
    window->OnAddFolder();
    // OnAddFolder just opens the question; the folder is made and saved when the answer is played.
    // The trailing space is kept in the file as well as in the node's id.
    Play({Answer("New folder ")});
    EXPECT_EQ(FileListing(path), "a,[Bass],[New folder ]") << "the name is taken as entered";
    EXPECT_EQ(Str(window->GetSelectedNode()->id), "New folder ");
    window->OnRenameFolder();
    Play({Answer("")});
    EXPECT_EQ(FileListing(path), "a,[Bass],[]");
    EXPECT_EQ(dialogTitles, (std::vector<std::string>{"Enter the name of the new folder",
                                                      "Enter the new name of the folder"}));

    Select("Bass");
    window->OnDeleteFolder();
    Play({No()});
    EXPECT_EQ(boxTexts.back(),
              "Are you sure you want to delete the selected folder <cred>Bass</cred> including all its "
              "presets and sub-folders?");
    EXPECT_EQ(FileListing(path), "a,[Bass],[]") << "No changes nothing";
    window->OnDeleteFolder();
    Play({Yes()});
    EXPECT_EQ(FileListing(path), "a,[]");
    EXPECT_EQ(window->GetSelectedNode(), window->rootItem) << "the parent is selected";

    // Close all keeps what lies deeper; Open all opens every depth.
    Select("");
    window->OnAddFolder();
    Play({Answer("Sub")});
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
    manager.GetLibraryFile().midWrite = [] { throw MException(MString(), MString("disk full")); };
    window->OnAddFolder();
    Play({Answer("Lost")});
    ASSERT_EQ(Errors(), 1);
    EXPECT_EQ(Str(TestGUIServices().Last("ShowError")), "disk full");
    // The folder was added in memory before the save failed. Unless the tree went back to the
    // file's state, "Lost" would stay visible and be written by the next save that succeeds. The
    // selection goes back to the root too.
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
    // With three rows a step behaves like (row + step + 3) % 3. Previous from 0 gives 2 and Next
    // from 2 gives 0. With nothing selected the row is -1, so Next gives 0 and Previous gives (-1
    // - 1 + 3) % 3 = 1.
    const Step steps[] = {{0, &MPresetWindow::OnPrevious, 2},
                          {0, &MPresetWindow::OnNext, 1},
                          {2, &MPresetWindow::OnNext, 0},
                          {-1, &MPresetWindow::OnNext, 0},
                          {-1, &MPresetWindow::OnPrevious, 1}};
    for (const Step& s : steps)
    {
        SelectRow(s.selected);
        // The empty selection is written straight into the list's binding, so these rounds really
        // start from -1 and not from the row the round before left behind.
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
    // The stored preset has 1 and the client now has 0.25, so the value read back below shows
    // whether the settings were really exchanged. Information and favourite stay with the preset,
    // but its ExchangeIndex is dropped.
    client.gain = 0.25;
    window->OnReplace();
    Play({Yes()});
    EXPECT_EQ(boxTexts.back(), "Are you sure you want to replace the selected preset <cred>Warm</cred> ?");
    MXMLItem* warm = window->GetSelectedPreset();
    EXPECT_EQ(Attr(*warm, "info"), "soft");
    EXPECT_EQ(Attr(*warm, "Favourite"), "1");
    EXPECT_EQ(Attr(*warm, "ExchangeIndex"), "<none>");
    EXPECT_EQ(Str(manager.currentPreset.name), "Warm");
    MXMLItem decoded;
    // The window stores the settings packed, so Gain is not a direct sub-item of the stored
    // preset. It has to be unpacked into a separate tree before it can be read.
    MPresetManager::DecompressPreset(*warm, decoded);
    EXPECT_EQ(Attr(*decoded.FindSubItem(MString("Gain")), "v"), "0.25");

    // Mark-up in a name reaches the question as plain text.
    SelectRow(1);
    window->GetSelectedPreset()->SetAttributeText(MXMLKey(MString("name")), MString("Co<b>ld</b>"));
    window->OnDelete();
    Play({No()});
    // The tags of the name are gone, while the question's own mark-up around it remains. The
    // edited name sits in memory alone, since No saves nothing, and the rename that follows
    // replaces it.
    EXPECT_EQ(boxTexts.back(), "Are you sure you want to delete the selected preset <cred>Cold</cred> ?");

    TestGUIServices().names = {{MString("Frozen"), MString()}};
    window->OnRenamePreset();
    Settle();
    EXPECT_EQ(Str(TestGUIServices().Last("AskName")), "Rename preset");
    EXPECT_EQ(FileListing(path), "[A],[B],Warm,Frozen,Last");
    window->OnEditInformation();
    Play({Answer("new information")});
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    EXPECT_EQ(Attr(*tree.GetLastSubItem()->GetPrevious(), "info"), "new information");

    // The last preset dragged onto the first row: before the other presets, after the folders.
    window->MovePreset(2, 0);
    // Both arguments are rows of the list, not positions in the tree: row 2 is Last, the fifth
    // item of the file. Moving upwards puts the preset before the target row.
    EXPECT_EQ(FileListing(path), "[A],[B],Last,Warm,Frozen");
    // In the sorted view the rows name the preset that moves.
    window->sortByName = true;
    window->Actualise();
    EXPECT_EQ(Rows(), "Frozen,Last,Warm");
    // The sorted rows are Frozen, Last and Warm, so row 0 means Frozen although it is the last
    // item in the file. Moving downwards puts it behind the target. The file keeps its own order
    // and does not take over the sorted one.
    window->MovePreset(0, 1);
    EXPECT_EQ(FileListing(path), "[A],[B],Last,Frozen,Warm") << "Frozen dropped after Last";
    window->sortByName = false;
    window->Actualise();

    SelectRow(2);
    window->OnDelete();
    Play({No()});
    EXPECT_EQ(FileListing(path), "[A],[B],Last,Frozen,Warm");
    window->OnDelete();
    Play({Yes()});
    EXPECT_EQ(FileListing(path), "[A],[B],Last,Frozen");

    // Adding: cancelled changes nothing; confirmed makes the new preset current.
    const std::string before = ReadFileBytes(path);
    // No name is waiting in the services now, so the question ends without an answer. The file and
    // the tree in memory must both be unchanged, because a preset left in memory would be written
    // by the next save.
    window->OnAddPreset();
    Settle();
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(Names(manager.GetPresets()), "[A],[B],Last,Frozen");
    TestGUIServices().names = {{MString("Added"), MString()}};
    window->OnAddPreset();
    Settle();
    EXPECT_EQ(FileListing(path), "[A],[B],Last,Frozen,Added");
    EXPECT_EQ(Str(manager.currentPreset.name), "Added");
}

// The services ask again for an empty name (their own test shows it): the window stores the
// name they answer with its information.
TEST_F(PresetWindowTest, NewAsksForTheNameAndStoresItWithItsInformation)
{
    Open(R"(<Presets><preset name="Pad"/></Presets>)");
    MRecordingGUIServices& services = TestGUIServices();
    services.names = {{MString("Lead"), MString("bright")}};
    window->OnAddPreset();
    EXPECT_EQ(FileListing(path), "Pad") << "nothing is stored before the answer";
    Settle();
    // The count is asserted and not merely expected, because the search below dereferences its
    // result and needs one such call to exist.
    ASSERT_EQ(services.Count("AskName"), 1);
    EXPECT_EQ(Str(services.Last("AskName")), "Enter the name of the new preset");
    const auto asked =
        std::find_if(services.calls.begin(), services.calls.end(),
                     [](const MRecordingGUIServices::Call& call) { return call.kind == "AskName"; });
    // One preset exists, so the proposal carries the number 2.
    EXPECT_EQ(Str(asked->detail), "Preset 2") << "the proposal";
    EXPECT_EQ(FileListing(path), "Pad,Lead");
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    EXPECT_EQ(Attr(*tree.GetLastSubItem(), "info"), "bright");
    EXPECT_EQ(Str(manager.currentPreset.name), "Lead");
}

// Every question of the window goes through the GUI services, none past them to a box.
TEST_F(PresetWindowTest, EveryQuestionGoesThroughTheServices)
{
    Open(R"(<Presets><preset name="Pad"/></Presets>)");
    const std::string before = ReadFileBytes(path);
    MRecordingGUIServices& services = TestGUIServices();
    // With no kind left as a real box, a question that goes through the services is recorded and
    // answered at once with a refusal. A box or dialog found in front afterwards must have been
    // opened directly.
    services.realBoxes.clear();
    services.answerYes = false;
    SelectRow(0);
    window->OnAddFolder();
    window->OnDelete();
    window->OnEditInformation();
    window->OnAddPreset();
    window->OnReplace();
    Settle();
    std::string asked;
    for (const MRecordingGUIServices::Call& call : services.calls)
        asked += call.kind + " ";
    // The order is that of the five commands above: folder name, delete, information, preset name,
    // replace. A command that asked twice or not at all would change this string.
    EXPECT_EQ(asked, "AskText AskQuestion AskText AskName AskQuestion ");
    EXPECT_FALSE(Front<MMessageBox>() || Front<MEditDialog>()) << "no box opened past the services";
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(PresetWindowTest, AnswersThatComeAfterTheWindowWentDoNothing)
{
    Open(R"(<Presets><preset name="Pad"/><Directory Name="Bass"/></Presets>)");
    const std::string before = ReadFileBytes(path);
    MRecordingGUIServices& services = TestGUIServices();
    // The name "Late" is held back until AnswerPending is called, after the window is destroyed.
    // The callback must then recognise that its window has gone: a preset stored at that point
    // would show up in the file or in the manager's tree.
    services.holdAnswers = true;
    services.names = {{MString("Late"), MString()}};
    window->OnAddPreset();
    // The window's own box is open as well when the window goes.
    SelectRow(0);
    window->OnDelete();
    Settle();
    ASSERT_NE(Front<MMessageBox>(), nullptr);
    window.reset();
    Settle();
    EXPECT_EQ(Front<MMessageBox>(), nullptr) << "the window's box went with it";
    services.AnswerPending();
    Settle();
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(Names(manager.GetPresets()), "Pad,[Bass]");
}

TEST_F(PresetWindowTest, ChangesOfAnotherInstanceThatCannotBeMergedAreOverwrittenOnlyAfterAYes)
{
    Open(R"(<Presets><preset name="a"/><preset name="b"/></Presets>)");
    // Another instance writes a preset without a name: nothing to merge it by.
    const auto other = [this](const char* name) {
        dir.Write(
            fs::path(path).filename().string(),
            std::string(
                R"(<Presets><preset name="a"/><preset name="b"/><preset><Gain/></preset><preset name=")") +
                name + R"("/></Presets>)");
    };
    other("theirs");
    // The window still holds a and b from when it was opened. Marking b as a favourite saves, the
    // save finds a changed file, and the nameless preset in it rules out a merge, so the question
    // appears.
    SelectRow(1);
    window->OnFavourite();
    Play({No()});
    EXPECT_EQ(boxTexts.back(), "The presets file was changed by another instance, and its changes cannot be "
                               "merged with yours. Overwrite them?");
    ASSERT_EQ(Errors(), 1);
    EXPECT_EQ(
        Str(TestGUIServices().Last("ShowError")),
        "The presets file was changed by another program and the changes could not be merged; nothing was "
        "saved.");
    EXPECT_EQ(FileListing(path), "a,b,<none>,theirs") << "their file stays";
    // After the No, the window has read the other instance's file, so its own copy now includes
    // "theirs". That is the starting point of the second round.
    EXPECT_EQ(Names(manager.GetPresets()), "a,b,<none>,theirs") << "and the window shows it";

    other("again");
    SelectRow(0);
    window->OnFavourite();
    Play({Yes()});
    // The file on disk said "again" before this save. Finding "theirs" shows that the window's
    // copy, loaded after the first refusal, replaced it.
    EXPECT_EQ(FileListing(path), "a,b,<none>,theirs") << "ours overwrote theirs";
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    EXPECT_EQ(Attr(*tree.GetFirstSubItem(), "Favourite"), "1");
    EXPECT_EQ(Errors(), 1);
}

TEST_F(PresetWindowTest, ImportAddsOrReplacesAndExportRoundTrips)
{
    Open(R"(<Presets><preset name="Mine"/><Directory Name="Bass"><preset name="B"/></Directory></Presets>)");
    const std::string file = dir.File("folder.mpresets");
    window->OnExport();
    Play({ChooseFile(file)});
    ASSERT_TRUE(fs::exists(file));

    window->OnImport();
    Play({ChooseFile(file, "Bank A"), Add()});
    window->OnImport();
    Play({ChooseFile(file, "Bank A"), Add()});
    // The first import put a second Mine into the root, and the view repaired it to "Mine A" in
    // memory. The second import wrote that name to the file together with another Mine, which had
    // not been viewed yet. Bass was never shown, so its three presets all keep the name B.
    EXPECT_EQ(FileListing(path), "Mine,[Bass],Mine A,Mine")
        << "the name the view repaired is saved with the second";
    EXPECT_EQ(FileListing(path, "Bass"), "B,B,B");
    // The count includes nested folders: each import brings Mine and the B inside Bass.
    EXPECT_EQ(Str(TestGUIServices().Last("ShowInformation")), "2 new presets have been added.");
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    EXPECT_EQ(Attr(*tree.GetLastSubItem(), "info"), "Bank A");

    const std::string before = ReadFileBytes(path);
    window->OnImport();
    Play({ChooseFile(file), Cancel()});
    EXPECT_EQ(ReadFileBytes(path), before) << "Cancel changes nothing";

    window->OnImport();
    Play({ChooseFile(file), Replace()});
    // Replace clears the selected folder first, here the root, so the copies from the earlier
    // imports are gone and just the two exported presets remain.
    EXPECT_EQ(FileListing(path), "Mine,[Bass]");
    EXPECT_EQ(Str(TestGUIServices().Last("ShowInformation")),
              "The contents have been replaced with 2 new presets.");
    EXPECT_EQ(boxTexts.back(),
              "Do you want to replace the contents of the selected folder or add the imported "
              "presets next to existing presets?");

    dir.Write("bad.mpresets", "\x01\x02 not a settings tree");
    window->OnImport();
    Play({ChooseFile(dir.File("bad.mpresets"))});
    EXPECT_EQ(Errors(), 1);
    EXPECT_EQ(FileListing(path), "Mine,[Bass]");
    EXPECT_EQ(fileDialogs.front(), "Export a preset directory");
    EXPECT_EQ(fileDialogs.back(), "Import a preset directory");
}

TEST_F(PresetWindowTest, BackupAndRestoreThroughTheWindow)
{
    TempDir data;
    Open(R"(<Presets><preset name="Mine"/></Presets>)");
    // Backup and restore work on this folder. Pointing it at a temporary one keeps the test away
    // from the real user data, and since the window's own file lies elsewhere, exactly one file is
    // processed.
    window->userDataFolder = WindowText(data.Path());
    data.Write("Other.presets", R"(<Presets><preset name="x"/></Presets>)");
    const std::string backup = dir.File("all.presetbackup");
    window->OnBackup();
    Play({ChooseFile(backup), ReadText()});
    EXPECT_EQ(texts.back(), "Backup: Backup has been successful, processed 1 preset files:\n\nOther.presets");

    data.Write("Other.presets", R"(<Presets><preset name="y"/></Presets>)");
    window->OnRestore();
    Play({ChooseFile(backup), No()});
    EXPECT_EQ(FileListing(data.File("Other.presets")), "y") << "No restores nothing";
    window->OnRestore();
    Play({ChooseFile(backup), Yes(), ReadText()});
    // Restoring merges and does not overwrite: y, written after the backup, stays, and x from the
    // backup is added behind it.
    EXPECT_EQ(FileListing(data.File("Other.presets")), "y,x");
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix. The rest of the text names the place where the old files are kept and is left
    // unchecked.
    EXPECT_EQ(
        texts.back().rfind("Restore from backup: Restore has been successful, processed 1 preset files:\n\n"
                           "Other.presets\n\nThe files as they were before are kept in ",
                           0),
        0u)
        << texts.back();
}

TEST_F(PresetWindowTest, ShowPresetWindowOpensThenClosesAndReplacesAHiddenWindow)
{
    path = dir.Write("Set.presets", R"(<Presets><preset name="a"/></Presets>)");
    manager.SetPresetDirectory(&client, MString(), nullptr, WindowText(path));
    // Open is not used here because the manager itself has to build the window, and it can do so
    // once this call has registered how. The registration is shared by all managers and is taken
    // back at the end of the test, so that later tests start without it.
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
    // The window is hidden first because a call on a visible one would close it. Hidden, it makes
    // the manager try to build a replacement, which fails on the folder without a name.
    static_cast<MControl*>(system->GetForegroundControl())->Hide();
    dir.Write(
        "Set.presets",
        R"(<Presets><preset name="a"/><Directory><preset name="no folder name"/></Directory></Presets>)");
    EXPECT_THROW(manager.ShowPresetWindow(nullptr), MException);
    EXPECT_EQ(manager.GetPresetWindow(), before);
    manager.SetPresetDirectory(&client, MString("Other"), nullptr, MString());
    EXPECT_EQ(manager.GetPresetWindow(), nullptr);
    MPresetManager::SetPresetUI(nullptr);
}

TEST_F(PresetWindowTest, TheCurrentPresetWinsOverTheSavedSelectionOnce)
{
    const std::string xml =
        R"(<Presets><preset name="a"/><Directory Name="Pads"><preset name="p0"/><preset name="p1"/></Directory></Presets>)";
    // The path is set before the window is built, as the window looks for the current preset while
    // it opens. The "~" separates the folder from the preset's name.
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
    // The state says root and row 0, yet p1 is selected, since the current preset is applied after
    // the state. That precedence is used up by this call, so loading the same state again takes
    // effect.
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
    // The point is the upper edge of the row for Pads: the top of the content plus the row number
    // times the row height. A height of at least 1 keeps the rows apart even if the tree reports
    // 0.
    const MPoint overPads{1, tree->contentRect.top +
                                 tree->RowOf(Node("Pads")) * std::max(1, tree->GetItemHeight())};
    EXPECT_FALSE(tree->DragOver(window->presetList, MString("file"), overPads)) << "only presets are taken";
    EXPECT_EQ(window->GetSelectedNode(), window->rootItem);
    EXPECT_TRUE(tree->DragOver(window->presetList, MString("preset"), overPads));
    EXPECT_EQ(window->GetSelectedNode(), Node("Pads")) << "the folder under the pointer is selected";
    // Dragging over Pads has already switched the selection there, so the list no longer shows the
    // root. The preset that moves must still be b, the row chosen before the drag, and it is added
    // behind p.
    EXPECT_TRUE(tree->Drop(window->presetList, MString("preset"), overPads));
    EXPECT_EQ(FileListing(path), "a,[Pads]");
    EXPECT_EQ(FileListing(path, "Pads"), "p,b");
}

TEST_F(PresetWindowTest, HostileImportsAreRefusedAndChangeNothing)
{
    Open(R"(<Presets><preset name="Mine"/></Presets>)");
    const std::string before = ReadFileBytes(path);
    // A zlib stream that inflates to 1 GiB, far beyond any presets file.
    const std::string bomb = dir.Write("bomb.mpresets", ZeroBomb(int64_t(1) << 30));
    window->OnImport();
    // Choosing the file is the single step, because no question may follow. The refusal has to
    // come while the file is being read, before the user is asked whether to add or replace.
    Play({ChooseFile(bomb)});
    ASSERT_EQ(Errors(), 1);
    EXPECT_EQ(Front<MMessageBox>(), nullptr) << "refused before the question";
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(Names(manager.GetPresets()), "Mine");
}

TEST_F(PresetWindowTest, TheImportsInformationFieldPrefixesThePresetsInformation)
{
    Open(R"(<Presets><preset name="Mine" info="Author: X"/></Presets>)");
    window->OnExport();
    Play({ChooseFile(dir.File("bank"))});
    ASSERT_TRUE(fs::exists(dir.File("bank.mpresets"))) << "the one extension is added";
    window->OnImport();
    Play({ChooseFile(dir.File("bank.mpresets"), "Bank A"), Add()});
    // Both presets are still called Mine in the file, since the repair happens in the view after
    // the import has saved.
    EXPECT_EQ(FileListing(path), "Mine,Mine");
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    // The prefix is joined to the existing information without a separator, so "Bank A" and
    // "Author: X" become one run of text.
    EXPECT_EQ(Attr(*tree.GetLastSubItem(), "info"), "Bank AAuthor: X");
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
    // The tree is written unpacked, so the prepared block sits in the file as it is. Reading the
    // file is then cheap, and the large expansion waits until this one preset is loaded.
    root.SaveFile(WindowText(made), MXMLItem::Uncompressed);
    Open(ReadFileBytes(made));
    const std::string before = ReadFileBytes(path);
    // Listing the presets needs their names and not their settings, so the oversized preset
    // appears as an ordinary row.
    ASSERT_EQ(Rows(), "r0,bomb");

    const MeasuredRun run = RunMeasured([&] {
        SelectRow(1);
        window->OnLoad();
        return Errors() == 1 &&
                       Str(TestGUIServices().Last("ShowError")) ==
                           "Decompressed data exceeds the allowed size." &&
                       client.loaded.empty()
                   ? 0
                   : 1;
    });
    EXPECT_EQ(run.code, 0) << "the bound's error is shown and nothing is loaded";
    // The settings would unpack to 64 bytes times 2 × 1,048,576, which is 128 MiB. A peak growth
    // below 112 MiB shows that unpacking stopped early, and was not completed first and refused
    // afterwards.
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
    // An answer is prepared on purpose: if the rename did ask without a selection, it would
    // succeed and the comparison of the file below would catch it.
    TestGUIServices().names = {{MString("renamed"), MString("info")}};
    for (void (MPresetWindow::*command)(MEventPayload*) :
         {&MPresetWindow::OnLoad, &MPresetWindow::OnReplace, &MPresetWindow::OnRenamePreset,
          &MPresetWindow::OnDelete, &MPresetWindow::OnFavourite})
        (window.get()->*command)(nullptr);
    Settle();
    EXPECT_TRUE(TestGUIServices().calls.empty()) << "nothing was asked";
    EXPECT_EQ(Front<MMessageBox>(), nullptr) << "no question is open";
    EXPECT_TRUE(client.loaded.empty());
    EXPECT_EQ(ReadFileBytes(path), before);
    // A chosen row is what the commands act on.
    SelectRow(1);
    window->OnLoad();
    EXPECT_EQ(client.loaded, std::vector<std::string>{"r1"});
}

TEST_F(PresetWindowTest, BackupTextsNameTheMakerWhoseFolderTheyCover)
{
    TempDir data;
    Open(R"(<Presets><preset name="r0"/></Presets>)");
    // The backup's file dialog is cancelled, the restore's chooses a file and its question is
    // answered no.
    window->OnBackup();
    Settle();
    ASSERT_NE(Front<MFileDialog>(), nullptr);
    fileDialogs.push_back(Str(Native(Front<MFileDialog>()).title));
    // The window's userDataFolder keeps its default in this test, so neither command may run to
    // its end. The backup stops here by Cancel, and the restore further down by No.
    Front<MFileDialog>()->GetCancelButton()->Click(MPoint{});
    window->OnRestore();
    // The file has to exist so that it can be selected in the dialog's list. Being empty does not
    // matter, because the question comes before the contents are restored and the answer is No.
    data.Write("none.presetbackup", "");
    Play({ChooseFile(data.File("none.presetbackup")), No()});
    const std::string maker = MGetProductVendorName();
    ASSERT_EQ(maker, Str(MFile::GetFileName(MModule::GetSystemPath(MSystemFolders::UserData))))
        << "the user data folder carries the maker's name";
    EXPECT_EQ(fileDialogs,
              (std::vector<std::string>{"Backup presets for all " + maker + " software",
                                        "Restore presets from backup for all " + maker + " software"}));
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0], "Are you sure you want to replace all preset files for every " + maker +
                               " software with the contents of the backup?");
}

// The information row as a user meets it, in the textured style the product draws: a caption bar
// with "Edit" between the lists and the search row at the window's size and when the user sizes
// it (larger, then smaller than it can go), and an injected click on "Edit" that asks for the
// text and stores it; the collapse button shows the stored text.
TEST_F(PresetWindowTest, TheInformationRowIsShownAndItsEditButtonIsReachedByAClick)
{
    // The look is set up before Open, so the window is built and laid out in the textured style
    // from the start.
    TexturedLook look(root.get(), owner);
    Open(R"(<Presets><preset name="Warm" info="soft"/><preset name="Cold"/></Presets>)");
    window->ShowNative();
    Settle();

    MControl* panel = window->informationEdit->GetParent();
    const auto child = [](MControl* parent, const char* id) -> MControl* {
        for (MControl* c : parent->GetChildren())
            if (c->GetId() == MString::FromCString(id))
                return c;
        return nullptr;
    };
    MControl* splitter = child(window.get(), "splitter");
    MControl* search = child(window.get(), "Search");
    ASSERT_NE(splitter, nullptr);
    ASSERT_NE(search, nullptr);
    const auto bottom = [](MControl* c) { return c->windowPosition.y + c->GetEffectiveSize().height; };
    // Window-relative position of a control whose parents are not the window.
    const auto at = [&](MControl* c) {
        MPoint p{0, 0};
        for (MControl* each = c; each && each != window.get(); each = each->GetParent())
            p = MPoint{p.x + each->position.x, p.y + each->position.y};
        return p;
    };
    MControl* edit = nullptr;
    for (const auto& definition : MCaptionButtonList::ForOwner(panel)->GetDefinitions())
        if (definition->id == MString("Edit"))
            edit = definition->currentControl;
    // A size of 0 by 0 leaves the window as it opened. The last entry is smaller than the window
    // can go, so it ends up at its own minimum and the layout checks run there.
    struct Size
    {
        int32_t width, height;
        const char* picture;
    } const sizes[] = {{0, 0, "preset_window_information.png"},
                       {700, 520, "preset_window_information_700x520.png"},
                       {400, 300, "preset_window_information_smallest.png"}};
    for (const Size& size : sizes)
    {
        SCOPED_TRACE(size.picture);
        if (size.width > 0)
        {
            const MRect r = Native(window.get()).bounds;
            // The rectangle's right and bottom edges belong to it, so a width of 700 reaches from
            // left to left + 699.
            system->InjectSizing(window.get(),
                                 MRect{r.left, r.top, r.left + size.width - 1, r.top + size.height - 1});
            Settle();
        }
        MBitmap shot;
        window->TakeScreenshot(shot);
        shot.SavePNG(MString::FromCString(RenderOutputPath(size.picture).c_str()));
        EXPECT_TRUE(panel->IsVisibleInTree());
        EXPECT_TRUE(panel->IsCollapsed()) << "it starts collapsed";
        EXPECT_GE(panel->GetEffectiveSize().height, 20) << "its caption bar shows";
        EXPECT_GE(panel->windowPosition.y, bottom(splitter)) << "below the lists";
        EXPECT_LE(bottom(panel), search->windowPosition.y) << "above the search row";
        ASSERT_NE(edit, nullptr) << "the Edit button was built";
        EXPECT_TRUE(edit->IsVisibleInTree());
        const MPoint e = at(edit);
        EXPECT_GE(e.y, panel->windowPosition.y);
        EXPECT_LE(e.y + edit->GetEffectiveSize().height, bottom(panel)) << "inside the caption bar";
        EXPECT_LE(e.x + edit->GetEffectiveSize().width, window->size.width);
    }
    ASSERT_NE(edit, nullptr);

    // Click Edit with "Cold" chosen: the text is asked for and lands in the file.
    SelectRow(1);
    const auto click = [&](MControl* target) {
        const MPoint p = at(target);
        const MSize s = target->GetEffectiveSize();
        // Press and release both go in at the middle of the target, given relative to the window.
        // The click therefore takes the same route as a user's, and it misses if another control
        // covers the button.
        system->InjectButton(window.get(), 0, true, p.x + s.width / 2, p.y + s.height / 2);
        system->InjectButton(window.get(), 0, false, p.x + s.width / 2, p.y + s.height / 2);
    };
    click(edit);
    Play({Answer("icy and bright")});
    EXPECT_EQ(dialogTitles, std::vector<std::string>{"Edit preset information"});
    MXMLItem tree;
    tree.LoadFile(WindowText(path));
    EXPECT_EQ(Attr(*tree.GetLastSubItem(), "info"), "icy and bright");

    // The collapse button opens the field with the chosen preset's text.
    MControl* bar = child(panel, "CaptionPanel");
    ASSERT_NE(bar, nullptr);
    MControl* collapse = child(bar, "Collapse");
    ASSERT_NE(collapse, nullptr);
    system->Advance(1000); // a click of its own, not the second half of a double click
    click(collapse);
    Settle();
    EXPECT_FALSE(panel->IsCollapsed());
    EXPECT_TRUE(window->informationEdit->IsVisibleInTree());
    EXPECT_GE(window->informationEdit->GetEffectiveSize().height, 80);
    EXPECT_EQ(Str(window->informationEdit->GetText()), "icy and bright");
    MBitmap shot;
    window->TakeScreenshot(shot);
    shot.SavePNG(MString::FromCString(RenderOutputPath("preset_window_information_open.png").c_str()));
    // The window is a member of the fixture and would outlive the local look, whose style it uses,
    // so it is dropped here while that style still exists.
    window.reset();
}

// A search keystroke repaints what it changes: the list, the folder captions with their counts
// and the search field that shows the key (the window repaints the rectangle around them), not
// the whole window: the buttons below and the window's frame stay as they were painted.
TEST_F(PresetWindowTest, ASearchKeystrokeRepaintsTheListAndTheFolderCaptionsOnly)
{
    TexturedLook look(root.get(), owner);
    Open(R"(<Presets><Directory Name="Basses"><preset name="Deep bass"/><preset name="Sub bass"/></Directory>
            <Directory Name="Leads"><preset name="Bright lead"/></Directory><preset name="Warm"/></Presets>)");
    window->ShowNative();
    ASSERT_NE(window->searchEdit, nullptr);
    Settle();
    const MRect r = Native(window.get()).bounds;
    system->InjectSizing(window.get(), MRect{r.left, r.top, r.left + 899, r.top + 699});
    window->searchEdit->SetFocus();
    // The window's timer paints what is pending: the first paint shows the whole window.
    const auto paint = [&] {
        // One pass handles what is waiting, the clock then moves on so that the window's timer can
        // fire, and the last pass handles the painting this causes.
        Settle();
        system->Advance(50);
        Settle();
    };
    paint();
    const auto area = [](MControl* c) {
        const MSize s = c->GetEffectiveSize();
        return MRect{c->windowPosition.x, c->windowPosition.y, c->windowPosition.x + s.width - 1,
                     c->windowPosition.y + s.height - 1};
    };
    const MRect list = area(window->presetList), tree = area(window->folderTree),
                search = area(window->searchEdit);
    // The union is the smallest rectangle around the list, the tree and the search field, so gaps
    // between them may be repainted too.
    const MRect allowed = MUnionRect(MUnionRect(list, tree), search);
    const MSize whole = window->GetEffectiveSize();
    for (const char16_t key : {u'b', u'a'})
    {
        // The counter is read before the key goes in. Without it, a keystroke that painted nothing
        // would be judged by the rectangle left over from the paint before.
        const int32_t presents = Native(window.get()).presents;
        system->InjectChar(key);
        paint();
        ASSERT_GT(Native(window.get()).presents, presents) << "the keystroke was painted";
        const MRect painted = Native(window.get()).lastPresent;
        SCOPED_TRACE(testing::Message()
                     << "painted " << painted.left << "," << painted.top << " - " << painted.right << ","
                     << painted.bottom << " of " << whole.width << "x" << whole.height);
        // If joining the painted area to the allowed one leaves the allowed one unchanged, the
        // painted area lies inside it.
        EXPECT_TRUE(MUnionRect(painted, allowed) == allowed) << "inside the list, the tree and the field";
        EXPECT_FALSE(MIntersectRect(painted, list).IsEmpty()) << "the list is repainted";
        EXPECT_FALSE(MIntersectRect(painted, tree).IsEmpty()) << "the captions are repainted";
        EXPECT_LT(painted.Width() * painted.Height(), int64_t(whole.width) * whole.height);
    }
    // After the "b" alone, "Bright lead" matches as well; the "a" drops it, so the second
    // keystroke really changes the rows. "Warm" matches neither text.
    EXPECT_EQ(Rows(), "Deep bass,Sub bass");
}
