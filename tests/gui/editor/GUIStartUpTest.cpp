// The GUI started as the product starts it: the editor's services answer for every library
// (and a services class that leaves a method out cannot be made), every maker the libraries
// leave for the top is filled, description names make their real controls, the product's folder
// names the screenshots, and Shift+click or a double click on a knob of the product's editor
// opens the value entry whose confirmed text reaches the host parameter.

#include "EditorFixture.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/image/MImageKnob.h"
#include "gui/controls/image/MImageSwitch.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MTracker.h"
#include "gui/controls/values/MXYPad.h"
#include "gui/editor/MEditorServices.h"
#include "gui/editor/MGUIInstall.h"
#include "gui/editor/MSkinControls.h"
#include "gui/elements/dialogs/MColorSettingsWindow.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MEntryPanels.h"
#include "gui/elements/editors/MColorEditor.h"
#include "gui/elements/editors/MVector2DEditor.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "gui/graphs/envelope/MEnvelopeEditor.h"
#include "gui/styles/MTexturedStyle.h"
#include "params/values/MValue.h"
#include "modular/macros/MMultiParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/presets/MPresetManager.h"
#include "support/TempDir.h"
#include "windowing/module/MWindowsModule.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <type_traits>

namespace fs = std::filesystem;

namespace
{
using editortest::EditorTest;
using editortest::TestMacro;
using editortest::Text;
using thrumwell::test::Str;

class GUIStartUp : public EditorTest
{
protected:
    void TearDown() override
    {
        if (parent)
        {
            plugin->CloseEditor();
            System().DestroyForeignWindow(parent);
        }
        EditorTest::TearDown();
    }
    MPluginEditor& Open()
    {
        MPluginEditor& editor = Editor();
        parent = OpenInHostWindow();
        EXPECT_NE(parent, 0u);
        return editor;
    }
    // A press and release at the middle of a control, with the modifiers held.
    void Click(MControl* control, uint8_t modifiers)
    {
        MControl* window = control->GetWindowControl();
        const MSize size = control->GetEffectiveSize();
        const int32_t x = control->windowPosition.x + size.width / 2;
        const int32_t y = control->windowPosition.y + size.height / 2;
        System().SetModifiers(modifiers);
        System().InjectMove(window, x, y);
        System().InjectButton(window, 0, true, x, y);
        System().InjectButton(window, 0, false, x, y);
        System().Pump();
        System().SetModifiers(0);
    }
    MNativeHandle parent = 0;
};
} // namespace

namespace
{
// Every service but one: a class that leaves a method out stays abstract, so no program can
// make it (the compiler refuses `new`); the editor's own is complete.
struct LeavesOneOut : MGUIServices
{
    void ShowError(MControl*, const MMessageText&) override {}
};
static_assert(std::is_abstract_v<LeavesOneOut>, "a services class with a method left out must not build");
static_assert(!std::is_abstract_v<MEditorServices>, "the editor answers every service");
} // namespace

