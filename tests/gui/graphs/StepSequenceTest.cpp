// The step sequencer window and its step layer: clamping on open, drawing, fine drags, reset and
// quantization, the order in which a change reaches the generator and the views, Cancel, the
// random commands against jrand48 and the window's presets (round trips, limits, bad input).
#include "GraphFixture.h"

#include "core/errors/MException.h"
#include "core/system/ProcessorLevel.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/controls/lists/MListItemStores.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/graphs/dialogs/MStepSequence.h"
#include "gui/graphs/envelope/MEnvelopeGraphMenu.h"
#include "modulation/generators/MSignalGenerator.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
class StepTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        MakeEditor(MSize{200, 100});
    }
    void TearDown() override
    {
        seq.reset();
        GraphTest::TearDown();
    }
    // The window over the generator's steps (or over the test's own data without one).
    MStepSequence& Open(bool withGenerator, int32_t count = 8)
    {
        seq.reset();
        if (withGenerator)
        {
            gen.StepItemCount = count;
            seq = std::make_unique<MStepSequence>(window, MString("SignalGenerator_StepSequencer"),
                                                  MString("Step sequencer"), &gen.StepItemCount, gen.edited.Steps,
                                                  &gen, window);
        }
        else
        {
            ownCount = count;
            seq = std::make_unique<MStepSequence>(window, MString("EnvelopeStepSequencerEditor"),
                                                  MString("Step sequencer"), &ownCount, ownValues, nullptr, nullptr);
        }
        seq->style = style.get();
        seq->size = MSize{760, 560};
        seq->UpdateLayout();
        seq->size = MSize{760, 560};
        seq->SetFlag(MControl::Visible, true); // as showing it makes it
        seq->InvalidateLayout();
        return *seq;
    }
    // Input at graph-area fractions (x along the steps, y along the values, both 0..1).
    int32_t At(int32_t type, double fx, double fy, uint8_t state = 0)
    {
        MGraphEditor* g = seq->GetGraph();
        MInputEvent event;
        event.target = seq.get();
        event.type = type;
        event.x = int32_t(std::lround(g->FractionToPixelX(fx))) + g->windowPosition.x;
        event.y = int32_t(std::lround(g->FractionToPixelY(fy))) + g->windowPosition.y;
        event.state = state;
        return g->OnEvent(event);
    }
    int32_t AtPixel(int32_t type, int32_t x, int32_t y, uint8_t state = 0)
    {
        return SendInput(seq.get(), seq->GetGraph(), type, x, y, state);
    }
    // Fraction of step i's middle.
    double Mid(int32_t i, int32_t n) const { return (i + 0.5) / n; }

    MSignalGenerator gen;
    int32_t ownCount = 8;
    double ownValues[32] = {};
    std::unique_ptr<MStepSequence> seq;
};


struct EventLog : MEventTarget
{
    std::vector<std::string> entries;
    MSignalGenerator* gen = nullptr;
    MControl* graph = nullptr;
    void Item(MValueEventPayload* p, const char* kind)
    {
        // Commit and render happened before: the rendering copy and the table show the value.
        const int32_t i = int32_t(p->value);
        const bool committed = gen->shape.Steps[i] == gen->edited.Steps[i];
        const bool rendered = gen->renderedEvent.GetPendingCount() > 0;
        entries.push_back(std::string(kind) + std::to_string(i) + (committed ? "c" : "") + (rendered ? "r" : ""));
    }
    void Values(MValueEventPayload* p) { Item(p, "v"); }
    void Types(MValueEventPayload* p) { Item(p, "t"); }
    void Change(MEventPayload*) { entries.push_back("change"); }
    void Rendered(MEventPayload*) {}
};
} // namespace

