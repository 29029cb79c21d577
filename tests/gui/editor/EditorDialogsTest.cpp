// The editor's and the preset panel's own dialogs when no hook answers them: the error box over
// the editor, the name entry and the questions of the preset panel, run modally on the headless
// window system and left by injected input.

#include "EditorFixture.h"
#include "support/gui/ScriptedSteps.h"

#include "core/events/MEvent.h"
#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/browsers/install/MBrowsers.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/dialogs/MInformationViewer.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/lists/MListBox.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/editor/MEditorServices.h"
#include "gui/editor/dialogs/MHelpWindow.h"
#include "gui/editor/dialogs/MPresetPanel.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "gui/elements/editors/MColorEditor.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/styles/MStyle.h"
#include "storage/files/MFile.h"
#include "support/GoldenImage.h"
#include "support/TempDir.h"
#include "support/gui/RecordingGUIServices.h"

#include <filesystem>
#include <functional>

using namespace editortest;

namespace
{
enum Exit
{
    CloseClick, // the box's first button, the edit dialog's OK
    CancelClick,
    EnterKey,
    EscapeKey,
};

class EditorDialogsTest : public EditorTest
{
protected:
    void TearDown() override
    {
        System().idle = nullptr;
        EditorTest::TearDown();
    }
    template <class T> T* Front()
    {
        return dynamic_cast<T*>(static_cast<MControl*>(System().GetForegroundControl()));
    }
    // Runs the steps one per idle call of a modal loop, or with PlaySteps for a window shown
    // without a loop of its own.
    void Steps(std::vector<std::function<void()>> steps) { m_script.Set(System(), std::move(steps)); }
    void PlaySteps() { m_script.Play(System()); }
    bool DialogOpen() { return Front<MMessageBox>() || Front<MEditDialog>(); }
    void Press(int32_t key)
    {
        System().InjectKey(key, true);
        System().InjectKey(key, false);
    }
    void Leave(Exit exit, MButton* first, MButton* second)
    {
        switch (exit)
        {
        case CloseClick:
            first->Click(MPoint{});
            break;
        case CancelClick:
            second->Click(MPoint{});
            break;
        case EnterKey:
            Press(MVirtualKey::Return);
            break;
        case EscapeKey:
            Press(MVirtualKey::Escape);
            break;
        }
    }
    using Script = std::vector<std::function<void()>>;
    // One message box run: records what it shows and leaves it by the exit; a box the exit
    // did not close outlives the script.
    Script BoxSteps(Exit exit)
    {
        return {[this, exit] {
                    auto* box = Front<MMessageBox>();
                    ASSERT_NE(box, nullptr) << "no message box in front";
                    boxText = Str(box->GetInfo()->GetCaptionRef().GetText());
                    boxTitle = Str(System().FindWindow(box)->title);
                    boxOwner = System().FindWindow(box)->parent;
                    boxOwnerWindow = box->GetOwner();
                    Leave(exit, box->GetButton(0), box->GetButtonCount() > 1 ? box->GetButton(1) : nullptr);
                },
                [] {}};
    }
    // One edit dialog run: types the text, then leaves by the exit.
    Script NameSteps(const char* typed, Exit exit)
    {
        return {[this, typed] {
                    auto* dialog = Front<MEditDialog>();
                    ASSERT_NE(dialog, nullptr) << "no edit dialog in front";
                    boxTitle = Str(System().FindWindow(dialog)->title);
                    for (const char* p = typed; *p; ++p)
                        System().InjectChar(char16_t(*p));
                },
                [this, exit] {
                    auto* dialog = Front<MEditDialog>();
                    ASSERT_NE(dialog, nullptr);
                    Leave(exit, dialog->GetOkButton(), dialog->GetCancelButton());
                },
                // the edit field posts its Enter; the GUI timer delivers it
                [] { MEventQueue::Global().ExecutePendingEvents(); }, [] {}};
    }
    static Script Then(Script a, const Script& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    void ClearPresets()
    {
        std::filesystem::remove_all(Str(plugin->GetPresetRoot(MString(), false)));
        MFile::CreatePath(plugin->GetPresetRoot(MString(), false));
    }
    bool PresetExists(const char* name)
    {
        return MFile::Exists(plugin->GetPresetPath(MString(), Text(name), MString()));
    }

    std::string boxText, boxTitle;
    MNativeHandle boxOwner = 0;
    MControl* boxOwnerWindow = nullptr;

private:
    thrumwell::test::ScriptedSteps m_script;
};
} // namespace

TEST_F(EditorDialogsTest, AnEditorErrorOpensTheErrorBoxOverTheEditor)
{
    const std::string kBadItem = "Menu item attached to multiparameter 8 by specifying '9' (mp count is 8).";
    MPluginEditor& editor = Editor();
    // A definition "menu" item that names no macro.
    plugin->GetDefinition()
        .root.AddSubItem(MString("menu"))
        ->SetAttributeText(MXMLKey(MString("target")), MString("9"));
    for (Exit exit : {CloseClick, EnterKey, EscapeKey})
    {
        SCOPED_TRACE(int(exit));
        Steps(BoxSteps(exit));
        EXPECT_NO_THROW(editor.OnSettingsMenu());
        PlaySteps();
        EXPECT_EQ(boxText, kBadItem);
        EXPECT_EQ(boxTitle, "Error");
        EXPECT_EQ(boxOwner, System().GetNativeHandle(editor.GetWindowControl()));
        EXPECT_FALSE(DialogOpen());
    }
    // The editor's own services win: no box opens.
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    editor.SetServices(&services);
    EXPECT_NO_THROW(editor.OnSettingsMenu());
    EXPECT_FALSE(DialogOpen());
    EXPECT_EQ(Str(services.Last("ShowError")), kBadItem);
    editor.SetServices(nullptr);
}

// The host closes the editor while its menu and a question are open: both go with it, and the
// question's answer never comes (what asked is gone).
TEST_F(EditorDialogsTest, WindowsLeftOpenGoWithTheEditorAndAnswerNothing)
{
    MPluginEditor& editor = Editor();
    const MNativeHandle parent = OpenInHostWindow();
    ASSERT_NE(parent, 0u);
    bool answered = false;
    MMessageBox::AskQuestion(&editor, MCaptionRef(MString("Replace?"), 24), true, [&](bool) { answered = true; });
    editor.OnSettingsMenu();
    System().Pump();
    auto shownOfOurs = [] {
        int32_t n = 0;
        for (const auto& [handle, w] : System().windows)
            n += w.visible && !w.foreign && w.parent == 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shownOfOurs(), 2) << "the box and the menu";
    ASSERT_NE(editor.GetOpenMenu(), nullptr);
    const MControlWatch menu = editor.GetOpenMenu()->Watch();
    plugin->CloseEditor();
    System().Pump();
    EXPECT_EQ(shownOfOurs(), 0);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(menu) << "the menu was deleted, not left hidden with its answer pending";
    System().DestroyForeignWindow(parent);
}

TEST_F(EditorDialogsTest, ThePresetPanelAsksForNamesAndQuestionsInDialogs)
{
    ClearPresets();
    MPresetPanel& panel = *Editor().TogglePresetPanel();
    // A modal run that outlives its script throws; report it instead of ending the test blind.
    try
    {
        // The typed name is saved; Escape and Cancel save nothing.
        Steps(NameSteps("Lead", EnterKey));
        panel.OnCreatePreset();
        PlaySteps();
        EXPECT_EQ(boxTitle, "Create new preset");
        EXPECT_FALSE(DialogOpen());
        EXPECT_TRUE(PresetExists("Lead"));
        ASSERT_EQ(panel.presetRows.size(), 1u);
        EXPECT_EQ(Str(panel.presetRows[0].name), "Lead");
        for (Exit exit : {EscapeKey, CancelClick})
        {
            Steps(NameSteps("Other", exit));
            panel.OnCreatePreset();
            PlaySteps();
            EXPECT_FALSE(DialogOpen());
            EXPECT_FALSE(PresetExists("Other"));
            EXPECT_EQ(panel.presetRows.size(), 1u);
        }

        // A bad typed name: the error box over the panel, nothing written.
        Steps(Then(NameSteps("../x", CloseClick), BoxSteps(EscapeKey)));
        panel.OnCreatePreset();
        PlaySteps();
        EXPECT_FALSE(DialogOpen());
        EXPECT_EQ(boxText.rfind("Invalid name '../x'", 0), 0u) << boxText;
        EXPECT_EQ(boxOwnerWindow, &panel);
        EXPECT_EQ(panel.presetRows.size(), 1u);

        // Delete asks first: No keeps the preset, Enter (Yes is the default) deletes it.
        panel.selectedPreset = 0;
        Steps(BoxSteps(CancelClick));
        panel.OnDelete();
        PlaySteps();
        EXPECT_EQ(boxText, "Are you sure you want to delete preset 'Lead'?");
        EXPECT_EQ(boxTitle, "Question");
        EXPECT_TRUE(PresetExists("Lead"));
        Steps(BoxSteps(EnterKey));
        panel.OnDelete();
        PlaySteps();
        EXPECT_FALSE(DialogOpen());
        EXPECT_FALSE(PresetExists("Lead"));
        EXPECT_TRUE(panel.presetRows.empty());
    }
    catch (const MException& e)
    {
        ADD_FAILURE() << Str(e.GetMessage());
    }
}

// An empty name is no answer: the editor's name entry comes again, with what was typed into the
// information field, until a name is given, and answers once, after its call returned.
TEST_F(EditorDialogsTest, TheNameEntryAsksAgainUntilANameIsGiven)
{
    MPluginEditor& editor = Editor();
    std::vector<std::string> shown;
    std::vector<std::pair<std::string, std::string>> answers;
    const auto confirm = [this, &shown](const char* name, const char* info) {
        return [this, &shown, name, info] {
            auto* dialog = Front<MEditDialog>();
            ASSERT_NE(dialog, nullptr) << "no name entry in front";
            ASSERT_NE(dialog->GetInfoEditor(), nullptr);
            shown.push_back(Str(dialog->GetEditor()->GetText()) + "|" +
                            Str(dialog->GetInfoEditor()->GetText()));
            dialog->GetEditor()->SetText(Text(name));
            dialog->GetInfoEditor()->SetText(Text(info));
            dialog->GetOkButton()->Click(MPoint{});
        };
    };
    Steps({confirm("", "typed"), [] {}, confirm("Lead", "bright"), [] {}});
    MEditorServices::Get().AskName(
        &editor, Text("Enter the name of the new preset"), Text("Preset 1"), Text("Information"),
        Text("first"),
        [&](const MString& name, const MString& info) { answers.emplace_back(Str(name), Str(info)); });
    EXPECT_TRUE(answers.empty()) << "nothing answers inside the call";
    PlaySteps();
    EXPECT_EQ(shown, (std::vector<std::string>{"Preset 1|first", "|typed"}));
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, std::string>>{{"Lead", "bright"}}));
    EXPECT_FALSE(DialogOpen());
}

