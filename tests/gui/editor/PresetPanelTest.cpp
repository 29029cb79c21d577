// The preset panel on the plug-in's preset folder in the test's home: the order of preset
// paths, rows that keep their sub-folder (two presets of one name in different folders are
// loaded, replaced and deleted where they lie), the questions asked first and typed names
// checked.

#include "EditorFixture.h"

#include "core/events/MEvent.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/lists/MListBox.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/editor/MSkinControls.h"
#include "gui/editor/dialogs/MPresetPanel.h"
#include "storage/files/MFile.h"

#include <cstdlib>
#include <filesystem>

using namespace editortest;

TEST(PresetPaths, RootPresetsFirstThenNaturalOrder)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {{"Preset 2", "Preset 10", -1}, {"b", "A/a", -1},       {"A/a", "b", 1},
                 {"bass", "BASS", 0},           {"A/x/1", "A/2", 1}};
    for (const Case& c : cases)
    {
        const int32_t r = ComparePresetPaths(Text(c.a), Text(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    const char16_t accented[] = u"\u00C9mile";
    EXPECT_EQ(ComparePresetPaths(MString::FromUTF16(accented, 5), Text("emile")), 0) << "accents ignored";
}

namespace
{
// An empty preset root for the plug-in (the home folder lives as long as the test program).
void ClearPresets(CustomPlugin& plugin)
{
    std::filesystem::remove_all(Str(plugin.GetPresetRoot(MString(), false)));
    MFile::CreatePath(plugin.GetPresetRoot(MString(), false));
}
} // namespace

TEST_F(EditorTest, PresetRowsKeepTheirFoldersThroughLoadReplaceAndDelete)
{
    MPluginEditor& editor = Editor();
    ClearPresets(*plugin);
    MFile::CreatePath(MFile::CombinePath(plugin->GetPresetRoot(MString(), false), Text("Low/Deep")));
    const TestMacro input{editor, 0};
    // Two presets called "Bass": one in the root, one in Low/Deep.
    input.Set(0.1);
    plugin->SavePresetFile(MString(), Text("Bass"), MString());
    input.Set(0.9);
    plugin->SavePresetFile(Text("Low/Deep"), Text("Bass"), MString());
    input.Set(0.5);
    plugin->SavePresetFile(Text("Low"), Text("Preset 10"), MString());
    plugin->SavePresetFile(Text("Low"), Text("Preset 2"), MString());

    MPresetPanel& panel = *Editor().TogglePresetPanel();
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    panel.SetServices(&services);
    std::vector<std::string> questions, errors;
    services.onCall = [&](const MRecordingGUIServices::Call& call) {
        (call.kind == "AskQuestion" ? questions : errors).push_back(Str(call.text));
    };
    services.answerYes = false;
    ASSERT_EQ(panel.folderRows.size(), 2u);
    EXPECT_EQ(Str(panel.folderRows[1]), "Low");
    panel.selectedFolder = 1;
    panel.OnFolderChanged();
    ASSERT_EQ(panel.presetRows.size(), 3u);
    EXPECT_EQ(Str(panel.presetRows[0].name), "Preset 2");
    EXPECT_EQ(Str(panel.presetRows[1].name), "Preset 10");
    EXPECT_EQ(Str(panel.presetRows[2].name), "Bass");
    EXPECT_EQ(Str(panel.GetRowFolder(2)), "Low/Deep");

    // Loading the sub-folder's row loads that file, not the root's preset of the same name.
    panel.selectedPreset = 2;
    panel.OnLoad();
    EXPECT_NEAR(input.GetValue(), 0.9, 1e-6);
    EXPECT_TRUE(errors.empty());

    // Replace asks; "No" writes nothing, "Yes" writes where the row lies.
    input.Set(0.4);
    panel.selectedPreset = 2;
    panel.OnReplace();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Are you sure you want to replace preset 'Bass'?");
    services.answerYes = true;
    panel.OnReplace();
    services.AnswerPending();
    input.Set(0.0);
    plugin->LoadPresetFile(MString());
    EXPECT_NEAR(input.GetValue(), 0.4, 1e-6);

    // Delete removes the sub-folder's file and leaves the root's.
    panel.selectedPreset = 2;
    panel.OnDelete();
    services.AnswerPending();
    EXPECT_EQ(questions.back(), "Are you sure you want to delete preset 'Bass'?");
    EXPECT_FALSE(MFile::Exists(plugin->GetPresetPath(Text("Low/Deep"), Text("Bass"), MString())));
    EXPECT_TRUE(MFile::Exists(plugin->GetPresetPath(MString(), Text("Bass"), MString())));
    EXPECT_EQ(panel.presetRows.size(), 2u);
}

TEST_F(EditorTest, TypedPresetAndFolderNamesAreChecked)
{
    Editor();
    ClearPresets(*plugin);
    MPresetPanel& panel = *Editor().TogglePresetPanel();
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    panel.SetServices(&services);
    for (const char* name : {"", "a/b", "..", "x..y", "../up"})
    {
        services.calls.clear();
        services.texts.assign(2, Text(name));
        panel.OnCreatePreset();
        panel.OnCreateFolder();
        services.AnswerPending();
        EXPECT_EQ(services.Count("ShowError"), 2) << "'" << name << "'";
    }
    EXPECT_TRUE(panel.presetRows.empty());
    EXPECT_EQ(panel.folderRows.size(), 1u);
    // A good name makes the preset current and selects its row; Cancel does nothing.
    services.texts.assign(1, Text("Warm"));
    panel.OnCreatePreset();
    services.AnswerPending();
    ASSERT_EQ(panel.presetRows.size(), 1u);
    EXPECT_EQ(panel.selectedPreset, 0);
    EXPECT_EQ(Str(plugin->GetCurrentPresetName(MString())), "Warm");
    services.texts.clear();
    panel.OnCreatePreset();
    EXPECT_EQ(panel.presetRows.size(), 1u);
}

TEST_F(EditorTest, TheArrowsStepThroughThePresetsAndTheNameFollows)
{
    MPluginEditor& editor = Editor();
    ClearPresets(*plugin);
    const TestMacro input{editor, 0};
    input.Set(0.2);
    plugin->SavePresetFile(MString(), Text("A"), MString());
    input.Set(0.8);
    plugin->SavePresetFile(MString(), Text("B"), MString());
    auto click = [&](const char* target) { ClickCommand(editor, target); };
    auto* name = dynamic_cast<MSkinControl*>(editor.FindControl(Text("presets")));
    ASSERT_NE(name, nullptr);
    click("presetnext"); // after B comes A again
    EXPECT_EQ(Str(plugin->GetCurrentPresetName(MString())), "A");
    EXPECT_NEAR(input.GetValue(), 0.2, 1e-6);
    EXPECT_EQ(Str(name->text), "A");
    click("presetnext");
    EXPECT_EQ(Str(name->text), "B");
    EXPECT_NEAR(input.GetValue(), 0.8, 1e-6);
    click("presetprev");
    EXPECT_EQ(Str(name->text), "A");
}

// A click on the preset name opens the panel as a window of its own over the editor; its
// folder list, preset list and buttons work by injected clicks, and its dialogs open over it.
TEST_F(EditorTest, ThePresetNameOpensThePanelWindow)
{
    MPluginEditor& editor = Editor();
    MWindowSystemHeadless& system = System();
    ClearPresets(*plugin);
    plugin->GetDefinition().root.SetAttributeText(MXMLKey(MString("presetfolders")), MString("1"));
    MFile::CreatePath(MFile::CombinePath(plugin->GetPresetRoot(MString(), false), Text("Pads")));
    MFile::CreatePath(MFile::CombinePath(plugin->GetPresetRoot(MString(), false), Text("@Module")));
    const TestMacro input{editor, 0};
    input.Set(0.25);
    plugin->SavePresetFile(MString(), Text("Root one"), MString());
    input.Set(0.75);
    plugin->SavePresetFile(Text("Pads"), Text("Wide"), MString());
    input.Set(0.5);

    const MNativeHandle parent = OpenInHostWindow();
    ASSERT_NE(parent, 0u);
    MControl* name = editor.FindControl(Text("presets"));
    ASSERT_NE(name, nullptr);
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    editor.SetServices(&services);
    services.onCall = [](const MRecordingGUIServices::Call& call) {
        if (call.kind == "ShowError")
            ADD_FAILURE() << Str(call.text);
    };
    int64_t now = 100000;
    auto click = [&](MControl* control, MPoint at) {
        MWindowSystemHeadless::UseFakeClock(now += 1000); // apart: no double click
        MControl* win = control->GetWindowControl();
        const int32_t x = control->windowPosition.x + at.x, y = control->windowPosition.y + at.y;
        system.InjectButton(win, 0, true, x, y);
        system.InjectButton(win, 0, false, x, y);
        system.Pump();
        MExecutePendingEvents();
    };
    click(name, MPoint{name->size.width / 2, name->size.height / 2});
    MPresetPanel* panel = editor.GetPresetPanel();
    ASSERT_NE(panel, nullptr) << "the preset name opens the panel";
    EXPECT_TRUE(panel->IsWindow());
    EXPECT_EQ(panel->GetOwner(), &editor);
    EXPECT_EQ(panel->dialogOwner, panel);
    EXPECT_EQ(Str(system.FindWindow(panel)->title), "Presets");
    EXPECT_TRUE(system.FindWindow(panel)->visible);
    system.Pump();

    // Folders: "Root" and "Pads" (a module's "@" folder is not shown); the root's preset.
    MListBox* folders = panel->GetFolderList();
    MListBox* presets = panel->GetPresetList();
    ASSERT_NE(folders, nullptr);
    ASSERT_EQ(folders->GetCount(), 2);
    EXPECT_EQ(Str(folders->GetItem(1)->GetText()), "Pads");
    EXPECT_EQ(folders->GetSelectedIndex(), 1) << "the current preset's folder";
    // "Pads" lists its preset; "Load" loads it where it lies.
    ASSERT_EQ(presets->GetCount(), 1);
    EXPECT_EQ(Str(panel->presetRows[0].name), "Wide");
    MButton* load = panel->GetButton("Load");
    ASSERT_NE(load, nullptr);
    click(load, MPoint{4, 4});
    EXPECT_NEAR(input.GetValue(), 0.75, 1e-6);
    EXPECT_EQ(Str(plugin->GetCurrentPresetName(MString())), "Wide");

    // A double click on a row loads it too.
    folders->SelectItem(0, true);
    MExecutePendingEvents();
    ASSERT_EQ(presets->GetCount(), 2) << "the root lists the sub-folders' presets after its own";
    EXPECT_EQ(Str(panel->presetRows[0].name), "Root one");
    {
        MInputEvent twice;
        twice.type = MInputEvent::LeftDoubleClick;
        presets->OnItemClick(twice, 0);
    }
    EXPECT_NEAR(input.GetValue(), 0.25, 1e-6);

    // The folder column's "New" asks for a name (the recording services here) and lists the folder.
    panel->SetServices(&services);
    services.texts.assign(1, MString("Keys"));
    click(panel->GetButton("New", true), MPoint{4, 4});
    EXPECT_EQ(Str(services.Last("AskText")), "Create new preset folder");
    EXPECT_EQ(folders->GetCount(), 3);

    // Reopening shows the same window again, refilled.
    plugin->SavePresetFile(MString(), Text("Root two"), MString());
    panel = editor.TogglePresetPanel();
    ASSERT_EQ(panel, nullptr) << "a click on the shown panel closes it";
    panel = editor.TogglePresetPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->presetRows.size(), 3u);

    // Without preset folders the panel is the preset list alone.
    plugin->GetDefinition().root.SetAttributeText(MXMLKey(MString("presetfolders")), MString("0"));
    ASSERT_EQ(editor.TogglePresetPanel(), nullptr);
    panel = editor.TogglePresetPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetFolderList(), nullptr);
    EXPECT_EQ(panel->GetButton("New", true), nullptr);
    EXPECT_NE(panel->GetButton("Delete"), nullptr);

    // Closing the editor closes the panel.
    plugin->CloseEditor();
    EXPECT_EQ(editor.GetPresetPanel(), nullptr);
    system.DestroyForeignWindow(parent);
}

