// The signal generator's tool windows: what a change does to the generator and the editor and in
// which order, the deferred path of a generator exposed as parameters, new seeds, file loading
// through the dialog seam, presets, and files that must never block (a FIFO or a device).
#include "GraphFixture.h"

#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "core/system/ProcessorLevel.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MSwitcher.h"
#include "gui/graphs/dialogs/MGeneratorWindowSupport.h"
#include "gui/graphs/dialogs/MSignalGeneratorAdvancedWindow.h"
#include "gui/graphs/dialogs/MSignalGeneratorHarmonicsWindow.h"
#include "modulation/generators/MSignalGenerator.h"
#include "storage/settings/MXMLItem.h"
#include "support/GoldenImage.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"
#include "support/gui/RecordingGUIServices.h"
#include "windowing/framework/MInputEvent.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace thrumwell::test;

namespace
{
// A mono 16-bit WAV of a 100 Hz sine at 44.1 kHz.
std::string SineWav(int32_t frames)
{
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < frames; ++i)
        samples.push_back(int16_t(std::lround(20000 * std::sin(2 * M_PI * i / 441.0))));
    return MonoWav(44100, samples);
}

struct Log : MEventTarget
{
    std::vector<std::string> entries;
    MSignalGenerator* gen = nullptr;
    void EditorChanged(MEventPayload*)
    {
        const bool committed = gen->harmonics.Slope == gen->editedHarmonics.Slope;
        const bool posted = gen->changeEvent.GetPendingCount() > 0;
        entries.push_back(std::string("editor") + (committed ? " committed" : "") + (posted ? " posted" : ""));
    }
    void GeneratorChanged(MEventPayload*) { entries.push_back("generator"); }
    void Slope(MEventPayload*) { entries.push_back("slope"); }
};

class WindowsTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        MakeEditor(MSize{200, 100});
        log.gen = &gen;
        gen.changeEvent.Connect(&log, &Log::GeneratorChanged);
        window->changeEvent.Connect(&log, &Log::EditorChanged);
    }
    void TearDown() override
    {
        harmonics.reset();
        GraphTest::TearDown();
    }
    MSignalGeneratorHarmonicsWindow& Harmonics()
    {
        harmonics = std::make_unique<MSignalGeneratorHarmonicsWindow>(&gen, window);
        harmonics->style = style.get();
        return *harmonics;
    }
    bool Shown(MControl* c) const { return c->Is(MControl::Visible); }

    MSignalGenerator gen;
    Log log;
    std::unique_ptr<MSignalGeneratorHarmonicsWindow> harmonics;
    TempDir dir;
};
} // namespace

TEST_F(WindowsTest, AHarmonicsKnobRegeneratesPostsOnceCommitsThenTellsTheEditor)
{
    gen.Mode = MSignalGenerator::Harmonics;
    // Stored values outside their controls' ranges are pulled in when the window opens.
    gen.editedHarmonics.Slope = 5.0;
    gen.editedHarmonics.Fullness = -1.0;
    gen.DetectionMode = 7;
    gen.SampleAveraging = 1000.0;
    auto& w = Harmonics();
    EXPECT_EQ(gen.editedHarmonics.Slope, 1.0);
    EXPECT_EQ(gen.editedHarmonics.Fullness, 0.0);
    EXPECT_EQ(gen.DetectionMode, 2);
    EXPECT_EQ(gen.SampleAveraging, 256.0);
    gen.settingEvents[MSignalGenerator::EventSlope].Connect(&log, &Log::Slope);
    MEventQueue::Global().ExecutePendingEvents();
    log.entries.clear();
    gen.Seed = 12345;
    gen.GenerateHarmonics(gen.editedHarmonics);
    const std::vector<float> before(gen.editedHarmonics.Magnitudes, gen.editedHarmonics.Magnitudes + 256);
    gen.editedHarmonics.Slope = 0.8;
    MEventPayload payload;
    payload.sender = &w;
    FindById(&w, "Slope")->changeEvent.ExecuteImmediately(&payload);
    EXPECT_NE(std::vector<float>(gen.editedHarmonics.Magnitudes, gen.editedHarmonics.Magnitudes + 256), before);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"editor committed posted", "slope"}));
    EXPECT_TRUE(gen.pendingChange.load());
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(log.entries.back(), "generator");

    // Exposed as deferred parameters: the change is posted, not committed; a second change
    // before delivery adds no second request.
    static int dummy;
    gen.parameterLink = reinterpret_cast<MGeneratorParameters*>(&dummy);
    gen.Assignable = 1;
    log.entries.clear();
    gen.editedHarmonics.Slope = -0.3;
    w.OnGeneratorChanged();
    gen.editedHarmonics.Slope = -0.2;
    w.OnGeneratorChanged();
    EXPECT_EQ(gen.changeEvent.GetPendingCount(), 1);
    EXPECT_NE(gen.harmonics.Slope, -0.2);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"editor posted", "editor posted"}));
    gen.parameterLink = nullptr;
}