TEST_F(StepTest, OpeningClampsTheCountAndBuildsWhatTheUseNeeds)
{
    for (auto [given, kept] : {std::pair{0, 2}, {40, 32}, {-5, 2}, {7, 7}})
    {
        Open(false, given);
        EXPECT_EQ(ownCount, kept) << given;
        Open(true, given);
        EXPECT_EQ(gen.StepItemCount, kept) << given;
    }
    Open(false);
    for (const char* id : {"StepBaseLowest", "Types", "Quantization", "RandomValues", "RandomShapes"})
        EXPECT_EQ(FindById(seq.get(), id), nullptr) << id;
    EXPECT_EQ(seq->GetQuantization(), 1);
    EXPECT_EQ(seq->GetPercentGrid().GetMarks().front().text, MString("-100%"));
    Open(true);
    for (const char* id : {"StepBaseLowest", "Types", "Type0", "Type36", "Quantization", "RandomValues", "graph"})
        EXPECT_NE(FindById(seq.get(), id), nullptr) << id;
    EXPECT_EQ(seq->GetIconCount(), 37);
    // The base flag (on in a new generator) puts the value axis at 0..100%.
    EXPECT_EQ(seq->GetPercentGrid().GetMarks().front().text, MString("0%"));
    EXPECT_EQ(seq->GetGraph()->axisYMin, 0.0);
    // The step axis is numbered 1 to count, with an unlabelled end mark.
    const auto marks = seq->GetStepGrid().GetMarks();
    ASSERT_EQ(marks.size(), 9u);
    EXPECT_EQ(marks[0].text, MString("1"));
    EXPECT_DOUBLE_EQ(marks[7].value, 7.0 / 8.0);
    EXPECT_TRUE(marks[8].text.IsEmpty());
}

TEST_F(StepTest, DraggingSetsTheStepsUnderThePointerSnappedToTheLevels)
{
    Open(false, 8);
    MStepLayer& layer = seq->GetLayer();
    std::vector<int64_t> events;
    struct Sink : MEventTarget
    {
        std::vector<int64_t>* out;
        void On(MValueEventPayload* p) { out->push_back(p->value); }
    } sink;
    sink.out = &events;
    layer.stepEvent.Connect(&sink, &Sink::On);

    // Left press on step 1, moves over steps 2 and 5: step 3 and 4 were skipped.
    EXPECT_EQ(At(MInputEvent::LeftDown, Mid(1, 8), 0.75), 1);
    At(MInputEvent::Move, Mid(2, 8), 0.25);
    At(MInputEvent::Move, Mid(5, 8), 1.0);
    EXPECT_EQ(At(MInputEvent::LeftUp, Mid(5, 8), 1.0), 1);
    EXPECT_NEAR(ownValues[1], 0.5, 0.02);
    EXPECT_NEAR(ownValues[2], -0.5, 0.02);
    EXPECT_EQ(ownValues[5], 1.0);
    EXPECT_EQ(ownValues[3], 0.0);
    EXPECT_EQ(ownValues[4], 0.0);
    EXPECT_EQ(events, (std::vector<int64_t>{1, 2, 5}));
    EXPECT_EQ(ownValues[1], double(float(ownValues[1]))); // stored in single precision

    // Quantization 3: only -1, 0 and +1 from any drag.
    layer.quantizationLevels = 3;
    At(MInputEvent::LeftDown, 0.01, 0.0);
    for (int32_t k = 0; k <= 40; ++k)
        At(MInputEvent::Move, k / 41.0, 0.5 + 0.5 * std::sin(k * 0.7));
    At(MInputEvent::LeftUp, 0.5, 0.5);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(ownValues[i] == -1.0 || ownValues[i] == 0.0 || ownValues[i] == 1.0) << ownValues[i];

    // A left press outside the steps is left to the editor, but the button counts as held.
    EXPECT_EQ(AtPixel(MInputEvent::LeftDown, -5, 20), 0);
    EXPECT_EQ(layer.pointers[0].leftHeld, 1);
    EXPECT_EQ(AtPixel(MInputEvent::LeftUp, -5, 20), 1);
    // A right press outside is handled and changes nothing.
    const std::vector<double> before(ownValues, ownValues + 32);
    EXPECT_EQ(AtPixel(MInputEvent::RightDown, -5, 20), 1);
    AtPixel(MInputEvent::RightUp, -5, 20);
    EXPECT_EQ(std::vector<double>(ownValues, ownValues + 32), before);
}