// "New" clicked, a name typed and Return pressed: the press confirms the box, and its release,
// which reaches the panel with "New" still focused, opens no second box.
TEST_F(EditorDialogsTest, TheReturnThatConfirmsANameClicksNothingUnderTheBox)
{
    ClearPresets();
    MPresetPanel& panel = *Editor().TogglePresetPanel();
    MButton* create = panel.GetButton("New");
    ASSERT_NE(create, nullptr);
    create->SetFocus();
    try
    {
        Steps({[this] {
                   ASSERT_NE(Front<MEditDialog>(), nullptr) << "no edit dialog in front";
                   for (const char c : std::string("Lead"))
                       System().InjectChar(char16_t(c));
               },
               [] { System().InjectKey(MVirtualKey::Return, true); },
               [] { MEventQueue::Global().ExecutePendingEvents(); }, [] {}});
        create->Click(MPoint{});
        MEventQueue::Global().ExecutePendingEvents();
        PlaySteps();
        ASSERT_FALSE(DialogOpen());
        ASSERT_TRUE(PresetExists("Lead"));
        System().InjectKey(MVirtualKey::Return, false);
        System().Pump();
        MEventQueue::Global().ExecutePendingEvents();
        System().Pump();
        EXPECT_FALSE(DialogOpen()) << "the release asked for another name";
        // A Return of its own still clicks the focused button.
        if (MEditDialog* again = Front<MEditDialog>())
            again->GetCancelButton()->Click(MPoint{});
        Steps(NameSteps("Bass", EnterKey));
        Press(MVirtualKey::Return);
        System().Pump();
        MEventQueue::Global().ExecutePendingEvents();
        PlaySteps();
        EXPECT_TRUE(PresetExists("Bass"));
    }
    catch (const MException& e)
    {
        ADD_FAILURE() << Str(e.GetMessage());
    }
}

