// The equalizer module's panel driven as a user drives it: clicks on the capture switches
// while the host runs blocks, then on the matching commands, which rewrite the bands, report
// them to the host and redraw the graph; a failing command shows its error and changes
// nothing; the audio thread neither allocates nor waits meanwhile.
#include "GraphFixture.h"

#include "core/errors/MException.h"
#include "core/threads/MLock.h"
#include "dsp/filters/MEqShape.h"
#include "dsp/filters/MStageList.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/framework/painting/MWindowPainter.h"
#include "gui/graphs/eq/MEqGraphSet.h"
#include "gui/graphs/eq/MTonematcherPanel.h"
#include "gui/styles/MCaptionData.h"
#include "modules/equalizer/MTonematcherPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"
#include "support/GoldenImage.h"
#include "support/TextAndStreams.h"
#include "support/gui/RecordingGUIServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace thrumwell::test;

namespace
{
constexpr double kPanelRate = 44100;
constexpr int32_t kPanelBlock = 256;

// Noise, with a sine of the given frequency and amplitude on top; deterministic.
struct PanelSignal
{
    PanelSignal() : in(2, std::vector<float>(kPanelBlock)), out(in)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            ip[c] = in[c].data();
            op[c] = out[c].data();
        }
    }
    void Next(double toneHz, double toneLevel)
    {
        for (int32_t i = 0; i < kPanelBlock; ++i, ++at)
        {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.05;
            const double tone = toneLevel * std::sin(2 * M_PI * toneHz * double(at) / kPanelRate);
            in[0][size_t(i)] = in[1][size_t(i)] = float(noise + tone);
        }
    }
    std::vector<std::vector<float>> in, out;
    float* ip[2] = {};
    float* op[2] = {};
    uint32_t seed = 12345;
    int64_t at = 0;
};

// The errors the panel showed.
std::vector<std::string> PanelErrors()
{
    std::vector<std::string> texts;
    for (const MRecordingGUIServices::Call& call : TestGUIServices().calls)
        if (call.kind == "ShowError")
            texts.push_back(Str(call.text));
    return texts;
}

class TonematcherPanelTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        module = new MTonematcherPlugin(MInstanceDescriptor{nullptr, "MTonematcher", "EQ"});
        host.AttachPlugin(module, MString("VST"));
        host.SetSampleRate(kPanelRate);
        host.SetChannelCounts(2, 2);
        host.UpdateSetup(false);
        module->PostAttach();
        module->undoSuppressed = 0;
        window = new MControl(root.get(), MString("EqualizerWindow"));
        window->style = style.get();
        window->SetFlag(MControl::AutoSaveState, false);
        window->CreateWindow(nullptr, MString("EqualizerWindow"), 0, MPoint{100, 100}, MSize{760, 420},
                             false);
        window->size = MSize{760, 420};
        window->SetPainter(std::make_unique<MWindowPainter>());
        panel = new MTonematcherPanel(window, *module);
        window->SetClientControl(panel);
        window->SetVisible(true);
        window->UpdateLayout();
        Blocks(8, 0, 0);
        Settle();
    }
    void TearDown() override
    {
        delete window;
        window = nullptr;
        GraphTest::TearDown();
    }
    void Settle()
    {
        for (int i = 0; i < 4; ++i)
            MEventQueue::Global().ExecutePendingEvents();
    }
    // A press and release in the middle of the control, injected into the window.
    void Click(MControl* c)
    {
        const int32_t x = c->windowPosition.x + c->size.width / 2,
                      y = c->windowPosition.y + c->size.height / 2;
        system->InjectButton(window, 0, true, x, y);
        system->InjectButton(window, 0, false, x, y);
        system->Pump();
        Settle();
    }
    // The panel's timer refreshes it.
    void Tick() { system->Advance(MTonematcherPanel::kUpdatePeriodMs + 1); }
    void Blocks(int32_t n, double toneHz, double toneLevel)
    {
        for (int32_t b = 0; b < n; ++b)
        {
            signal.Next(toneHz, toneLevel);
            host.ProcessAudio(signal.ip, signal.op, kPanelBlock);
        }
    }
    // A capture by its switch: pressed, the host plays the material, pressed again.
    void Capture(MButton* button, double toneHz, double toneLevel)
    {
        Click(button);
        ASSERT_TRUE(module->engine.capturing);
        Blocks(80, toneHz, toneLevel);
        Click(button);
        ASSERT_FALSE(module->engine.capturing);
    }
    std::string Bands()
    {
        std::string s;
        for (const auto& b : module->equalizer.bands)
            s += std::to_string(b->enabled) + "," + std::to_string(b->type) + "," +
                 std::to_string(b->frequency) + "," + std::to_string(b->gain) + "," +
                 std::to_string(b->quality) + ";";
        return s;
    }
    // The band graph alone, written beside the test program for a person to look at.
    MBitmap PaintGraph(const char* name)
    {
        MBitmap target(window->size);
        target.Fill(MColor::FromRGBA(30, 34, 38));
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, window->size.width - 1, window->size.height - 1});
        PaintTree(panel->graph, drawer, true);
        target.SavePNG(MString::FromCString(RenderOutputPath(name).c_str()));
        return target;
    }

    MAudioPluginInterface host;
    MTonematcherPlugin* module = nullptr;
    MTonematcherPanel* panel = nullptr;
    PanelSignal signal;
};
} // namespace