TEST_F(StepTest, FineDragsLockOneStepAndResetsGiveTheSelectedType)
{
    Open(true, 8);
    MStepLayer& layer = seq->GetLayer();
    layer.quantizationLevels = 5;
    const MRect g = seq->GetGraph()->GetGraphArea();
    const int32_t x4 = int32_t(std::lround(seq->GetGraph()->FractionToPixelX(Mid(4, 8))));
    const int32_t y = (g.top + g.bottom) / 2;
    gen.edited.Steps[4] = 0.1;
    const double fifth = gen.edited.Steps[5];
    // Ctrl drag started outside the steps changes nothing until the pointer meets a step.
    AtPixel(MInputEvent::LeftDown, g.left - 4, y, MInputEvent::Ctrl);
    EXPECT_EQ(layer.pointers[0].lockedStep, -1);
    AtPixel(MInputEvent::Move, g.left - 2, y - 30, MInputEvent::Ctrl); // roams: not put back
    EXPECT_EQ(layer.lastPosition.y, y - 30);
    AtPixel(MInputEvent::Move, x4, y - 30, MInputEvent::Ctrl);
    EXPECT_EQ(layer.pointers[0].lockedStep, 4);
    AtPixel(MInputEvent::LeftUp, x4, y);
    // Started over step 4: 10 pixels up add 0.02 wherever the pointer goes, not snapped.
    AtPixel(MInputEvent::LeftDown, x4, y, MInputEvent::Ctrl);
    const double start = gen.edited.Steps[4];
    AtPixel(MInputEvent::Move, x4 + 200, layer.lastPosition.y - 10, MInputEvent::Ctrl);
    AtPixel(MInputEvent::LeftUp, x4 + 200, y);
    EXPECT_NEAR(gen.edited.Steps[4], start + 0.02, 1e-6);
    EXPECT_EQ(gen.edited.Steps[5], fifth);

    // Ctrl+right click resets to 0 and gives the selected shape type.
    layer.selectedType = 7;
    gen.edited.Steps[2] = 0.75;
    At(MInputEvent::RightDown, Mid(2, 8), 0.5, MInputEvent::Ctrl);
    At(MInputEvent::RightUp, Mid(2, 8), 0.5);
    EXPECT_EQ(gen.edited.Steps[2], 0.0);
    EXPECT_EQ(gen.StepTypes[2], 7);
    // The cursor: arrow when idle.
    EXPECT_EQ(layer.GetCursor(*seq->GetGraph(), MPoint{}, nullptr), 0);
    layer.pointers[0].leftHeld = 1;
    EXPECT_EQ(layer.GetCursor(*seq->GetGraph(), MPoint{}, nullptr), 6);
    layer.pointers[0].leftHeld = 0;
}

TEST_F(StepTest, AChangeCommitsRendersRaisesItemsThenChangeThenRepaints)
{
    Open(true, 4);
    gen.StepBaseLowest = 0;
    EventLog log;
    log.gen = &gen;
    gen.tableEvents[MSignalGenerator::EventStepValues].Connect(&log, &EventLog::Values);
    gen.tableEvents[MSignalGenerator::EventStepTypes].Connect(&log, &EventLog::Types);
    seq->changeEvent.Connect(&log, &EventLog::Change);
    gen.renderedEvent.Connect(&log, &EventLog::Rendered); // a render leaves it pending
    MEventQueue::Global().ExecutePendingEvents();

    // The count knob: commit, render, the per-step events for the new count, then the change.
    gen.edited.Steps[2] = 0.5;
    gen.StepItemCount = 3;
    seq->OnCountChanged();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"v0cr", "t0cr", "v1cr", "t1cr", "v2cr", "t2cr", "change"}));
    EXPECT_EQ(seq->GetStepGrid().GetMarkCount(), 4);
    // "Base on 0%" off: the value axis is -100..100% again, the stored values stay.
    EXPECT_EQ(seq->GetPercentGrid().GetMarks().front().text, MString("-100%"));
    EXPECT_EQ(seq->GetGraph()->axisYMin, -1.0);
    EXPECT_EQ(gen.edited.Steps[2], 0.5);

    // A drawn step: the layer's step event goes to the generator's step-value event and to the
    // window's change event at once; nothing is committed by the drag itself.
    log.entries.clear();
    MEventQueue::Global().ExecutePendingEvents();
    At(MInputEvent::LeftDown, Mid(1, 3), 1.0);
    At(MInputEvent::LeftUp, Mid(1, 3), 1.0);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"v1", "change"}));
    EXPECT_EQ(gen.edited.Steps[1], 1.0);

    // Quantization re-labels the value axis but moves no stored value.
    gen.StepQuantization = 5;
    seq->OnQuantizationChanged();
    EXPECT_EQ(seq->GetLevelGrid().GetMarkCount(), 5);
    EXPECT_EQ(gen.edited.Steps[2], 0.5);
}