// The copy control's Ctrl and Alt clicks ask in the framework's file dialog ("Save settings",
// "Load settings"); the file named there is written and read back, and Cancel does nothing.
TEST_F(EditorDialogsTest, SettingsFilesAreChosenInTheFileDialog)
{
    MPluginEditor& editor = Editor();
    thrumwell::test::TempDir dir;
    const std::string path = dir.Path() + "/mine.settings";
    try
    {
        SetMacro(editor, 2, 0.125);
        Steps({[this] {
                   auto* dialog = Front<MFileDialog>();
                   ASSERT_NE(dialog, nullptr) << "no file dialog in front";
                   EXPECT_EQ(Str(System().FindWindow(dialog)->title), "Save settings");
                   dialog->GetCancelButton()->Click(MPoint{});
               },
               [] {}});
        editor.OnCopyABClick(MInputEvent::Ctrl);
        PlaySteps();
        EXPECT_FALSE(DialogOpen());
        EXPECT_FALSE(std::filesystem::exists(path)) << "cancelled: nothing written";

        // The whole file system is the dialog's root: a folder by its full path, then the name.
        Steps({[&] {
                   auto* dialog = Front<MFileDialog>();
                   ASSERT_NE(dialog, nullptr);
                   dialog->GoToFolder(Text(dir.Path()), false);
                   dialog->GetNameField()->SetText(MString("mine"));
                   dialog->OnOk(nullptr);
               },
               [] {}});
        editor.OnCopyABClick(MInputEvent::Ctrl);
        PlaySteps();
        ASSERT_TRUE(std::filesystem::exists(path)) << "the type's extension is added";

        SetMacro(editor, 2, 0.9);
        Steps({[&] {
                   auto* dialog = Front<MFileDialog>();
                   ASSERT_NE(dialog, nullptr);
                   EXPECT_EQ(Str(System().FindWindow(dialog)->title), "Load settings");
                   EXPECT_EQ(Str(dialog->GetCurrentFolder()), dir.Path())
                       << "the shared name keeps the folder";
                   dialog->GetSelector()->RefreshFileList(MString("mine.settings"));
                   dialog->OnOk(nullptr);
               },
               [] {}});
        editor.OnCopyABClick(MInputEvent::Alt);
        PlaySteps();
        EXPECT_NEAR(MacroValue(editor, 2), 0.125, 1e-6);
        EXPECT_FALSE(DialogOpen()) << "no error box";
    }
    catch (const MException& e)
    {
        ADD_FAILURE() << Str(e.GetMessage());
    }
}