TEST_F(GUIStartUp, TheEditorsServicesAndEveryMakerAreThereOnceTheProductOpensItsEditor)
{
    // The check sees a maker nobody filled, whether or not the process started the GUI before
    // (the installer runs once per process).
    MPresetUI* presetWindow = MPresetManager::SetPresetUI(nullptr);
    const std::vector<std::string> unset = MMissingGUIServices();
    MPresetManager::SetPresetUI(presetWindow);
    EXPECT_NE(std::find(unset.begin(), unset.end(), "preset window"), unset.end());

    // A second start-up in the process (the editor closed, the GUI module gone) finds every
    // service still there.
    for (int startUp = 0; startUp < 2; ++startUp)
    {
        if (startUp == 1)
        {
            plugin->CloseEditor();
            System().DestroyForeignWindow(parent);
            parent = 0;
            plugin->DestroyPluginWindow();
            ASSERT_EQ(MEditorGUI::GetModule(), nullptr);
        }
        MPluginEditor& editor = Open();
        std::string missing;
        for (const std::string& name : MMissingGUIServices())
            missing += name + " ";
        EXPECT_EQ(missing, "") << "start-up " << startUp;
        EXPECT_EQ(&editor.GetServices(), &MEditorServices::Get()) << "start-up " << startUp;
    }
    EXPECT_NE(MAudioPlugin::ModulatorSetMaker().load(), nullptr) << "a definition with modulators gets them";

    // Description names make their real controls.
    MControl* owner = MEditorGUI::Acquire();
    MControl panel(owner, Text("descriptions"));
    struct Case
    {
        const char* name;
        bool (*is)(MControl*);
    };
    for (const Case& c : {
             Case{"button", [](MControl* m) { return dynamic_cast<MButton*>(m) != nullptr; }},
             Case{"edit", [](MControl* m) { return dynamic_cast<MEdit*>(m) != nullptr; }},
             Case{"coloreditor", [](MControl* m) { return dynamic_cast<MColorEditor*>(m) != nullptr; }},
             Case{"colorselectbutton",
                  [](MControl* m) { return dynamic_cast<MColorSelectButton*>(m) != nullptr; }},
             Case{"vector2deditor", [](MControl* m) { return dynamic_cast<MVector2DEditor*>(m) != nullptr; }},
             Case{"grapheditor",
                  [](MControl* m) {
                      return dynamic_cast<MEnvelopeEditor*>(m) != nullptr && m->IsEnabledInTree();
                  }},
         })
    {
        MXMLItem node(MString::FromCString(c.name));
        const MControlTypeFactory* factory = MControlTypeRegistry::Get().Find(node);
        ASSERT_NE(factory, nullptr) << c.name;
        const size_t before = panel.GetChildren().size();
        factory->Create(&panel, node, false);
        ASSERT_EQ(panel.GetChildren().size(), before + 1) << c.name;
        EXPECT_TRUE(c.is(panel.GetChildren().back())) << c.name;
    }
    MEditorGUI::Release();
}

TEST_F(GUIStartUp, ScreenshotsGoToTheProductsFolder)
{
    MPluginEditor& editor = Open();
    MWindowsModule* module = MEditorGUI::GetModule();
    EXPECT_EQ(Str(module->GetDataFolderName()), "Thrumwell");
    const std::string folder =
        Str(MModule::GetDataPath_File_User(module, MString("SCREENSHOTS"), false)) + "/Thrumwell";
    fs::remove_all(folder);
    editor.GetServices().SaveScreenshot(&editor);
    EXPECT_TRUE(fs::exists(folder + "/Thrumwell00.png")) << folder;
}

TEST_F(GUIStartUp, ShiftClickAndDoubleClickOnEveryKnobEnterAValueThatReachesTheHost)
{
    MPluginEditor& editor = Open();
    int knobs = 0;
    for (int32_t n = 0; n < plugin->GetMacros().GetCount(); ++n)
    {
        auto* knob = dynamic_cast<MImageKnob*>(editor.FindControl(MString::FromInteger(n + 1, 10, 0, u' ')));
        if (!knob || dynamic_cast<MImageSwitch*>(knob) || knob->Is(MControl::InputTransparent))
            continue;
        ++knobs;
        MParameter& row = plugin->GetMacros()[n].row;
        const std::string name = Str(row.GetName(false));
        // A stepped macro whose value is a list shows the menu of its values instead.
        const bool list = knob->dragStepDivisor >= 2 && MValueControl::IsList(knob->GetValue());
        for (bool shift : {true, false})
        {
            if (shift)
                Click(knob, MInputEvent::Shift);
            else
            {
                Click(knob, 0);
                Click(knob, 0); // the second press at once: a double click
            }
            if (list)
            {
                EXPECT_NE(knob->GetChoiceList(), nullptr) << name;
                continue;
            }
            auto* dialog = dynamic_cast<MEditDialog*>(knob->GetTextEntry());
            ASSERT_NE(dialog, nullptr) << name << (shift ? " Shift+click" : " double click");
            EXPECT_EQ(Str(dialog->GetId()), "ValueByText");
            EXPECT_EQ(Str(System().FindWindow(dialog)->title), "Enter new value : " + name);
            EXPECT_EQ(Str(dialog->GetEditor()->GetText()), Str(row.GetValueText()));
        }
        if (list)
            continue;
        // A confirmed text reaches the host parameter as one edit of its own.
        auto* dialog = static_cast<MEditDialog*>(knob->GetTextEntry());
        const double target = row.GetNormalized() > 0.5 ? 0.25 : 0.75;
        const MString typed = row.NormalizedToText(target);
        host.calls.clear();
        dialog->GetEditor()->SetText(typed);
        dialog->GetOkButton()->Click(MPoint{});
        System().Advance(200); // past the pause of input that follows a closing window
        System().Pump();
        EXPECT_EQ(Str(row.GetValueText()), Str(typed)) << name;
        const int32_t index = plugin->FindParameterIndex(&row);
        ASSERT_GE(host.calls.size(), 3u) << name;
        EXPECT_EQ(host.calls.front(), "begin " + std::to_string(index));
        EXPECT_EQ(host.calls[1], "perform " + std::to_string(index));
        EXPECT_EQ(host.calls.back(), "end " + std::to_string(index));
    }
    EXPECT_EQ(knobs, 5);
}