TEST_F(WindowsTest, NewSeedsDrawFromTheSharedSourceAndChangeTheTables)
{
    gen.Mode = MSignalGenerator::Harmonics;
    auto& w = Harmonics();
    const uint64_t seed = 0xABCDEF012345ull;
    RandomState().store(seed);
    unsigned short x[3] = {uint16_t(seed), uint16_t(seed >> 16), uint16_t(seed >> 32)};
    w.OnNewSeed();
    EXPECT_EQ(gen.Seed, uint64_t(uint32_t(jrand48(x))));
    std::vector<float> first(gen.harmonics.Magnitudes, gen.harmonics.Magnitudes + 256);
    const uint64_t firstSeed = gen.Seed;
    w.OnNewSeed();
    EXPECT_EQ(gen.Seed, uint64_t(uint32_t(jrand48(x))));
    EXPECT_NE(gen.Seed, firstSeed);
    EXPECT_NE(std::vector<float>(gen.harmonics.Magnitudes, gen.harmonics.Magnitudes + 256), first);
}

TEST_F(WindowsTest, LoadingAFileShowsTheAnalyzerAndCancelOrErrorsStillUpdateIt)
{
    const std::string wav = dir.Write("sine.wav", SineWav(8820));
    auto& w = Harmonics();
    EXPECT_FALSE(Shown(w.GetAveragingKnob()));
    EXPECT_FALSE(Shown(w.GetRatioKnob()));

    TestGUIServices().paths.push_back(MString::FromCString(wav.c_str()));
    w.OnLoadFile();
    TestGUIServices().AnswerPending();
    EXPECT_EQ(TestGUIServices().Last("LoadAudio"), MString("Analyse audio file"));
    EXPECT_EQ(gen.SampleFilePath, MString::FromCString(wav.c_str()));
    EXPECT_TRUE(Shown(w.GetAveragingKnob()));
    EXPECT_TRUE(Shown(w.GetDetectionSwitcher()));
    EXPECT_TRUE(Shown(w.GetSampleGraph()));
    EXPECT_EQ(TestGUIServices().Count("ShowError"), 0);

    // Averaging, detection mode and the marker analyse again: a period and a report appear.
    w.OnAnalysisChanged();
    EXPECT_GT(gen.averagedPeriod.GetLength(), 0);
    EXPECT_FALSE(w.GetLog()->GetText().IsEmpty());

    // A failing load is shown in the error box and keeps the loaded sample.
    TestGUIServices().paths.push_back(MString::FromCString(dir.File("missing.wav").c_str()));
    w.OnLoadFile();
    TestGUIServices().AnswerPending();
    ASSERT_EQ(TestGUIServices().Count("ShowError"), 1);
    EXPECT_NE(Str(TestGUIServices().Last("ShowError")).find("missing.wav"), std::string::npos);
    EXPECT_EQ(gen.SampleFilePath, MString::FromCString(wav.c_str()));
    EXPECT_TRUE(Shown(w.GetAveragingKnob()));
    // Cancelled: the controls are brought up to date all the same.
    gen.analysisSource.Free();
    w.OnLoadFile();
    EXPECT_FALSE(Shown(w.GetAveragingKnob()));
    gen.analysisSource.LoadFile(MString::FromCString(wav.c_str()));
    w.OnLoadFile();
    TestGUIServices().AnswerPending();
    EXPECT_TRUE(Shown(w.GetAveragingKnob()));

    // The randomizer always drops the analysed sample.
    w.OnPresetRandomized();
    EXPECT_EQ(gen.analysisSource.GetLength(), 0);
    EXPECT_FALSE(Shown(w.GetAveragingKnob()));
}

