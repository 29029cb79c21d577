// The layout builder: the messages of malformed layouts, kinds that build nothing without an
// error, GUI variants and the count check, the whole-scale fit of a stored size, and the
// build guard.

#include "EditorFixture.h"

#include "gui/controls/image/MImageKnob.h"
#include "gui/controls/image/MImageOrderControl.h"
#include "gui/controls/image/MImageXYPad.h"
#include "gui/controls/values/MValueControl.h"
#include "gui/editor/MEditorAnalysis.h"
#include "gui/editor/MSkinControls.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "gui/graphs/bars/MBarIndicator.h"
#include "modular/macros/MMultiParameter.h"
#include "platform/MPlatformClock.h"
#include "plugin/MPluginConfiguration.h"
#include "plugin/MPluginDefinition.h"
#include "plugin/frame/MAnalyzerHooks.h"
#include "support/AllocationCounter.h"
#include "windowing/system/MWindowRecord.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>

using namespace editortest;

namespace
{
const std::string kKnob = R"(image="KNOBB")";

// Editor modes by their place in the mode list.
namespace EditorTestModes
{
constexpr int32_t kTitleEnableButton = 17, kMeterDown = 27;
}
} // namespace

TEST_F(EditorTest, MalformedLayoutsGiveTheirMessages)
{
    const std::string prefix = "Error loading control ";
    struct Case
    {
        const char* name;
        std::string layout;
        std::string message;
    } cases[] = {
        {"no background", R"(<plugin Background="nosuch"/>)", "Main image is not available."},
        {"no target", R"(<plugin><control pos="10,20" )" + kKnob + "/></plugin>",
         prefix + " of type .\n\nError: Control at position 10.000000,20.000000 has no target."},
        {"macro 0", R"(<plugin><control target="0" )" + kKnob + "/></plugin>",
         prefix + "0 of type .\n\nError: Control attached to multiparameter -1 by specifying '0' (mp count is 8)."},
        {"macro beyond", R"(<plugin><control target="9" type="switch" image="LP"/></plugin>)",
         prefix + "9 of type switch.\n\nError: Control attached to multiparameter 8 by specifying '9' (mp count is 8)."},
        {"analyzer source", R"(<plugin><control type="analyzer" target="a" source="0"/></plugin>)",
         prefix + "a of type analyzer.\n\nError: Analyzer has invalid source."},
        {"tuner source", R"(<plugin><control type="tuner" target="t" source="17"/></plugin>)",
         prefix + "t of type tuner.\n\nError: Tuner has invalid source."},
        {"lock without targets", R"(<plugin><control type="lock" target="," image="LP"/></plugin>)",
         prefix + ", of type lock.\n\nError: Lock doesn't have any targets."},
        {"lock out of range", R"(<plugin><control type="lock" target="2,9" image="LP"/></plugin>)",
         prefix + "2,9 of type lock.\n\nError: Invalid lock multiparameter number 9."},
        {"missing image", R"(<plugin><control target="1" image="NOPE"/></plugin>)",
         prefix + "1 of type .\n\nError: Height not available."},
        {"missing text image", R"(<plugin><control target="presetprev" image="NOPE"/></plugin>)",
         prefix + "presetprev of type .\n\nError: Image NOPE is not available."},
        {"unknown preset list", R"(<plugin><control target="presetnext" image="R" presetid="nosuch"/></plugin>)",
         prefix + "presetnext of type .\n\nError: Unknown preset ID."},
        {"GUICount 0", R"(<plugin GUICount="0"/>)", "The layout's GUICount is 0; it must be 1 or more."},
        {"GUICount negative", R"(<plugin GUICount="-3"/>)", "The layout's GUICount is -3; it must be 1 or more."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Build(c.layout), c.message) << c.name;
}

TEST_F(EditorTest, ItemsThatBuildNothingAndControlsBeforeAFailure)
{
    // A text on a macro number beyond the count has no macro; an unknown kind on a macro builds
    // nothing; a lock item shares its switch.
    ASSERT_EQ(Build(R"(<plugin><control type="text" target="99" text="Hi"/><control type="zzz" target="3"/>)"
                    R"(<control type="lock" target="2,3,4" image="LP"/></plugin>)"),
              "");
    MPluginEditor& editor = Editor();
    ASSERT_EQ(editor.placements.size(), 2u);
    auto* text = dynamic_cast<MSkinControl*>(editor.placements[0].control);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetParameter(), nullptr);
    EXPECT_EQ(Str(text->text), "Hi");
    EXPECT_EQ(dynamic_cast<MSkinControl*>(editor.placements[1].control)->GetFrameCount(), 2) << "count forced to 2";

    // The item before a failing one stays built.
    EXPECT_NE(Build(R"(<plugin><control target="1" image="KNOBA" sortindex="5"/><control target="0" image="KNOBA"/></plugin>)"), "");
    ASSERT_EQ(editor.placements.size(), 1u);
    EXPECT_EQ(editor.placements[0].control->sortIndex, 1) << "a sort index is a truth value";
    auto* knob = dynamic_cast<MValueControl*>(editor.placements[0].control);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->textParameter, editor.GetMacros()[0].row) << "bound to the macro's host row";
}