// A preset (or pasted settings) loaded while a knob's value entry is open: the entry shows the
// loaded value, so OK cannot write the old one back; a text the user typed stays the user's.
TEST_F(GUIStartUp, AnOpenValueEntryFollowsItsParameterThroughALoad)
{
    MPluginEditor& editor = Open();
    auto* knob = dynamic_cast<MImageKnob*>(editor.FindControl(Text("2")));
    ASSERT_NE(knob, nullptr);
    MParameter& row = plugin->GetMacros()[1].row;
    auto entry = [&] {
        Click(knob, MInputEvent::Shift);
        return dynamic_cast<MEditDialog*>(knob->GetTextEntry());
    };
    auto confirm = [&](MEditDialog* dialog) {
        dialog->GetOkButton()->Click(MPoint{});
        System().Advance(200); // past the pause of input that follows a closing window
        System().Pump();
    };
    // Settings of the value as it is now; then the knob moved away from it.
    const MString settings = editor.GetSettingsText();
    const MString loaded = row.GetValueText();
    const MString moved = row.NormalizedToText(row.GetNormalized() > 0.5 ? 0.2 : 0.8);
    MEditDialog* dialog = entry();
    ASSERT_NE(dialog, nullptr);
    dialog->GetEditor()->SetText(moved);
    confirm(dialog);
    ASSERT_EQ(Str(row.GetValueText()), Str(moved));

    dialog = entry();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Str(dialog->GetEditor()->GetText()), Str(moved));
    editor.LoadSettingsText(settings);
    // The editor hears of the load on its next turn.
    System().Advance(100);
    System().Pump();
    ASSERT_EQ(Str(row.GetValueText()), Str(loaded));
    EXPECT_EQ(Str(dialog->GetEditor()->GetText()), Str(loaded)) << "the entry shows the loaded value";
    confirm(dialog);
    EXPECT_EQ(Str(row.GetValueText()), Str(loaded)) << "OK kept the loaded value";

    // What the user typed is not overwritten by a load.
    dialog = entry();
    ASSERT_NE(dialog, nullptr);
    dialog->GetEditor()->SetText(moved);
    editor.LoadSettingsText(settings);
    System().Advance(100);
    System().Pump();
    EXPECT_EQ(Str(dialog->GetEditor()->GetText()), Str(moved));
    confirm(dialog);
    EXPECT_EQ(Str(row.GetValueText()), Str(moved));

    // The image-strip knob's entry follows as well.
    const MEditorMacro& macro = editor.GetMacros().at(1);
    auto* strip = new MSkinControl(&editor, Text("strip"), MSkinControl::Knob);
    strip->Bind(macro.multi, macro.row);
    strip->EnterValueAsText();
    dialog = dynamic_cast<MEditDialog*>(strip->GetTextEntry());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Str(dialog->GetEditor()->GetText()), Str(moved));
    editor.LoadSettingsText(settings);
    System().Advance(100);
    System().Pump();
    EXPECT_EQ(Str(dialog->GetEditor()->GetText()), Str(macro.row->GetValueText()));
    EXPECT_EQ(Str(dialog->GetEditor()->GetText()), Str(loaded));
    delete strip;
}