TEST_F(EditorDialogsTest, TheEditorsGUIAnswersWithTheEditorsServices)
{
    MPluginEditor& editor = Editor();
    EXPECT_EQ(&editor.GetServices(), &MEditorServices::Get());
    EXPECT_EQ(MControl::GetRootServices(), &MEditorServices::Get());
}

TEST_F(EditorDialogsTest, MissingResourcesAreReportedOnceInTheTextViewerOverTheEditor)
{
    MPluginEditor& editor = Editor();
    // The definition's main colours reached the style the editor started.
    const auto* style = dynamic_cast<const MStyle*>(editor.GetStyleInstance());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->mainColorsAsSet[0], MColor::FromHex(MString("70A2A0FF")));
    EXPECT_EQ(style->mainColorsAsSet[3], MColor::FromHex(MString("00A26DFF")));

    plugin->AddMissingResource(MString("Samples/Kick.wav"));
    plugin->AddMissingResource(MString("Impulses/Hall.wav"));
    std::string title, text;
    std::vector<std::string> buttons;
    int32_t findIcon = -1;
    MNativeHandle owner = 0;
    Steps({[&] {
               auto* viewer = Front<MInformationViewer>();
               ASSERT_NE(viewer, nullptr) << "no text viewer in front";
               title = Str(System().FindWindow(viewer)->title);
               text = Str(viewer->GetViewer()->GetText()->GetCaptionRef().GetText());
               owner = System().FindWindow(viewer)->parent;
               std::vector<MButton*> found;
               for (MControl* child : viewer->GetChildren())
                   if (auto* b = dynamic_cast<MButton*>(child))
                       found.push_back(b);
               for (MButton* b : found)
                   buttons.push_back(Str(b->GetCaptionRef().GetText()));
               ASSERT_FALSE(found.empty());
               findIcon = found[0]->GetCaptionRef().Get()->m_imageIndex;
               found.back()->Click(MPoint{});
           },
           [] {}});
    plugin->ReportMissingResources();
    PlaySteps();
    EXPECT_EQ(title, "Errors");
    EXPECT_EQ(text.rfind("Could not find following resources. Please make sure", 0), 0u) << text;
    EXPECT_NE(text.find("manually.\n\nSamples/Kick.wav\nImpulses/Hall.wav"), std::string::npos) << text;
    EXPECT_EQ(buttons, (std::vector<std::string>{"Find", "Cancel"}));
    EXPECT_EQ(findIcon, MKeywords::IconIndex("search"));
    EXPECT_EQ(owner, System().GetNativeHandle(editor.GetWindowControl()));
    // The list was emptied: nothing more to show (a run would outlive the empty script).
    Steps({});
    EXPECT_NO_THROW(plugin->ReportMissingResources());
    PlaySteps();
}