TEST_F(WindowsTest, PresetsNamingAFifoOrADeviceLoadTheRestWithAClearErrorAndNeverBlock)
{
    const std::string fifo = dir.File("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string wav = dir.Write("sine.wav", SineWav(8820));
    auto& w = Harmonics();
    MPresetClient& client = w;

    MXMLItem saved;
    gen.SampleFilePath = MString::FromCString(wav.c_str());
    gen.editedHarmonics.Slope = 0.25;
    ASSERT_TRUE(client.SavePreset(saved, 0, nullptr, true, MString("p")));

    for (const std::string& path : {fifo, std::string("/dev/zero")})
    {
        TestGUIServices().calls.clear();
        MXMLItem preset;
        preset.Assign(saved);
        preset.SetAttributeText(MXMLKey(MString("SampleFilePath")), MString::FromCString(path.c_str()));
        gen.editedHarmonics.Slope = -0.5;
        bool result = false;
        ASSERT_TRUE(ReturnsWithin(std::chrono::seconds(20), [&] { result = client.LoadPreset(preset, nullptr); }))
            << path << " blocked";
        EXPECT_TRUE(result);
        ASSERT_EQ(TestGUIServices().Count("ShowError"), 1) << path;
        EXPECT_NE(Str(TestGUIServices().Last("ShowError")).find("not a regular file"), std::string::npos)
            << Str(TestGUIServices().Last("ShowError"));
        EXPECT_EQ(gen.editedHarmonics.Slope, 0.25); // the rest of the preset is applied
        EXPECT_EQ(gen.analysisSource.GetLength(), 0);
        EXPECT_FALSE(Shown(w.GetAveragingKnob()));
    }

    // A window opened on settings that name the FIFO comes up without the sample.
    harmonics.reset();
    gen.analysisSource.Free();
    gen.SampleFilePath = MString::FromCString(fifo.c_str());
    ASSERT_TRUE(ReturnsWithin(std::chrono::seconds(20), [&] { Harmonics(); })) << "opening blocked";
    EXPECT_EQ(gen.analysisSource.GetLength(), 0);

    // One that names a file beyond the preset path's cap: not read at all, and said so.
    harmonics.reset();
    const std::string huge = dir.File("huge.mp3");
    ASSERT_EQ(truncate(dir.Write("huge.mp3", "").c_str(), MSignalGenerator::kMaxSampleFileBytes + 1), 0);
    gen.SampleFilePath = MString::FromCString(huge.c_str());
    TestGUIServices().calls.clear();
    // The fixture steps the project's clock by hand, so the wall clock measures here.
    const auto start = std::chrono::steady_clock::now();
    Harmonics();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
        << "the GUI thread read the file";
    ASSERT_EQ(TestGUIServices().Count("ShowError"), 1);
    EXPECT_NE(Str(TestGUIServices().Last("ShowError")).find("is too large"), std::string::npos)
        << Str(TestGUIServices().Last("ShowError"));
    EXPECT_EQ(gen.analysisSource.GetLength(), 0);

    // The saved preset loads its file; an empty path unloads the sample, and "Sample ratio"
    // stays while analysis results are present.
    MPresetClient& again = *harmonics;
    ASSERT_TRUE(again.LoadPreset(saved, nullptr));
    EXPECT_GT(gen.analysisSource.GetLength(), 0);
    EXPECT_TRUE(Shown(harmonics->GetAveragingKnob()));
    harmonics->OnAnalysisChanged();
    MXMLItem empty;
    ASSERT_TRUE(again.SavePreset(empty, 0, nullptr, true, MString("e")));
    empty.SetAttributeText(MXMLKey(MString("SampleFilePath")), MString());
    ASSERT_TRUE(again.LoadPreset(empty, nullptr));
    EXPECT_EQ(gen.analysisSource.GetLength(), 0);
    EXPECT_FALSE(Shown(harmonics->GetAveragingKnob()));
    EXPECT_EQ(Shown(harmonics->GetRatioKnob()), gen.SampleAvailable != 0);
}

TEST_F(WindowsTest, TheAdvancedWindowClampsOnOpenAndFollowsTheGenerator)
{
    gen.edited.Phase = 1.5;
    gen.edited.PostScale = -2;
    gen.currentPosition.store(-1.0);
    auto advanced = std::make_unique<MSignalGeneratorAdvancedWindow>(&gen, window);
    EXPECT_EQ(gen.edited.Phase, 1.0);
    EXPECT_EQ(gen.edited.PostScale, 0.0);
    EXPECT_EQ(FindById(advanced.get(), "Position"), nullptr);
    EXPECT_TRUE(FindById(advanced.get(), "Transformations")->IsCollapsed());
    for (MControl* c : advanced->GetCustomSampleControls())
        EXPECT_FALSE(c->Is(MControl::Enabled));
    EXPECT_TRUE(FindById(advanced.get(), "Load")->Is(MControl::Enabled));
    EXPECT_NE(FindById(advanced.get(), "8phase"), nullptr);

    gen.currentPosition.store(0.25);
    gen.AmplitudeTransformEnable = 1;
    advanced = std::make_unique<MSignalGeneratorAdvancedWindow>(&gen, window);
    EXPECT_NE(FindById(advanced.get(), "Position"), nullptr);
    EXPECT_FALSE(FindById(advanced.get(), "Transformations")->IsCollapsed());

    // The phase button of harmonic 5 raises the phase event with index 3.
    struct Sink : MEventTarget
    {
        std::vector<int64_t> levels, phases;
        void Level(MValueEventPayload* p) { levels.push_back(p->value); }
        void Phase(MValueEventPayload* p) { phases.push_back(p->value); }
    } sink;
    gen.tableEvents[MSignalGenerator::EventShapeHarmonicLevels].Connect(&sink, &Sink::Level);
    gen.tableEvents[MSignalGenerator::EventShapeHarmonicPhases].Connect(&sink, &Sink::Phase);
    MEventPayload payload;
    payload.sender = FindById(advanced.get(), "5phase");
    FindById(advanced.get(), "5phase")->changeEvent.ExecuteImmediately(&payload);
    payload.sender = FindById(advanced.get(), "2");
    FindById(advanced.get(), "2")->changeEvent.ExecuteImmediately(&payload);
    EXPECT_EQ(sink.phases, std::vector<int64_t>{3});
    EXPECT_EQ(sink.levels, std::vector<int64_t>{0});

    // Loading a custom sample enables "Depth" and "Clear sample"; clearing disables them again;
    // each posts the window's change. A file that fails to load is reported.
    TestGUIServices().paths.push_back(MString::FromCString(dir.Write("one.wav", SineWav(441)).c_str()));
    struct Changes : MEventTarget
    {
        int32_t count = 0;
        void On(MEventPayload*) { ++count; }
    } changes;
    advanced->changeEvent.Connect(&changes, &Changes::On);
    advanced->OnLoadSample();
    TestGUIServices().AnswerPending();
    EXPECT_EQ(gen.customSample, 1);
    for (MControl* c : advanced->GetCustomSampleControls())
        EXPECT_TRUE(c->Is(MControl::Enabled));
    advanced->OnClearSample();
    for (MControl* c : advanced->GetCustomSampleControls())
        EXPECT_FALSE(c->Is(MControl::Enabled));
    EXPECT_EQ(changes.count, 0); // posted, not yet delivered
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(changes.count, 2);
    // A file that does not load is reported and leaves the shape alone.
    TestGUIServices().paths.push_back(MString::FromCString(dir.File("missing.wav").c_str()));
    advanced->OnLoadSample();
    TestGUIServices().AnswerPending();
    EXPECT_EQ(TestGUIServices().Last("LoadAudio"), MString("Load a custom sample"));
    ASSERT_EQ(TestGUIServices().Count("ShowError"), 1);
    EXPECT_NE(Str(TestGUIServices().Last("ShowError")).find("missing.wav"), std::string::npos);
    EXPECT_EQ(gen.customSample, 0);

    // "Invert": committed and rendered, then the generator's own event and no window change.
    struct Order : MEventTarget
    {
        std::vector<std::string> seen;
        void Invert(MEventPayload*) { seen.push_back("invert"); }
        void Window(MEventPayload*) { seen.push_back("window"); }
    } order;
    gen.settingEvents[MSignalGenerator::EventInvert].Connect(&order, &Order::Invert);
    advanced->changeEvent.Connect(&order, &Order::Window);
    MEventQueue::Global().ExecutePendingEvents();
    gen.Invert = 0;
    advanced->OnSettingChanged();
    const float before = gen.GetTable()[1000];
    ASSERT_NE(before, 0.0f);
    gen.Invert = 1;
    payload.sender = FindById(advanced.get(), "Invert");
    FindById(advanced.get(), "Invert")->changeEvent.ExecuteImmediately(&payload);
    EXPECT_NEAR(gen.GetTable()[1000], -before, 1e-6); // rendered before the event
    EXPECT_EQ(order.seen, std::vector<std::string>{"invert"});
    // A shape knob forwards to the window's change event and to its setting's event.
    order.seen.clear();
    payload.sender = FindById(advanced.get(), "Skew");
    FindById(advanced.get(), "Skew")->changeEvent.ExecuteImmediately(&payload);
    EXPECT_EQ(order.seen, std::vector<std::string>{"window"});

    // Presets hold the shape section.
    gen.edited.Skew = 0.4;
    MXMLItem preset;
    MPresetClient& client = *advanced;
    ASSERT_TRUE(client.SavePreset(preset, 0, nullptr, true, MString("a")));
    gen.edited.Skew = -0.9;
    ASSERT_TRUE(client.LoadPreset(preset, nullptr));
    EXPECT_NEAR(gen.edited.Skew, 0.4, 1e-9);
    EXPECT_NEAR(gen.shape.Skew, 0.4, 1e-9); // committed
}

TEST_F(WindowsTest, TheEditorsRandomButtonCommitsAndPostsOneChange)
{
    MEventQueue::Global().ExecutePendingEvents();
    gen.Seed = 77;
    RandomizeGeneratorHarmonics(gen, *window, MInputEvent::Ctrl);
    EXPECT_EQ(gen.harmonics.Slope, gen.editedHarmonics.Slope);
    EXPECT_EQ(std::memcmp(gen.harmonics.Magnitudes, gen.editedHarmonics.Magnitudes, sizeof gen.harmonics.Magnitudes), 0);
    EXPECT_EQ(gen.changeEvent.GetPendingCount(), 1);
    EXPECT_TRUE(gen.regenerateHarmonics.load());
    EXPECT_EQ(log.entries, std::vector<std::string>{"editor committed posted"});
}

// "Wrap" and "Enable" of the post-processing stage sit in its panel's caption bar; "Enable"
// switches the panel's knobs, and both reach the generator and the window's change.
TEST_F(WindowsTest, ThePostProcessingSwitchesSitInThePanelsCaptionBar)
{
    MCaptionButtonList::InstallStyleHook();
    gen.edited.PostEnable = 0;
    gen.edited.PostWrap = 0;
    auto advanced = std::make_unique<MSignalGeneratorAdvancedWindow>(&gen, window);
    advanced->style = style.get();
    advanced->UpdateLayout();
    MBitmap shot(advanced->size);
    shot.Fill(MColor::FromRGBA(30, 34, 38));
    MDrawerToMBitmap drawer(&shot);
    PaintTree(advanced.get(), drawer, true);
    shot.SavePNG(MString::FromCString(RenderOutputPath("generator_advanced_window.png").c_str()));

    MControl* post = FindById(advanced.get(), "PostProcessing");
    ASSERT_NE(post, nullptr);
    MControl* bar = FindById(post, "CaptionPanel");
    ASSERT_NE(bar, nullptr);
    auto* wrap = dynamic_cast<MButton*>(FindById(bar, "Wrap"));
    auto* enable = dynamic_cast<MButton*>(FindById(bar, "Enable"));
    ASSERT_NE(wrap, nullptr);
    ASSERT_NE(enable, nullptr);
    for (MControl* b : {static_cast<MControl*>(wrap), static_cast<MControl*>(enable)})
    {
        EXPECT_TRUE(b->Is(MControl::Visible));
        EXPECT_TRUE(b->IsEnabledInTree());
        // Inside the panel's caption strip, above its first knob.
        EXPECT_LT(b->windowPosition.y, FindById(post, "Offset")->windowPosition.y);
    }
    MControl* offset = FindById(post, "Offset");
    EXPECT_FALSE(offset->IsEnabledInTree());

    struct Changes : MEventTarget
    {
        int32_t count = 0;
        void On(MEventPayload*) { ++count; }
    } changes;
    advanced->changeEvent.Connect(&changes, &Changes::On);
    enable->Click(MPoint{});
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(gen.edited.PostEnable, 1);
    EXPECT_TRUE(offset->IsEnabledInTree());
    wrap->Click(MPoint{});
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(gen.edited.PostWrap, 1);
    EXPECT_GE(changes.count, 2);
}