TEST_F(GUIStartUp, TheImageStripKnobTakesTheGesturesOfEveryValueControl)
{
    MPluginEditor& editor = Open();
    const MEditorMacro& macro = editor.GetMacros().at(3);
    ASSERT_NE(macro.row, nullptr);
    MParameter& row = *macro.row;
    auto* knob = new MSkinControl(&editor, Text("strip"), MSkinControl::Knob);
    knob->Bind(macro.multi, macro.row);
    auto send = [&](int32_t type, uint8_t modifiers) {
        MInputEvent event;
        event.target = editor.GetWindowControl();
        event.type = type;
        event.state = modifiers;
        return knob->OnEvent(event);
    };
    // Shift+click: the press starts no drag, the release opens the entry.
    host.calls.clear();
    send(MInputEvent::LeftDown, MInputEvent::Shift);
    EXPECT_FALSE(knob->IsInGesture());
    send(MInputEvent::LeftUp, MInputEvent::Shift);
    auto* dialog = dynamic_cast<MEditDialog*>(knob->GetTextEntry());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Str(System().FindWindow(dialog)->title), "Enter new value : " + Str(row.GetName(false)));
    EXPECT_EQ(Str(dialog->GetEditor()->GetText()), Str(row.GetValueText()));
    EXPECT_TRUE(host.calls.empty());

    // The double click opens it too; a confirmed text is one edit of the row.
    send(MInputEvent::LeftDoubleClick, 0);
    dialog = dynamic_cast<MEditDialog*>(knob->GetTextEntry());
    ASSERT_NE(dialog, nullptr);
    const MString typed = row.NormalizedToText(0.75);
    dialog->GetEditor()->SetText(typed);
    dialog->GetOkButton()->Click(MPoint{});
    EXPECT_EQ(Str(row.GetValueText()), Str(typed));
    const int32_t index = plugin->FindParameterIndex(&row);
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(host.calls[0], "begin " + std::to_string(index));
    EXPECT_EQ(host.calls[2], "end " + std::to_string(index));

    // Ctrl+right click: the default.
    send(MInputEvent::RightUp, MInputEvent::Ctrl);
    EXPECT_DOUBLE_EQ(row.GetNormalized(), macro.multi->GetDefault());

    // An entry window that goes first is forgotten; the knob's own goes with it.
    send(MInputEvent::LeftDoubleClick, 0);
    delete knob->GetTextEntry();
    EXPECT_EQ(knob->GetTextEntry(), nullptr);
    send(MInputEvent::LeftDoubleClick, 0);
    EXPECT_NE(knob->GetTextEntry(), nullptr);
    delete knob;
}