TEST_F(EditorTest, ThatHostsNameSwitchesPluginKeyboardInputOff)
{
    for (const auto& [name, off] : std::initializer_list<std::pair<const char*, bool>>{
             {"", false}, {"Rea", false}, {"Cubase", false}, {"REASON 12", true}, {"reason", true}})
    {
        MGUIOptions::enablePluginKeyboardInput = true;
        plugin->DestroyPluginWindow();
        host.hostName = MString::FromCString(name);
        Editor();
        EXPECT_EQ(MGUIOptions::enablePluginKeyboardInput.load(), !off) << name;
    }
}

// A screenshot that cannot be taken (here: the editor is not on the screen, so no drawer holds
// its pixels) ends in the error box that says why, from the menu's row and from the services'
// screenshot alike, and no file dialog asks where to save a picture that does not exist.
TEST_F(EditorDialogsTest, AScreenshotThatCannotBeTakenSaysWhyInTheErrorBox)
{
    MPluginEditor& editor = Editor();
    ASSERT_EQ(System().GetNativeHandle(editor.GetWindowControl()), 0u) << "the editor is on the screen";
    const std::function<void()> roads[] = {
        [&] { editor.OnMenuCommand(MPluginEditor::MenuSaveScreenshot); },
        [&] { editor.GetServices().SaveScreenshot(&editor); },
    };
    for (const auto& road : roads)
    {
        SCOPED_TRACE(&road - roads);
        std::string title, text;
        bool fileDialog = false;
        Steps({[&] {
                   fileDialog = Front<MFileDialog>() != nullptr;
                   auto* box = Front<MMessageBox>();
                   ASSERT_NE(box, nullptr) << "no error box";
                   title = Str(System().FindWindow(box)->title);
                   text = Str(box->GetInfo()->GetCaptionRef().GetText());
                   MBitmap shot;
                   ASSERT_TRUE(box->TakeScreenshot(shot));
                   shot.SavePNG(Text(thrumwell::test::RenderOutputPath("screenshot_failed_box.png")));
                   box->EndModal(1);
               },
               [] {}});
        road();
        PlaySteps();
        EXPECT_FALSE(fileDialog);
        EXPECT_EQ(title, "Error");
        EXPECT_EQ(text, "The screenshot could not be taken: the window is not on the screen.");
    }
}