// A strip control (a trigger's switch) is bound to its macro's host row as the image controls
// are: a click is one edit the host hears, and a host change reaches it through the row with
// nothing left for the editor's timer to poll.
TEST_F(EditorTest, AStripControlIsBoundToItsMacrosRow)
{
    MPluginEditor& editor = Editor();
    const MEditorMacro macro = editor.GetMacros().at(1);
    const int32_t mode = macro.multi->Mode;
    macro.multi->Mode = MMultiParameter::Trigger;
    ASSERT_EQ(Build(R"(<plugin><control type="switch" target="2" image="LP"/></plugin>)"), "");
    auto* strip = dynamic_cast<MSkinControl*>(editor.placements.at(0).control);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetParameter(), macro.row);
    EXPECT_EQ(strip->textParameter, macro.row) << "bound through the parameter binding";
    const int32_t index = plugin->FindParameterIndex(macro.row);
    const std::string i = std::to_string(index);
    host.calls.clear();
    MInputEvent click;
    click.target = editor.GetWindowControl();
    click.type = MInputEvent::LeftUp;
    strip->OnEvent(click);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin " + i, "perform " + i, "end " + i}));
    EXPECT_DOUBLE_EQ(strip->GetShownValue(), 1.0);

    editor.Refresh();
    plugin->SetParameterFromHost(0, index, 0.0);
    EXPECT_DOUBLE_EQ(strip->GetShownValue(), 0.0);
    EXPECT_FALSE(editor.Refresh()) << "the timer polls no strip control";
    macro.multi->Mode = mode;
}

TEST_F(EditorTest, TheBuilderRunsTheKindTheRegistryHolds)
{
    // The builder's own kinds are registry entries like any other: a replaced "lock" maker is
    // what a lock item runs, and a kind added by name is found.
    static int32_t runs = 0;
    runs = 0;
    MPluginEditor::InstallBuildKinds();
    const MControlTypeRegistry::BuildMaker counting = [](MItemBuildContext&) { ++runs; };
    const auto lock = MControlTypeRegistry::Get().FindBuildMaker(MTextRef::Narrow("lock", 4));
    ASSERT_NE(lock, nullptr);
    MControlTypeRegistry::SetBuildMaker("lock", counting);
    MControlTypeRegistry::SetBuildMaker("countedkind", counting);
    const std::string result = Build(R"(<plugin><control type="lock" target="2,3" image="LP"/>)"
                                     R"(<control type="COUNTEDKIND" target="3"/></plugin>)");
    MControlTypeRegistry::SetBuildMaker("lock", lock);
    MControlTypeRegistry::SetBuildMaker("countedkind", nullptr);
    EXPECT_EQ(result, "");
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(Editor().placements.empty());

    // Put back: the lock builds its switch again; the removed kind is unknown and builds nothing.
    ASSERT_EQ(
        Build(
            R"(<plugin><control type="lock" target="2,3" image="LP"/><control type="countedkind" target="3"/></plugin>)"),
        "");
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(Editor().placements.size(), 1u);
    EXPECT_NE(dynamic_cast<MSkinControl*>(Editor().placements[0].control), nullptr);
}

TEST_F(EditorTest, PositionsAndSizesReadBothSeparators)
{
    ASSERT_EQ(Build(R"(<plugin><control target="1" image="KNOBA" pos="254;371"/>)"
                    R"(<control target="2" image="KNOBB" pos="10,20" size="40;30" static="1"/></plugin>)"),
              "");
    MPluginEditor& editor = Editor();
    ASSERT_EQ(editor.placements.size(), 2u);
    EXPECT_EQ(editor.placements[0].rect.left, 254);
    EXPECT_EQ(editor.placements[0].rect.top, 371);
    EXPECT_EQ(editor.placements[0].rect.right, 254 + 127) << "its own frame size";
    EXPECT_EQ(editor.placements[1].rect.right, 10 + 39);
    EXPECT_EQ(editor.placements[1].rect.bottom, 20 + 29);
    EXPECT_TRUE(editor.placements[1].control->Is(MControl::InputTransparent));
    // Placed at twice the reference image's half size: a window of 1600 pixels shows pixels 1:1.
    int32_t w = 1600, h = 1280;
    ASSERT_TRUE(plugin->ResizeEditor(w, h));
    EXPECT_EQ(editor.placements[0].control->position.x, 254);
    EXPECT_EQ(editor.placements[0].control->position.y, 371);
}