// Every knob kind takes the same mouse gestures, through the one knob handler: a drag and a
// middle-button drag (finer) move the value up, each one gesture; the wheel steps it without
// one; Ctrl + right click brings the default back; Shift + click and a double click open the
// text entry and leave the value.
TEST_F(GUIStartUp, EveryKnobKindTakesTheSameGestures)
{
    MPluginEditor& editor = Open();
    const MEditorMacro& macro = editor.GetMacros().at(3);
    // The layout's own controls make way for the one under test.
    for (MControl* child : editor.GetChildren())
        child->SetVisible(false);
    const auto real = [] { return new MRealValue(MValueBinding<double>::Own(0.5), 0, 1); };
    struct Kind
    {
        const char* name;
        std::function<MValueControl*()> make;
        MPoint at; // where the gestures press (a knob's text area lies right of its square)
        MPoint up; // a drag that raises the value
        MPoint fineUp;
    };
    const Kind kinds[] = {
        {"knob", [&] { return new MKnob(&editor, Text("k"), real(), true); }, {20, 30}, {0, -10}, {0, -10}},
        {"image knob",
         [&] { return new MImageKnob(&editor, Text("i"), real(), true); },
         {80, 30},
         {0, -10},
         {0, -10}},
        {"tracker",
         [&] { return new MTracker(&editor, Text("t"), real(), true); },
         {80, 30},
         {10, 0},
         {0, -10}},
        {"xy pad",
         [&] { return new MXYPad(&editor, Text("p"), Text("X"), real(), Text("Y"), real(), true, true, 1); },
         {120, 45},
         {10, 0},
         {10, 0}},
        {"strip knob",
         [&] {
             auto* strip = new MSkinControl(&editor, Text("s"), MSkinControl::Knob);
             strip->Bind(macro.multi, macro.row);
             return strip;
         },
         {80, 30},
         {0, -10},
         {0, -10}},
    };
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        MValueControl* control = kind.make();
        control->position = MPoint{40, 40};
        control->size = MSize{160, 60};
        control->UpdateWindowPosition();
        control->visibleRect = MRect{0, 0, 159, 59};
        auto* strip = dynamic_cast<MSkinControl*>(control);
        const auto value = [&] {
            return strip ? strip->GetShownValue() : control->GetValue()->GetNormalized();
        };
        const auto set = [&](double v) {
            if (strip)
                macro.row->SetNormalized(v);
            else
                control->GetValue()->SetNormalized(v);
        };
        const auto entry = [&] { return strip ? strip->GetTextEntry() : control->GetTextEntry(); };
        struct Gestures : MEventTarget
        {
            std::vector<int64_t> seen;
            void OnGesture(MValueEventPayload* payload) { seen.push_back(payload->value); }
        } recorder;
        std::vector<int64_t>& gestures = recorder.seen;
        control->gestureEvent.Connect(&recorder, &Gestures::OnGesture);
        MControl* window = control->GetWindowControl();
        const int32_t x = control->windowPosition.x + kind.at.x, y = control->windowPosition.y + kind.at.y;
        ASSERT_EQ(window->FindControlAt(MPoint{x, y}, true), control);
        // button 0 left, 2 middle (as the window system numbers them)
        const auto drag = [&](int32_t button, MPoint by) {
            gestures.clear();
            set(0.5);
            const double before = value();
            MWindowSystemHeadless::SetTime(MWindowSystemHeadless::FakeNow() + 1000);
            System().InjectMove(window, x, y);
            System().InjectButton(window, button, true, x, y);
            for (int32_t step = 1; step <= 3; ++step)
                System().InjectMove(window, x + by.x * step / 3, y + by.y * step / 3);
            System().InjectButton(window, button, false, x + by.x, y + by.y);
            System().Pump();
            EXPECT_EQ(gestures,
                      (std::vector<int64_t>{MValueControl::GestureBegin, MValueControl::GestureEnd}));
            return value() - before;
        };
        const auto click = [&](int32_t button, uint8_t modifiers) {
            MWindowSystemHeadless::SetTime(MWindowSystemHeadless::FakeNow() + 1000);
            System().SetModifiers(modifiers);
            System().InjectMove(window, x, y);
            System().InjectButton(window, button, true, x, y);
            System().InjectButton(window, button, false, x, y);
            System().Pump();
            System().SetModifiers(0);
        };
        const double initial = value();
        const double plain = drag(0, kind.up);
        EXPECT_GT(plain, 0.0) << "a drag raises the value";
        const double fine = drag(2, kind.fineUp);
        EXPECT_GT(fine, 0.0) << "a middle-button drag raises it";
        EXPECT_LT(fine, plain) << "finely";

        gestures.clear();
        set(0.5);
        double before = value();
        System().InjectMove(window, x, y);
        System().InjectWheel(window, 120);
        System().Pump();
        EXPECT_GT(value(), before) << "the wheel steps the value";
        EXPECT_TRUE(gestures.empty());

        click(1, MInputEvent::Ctrl);
        EXPECT_DOUBLE_EQ(value(), initial) << "Ctrl + right click: the default";

        before = value();
        click(0, MInputEvent::Shift);
        EXPECT_NE(entry(), nullptr) << "Shift + click opens the entry";
        EXPECT_DOUBLE_EQ(value(), before);
        delete entry();
        ASSERT_EQ(entry(), nullptr);
        MWindowSystemHeadless::SetTime(MWindowSystemHeadless::FakeNow() + 1000);
        System().InjectMove(window, x, y);
        for (int32_t i = 0; i < 2; ++i)
        {
            System().InjectButton(window, 0, true, x, y);
            System().InjectButton(window, 0, false, x, y);
        }
        System().Pump();
        EXPECT_NE(entry(), nullptr) << "a double click opens the entry";
        delete entry();
        delete control;
    }
}

