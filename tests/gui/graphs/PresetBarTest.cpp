// The windows' preset bars: each window that keeps presets shows its manager's buttons, and the
// bar's clicks load presets with the key state held and tell the window.
#include "GraphFixture.h"

#include "audio/analysis/MTuner.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/graphs/analysis/MTunerDisplay.h"
#include "gui/graphs/dialogs/MEnvelopeEditorWindow.h"
#include "gui/graphs/dialogs/MSignalGeneratorAdvancedWindow.h"
#include "gui/graphs/dialogs/MSignalGeneratorHarmonicsWindow.h"
#include "gui/graphs/dialogs/MStepSequence.h"
#include "gui/graphs/dialogs/MTunerSettingsWindow.h"
#include "gui/graphs/envelope/MEnvelopeEditor.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"
#include "gui/graphs/generator/MSignalGeneratorEditor.h"
#include "modulation/generators/MGeneratorShapes.h"
#include "modulation/generators/MSignalGenerator.h"
#include "support/PresetBarCheck.h"
#include "support/TempDir.h"
#include "support/ZlibRepeats.h"
#include "support/gui/RecordingGUIServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
// Holds the generator and the envelope that the opened windows edit in place, so both stay alive
// for as long as a window does.
class PresetBarTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        BuildShapeTables();
        MakeEditor(MSize{400, 300});
    }
    // Opens the window the way a user does, by a right click on a tuner, and returns the one the
    // tuner made and keeps in settingsWindow.
    MTunerSettingsWindow& OpenTunerSettings()
    {
        auto* tuner = new MTunerControl(window, MString("tuner"), 1);
        tuner->size = MSize{300, 100};
        tuner->SetUp(48000.0);
        MInputEvent right;
        right.type = MInputEvent::RightDown;
        tuner->OnEvent(right);
        auto* settings = dynamic_cast<MTunerSettingsWindow*>(tuner->settingsWindow.get());
        // ASSERT_NE would return from the function without a value, which does not compile in one
        // that returns a reference, so a failed cast is only recorded here.
        EXPECT_NE(settings, nullptr);
        return *settings;
    }

    MSignalGenerator gen;
    MEnvelope curve;
    // Declared last and therefore destroyed first: the windows in it hold pointers to gen and have
    // to go before it does.
    std::vector<std::unique_ptr<MControl>> owned;
};

TEST_F(PresetBarTest, EveryWindowWithPresetsShowsItsManagersButtons)
{
    // "Random" appears twice on purpose: the first belongs to the preset buttons, the second
    // follows Copy and Paste.
    const std::string full = "Presets,Previous,Next,Random,Copy,Paste,Random";
    struct Case
    {
        const char* window;
        // A function rather than a ready window, so each window is opened inside the loop, under
        // its own trace. It returns the top control to search for a bar and the manager that the
        // bar should serve.
        std::function<std::pair<MControl*, MPresetManager*>()> open;
        std::string ids;
    };
    const std::vector<Case> cases = {
        {"tuner settings",
         [&] {
             MTunerSettingsWindow& w = OpenTunerSettings();
             return std::make_pair(static_cast<MControl*>(&w), &w.GetPresetManager());
         },
         "Presets,Previous,Next,Random"},
        {"envelope editor panel",
         [&] {
             auto* panel = new MEnvelopeEditor(window, MString("Panel"), &curve, MString("Shape"), 0, 1);
             return std::make_pair(static_cast<MControl*>(panel), &panel->GetPresets());
         },
         "Presets,Previous,Next,Random"},
        {"envelope editor window",
         [&] {
             auto* w = new MEnvelopeEditorWindow(window, MString("EnvelopeWindow"), MString("Shape"), &curve);
             return std::make_pair(static_cast<MControl*>(w), &w->GetPresets());
         },
         "Presets,Previous,Next,Random,Copy,Paste"},
        {"step sequence",
         [&] {
             // The window gets the address of this count and the generator's edited steps, not
             // copies, so the count is set before the window is built.
             gen.StepItemCount = 8;
             owned.push_back(std::make_unique<MStepSequence>(window, MString("SignalGenerator_StepSequencer"),
                                                             MString("Step sequencer"), &gen.StepItemCount,
                                                             gen.edited.Steps, &gen, window));
             auto* w = static_cast<MStepSequence*>(owned.back().get());
             return std::make_pair(owned.back().get(), &w->GetPresetManager());
         },
         full},
        {"signal generator editor",
         [&] {
             // The editor brings its own generator, so the expected manager is that generator's
             // and not the one of the fixture's gen.
             auto* ed = new MSignalGeneratorEditor(window, 0);
             return std::make_pair(static_cast<MControl*>(ed), &ed->GetGenerator()->GetPresetManager());
         },
         full},
        {"advanced settings",
         [&] {
             owned.push_back(std::make_unique<MSignalGeneratorAdvancedWindow>(&gen, window));
             auto* w = static_cast<MSignalGeneratorAdvancedWindow*>(owned.back().get());
             return std::make_pair(owned.back().get(), &w->GetPresetManager());
         },
         full},
        {"harmonics",
         [&] {
             owned.push_back(std::make_unique<MSignalGeneratorHarmonicsWindow>(&gen, window));
             auto* w = static_cast<MSignalGeneratorHarmonicsWindow*>(owned.back().get());
             return std::make_pair(owned.back().get(), &w->GetPresetManager());
         },
         full},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.window);
        auto [top, manager] = c.open();
        // The ids come back as one text joined by commas, so a missing, extra or reordered button
        // fails the comparison.
        EXPECT_EQ(ExpectPresetBarOf(top, *manager), c.ids);
    }
}