// A host's window of any size holds the whole editor: the largest size of the editor's aspect
// that fits, even below its minimum, and never larger than the window.
TEST_F(EditorTest, AHostWindowOffTheEditorsAspectHoldsTheWholeEditor)
{
    ASSERT_EQ(Build(R"(<plugin><control target="1" image="KNOBA" pos="254;371"/></plugin>)"), "");
    const struct
    {
        MSize granted, editor;
    } cases[] = {{{1600, 1280}, {1600, 1280}},
                 {{1000, 800}, {1000, 800}},
                 {{1200, 700}, {875, 700}},
                 {{700, 1000}, {700, 560}},
                 {{300, 200}, {250, 200}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.granted.width << " x " << c.granted.height);
        int32_t w = c.granted.width, h = c.granted.height;
        ASSERT_TRUE(plugin->ResizeEditor(w, h));
        EXPECT_EQ(w, c.editor.width);
        EXPECT_EQ(h, c.editor.height);
        const MSize shown = Editor().GetEffectiveSize();
        EXPECT_EQ(shown.width, c.editor.width);
        EXPECT_EQ(shown.height, c.editor.height);
    }
}

TEST_F(EditorTest, GUIVariantsFollowTheStoredIndexAndTheSwitch)
{
    const std::string layout = R"(<plugin GUICount="2"><control target="1" image="KNOBA"/>)"
                               R"(<GUI1><control target="2" image="KNOBB"/><control target="3" image="KNOBB"/></GUI1></plugin>)";
    MXMLItem configuration;
    configuration.SetAttributeInt(MXMLKey(MString("GUI")), 3); // 3 modulo 2
    SaveGlobalConfiguration(plugin, configuration);
    ASSERT_EQ(Build(layout), "");
    MPluginEditor& editor = Editor();
    EXPECT_EQ(editor.guiIndex, 1);
    EXPECT_EQ(editor.placements.size(), 2u);
    ASSERT_EQ(Build(layout), "");
    configuration.SetAttributeInt(MXMLKey(MString("GUI")), 0);
    SaveGlobalConfiguration(plugin, configuration);
    ASSERT_EQ(Build(layout), "");
    EXPECT_EQ(editor.guiIndex, 0);
    EXPECT_EQ(editor.placements.size(), 1u) << "the root item is variant 0";
}

TEST_F(EditorTest, AStoredSizeTooLargeForTheScreenIsScaledAsAWhole)
{
    // 200 % of the natural size on a work area of 1920 by 1040: both sides shrink together.
    plugin->storedEditorWidth = 1600;
    plugin->storedEditorHeight = 1280;
    MPluginEditor& editor = Editor();
    const MSize size = editor.GetEffectiveSize();
    EXPECT_EQ(size.height, 1040);
    EXPECT_EQ(size.width, 1300) << "5:4 kept";
    EXPECT_EQ(plugin->storedEditorWidth, 1300);
    EXPECT_EQ(editor.minimalSize.width, 400);
    EXPECT_EQ(editor.minimalSize.height, 320);
}

TEST_F(EditorTest, ANestedBuildReturnsAtOnce)
{
    MPluginEditor& editor = Editor();
    const size_t built = editor.placements.size();
    plugin->editorBuilding = 1;
    editor.BuildGUI(nullptr);
    EXPECT_EQ(editor.placements.size(), built);
    plugin->editorBuilding = 0;
    MXMLItem broken;
    ParseXML(broken, R"(<plugin Background="nosuch"/>)");
    EXPECT_THROW(editor.BuildGUI(&broken), MException);
    EXPECT_EQ(plugin->editorBuilding.load(), 0) << "released when the build throws";
}