// A value entry that closes goes with its window, confirmed or not: none stays behind unmapped.
TEST_F(GUIStartUp, AClosedValueEntryIsDestroyedWithItsWindow)
{
    MPluginEditor& editor = Open();
    const MEditorMacro& bound = editor.GetMacros().at(3);
    auto* knob = new MSkinControl(&editor, Text("strip"), MSkinControl::Knob);
    knob->Bind(bound.multi, bound.row);
    for (bool confirm : {true, false})
    {
        MInputEvent event;
        event.target = editor.GetWindowControl();
        event.type = MInputEvent::LeftDoubleClick;
        knob->OnEvent(event);
        auto* dialog = dynamic_cast<MEditDialog*>(knob->GetTextEntry());
        ASSERT_NE(dialog, nullptr);
        const MNativeHandle handle = System().GetNativeHandle(dialog);
        ASSERT_NE(System().FindWindow(handle), nullptr);
        if (confirm)
            dialog->GetOkButton()->Click(MPoint{});
        else
            dialog->Close();
        MEventQueue::Global().ExecutePendingEvents();
        EXPECT_EQ(knob->GetTextEntry(), nullptr) << confirm;
        EXPECT_EQ(System().FindWindow(handle), nullptr) << confirm;
    }
    delete knob;
}

// A macro has no value object: the unit of its display text picks the entry panel, the tempo
// panel for milliseconds and the note-to-frequency window for audible frequencies, on the
// editor's strip knob and on the product's own knob of the macro alike.
TEST_F(GUIStartUp, AMacrosDisplayTextPicksThePanelOfItsValueEntry)
{
    MPluginEditor& editor = Open();
    const MEditorMacro& bound = editor.GetMacros().at(3);
    ASSERT_NE(bound.multi, nullptr);
    MMultiParameter& macro = *bound.multi;
    macro.Mode = MMultiParameter::Banks;
    macro.ValueMode = MMultiParameterSettings::ByBankName;
    macro.SetValue(1);
    auto* strip = new MSkinControl(&editor, Text("strip"), MSkinControl::Knob);
    strip->Bind(bound.multi, bound.row);
    MValueControl* own = nullptr;
    for (const MPluginEditor::Placement& placed : editor.placements)
        if (auto* knob = dynamic_cast<MValueControl*>(placed.control);
            knob && knob != strip && knob->textParameter == bound.row)
            own = knob;
    ASSERT_NE(own, nullptr) << "the product's layout has a knob of the macro";
    struct Case
    {
        const char* shown;
        bool tempo, note;
    };
    for (const Case& c :
         {Case{"250 ms", true, false}, Case{"1.20 kHz", false, true}, Case{"10 Hz", false, false}})
    {
        macro.BankNames[3] = Text(c.shown);
        for (MValueControl* knob : {static_cast<MValueControl*>(strip), own})
        {
            const bool isStrip = knob == strip;
            MInputEvent event;
            event.target = editor.GetWindowControl();
            event.type = MInputEvent::LeftDoubleClick;
            if (isStrip)
                strip->OnEvent(event);
            else
                own->EnterValueAsText();
            // The strip knob keeps its entry itself.
            auto* dialog = dynamic_cast<MEditDialog*>(isStrip ? strip->GetTextEntry() : own->GetTextEntry());
            ASSERT_NE(dialog, nullptr) << c.shown << (isStrip ? " strip" : " own");
            bool tempo = false, note = false;
            for (MControl* child : dialog->GetExtrasPanel()->GetChildren())
            {
                tempo = tempo || dynamic_cast<MTempoPanel*>(child) != nullptr;
                note = note || dynamic_cast<MNoteToFrequencyWindow*>(child) != nullptr;
            }
            EXPECT_EQ(tempo, c.tempo) << c.shown << (isStrip ? " strip" : " own");
            EXPECT_EQ(note, c.note) << c.shown << (isStrip ? " strip" : " own");
        }
    }
    delete strip;
}