TEST_F(PresetBarTest, ClicksLoadWithTheKeyStateFollowTheNameAndApplyTheSettings)
{
    TempDir dir;
    const std::string path = dir.Write(
        "Tuner.presets",
        R"(<Presets><preset name="Baroque" BaseFrequency="415" HighAccuracy="0"/><preset name="Modern" BaseFrequency="442" HighAccuracy="1"/></Presets>)");
    MTunerSettingsWindow& w = OpenTunerSettings();
    // owner is the object the manager loads into. Through this reference the test sees a load
    // directly, apart from what the window shows of it.
    MTunerSettings& settings = *static_cast<MTunerSettings*>(w.GetPresetManager().owner);
    MPresetManager& manager = w.GetPresetManager();
    // Points the manager at the file above, so that the presets are exactly Baroque, then Modern.
    manager.SetPresetDirectory(manager.owner, MString(), nullptr, MString::FromCString(path.c_str()));
    MPresetBar* bar = w.GetPresetBar();
    ASSERT_NE(bar, nullptr);
    // The buttons are brought in line with the manager by Refresh, so it has to follow a change of
    // the presets file.
    bar->Refresh();
    // Finds the first button with the id. A miss is recorded as a failure and button 0 is
    // returned, so the clicks go on without a null pointer.
    auto button = [&](const char* id) {
        for (size_t i = 0; i < bar->GetButtonCount(); ++i)
            if (Str(bar->GetButton(i)->GetId()) == id)
                return bar->GetButton(i);
        ADD_FAILURE() << id;
        return bar->GetButton(0);
    };
    // Clicks reach their handlers through the event queue.
    auto click = [&](const char* id) {
        button(id)->Click(MPoint{});
        MEventQueue::Global().ExecutePendingEvents();
    };
    int32_t changes = 0;
    // The window's own handler is kept and called after counting: replacing it outright would
    // count the loads but leave the window's controls showing the old settings.
    auto apply = bar->onSettingsChanged;
    bar->onSettingsChanged = [&] {
        ++changes;
        apply();
    };

    // Next loads the first preset, the name button shows it and the window applies it once.
    settings.highAccuracy = true;
    // High accuracy was switched on beforehand because Baroque stores 0 for it: only then does the
    // check box at 0 prove that the loaded value reached the control.
    click("Next");
    EXPECT_EQ(settings.baseFrequency, 415.0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(w.GetHighAccuracyBox()->GetState(), 0) << "the window applied the loaded settings";
    EXPECT_EQ(Str(button("Presets")->GetCaptionRef().GetText()), "Baroque");
    click("Next");
    EXPECT_EQ(Str(button("Presets")->GetCaptionRef().GetText()), "Modern");
    EXPECT_EQ(w.GetHighAccuracyBox()->GetState(), 1);
    EXPECT_EQ(changes, 2);

    // Presets without Ctrl opens the management window (none installed here: nothing loads);
    // with Ctrl held it loads a random preset, the other one.
    click("Presets");
    EXPECT_EQ(changes, 2);
    // The plain click loads nothing but leaves its trace here: the manager remembers the window it
    // was asked from.
    EXPECT_EQ(manager.presetWindowParent, static_cast<void*>(w.GetWindowControl()));
    // The key state comes from the system and not from the click, so it has to be held until the
    // handler has run. click empties the event queue before it returns, which is why it can be
    // released right after.
    system->SetModifiers(MInputEvent::Ctrl);
    click("Presets");
    system->SetModifiers(0);
    // The outcome is certain although the pick is random: there are two presets, the current one,
    // Modern, is left out, and only Baroque remains.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(Str(button("Presets")->GetCaptionRef().GetText()), "Baroque");

    // An inactive manager greys the bar.
    manager.SetPresetDirectory(manager.owner, MString(), nullptr, MString());
    bar->Refresh();
    for (size_t i = 0; i < bar->GetButtonCount(); ++i)
        EXPECT_FALSE(bar->GetButton(i)->Is(MControl::Enabled)) << i;
    // Clicking a greyed button must have no effect, so the count stays at the 3 reached above.
    click("Next");
    EXPECT_EQ(changes, 3);
}

// Next and Previous reaching a stored preset that does not decode: the user sees why, nothing
// is loaded, the presets file stays as it was and the bar still names the preset before; the
// next step in the same direction goes on past the broken one.
TEST_F(PresetBarTest, APresetThatDoesNotDecodeShowsItsErrorAndChangesNothing)
{
    TempDir dir;
    MTunerSettingsWindow& w = OpenTunerSettings();
    MPresetManager& manager = w.GetPresetManager();
    MTunerSettings& settings = *static_cast<MTunerSettings*>(manager.owner);
    MPresetBar* bar = w.GetPresetBar();
    ASSERT_NE(bar, nullptr);
    int32_t changes = 0;
    auto apply = bar->onSettingsChanged;
    bar->onSettingsChanged = [&] {
        ++changes;
        apply();
    };
    // Unlike the helper in the test before, an id without a button clicks nothing here; the check
    // of the current preset's name after the first clicks would then fail.
    auto click = [&](const char* id) {
        for (size_t i = 0; i < bar->GetButtonCount(); ++i)
            if (Str(bar->GetButton(i)->GetId()) == id)
                bar->GetButton(i)->Click(MPoint{});
        MEventQueue::Global().ExecutePendingEvents();
    };
    const struct
    {
        const char* stored;
        // The raw bytes stored in the preset, as a std::string because zlib output may contain
        // zero bytes and the length has to travel with it. The large case repeats 64 zero bytes 2
        // << 20 = 2,097,152 times, which makes 134,217,728 bytes once inflated.
        std::string value;
        const char* message;
    } cases[] = {
        // About 130 kB that inflate to 128 MiB of zeros.
        {"inflates past the bound", ZlibOfRepeats("", std::string(64, '\0'), int64_t(2) << 20, ""),
         "Decompressed data exceeds the allowed size."},
        {"damaged", std::string("\x78\x9c not a deflate stream at all"),
         "Source compressed stream has invalid content."},
    };
    // The presets in order: Baroque, Broken, Modern. Each step starts from the preset beside
    // Broken (Next from Baroque, Previous from Modern, reached by wrapping round).
    const struct
    {
        const char* step;
        // Clicks that lead from "no preset yet" to the one beside Broken. Next picks the first,
        // Baroque; Previous from there wraps round to the last, Modern.
        std::vector<const char*> before;
        const char* current;
        // The preset on the far side of Broken, reached by the second step in the same direction,
        // with the frequency it stores.
        const char* past;
        double pastFrequency;
    } steps[] = {{"Next", {"Next"}, "Baroque", "Modern", 442.0},
                 {"Previous", {"Next", "Previous"}, "Modern", "Baroque", 415.0}};
    int32_t file = 0;
    for (const auto& c : cases)
        for (const auto& s : steps)
        {
            SCOPED_TRACE(std::string(c.stored) + ", " + s.step);
            MXMLItem root(MString("Presets"));
            // A null frequency leaves the attribute out, so Broken has nothing readable beside its
            // damaged block. The returned item belongs to root.
            const auto add = [&](const char* name, const char* frequency) {
                MXMLItem* preset = root.AddSubItem(MString("preset"));
                preset->SetAttributeText(MXMLKey(MString("name")), MString::FromCString(name));
                if (frequency)
                    preset->SetAttributeText(MXMLKey(MString("BaseFrequency")),
                                             MString::FromCString(frequency));
                return preset;
            };
            add("Baroque", "415");
            MXMLItem* broken = add("Broken", nullptr);
            // This attribute marks the block as compressed, so the manager tries to inflate it on
            // loading; without it no decoding error would come up.
            broken->SetAttributeInt(MXMLKey(MString("compressed")), 1);
            broken->GetValue().SetBlock(c.value.data(), int64_t(c.value.size()), true);
            add("Modern", "442");
            // A new file each time: the manager keeps a file's cache while its stamp is unchanged.
            const std::string path = dir.File("Tuner" + std::to_string(++file) + ".presets");
            // The file itself is written uncompressed, so that reading it works and only the block
            // inside Broken fails.
            root.SaveFile(MString::FromCString(path.c_str()), MXMLItem::Uncompressed);
            manager.SetPresetDirectory(manager.owner, MString(), nullptr, MString::FromCString(path.c_str()));
            // The same manager serves all four rounds. Without this reset the first Next would
            // continue from the preset the previous round ended on.
            manager.currentPreset.path = manager.currentPreset.name = MString(); // none yet
            bar->Refresh();
            for (const char* id : s.before)
                click(id);
            ASSERT_EQ(Str(manager.currentPreset.name), s.current);
            // 430 is neither 415 nor 442, so a load of either good preset, even a partial one,
            // would show.
            settings.baseFrequency = 430.0; // changed since, as a user turns a knob
            const std::string before = ReadFileBytes(path);
            // Taken after the leading clicks, which have raised the counter themselves; the checks
            // below compare against this value.
            const int32_t changesBefore = changes;
            // The recorder of shown errors is shared, so it is emptied here to make the count of 1
            // stand for this step alone.
            TestGUIServices().Reset();

            click(s.step);
            EXPECT_EQ(TestGUIServices().Count("ShowError"), 1);
            EXPECT_EQ(Str(TestGUIServices().Last("ShowError")), c.message);
            EXPECT_EQ(settings.baseFrequency, 430.0) << "nothing loaded";
            EXPECT_EQ(changes, changesBefore) << "the window was not told of a load";
            EXPECT_EQ(Str(manager.currentPreset.name), s.current);
            EXPECT_EQ(Str(bar->GetButton(0)->GetCaptionRef().GetText()), s.current);
            EXPECT_EQ(ReadFileBytes(path), before) << "the file is unchanged";

            // From Baroque, the first Next fails on Broken and this one loads Modern. So the
            // manager has to remember how far the step got, although the current preset still
            // carries the old name.
            click(s.step);
            EXPECT_EQ(TestGUIServices().Count("ShowError"), 1) << "no second error";
            EXPECT_EQ(Str(manager.currentPreset.name), s.past);
            EXPECT_EQ(settings.baseFrequency, s.pastFrequency);
            EXPECT_EQ(changes, changesBefore + 1);
        }
    // Leaves no recorded errors behind for the tests that run later in the same process.
    TestGUIServices().Reset();
}
} // namespace