// Analysis displays are the editor's controls; the definition's slots only point at them. The
// audio side feeds them without allocating and without waiting for a lock; a second display of
// one source takes the slot over, and every teardown (closing, a rebuild, a failed build) leaves
// the slots empty before a display goes.
TEST_F(EditorTest, AnalysisItemsBuildDisplaysTheSlotsOnlyPointAt)
{
    ASSERT_EQ(Build(R"(<plugin><control type="analyzer" source="2" pos="10,10" size="300,120"/>)"
                    R"(<control type="tuner" target="t1" source="3" notes="40,45,-x,55" polytuner="1" size="200,80"/>)"
                    R"(<control type="tuner" target="t2" source="3" pos="10,140" size="200,80"/></plugin>)"),
              "");
    MPluginEditor& editor = Editor();
    MAnalyzerHooks& hooks = plugin->GetDefinition().analyzerHooks;
    ASSERT_EQ(editor.GetAnalyzers().size(), 1u);
    ASSERT_EQ(editor.GetTuners().size(), 2u);
    MEditorAnalyzerDisplay& graph = *editor.GetAnalyzers()[0];
    MEditorTunerDisplay& first = *editor.GetTuners()[0];
    MEditorTunerDisplay& second = *editor.GetTuners()[1];
    EXPECT_EQ(Str(graph.GetId()), "Graph");
    EXPECT_TRUE(graph.Is(MControl::InputTransparent));
    EXPECT_EQ(graph.analyzer.source, 2);
    EXPECT_FLOAT_EQ(graph.analyzer.alpha, 0.75f);
    EXPECT_EQ(graph.analyzer.capabilities & 0x36, 0x24) << "bits 2 and 5 on, 1 and 4 off";
    EXPECT_EQ(first.settings->notes[0], 40);
    EXPECT_EQ(first.settings->notes[1], 45);
    EXPECT_EQ(first.settings->notes[3], 55);
    EXPECT_FALSE(first.displayFlags & MTunerDisplay::NoStringView) << "poly-tuner view";
    EXPECT_TRUE(second.displayFlags & MTunerDisplay::NoStringView) << "single-note view";
    ASSERT_EQ(editor.placements.size(), 3u);
    EXPECT_EQ(editor.placements[0].rect.right, 10 + 299);
    EXPECT_EQ(editor.placements[2].rect.bottom, 140 + 79);
    EXPECT_TRUE(hooks.IsActive()) << "the build switches the feeding on";

    // The audio thread: a 110 Hz tone for a second. The second tuner of source 3 is fed, the
    // first is not; nothing allocates.
    const int32_t n = 512;
    std::vector<float> tone(size_t(2 * n));
    float* channels[2] = {tone.data(), tone.data() + n};
    auto feed = [&](int blocks) {
        int64_t allocations = 0;
        bool fed = true;
        std::thread audio([&] {
            thrumwell::test::AllocationCounter counter;
            for (int b = 0; b < blocks; ++b)
            {
                for (int32_t i = 0; i < n; ++i)
                    tone[size_t(i)] = tone[size_t(n + i)] = float(0.5 * std::sin(2 * M_PI * 110.0 * (b * n + i) / 48000.0));
                fed = hooks.Feed(2, channels, n, 2) && fed;
                fed = hooks.Feed(3, channels, n, 2) && fed;
            }
            allocations = counter.Allocations();
        });
        audio.join();
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(allocations, 0) << "the audio thread allocated";
        }
        return fed;
    };
    EXPECT_TRUE(feed(100));
    double frequency = 0, deviation = 0;
    MString note;
    ASSERT_TRUE(second.tuner->GetPitch(frequency, deviation, note));
    EXPECT_NEAR(frequency, 110.0, 1.0);
    EXPECT_FALSE(first.tuner->GetPitch(frequency, deviation, note)) << "replaced in its slot, not fed";

    // With the GUI thread holding the analyzer's and the tuner's locks, the feed drops its
    // blocks instead of waiting: it finishes while the locks are still held.
    {
        MLockGuard analyzerHeld(graph.analyzer.AnalyzerLock());
        MLockGuard tunerHeld(second.tuner->lock);
        auto done = std::async(std::launch::async, [&] { return feed(4); });
        EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the feed waited";
    }

    // Closing clears the slots first; a rebuild deletes the displays, which leave their slots.
    plugin->DestroyEditorContents();
    EXPECT_FALSE(hooks.IsActive());
    ASSERT_EQ(Build(R"(<plugin><control target="1" image="KNOBA"/></plugin>)"), "");
    EXPECT_TRUE(editor.GetAnalyzers().empty());
    hooks.SetActive(true);
    EXPECT_FALSE(hooks.Feed(2, channels, n, 2));
    EXPECT_FALSE(hooks.Feed(3, channels, n, 2));

    // A build that fails after its analyzer clears the slot too; the display is gone.
    plugin->DestroyPluginWindow();
    MXMLItem& root = plugin->GetDefinition().root;
    root.Clear();
    ParseXML(root, R"(<plugin><control type="analyzer" source="5" size="10,10"/><control target="0" image="KNOBA"/></plugin>)");
    EXPECT_FALSE(plugin->CreateEditor());
    hooks.SetActive(true);
    EXPECT_FALSE(hooks.Feed(5, channels, n, 2));
}