// Source: noise; target: the same noise with a loud 400 Hz tone. Each switch captures into its
// analysis, and Match then boosts at the tone; every written band is reported, as one undo step.
TEST_F(TonematcherPanelTest, CapturesByTheSwitchesAndAMatchRewritesTheBandsForHostAndGraph)
{
    // Enabled switches, the target switch on, Match enabled, then the visible curves: what is
    // being captured, the source, the target.
    auto states = [&]() {
        Tick();
        std::string s;
        for (bool on :
             {panel->captureSource->Is(MControl::Enabled), panel->captureTarget->Is(MControl::Enabled),
              panel->captureTarget->IsOn(), panel->match->Is(MControl::Enabled)})
            s += on ? '1' : '0';
        s += ' ';
        for (const MGraphLayer* view : {&panel->liveView, &panel->sourceView, &panel->targetView})
            s += view->HasLayerFlag(MGraphLayer::LayerVisible) ? '1' : '0';
        return s;
    };
    EXPECT_EQ(states(), "1100 000");
    EXPECT_EQ(module->engine.analyzer.blockSize, 0); // nothing made before the first capture

    Click(panel->captureSource);
    EXPECT_TRUE(module->engine.capturing);
    EXPECT_FALSE(module->engine.captureToTarget);
    EXPECT_EQ(states(), "1000 100");
    EXPECT_TRUE(panel->captureSource->IsOn());
    Blocks(80, 0, 0);
    Click(panel->captureSource);
    EXPECT_TRUE(module->engine.sourceDefined);
    EXPECT_EQ(states(), "1100 010");

    Click(panel->captureTarget);
    EXPECT_TRUE(module->engine.captureToTarget);
    EXPECT_EQ(states(), "0110 100");
    Blocks(80, 400, 0.5);
    Tick();
    PaintGraph("tonematcher_capturing.png");
    Click(panel->captureTarget);
    EXPECT_TRUE(module->engine.targetDefined);
    EXPECT_EQ(states(), "1101 011");
    EXPECT_TRUE(panel->resonances->Is(MControl::Enabled));

    const std::string before = Bands();
    Tick();
    const int32_t steps = module->GetUndoStepCount();
    const MBitmap graphBefore = PaintGraph("tonematcher_before.png");
    Click(panel->match);
    EXPECT_TRUE(PanelErrors().empty());
    ASSERT_NE(Bands(), before);
    EXPECT_EQ(module->GetUndoStepCount(), steps + 1) << "one match, one undo step";
    // The first fitted band is the strongest: a boost at the tone.
    const MEqBandSet& first = *module->equalizer.bands[0];
    EXPECT_TRUE(first.enabled);
    EXPECT_GT(first.gain, 6);
    EXPECT_NEAR(first.frequency, std::log10(400.0), 0.1);
    int32_t enabled = 0;
    for (const auto& b : module->equalizer.bands)
        enabled += b->enabled ? 1 : 0;
    EXPECT_EQ(enabled, module->engine.maxAdaptionBars.GetNumber());
    // Each written band is reported through its parameters: the module's rows (which its host
    // reads) hold the new values, and one undo brings the old bands back.
    Settle();
    for (int32_t i = 0; i < module->equalizer.stageList->GetGroupCount(); ++i)
    {
        MEqBandParameters& group = module->equalizer.stageList->GetGroup(i);
        for (MParameter* p :
             {static_cast<MParameter*>(&group.enable), static_cast<MParameter*>(&group.frequency),
              static_cast<MParameter*>(&group.gain), static_cast<MParameter*>(&group.q),
              static_cast<MParameter*>(&group.type)})
        {
            const int32_t row = module->FindParameterIndex(p);
            ASSERT_GE(row, 0);
            EXPECT_NEAR(module->GetRow(row).lastValue, p->GetNormalized(), 1e-8) << Str(p->GetName(false));
        }
    }
    // The graph shows the new bands.
    Tick();
    const MBitmap graphAfter = PaintGraph("tonematcher_after.png");
    Paint().SavePNG(MString::FromCString(RenderOutputPath("tonematcher_panel.png").c_str()));
    EXPECT_NE(std::memcmp(graphBefore.GetPixels(), graphAfter.GetPixels(),
                          size_t(window->size.width) * size_t(window->size.height) * sizeof(MColor)),
              0);

    const std::string matched = Bands();
    module->Undo();
    EXPECT_EQ(Bands(), before);
    module->Redo();
    EXPECT_EQ(Bands(), matched);

    // Resonances: cuts where the source stands above the target (nowhere near the tone).
    Click(panel->resonances);
    EXPECT_TRUE(PanelErrors().empty());
    for (const auto& b : module->equalizer.bands)
        EXPECT_TRUE(!b->enabled || b->type == 9) << "a resonance band is a notch";
}