// The panel opens just below the name box that was clicked, centred under it, and kept on the
// work area where the box sits near its edge.
TEST_F(EditorTest, ThePresetPanelOpensBelowTheNameThatWasClicked)
{
    MPluginEditor& editor = Editor();
    MWindowSystemHeadless& system = System();
    ClearPresets(*plugin);
    for (const MPoint host : {MPoint{300, 200}, MPoint{1400, 700}})
    {
        SCOPED_TRACE(host.x);
        const MNativeHandle parent =
            system.CreateForeignWindow(MRect{host.x, host.y, host.x + 799, host.y + 639}, 0, true);
        ASSERT_TRUE(plugin->OpenEditor(parent));
        system.Pump();
        MControl* name = editor.FindControl(Text("presets"));
        ASSERT_NE(name, nullptr);
        MWindowSystemHeadless::UseFakeClock(host.x * 1000); // apart: no double click
        const int32_t x = name->windowPosition.x + name->size.width / 2, y = name->windowPosition.y + 4;
        system.InjectButton(&editor, 0, true, x, y);
        system.InjectButton(&editor, 0, false, x, y);
        system.Pump();
        MExecutePendingEvents();
        MPresetPanel* panel = editor.GetPresetPanel();
        ASSERT_NE(panel, nullptr);
        const MRect shown = system.GetBounds(panel), work = system.GetWorkAreaAt(nullptr);
        const MPoint below{host.x + name->windowPosition.x + name->size.width / 2,
                           host.y + name->windowPosition.y + name->size.height};
        EXPECT_GE(shown.left, work.left);
        EXPECT_LE(shown.right, work.right);
        EXPECT_GE(shown.top, work.top);
        EXPECT_LE(shown.bottom, work.bottom);
        if (below.y + shown.Height() <= work.bottom)
        {
            EXPECT_EQ(shown.top, below.y) << "just below the name";
        }
        if (below.x + shown.Width() / 2 <= work.right)
        {
            EXPECT_NEAR((shown.left + shown.right) / 2, below.x, 1) << "centred under the name";
        }
        plugin->CloseEditor();
        system.DestroyForeignWindow(parent);
    }
}

// In an empty home, opening the panel only looks: no documents folder, no preset folder. The
// first preset saved from it makes them.
TEST_F(EditorTest, OpeningThePresetPanelMakesNoFolderAndTheFirstPresetDoes)
{
    Editor();
    const std::string documents = std::string(std::getenv("HOME")) + "/Documents";
    const std::string root = Str(plugin->GetPresetRoot(MString(), false));
    ASSERT_EQ(root.rfind(documents + "/", 0), 0u) << root;
    std::filesystem::remove_all(documents);
    MPresetPanel& panel = *Editor().TogglePresetPanel();
    EXPECT_FALSE(std::filesystem::exists(documents));
    EXPECT_TRUE(panel.presetRows.empty());
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    panel.SetServices(&services);
    services.texts.assign(1, Text("First"));
    panel.OnCreatePreset();
    services.AnswerPending();
    EXPECT_EQ(services.Count("ShowError"), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(root + "/First.preset"));
    ASSERT_EQ(panel.presetRows.size(), 1u);
}