// The kinds' finer keys: the second axis of an XY pad and its bank points, an order control's
// enabling macros, knobs that follow the knob before them, bar meters on a macro's meter
// record, lock switches sharing one flag, and title enable switches with their groups.
TEST_F(EditorTest, ControlKindsReadTheirFinerKeys)
{
    const std::string prefix = "Error loading control ";
    const std::string pad = R"(type="xypad" target="1" image="KNOBB" size="200,200")";
    const std::string order = R"(type="order" target="8" size="300,40" items="A;B;C")";
    struct Case
    {
        const char* name;
        std::string item;
        std::string message;
    } errors[] = {
        {"pad without target2", pad, prefix + "1 of type xypad.\n\nError: XY pad attached to multiparameter -1 by specifying '' (mp count is 8)."},
        {"pad target2 beyond", pad + R"( target2="9")",
         prefix + "1 of type xypad.\n\nError: XY pad attached to multiparameter 8 by specifying '9' (mp count is 8)."},
        {"enableparams count", order + R"( enableparams="1;2")",
         prefix + "8 of type order.\n\nError: Order has incorrect number of enableparams."},
        {"enableparams beyond", order + R"( enableparams="1;2,9")",
         prefix + "8 of type order.\n\nError: Control attached to multiparameter 8 (mp count is 8)."},
        {"meter without size", R"(type="meter" target="7")",
         prefix + "7 of type meter.\n\nError: Could not find required attribute (size)."},
    };
    for (const Case& c : errors)
        EXPECT_EQ(Build("<plugin><control " + c.item + "/></plugin>"), c.message) << c.name;

    MPluginEditor& editor = Editor();
    auto macro = [&](int n) { return editor.GetMacros()[size_t(n - 1)].multi; };
    // Macro 1 has five banks on its pad, the second unnamed; macro 7's meter shows downwards.
    macro(1)->Mode = MMultiParameter::Banks;
    macro(1)->BankCount = 5;
    macro(1)->XYPad4Banks = true;
    macro(1)->BankNames.assign(5, MString());
    macro(1)->BankNames[0] = MString("Soft");
    macro(7)->GUIEditorMode = EditorTestModes::kMeterDown;
    // Macro 3 is a title enable switch: 2 (no name) and 4 (same title, other case) are its
    // group, 5 has another title and ends the walk.
    macro(2)->Name = MString();
    macro(3)->Name = MString("Tone#Sat");
    macro(3)->GUIEditorMode = EditorTestModes::kTitleEnableButton;
    macro(4)->Name = MString("Drive#SAT");
    macro(5)->Name = MString("Out#Level");
    macro(6)->Name = MString("More#Sat");
    macro(4)->GenerateDoc = false;
    ASSERT_EQ(Build("<plugin><control " + pad + R"( target2="2"/>)" + "<control " + order + R"( enableparams="1;2,3"/>)"
                    R"(<control target="4" image="KNOBA"/><control target="5" image="KNOBA" followprevctrl="1"/>)"
                    R"(<control target="6" type="switch" image="LP" count="2"/><control target="3" image="KNOBA" followprevctrl="1"/>)"
                    R"(<control type="meter" target="7" size="200,20" color1="FF000080" color2="00FF00" linesize="3"/>)"
                    R"(<control target="7" image="metr" count="16" vertical="0" autofillerx="1"/>)"
                    R"(<control type="lock" target="2,3,4" image="LP"/></plugin>)"),
              "");

    // The pad: both macros drive it and know each other; one labelled point per bank.
    auto* xy = dynamic_cast<MImageXYPad*>(editor.placements[0].control);
    ASSERT_NE(xy, nullptr);
    EXPECT_EQ(xy->parameterX, editor.GetMacros()[0].row);
    EXPECT_EQ(xy->parameterY, editor.GetMacros()[1].row);
    EXPECT_EQ(macro(1)->xyPartner, macro(2));
    EXPECT_EQ(macro(2)->xyPartner, macro(1));
    ASSERT_EQ(xy->GetPointCount(), 5);
    ASSERT_EQ(xy->pointCaptions.size(), 5u);
    EXPECT_EQ(Str(xy->pointCaptions[0].GetText()), "Soft");
    EXPECT_EQ(Str(xy->pointCaptions[1].GetText()), "B");
    EXPECT_EQ(Str(xy->pointCaptions[4].GetText()), "E");

    // The order control: ";" and "," both separate; each piece's macro switches its item.
    auto* items = dynamic_cast<MImageOrderControl*>(editor.placements[1].control);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->switches.size(), 3u);
    EXPECT_EQ(items->switches[0], &macro(1)->Value);
    EXPECT_EQ(items->switches[2], &macro(3)->Value);

    // Knob 5 follows knob 4 (and shows no help of its own); knob 3 follows nothing after a switch.
    auto* knob4 = dynamic_cast<MImageKnob*>(editor.placements[2].control);
    auto* knob5 = dynamic_cast<MImageKnob*>(editor.placements[3].control);
    auto* knob3 = dynamic_cast<MImageKnob*>(editor.placements[5].control);
    ASSERT_TRUE(knob4 && knob5 && knob3);
    EXPECT_EQ(knob5->previousControl, knob4);
    EXPECT_EQ(knob4->nextControl, knob5);
    EXPECT_TRUE(knob5->GetHelpText().IsEmpty());
    EXPECT_EQ(knob3->previousControl, nullptr);
    EXPECT_TRUE(knob4->Is(MControl::ExcludedFromManual)) << "GenerateDoc off";
    EXPECT_FALSE(knob3->Is(MControl::ExcludedFromManual));

    // The meter: the second record (a "down" macro) takes the colours; it follows the macro.
    MBarIndicator* bar = editor.FindMeter(MString("7"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->segmentSize, 3);
    EXPECT_EQ(macro(7)->meterRecords[1].colour1, 0xFF000080u);
    EXPECT_EQ(macro(7)->meterRecords[1].colour2, 0x00FF00FFu) << "six digits: opaque";
    EXPECT_EQ(macro(7)->meterRecords[0].colour1, 0x000000FFu);
    ASSERT_EQ(bar->sources.size(), 1u);
    macro(7)->SetValue(0.625);
    editor.Refresh();
    bar->sources[0]->Update();
    EXPECT_DOUBLE_EQ(bar->sources[0]->to, macro(7)->GetValue());
    auto* downMeter = dynamic_cast<MImageKnob*>(editor.placements[7].control);
    ASSERT_NE(downMeter, nullptr);
    EXPECT_EQ(downMeter->look.fillerInverted, 1) << "a down macro's knob meter fills from the far end";

    // The lock: 2, 3 and 4 share the flag of 2, which the switch sets.
    EXPECT_EQ(macro(3)->lockLink, &macro(2)->lockFlag);
    EXPECT_EQ(macro(4)->lockLink, &macro(2)->lockFlag);
    auto* lock = dynamic_cast<MSkinControl*>(editor.placements.back().control);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->stateValue, &macro(2)->lockFlag);

    // The title switch's group follows it.
    EXPECT_EQ(macro(2)->controlling, macro(3));
    EXPECT_EQ(macro(4)->controlling, macro(3));
    EXPECT_EQ(macro(5)->controlling, nullptr);
    EXPECT_EQ(macro(6)->controlling, nullptr) << "beyond the first other title";
    macro(3)->SetValue(0.0);
    editor.Refresh();
    EXPECT_FALSE(knob4->Is(MControl::Enabled));
    EXPECT_TRUE(knob5->Is(MControl::Enabled));
    macro(3)->SetValue(1.0);
    editor.Refresh();
    EXPECT_TRUE(knob4->Is(MControl::Enabled));

    // A rebuild forgets the partners.
    ASSERT_EQ(Build(R"(<plugin><control target="1" image="KNOBA"/></plugin>)"), "");
    EXPECT_EQ(macro(2)->xyPartner, nullptr);
    EXPECT_EQ(macro(3)->lockLink, &macro(3)->lockFlag);

    // A trigger macro's switch fires rather than holding a value.
    macro(6)->Mode = MMultiParameter::Trigger;
    ASSERT_EQ(Build(R"(<plugin><control target="6" type="switch" image="LP" count="2"/></plugin>)"), "");
    auto* trigger = dynamic_cast<MSkinControl*>(editor.placements[0].control);
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->trigger);
}