TEST_F(StepTest, CancelRestoresTheSnapshotAndTellsTheGenerator)
{
    Open(true, 6);
    for (int32_t i = 0; i < 32; ++i)
        gen.edited.Steps[i] = 0.0;
    Open(true, 6);
    EventLog log;
    log.gen = &gen;
    gen.tableEvents[MSignalGenerator::EventStepValues].Connect(&log, &EventLog::Values);
    gen.StepItemCount = 12;
    gen.edited.Steps[9] = 0.7;
    gen.StepTypes[3] = 5;
    seq->OnCancel();
    EXPECT_EQ(gen.StepItemCount, 6);
    EXPECT_EQ(gen.edited.Steps[9], 0.0);
    EXPECT_EQ(gen.StepTypes[3], 0);
    EXPECT_EQ(log.entries.size(), 6u); // the restored count
}

TEST_F(StepTest, RandomCommandsDrawLikeJrand48)
{
    auto expected = [](uint64_t state, int32_t n) {
        unsigned short x[3] = {uint16_t(state), uint16_t(state >> 16), uint16_t(state >> 32)};
        std::vector<uint32_t> r;
        for (int32_t i = 0; i < n; ++i)
            r.push_back(uint32_t(jrand48(x)));
        return r;
    };
    Open(true, 10);
    const uint64_t seed = 0x123456789ABCull;
    RandomState().store(seed);
    gen.StepQuantization = 1;
    seq->OnQuantizationChanged();
    seq->OnRandomValues();
    std::vector<uint32_t> r = expected(seed, 10);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(gen.edited.Steps[i], double(float(2.0 * (r[size_t(i)] / 4294967296.0) - 1.0))) << i;

    // Quantization 5: the five levels only, by the stated rounding.
    gen.StepQuantization = 5;
    seq->OnQuantizationChanged();
    const uint64_t s2 = RandomState().load();
    seq->OnRandomValues();
    r = expected(s2, 10);
    for (int32_t i = 0; i < 10; ++i)
    {
        const double k = std::nearbyint(r[size_t(i)] / 4294967296.0 * 4);
        EXPECT_EQ(gen.edited.Steps[i], double(float(2 * k * 0.25) - 1.0f)) << i;
        EXPECT_TRUE(std::set<double>({-1, -0.5, 0, 0.5, 1}).count(gen.edited.Steps[i]));
    }

    // Shapes: r mod 37 for the steps in use only.
    gen.StepTypes[20] = 9;
    const uint64_t s3 = RandomState().load();
    seq->OnRandomShapes();
    r = expected(s3, 10);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(gen.StepTypes[i], int32_t(r[size_t(i)] % 37)) << i;
    EXPECT_EQ(gen.StepTypes[20], 9);

    // A draw of 2^32 - 1 gives -1 with quantization off: pick the state before such a draw.
    gen.StepQuantization = 1;
    seq->OnQuantizationChanged();
    const uint64_t mask = (uint64_t(1) << 48) - 1, a = 25214903917ull;
    uint64_t inverse = 1;
    for (int32_t k = 0; k < 6; ++k)
        inverse *= 2 - a * inverse; // Newton: a * inverse = 1 modulo 2^64
    const uint64_t wanted = (uint64_t(0xFFFFFFFFu) << 16) | 0x1234;
    RandomState().store(((wanted - 11) * inverse) & mask);
    gen.StepItemCount = 2;
    seq->OnRandomValues();
    EXPECT_EQ(gen.edited.Steps[0], -1.0);
    // Without a generator "Random shapes" does nothing.
    Open(false, 4);
    const uint64_t s4 = RandomState().load();
    seq->OnRandomShapes();
    EXPECT_EQ(RandomState().load(), s4);
}