TEST_F(TonematcherPanelTest, TheSideChainSwitchMakesTheNextCaptureReadTheReference)
{
    Click(panel->sideChain);
    Click(panel->captureTarget);
    EXPECT_TRUE(module->engine.capturing);
    EXPECT_TRUE(module->engine.captureFromSideChain);
    Tick();
    EXPECT_FALSE(panel->sideChain->Is(MControl::Enabled)); // fixed while a capture runs
    Click(panel->captureTarget);
    Click(panel->sideChain);
    Click(panel->captureSource);
    EXPECT_FALSE(module->engine.captureFromSideChain);
}

// The commands need both analyses and no capture running. The panel shows them disabled then;
// a click that lands before the panel's next refresh (the analyses just dropped by a loaded
// state) runs the command, which fails with the system's message and changes nothing.
TEST_F(TonematcherPanelTest, AMatchWithoutAnalysesShowsTheErrorAndChangesNothing)
{
    Capture(panel->captureSource, 0, 0);
    Capture(panel->captureTarget, 400, 0.5);
    Tick();
    ASSERT_TRUE(panel->match->Is(MControl::Enabled));
    const std::string bands = Bands();

    struct Case
    {
        const char* name;
        bool source, target, capturing;
    };
    const Case cases[] = {{"neither", false, false, false},
                          {"no target", true, false, false},
                          {"no source", false, true, false},
                          {"capturing", true, true, true}};
    for (const Case& c : cases)
        for (MButton* command : {panel->match, panel->resonances})
        {
            MXMLItem state;
            state.SetAttributeInt(MXMLKey(MString("SourceAnalysisDefined")), c.source ? 1 : 0);
            state.SetAttributeInt(MXMLKey(MString("TargetAnalysisDefined")), c.target ? 1 : 0);
            module->engine.Store(MStoreContext{0, &state});
            module->engine.capturing = c.capturing;
            TestGUIServices().calls.clear();
            const int32_t steps = module->GetUndoStepCount();
            Click(command); // the panel has not refreshed since
            EXPECT_EQ(PanelErrors(),
                      std::vector<std::string>{"Invalid source data. Please perform analysis."})
                << c.name;
            EXPECT_EQ(Bands(), bands) << c.name;
            EXPECT_EQ(module->GetUndoStepCount(), steps) << c.name;
            // Refreshed, the panel offers the command no more.
            Tick();
            EXPECT_FALSE(command->Is(MControl::Enabled)) << c.name;
            TestGUIServices().calls.clear();
            Click(command);
            EXPECT_TRUE(PanelErrors().empty()) << c.name;
            module->engine.capturing = false;
            module->engine.sourceDefined = module->engine.targetDefined = true;
            Tick();
        }
}