// An order item takes its items from its macro's "Info": captions, colours (a module category,
// hex digits or the item's hue), the switches of the referenced macros and the help text; the
// look's "items" only without an "Info". A referenced macro's change makes the editor repaint.
TEST_F(EditorTest, OrderItemsComeFromTheMacrosInfo)
{
    // Hue colours from colorsys.hsv_to_rgb(hue / 256, 128 / 255, 128 / 255) for the hues
    // 255, 208 and 161 of items 0, 1 and 2.
    const char* hue0 = "804041FF";
    const char* hue1 = "784080FF";
    const char* hue2 = "404E80FF";
    struct Case
    {
        const char* info;
        std::vector<std::string> captions;
        std::vector<std::string> colours;
        std::vector<int> switches; // macro numbers, 0 for an empty entry
        const char* help;          // null: the macro's own help
    } cases[] = {
        {"Low#Dynamics;High#FF0000<b>Drag</b> to reorder", {"Low", "High"}, {"7F5D00FF", "FF0000FF"}, {},
         "<b>Drag</b> to reorder"},
        {" A*1; B ;C*9", {"A", "B", "C"}, {hue0, hue1, hue2}, {1, 0, 0}, nullptr},
        {"One;Two*2;Three", {"One", "Two", "Three"}, {hue0, hue1, hue2}, {}, nullptr},
        {"Cut#Delay*3;Keep*-1;All#00ff0080*4", {"Cut", "Keep", "All"}, {"727F00FF", hue1, "00FF0080"}, {3, 0, 4},
         nullptr},
        {"", {"X", "Y"}, {hue0, hue1}, {}, nullptr},
    };
    auto near = [](const std::string& a, const std::string& b) {
        if (a.size() != 8 || b.size() != 8)
            return false;
        for (size_t i = 0; i < 8; i += 2)
            if (std::abs(std::stoi(a.substr(i, 2), nullptr, 16) - std::stoi(b.substr(i, 2), nullptr, 16)) > 2)
                return false;
        return true;
    };
    MPluginEditor& editor = Editor();
    auto macro = [&](int n) { return editor.GetMacros()[size_t(n - 1)].multi; };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.info);
        macro(8)->Info = Text(c.info);
        ASSERT_EQ(Build(R"(<plugin><control type="order" target="8" size="300,40" items="X;Y"/></plugin>)"), "");
        auto* order = dynamic_cast<MImageOrderControl*>(editor.placements[0].control);
        ASSERT_NE(order, nullptr);
        ASSERT_EQ(order->GetItemCount(), int32_t(c.captions.size()));
        EXPECT_EQ(order->GetState().count, int32_t(c.captions.size()));
        for (int32_t i = 0; i < order->GetItemCount(); ++i)
        {
            EXPECT_EQ(Str(order->GetItem(i).caption.GetText()), c.captions[size_t(i)]) << i;
            const std::string colour = Str(MColor::ToHex(order->GetItem(i).colour));
            EXPECT_TRUE(near(colour, c.colours[size_t(i)])) << i << ": " << colour;
        }
        ASSERT_EQ(order->switches.size(), c.switches.size());
        for (size_t i = 0; i < c.switches.size(); ++i)
            EXPECT_EQ(order->switches[i], c.switches[i] ? &macro(c.switches[i])->Value : nullptr) << i;
        EXPECT_EQ(Str(order->GetHelpText()), c.help ? c.help : Str(macro(8)->GetHelpText()));
    }

    // The second case again: macro 1 switches item A; its change repaints the control once.
    macro(8)->Info = Text("A*1;B;C*9");
    ASSERT_EQ(Build(R"(<plugin><control type="order" target="8" size="300,40"/></plugin>)"), "");
    auto* order = dynamic_cast<MImageOrderControl*>(editor.placements[0].control);
    ASSERT_NE(order, nullptr);
    editor.Refresh();
    EXPECT_FALSE(editor.Refresh());
    // The change may come on the audio thread: the control's part neither allocates nor waits.
    macro(1)->Value.SetNormalized(0.0);
    int64_t allocations = 0, waits = 0;
    std::thread audio([&] {
        thrumwell::test::AllocationCounter counter;
        macro(1)->Value.NotifyChanged();
        allocations = counter.Allocations();
        waits = counter.Waits();
    });
    audio.join();
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(waits, 0);
    }
    EXPECT_FALSE(order->IsItemOn(0)) << "item A is off with macro 1 at 0";
    EXPECT_TRUE(order->IsItemOn(1)) << "B has no switch";
    EXPECT_TRUE(editor.Refresh());
    EXPECT_FALSE(order->TakeLinkedChange()) << "the editor took the change";
    macro(8)->Info = MString();
}