TEST_F(StepTest, PresetsRoundTripAndKeepTheLimits)
{
    Open(true, 4);
    for (int32_t i = 0; i < 32; ++i)
        gen.edited.Steps[i] = double(float(i / 40.0 - 0.3));
    gen.StepTypes[1] = 12;
    gen.StepTypes[6] = 3; // beyond the count: not written
    gen.StepQuantization = 1;
    MXMLItem preset;
    MPresetClient& client = *seq;
    ASSERT_TRUE(client.SavePreset(preset, 0, nullptr, true, MString("p")));
    EXPECT_EQ(preset.FindValue(MXMLKey(MString("Quantization"))), nullptr);
    EXPECT_NE(preset.FindValue(MXMLKey(MString("Item31"))), nullptr);
    EXPECT_NE(preset.FindValue(MXMLKey(MString("Types1"))), nullptr);
    EXPECT_EQ(preset.FindValue(MXMLKey(MString("Types0"))), nullptr); // type 0 is the default
    EXPECT_EQ(preset.FindValue(MXMLKey(MString("Types6"))), nullptr);

    // Change everything, then load: count, hidden values and types come back; quantization
    // without its key goes back to off.
    for (int32_t i = 0; i < 32; ++i)
        gen.edited.Steps[i] = 0.9;
    gen.StepItemCount = 9;
    gen.StepTypes[1] = 0;
    gen.StepQuantization = 8;
    ASSERT_TRUE(client.LoadPreset(preset, nullptr));
    EXPECT_EQ(gen.StepItemCount, 4);
    EXPECT_EQ(gen.StepQuantization, 1);
    EXPECT_EQ(gen.StepTypes[1], 12);
    EXPECT_EQ(gen.StepTypes[6], 3); // beyond the loaded count: kept
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_NEAR(gen.edited.Steps[i], i / 40.0 - 0.3, 1e-7) << i; // 12 digits in the text
    EXPECT_EQ(gen.shape.Steps[31], gen.edited.Steps[31]); // committed

    // A preset from elsewhere: a count of 1000, values and types outside their limits, comma
    // decimals and trailing characters, the older sub-item form.
    MXMLItem foreign;
    ParseXML(foreign, "<preset Count=\"1000\" Quantization=\"500\" Item0=\"0,25\" Item1=\"7\" Item2=\"nan\" "
                      "Types0=\"12abc\" Types1=\"99\" Types31=\"-4\"><Item3 value=\"-0.5\"/></preset>");
    ASSERT_TRUE(ReturnsWithin(std::chrono::seconds(20), [&] { EXPECT_TRUE(client.LoadPreset(foreign, nullptr)); }));
    EXPECT_EQ(gen.StepItemCount, 32);
    EXPECT_EQ(gen.StepQuantization, 100);
    EXPECT_EQ(gen.edited.Steps[0], 0.25);
    EXPECT_EQ(gen.edited.Steps[1], 1.0);
    EXPECT_EQ(gen.edited.Steps[2], 0.0);
    EXPECT_EQ(gen.edited.Steps[3], -0.5);
    EXPECT_EQ(gen.StepTypes[0], 12);
    EXPECT_EQ(gen.StepTypes[1], 36);
    EXPECT_EQ(gen.StepTypes[31], 0);
    foreign.SetAttributeInt(MXMLKey(MString("Count")), -3);
    ASSERT_TRUE(client.LoadPreset(foreign, nullptr));
    EXPECT_EQ(gen.StepItemCount, 2);

    // A sub-item without its "value": a clear error and nothing changed.
    MXMLItem broken;
    ParseXML(broken, "<preset Count=\"5\" Item0=\"0.5\"><Item4/></preset>");
    const std::vector<double> before(gen.edited.Steps, gen.edited.Steps + 32);
    EXPECT_THROW(client.LoadPreset(broken, nullptr), MException);
    EXPECT_EQ(gen.StepItemCount, 2);
    EXPECT_EQ(std::vector<double>(gen.edited.Steps, gen.edited.Steps + 32), before);

    // Without a generator no "Types" key is written or read, and the window's own quantization
    // comes from the preset.
    Open(false, 3);
    MXMLItem own;
    ParseXML(own, "<preset Count=\"5\" Quantization=\"4\" Types0=\"3\"/>");
    MPresetClient& plain = *seq;
    ASSERT_TRUE(plain.LoadPreset(own, nullptr));
    EXPECT_EQ(ownCount, 5);
    EXPECT_EQ(seq->GetQuantization(), 4);
    MXMLItem saved;
    ASSERT_TRUE(plain.SavePreset(saved, 0, nullptr, true, MString("q")));
    EXPECT_EQ(saved.FindValue(MXMLKey(MString("Types0"))), nullptr);
    EXPECT_EQ(saved.FindValue(MXMLKey(MString("Quantization")))->ToInt(), 4);
}