// The host's audio thread plays on while the user captures and matches: it neither allocates
// nor waits for a lock (a block that meets a match writing the bands takes the bypass path).
TEST_F(TonematcherPanelTest, TheAudioThreadNeitherAllocatesNorWaitsWhileCapturingAndMatching)
{
    if (!AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0}, allocations{-1}, waits{-1};
    std::thread audio([&] {
        PanelSignal own;
        own.Next(400, 0.5);
        host.ProcessAudio(own.ip, own.op, kPanelBlock);
        AllocationCounter counter;
        while (!stop)
        {
            host.ProcessAudio(own.ip, own.op, kPanelBlock);
            ++blocks;
        }
        allocations = counter.Allocations();
        waits = counter.Waits();
    });
    auto playFor = [&](int64_t n) {
        const int64_t until = blocks + n;
        while (blocks < until)
            std::this_thread::yield();
    };
    for (MButton* button : {panel->captureSource, panel->captureTarget})
    {
        Click(button);
        playFor(80);
        Click(button);
    }
    const bool analysed = module->engine.sourceDefined && module->engine.targetDefined;
    for (int i = 0; i < 6; ++i)
    {
        Click(i % 2 ? panel->resonances : panel->match);
        playFor(2);
    }
    stop = true;
    audio.join();

    // While a match holds the processing lock to write the bands, a block passes without waiting.
    auto heldWaits = std::make_shared<std::atomic<int64_t>>(-1);
    {
        MLockGuard writing(&module->GetProcessingLock());
        EXPECT_TRUE(ReturnsWithin(std::chrono::seconds(10), [this, heldWaits] {
            PanelSignal own;
            own.Next(400, 0.5);
            AllocationCounter counter;
            host.ProcessAudio(own.ip, own.op, kPanelBlock);
            *heldWaits = counter.Waits() + counter.Allocations();
        }));
    }
    EXPECT_EQ(heldWaits->load(), 0);
    EXPECT_TRUE(analysed);
    EXPECT_TRUE(PanelErrors().empty());
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(waits.load(), 0);
}

TEST_F(TonematcherPanelTest, TheStripCollapsesAsTheModuleKeepsIt)
{
    EXPECT_FALSE(panel->strip->IsCollapsed());
    // The caption row spans the strip, shows the whole caption and gives the collapse button
    // the room of its icon, so a user's click on it collapses the strip.
    MCaptionData* caption = MTexturedStyle::GetCaptionData(panel->strip);
    ASSERT_NE(caption, nullptr);
    MControl* collapse = FindById(panel->strip, "Collapse");
    ASSERT_EQ(collapse, caption->collapse);
    const MCaptionLook& look = *style->GetCaptionLook(panel->strip->controlType, 1);
    EXPECT_EQ(caption->panel->size.width,
              panel->strip->size.width - look.contentLeftBorder - look.contentRightBorder);
    MFont* font = style->GetFont(look.captionFont, panel->strip);
    EXPECT_GE(caption->text->size.width, font->GetTextWidth(panel->strip->GetCaption()));
    EXPECT_GE(collapse->size.width, style->iconSize.width);
    EXPECT_LE(collapse->position.x + collapse->size.width, caption->panel->size.width);
    Click(collapse);
    EXPECT_TRUE(panel->strip->IsCollapsed());
    EXPECT_TRUE(module->collapsedTonematcherPanel);
    MXMLItem saved;
    MStoreContext saving{MStoreContext::Save, &saved};
    module->Store(saving);
    ASSERT_NE(saved.FindAttribute(MXMLKey(MString("CollapsedTonematcherPanel"))), nullptr);

    MTonematcherPanel again(window, *module);
    EXPECT_TRUE(again.strip->IsCollapsed());
}