namespace
{
int64_t meterClock = 0;
int64_t MeterClock()
{
    return meterClock;
}
} // namespace

// The product's segment meters in a host window, their level moving as audio sets it: a step
// inside one cell paints nothing, a step across cells paints only those cells, and the window
// then shows what a whole repaint of it shows.
TEST_F(EditorTest, MeterLevelsRepaintOnlyTheCellsThatChange)
{
    MPluginEditor& editor = Editor();
    const MNativeHandle parent = OpenInHostWindow();
    ASSERT_NE(parent, 0u);
    const MMillisecondClock previous = MSetMillisecondClock(&MeterClock);
    meterClock = 200000;
    MMultiParameter* level = editor.GetMacros()[6].multi;
    ASSERT_EQ(level->Mode, MMultiParameter::Meter);
    auto* meter = dynamic_cast<MValueControl*>(editor.FindControl(MString("7")));
    ASSERT_NE(meter, nullptr);
    MWindowRecord* record = MWindowRecord::Find(&editor);
    ASSERT_NE(record, nullptr);
    const auto setLevel = [&](double value) {
        meterClock += 33;
        plugin->lastBlockTime = meterClock; // blocks keep coming: no fall
        level->SetValue(value);
        editor.dirtyRect = MRect{};
        return editor.Refresh();
    };
    setLevel(0.5);
    System().Pump();
    const MPoint at = meter->windowPosition;
    const MSize size = meter->GetEffectiveSize();
    struct Step
    {
        double level;
        int32_t cells; // cells whose columns are painted again, 0 none
    };
    for (const Step& step : {Step{0.52, 0}, Step{0.70, 3}, Step{0.69, 0}, Step{0.30, 6}, Step{0.0, 5}})
    {
        SCOPED_TRACE(step.level);
        EXPECT_EQ(setLevel(step.level), step.cells != 0) << "the timer reports a repaint";
        const MRect pending = editor.dirtyRect;
        if (step.cells == 0)
            EXPECT_TRUE(pending.IsEmpty()) << pending.left << ".." << pending.right;
        else
        {
            ASSERT_FALSE(pending.IsEmpty());
            EXPECT_GE(pending.left, at.x);
            EXPECT_LE(pending.right, at.x + size.width - 1);
            EXPECT_GE(pending.top, at.y);
            EXPECT_LE(pending.bottom, at.y + size.height - 1);
            EXPECT_NEAR(pending.right - pending.left + 1, double(size.width) * step.cells / 16, 1.5);
        }
        System().Pump();
        const MBitmap partial(record->backBitmap);
        editor.InvalidateWindow();
        editor.RepaintNow();
        ASSERT_EQ(partial.GetWidth(), record->backBitmap.GetWidth());
        ASSERT_EQ(partial.GetHeight(), record->backBitmap.GetHeight());
        int64_t differing = 0;
        for (int32_t i = 0; i < partial.GetWidth() * partial.GetHeight(); ++i)
            differing +=
                std::memcmp(&partial.GetPixels()[i], &record->backBitmap.GetPixels()[i], sizeof(MColor)) != 0;
        EXPECT_EQ(differing, 0) << "pixels the partial repaint left otherwise than a whole one";
    }
    MSetMillisecondClock(previous);
    plugin->CloseEditor();
    System().DestroyForeignWindow(parent);
}