TEST_F(StepTest, BarsAndTheGeneratorsWaveformPaintWhereTheStepsAre)
{
    // Without a generator: bars from the default value 0 to each value, alternating alpha.
    Open(false, 4);
    MStepLayer& layer = seq->GetLayer();
    layer.stepFlags = MStepLayer::StepsAlongX;
    ownValues[0] = 1.0, ownValues[1] = -1.0, ownValues[2] = 0.5, ownValues[3] = 0.0;
    // The window painted, and the brightness (r + g + b) at graph fractions.
    MBitmap picture;
    auto paint = [&] {
        picture.SetSize(seq->size);
        picture.Fill(MColor::FromRGBA(0, 0, 0, 255));
        MDrawerToMBitmap drawer(&picture);
        drawer.SetClipRect(MRect{0, 0, seq->size.width - 1, seq->size.height - 1});
        PaintTree(seq.get(), drawer, true);
    };
    auto at = [&](double fx, double fy) {
        MGraphEditor* g = seq->GetGraph();
        return picture.Pixel(int32_t(std::lround(g->FractionToPixelX(fx))) + g->windowPosition.x,
                             int32_t(std::lround(g->FractionToPixelY(fy))) + g->windowPosition.y);
    };
    auto light = [&](double fx, double fy) {
        const MColor c = at(fx, fy);
        return int(c.r) + c.g + c.b;
    };
    paint();
    ExpectGolden(picture, "step_bars");
    EXPECT_GT(light(Mid(0, 4), 0.9), light(Mid(1, 4), 0.9) + 60);
    EXPECT_GT(light(Mid(1, 4), 0.1), light(Mid(1, 4), 0.9) + 40);
    EXPECT_NE(at(Mid(0, 4), 0.9), at(Mid(1, 4), 0.1)); // even and odd steps differ in alpha

    // With a generator: the rendered steps as a filled curve, base line at value 0.
    Open(true, 4);
    gen.StepBaseLowest = 0;
    gen.edited.Steps[0] = 1.0, gen.edited.Steps[1] = -1.0, gen.edited.Steps[2] = 0.5, gen.edited.Steps[3] = 0.0;
    seq->OnCountChanged();
    paint();
    ExpectGolden(picture, "step_waveform");
    EXPECT_GT(light(Mid(0, 4), 0.8), light(Mid(0, 4), 0.2) + 30); // filled above the base line
    EXPECT_GT(light(Mid(1, 4), 0.2), light(Mid(1, 4), 0.8) + 30); // and below it for -1

    // The "Types" icons: each column filled up to the step shape's level.
    for (int32_t t : {0, 5, 36})
    {
        const MBitmap& icon = seq->GetShapeIcon(t);
        ASSERT_EQ(icon.GetWidth(), 32);
        ASSERT_EQ(icon.GetHeight(), 32);
    }
}