// What a user meets behind the editor: the error box, the help box, the colour window and the
// preset panel each open at the size their layout gives, centred on the work area, everything
// they hold inside them and painted. Each picture is written to the build tree.
TEST_F(EditorDialogsTest, DialogsOpenAtTheirLaidOutSizeCentredWithEverythingInside)
{
    MPluginEditor& editor = Editor();
    ASSERT_NE(OpenInHostWindow(), 0u);
    MControl* editorWindow = editor.GetWindowControl();
    MWindowSystemHeadless& system = System();
    auto look = [&](MControl* w, const char* picture) {
        SCOPED_TRACE(picture);
        const MSize size = w->GetEffectiveSize();
        EXPECT_EQ(system.ScreenRect(system.GetNativeHandle(w)),
                  (MRect{w->position.x, w->position.y, w->position.x + size.width - 1,
                         w->position.y + size.height - 1}));
        EXPECT_GE(size.width, w->minimalSize.width);
        EXPECT_GE(size.height, w->minimalSize.height);
        // Every child lies inside the window.
        for (const MControl* c : w->GetChildren())
            if (c->IsVisibleInTree())
            {
                EXPECT_GE(c->windowPosition.x, 0) << Str(c->GetId());
                EXPECT_GE(c->windowPosition.y, 0) << Str(c->GetId());
                EXPECT_LE(c->windowPosition.x + c->GetEffectiveSize().width, size.width) << Str(c->GetId());
                EXPECT_LE(c->windowPosition.y + c->GetEffectiveSize().height, size.height) << Str(c->GetId());
            }
        MBitmap shot;
        ASSERT_TRUE(w->TakeScreenshot(shot));
        shot.SavePNG(Text(thrumwell::test::RenderOutputPath(picture)));
    };
    auto centred = [&](MControl* w) {
        const MSize size = w->GetEffectiveSize();
        EXPECT_EQ(w->position, (MPoint{1919 / 2 - size.width / 2, 1039 / 2 - size.height / 2}));
    };

    Steps({[&] {
               auto* box = Front<MMessageBox>();
               ASSERT_NE(box, nullptr);
               EXPECT_GT(box->size.width, 100);
               centred(box);
               look(box, "dialog_error_box.png");
               box->EndModal(1);
           },
           [] {}});
    MMessageBox::ShowError(editorWindow, MCaptionRef(MString("The clipboard holds no settings."), 24));
    PlaySteps();

    MControl* knob = editor.FindControl(Text("1"));
    ASSERT_NE(knob, nullptr);
    knob->SetHelp(Text("<name>Input</name> sets the input gain."));
    Steps({[&] {
               auto* box = Front<MMessageBox>();
               ASSERT_NE(box, nullptr);
               centred(box);
               look(box, "dialog_help_box.png");
               box->EndModal(1);
           },
           [] {}});
    MHelpWindow::Show(knob);
    PlaySteps();

    uint32_t colour = MColor::FromRGBA(200, 40, 40, 255).Word();
    auto* pick = new MColorSelectButton(editorWindow, Text("Pick"), MColorBinding::Outside(&colour));
    Steps({[&] {
               auto* window = Front<MColorEditor>();
               ASSERT_NE(window, nullptr);
               centred(window);
               for (const char* id : {"Ok", "Cancel"})
                   for (const MControl* c : window->GetChildren())
                       if (c->GetId() == Text(id))
                       {
                           EXPECT_GT(c->size.width, 20) << id;
                       }
               look(window, "dialog_select_a_color.png");
               window->EndModal(2);
           },
           [] {}});
    pick->Click(MPoint{});
    PlaySteps();
    delete pick;

    ClearPresets();
    for (const char* name : {"Deep", "Warm", "Wide"})
        plugin->SavePresetFile(MString(), Text(name), MString());
    MPresetPanel* panel = editor.TogglePresetPanel();
    ASSERT_NE(panel, nullptr);
    system.Pump();
    EXPECT_EQ(panel->GetPresetList()->GetCount(), 3);
    for (const char* caption : {"Load", "New", "Replace", "Delete"})
        ASSERT_NE(panel->GetButton(caption), nullptr) << caption;
    look(panel, "dialog_preset_panel.png");
    // The buttons sit in the preset column: inside the window too.
    for (const char* caption : {"Load", "New", "Replace", "Delete"})
    {
        const MButton* b = panel->GetButton(caption);
        EXPECT_LE(b->windowPosition.x + b->size.width, panel->size.width) << caption;
        EXPECT_LE(b->windowPosition.y + b->size.height, panel->size.height) << caption;
        EXPECT_GT(b->size.width, 20) << caption;
    }
    plugin->CloseEditor();
}