// The editor skips OpenGL where no device could draw it: only a render node or NVIDIA's
// control device counts, not a display-only card node nor a name that merely starts alike.
TEST(EditorDrawerChoice, OnlyARenderNodeOrNVIDIAsControlDeviceIsAGraphicsDevice)
{
    struct Case
    {
        std::vector<std::string> files;
        bool device;
    };
    const Case cases[] = {
        {{}, false},
        {{"dri/card0"}, false},
        {{"dri/by-path/pci-0000:00:02.0-render"}, false},
        {{"nvidia0", "nvidia-modeset"}, false},
        {{"dri/card0", "dri/renderD128"}, true},
        {{"nvidiactl"}, true},
    };
    for (const Case& c : cases)
    {
        thrumwell::test::TempDir devices;
        std::string listed;
        for (const std::string& file : c.files)
        {
            fs::create_directories(fs::path(devices.File(file)).parent_path());
            devices.Write(file, "");
            listed += file + " ";
        }
        EXPECT_EQ(MEditorGUI::HasGraphicsDevice(devices.Path().c_str()), c.device) << listed;
    }
    EXPECT_FALSE(MEditorGUI::HasGraphicsDevice("/nonexistent-device-folder"));
}

// The product's knobs drag by the rule of every drag-operated value control: 16 fine steps (a
// quarter of a per-mille each) per pixel of a plain drag, 4 with Ctrl, so 20 pixels up move a
// continuous knob by 0.08 of its range, 0.02 in fine mode.
TEST_F(GUIStartUp, AKnobDragMovesSixteenFineStepsAPixel)
{
    MPluginEditor& editor = Open();
    int32_t knobs = 0;
    for (int32_t n = 0; n < plugin->GetMacros().GetCount(); ++n)
    {
        auto* knob = dynamic_cast<MImageKnob*>(editor.FindControl(MString::FromInteger(n + 1, 10, 0, u' ')));
        if (!knob || dynamic_cast<MImageSwitch*>(knob) || knob->Is(MControl::InputTransparent) ||
            knob->dragStepDivisor != 1)
            continue;
        ++knobs;
        MParameter& row = plugin->GetMacros()[n].row;
        MControl* window = knob->GetWindowControl();
        const int32_t x = knob->windowPosition.x + knob->size.width / 2;
        const int32_t y = knob->windowPosition.y + knob->size.height / 2;
        for (const auto& [modifiers, moved] : {std::pair{uint8_t(0), 0.08}, std::pair{uint8_t(MInputEvent::Ctrl), 0.02}})
        {
            System().Advance(1000); // no double click with the press before
            row.SetNormalized(0.5);
            const double before = row.GetNormalized();
            System().SetModifiers(modifiers);
            System().InjectMove(window, x, y);
            System().InjectButton(window, 0, true, x, y);
            System().Pump();
            System().InjectMove(window, x, y - 20);
            System().Pump();
            System().InjectButton(window, 0, false, x, y - 20);
            System().Pump();
            System().SetModifiers(0);
            EXPECT_NEAR(row.GetNormalized() - before, moved, 1e-9) << Str(row.GetName(false)) << int(modifiers);
        }
    }
    EXPECT_GE(knobs, 4);
}