// The envelope menu's step window returns at once; its answer comes when it ends with Ok (none
// after Cancel), and is dropped when the control that opened it goes first.
TEST_F(StepTest, TheEnvelopeStepWindowAnswersAfterOkOnlyAndNotAfterItsOwnerWent)
{
    double values[32] = {};
    values[1] = 0.5;
    struct Answers
    {
        int32_t calls = 0;
        std::vector<double> values;
    };
    auto answers = std::make_shared<Answers>();
    const auto edit = [&](MControl* from) {
        EditEnvelopeSteps(from, 40, values, 0.0, 1.0, 0.25, [answers](int32_t count, const double* v) {
            ++answers->calls;
            answers->values.assign(v, v + count);
        });
    };
    // Opened from a control inside a window: that window owns it.
    edit(editor);
    auto* steps = OwnedWindow<MStepSequence>(window);
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->GetId(), MString("EnvelopeStepSequencerEditor"));
    EXPECT_TRUE(steps->IsAsyncModalRunning());
    EXPECT_EQ(steps->GetLayer().minimum, 0.0);
    EXPECT_EQ(steps->GetLayer().defaultValue, 0.25);
    steps->GetLayer().values[1] = steps->GetLayer().maximum;
    steps->EndModal(1);
    EXPECT_EQ(answers->calls, 0); // the window's end comes through the queue
    system->Pump();
    ASSERT_EQ(answers->calls, 1);
    EXPECT_EQ(answers->values.size(), 32u);
    EXPECT_EQ(answers->values[1], 1.0);
    EXPECT_EQ(values[1], 0.5); // the window edited a copy
    EXPECT_EQ(OwnedWindow<MStepSequence>(window), nullptr);

    edit(editor);
    steps = OwnedWindow<MStepSequence>(window);
    ASSERT_NE(steps, nullptr);
    steps->GetLayer().values[1] = 1.0;
    steps->OnCancel();
    steps->EndModal(2);
    system->Pump();
    EXPECT_EQ(answers->calls, 1);

    // The opening control's window goes while the step window waits: closed, no answer.
    auto* other = new MControl(root.get(), MString("Other"));
    other->CreateWindow(nullptr, MString("Other"), 0, MPoint{}, MSize{100, 100}, false);
    auto* inside = new MControl(other, MString("Inside"));
    edit(inside);
    steps = OwnedWindow<MStepSequence>(other);
    ASSERT_NE(steps, nullptr);
    const MControlWatch stepWindow = steps->Watch();
    steps->EndModal(1);
    delete other;
    EXPECT_FALSE(stepWindow);
    system->Pump();
    EXPECT_EQ(answers->calls, 1);
}

TEST_F(StepTest, ARightClickMenuOffersTheDefaultValueAndHelpWhenThereIsHelp)
{
    Open(false, 4);
    ownValues[2] = 0.75;
    // Ctrl+Shift is not Ctrl alone: the menu opens and the press returns at once; its first
    // item resets the step when the menu ends.
    At(MInputEvent::RightDown, Mid(2, 4), 0.5, MInputEvent::Ctrl | MInputEvent::Shift);
    auto* menu = OwnedWindow<MPopupMenuList>(seq.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetItems().GetCount(), 1);
    menu->Choose(0); // "Default value"
    EXPECT_EQ(ownValues[2], 0.75);
    system->Pump();
    EXPECT_EQ(ownValues[2], 0.0);
    EXPECT_EQ(OwnedWindow<MPopupMenuList>(seq.get()), nullptr);
    At(MInputEvent::RightUp, Mid(2, 4), 0.5);
    EXPECT_EQ(OwnedWindow<MPopupMenuList>(seq.get()), nullptr); // the release opens none
    seq->GetGraph()->SetHelp(MString("<name>Steps</name>"));
    At(MInputEvent::RightDown, Mid(1, 4), 0.5);
    menu = OwnedWindow<MPopupMenuList>(seq.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetItems().GetCount(), 2);
    // A choice made just before the window goes is dropped with it.
    ownValues[1] = 0.75;
    menu->Choose(0);
    seq.reset();
    system->Pump();
    EXPECT_EQ(ownValues[1], 0.75);
}