// The product's editor at rest in a host window (no block for long, its meters down, nothing
// from the host): its timers keep ticking, and their ticks allocate nothing and ask for no paint.
TEST_F(EditorTest, TimerTicksAtRestAllocateAndPaintNothing)
{
    MPluginEditor& editor = Editor();
    const MNativeHandle parent = OpenInHostWindow();
    ASSERT_NE(parent, 0u);
    plugin->lastBlockTime = 0;
    for (const MEditorMacro& macro : editor.GetMacros())
        if (macro.multi->Mode == MMultiParameter::Meter)
            macro.multi->SetValue(0.3);
    System().Advance(3000); // the meters fall and the window shows them down
    int64_t allocations = 0;
    {
        thrumwell::test::AllocationCounter counter;
        System().Advance(1000);
        allocations = counter.Allocations();
    }
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations, 0);
    }
    EXPECT_FALSE(editor.Refresh()) << "a tick at rest asks for a paint";
    plugin->CloseEditor();
    System().DestroyForeignWindow(parent);
}

// A host that stops processing leaves the last level on a meter macro; once no block has come
// for a while, the editor's timer lets it fall to nothing. While blocks come it stays as set.
TEST_F(EditorTest, MetersFallOnTheTimerWhenNoBlockComes)
{
    MPluginEditor& editor = Editor();
    MMultiParameter* meter = editor.GetMacros()[6].multi;
    meter->Mode = MMultiParameter::Meter;
    ASSERT_EQ(Build(R"(<plugin><control type="meter" target="7" size="200,20"/>)"
                    R"(<control target="7" image="metr" count="16" vertical="0" autofillerx="1"/></plugin>)"),
              "");
    const MMillisecondClock previous = MSetMillisecondClock(&MeterClock);
    meterClock = 100000;
    plugin->lastBlockTime = meterClock;
    meter->SetValue(0.8);
    editor.Refresh();
    struct Step
    {
        int64_t advance;
        bool blockCame;
        double low, high; // the level after the step
    };
    for (const Step& s : {Step{100, true, 0.8, 0.8}, Step{200, false, 0.8, 0.8}, Step{200, false, 0.45, 0.7},
                          Step{1000, false, 0.0, 0.0}})
    {
        meterClock += s.advance;
        if (s.blockCame)
            plugin->lastBlockTime = meterClock;
        editor.Refresh();
        EXPECT_GE(meter->GetValue(), s.low - 1e-9) << s.advance;
        EXPECT_LE(meter->GetValue(), s.high + 1e-9) << s.advance;
    }
    MBarIndicator* bar = editor.FindMeter(MString("7"));
    ASSERT_NE(bar, nullptr);
    bar->sources[0]->Update();
    EXPECT_DOUBLE_EQ(bar->sources[0]->to, 0.0) << "the bar shows the fallen level";
    MSetMillisecondClock(previous);
}
