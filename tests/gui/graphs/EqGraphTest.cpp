// The EQ graph set in a graph editor: the response curve against scipy, band painting, band
// gestures reaching the equalizer module's parameters with one undo step each, the view state
// loading into the shape's own bands, the cursor and help, and the monitor.
#include "GraphFixture.h"

#include "dsp/filters/MEqShape.h"
#include "dsp/filters/MStageList.h"
#include "dsp/spectral/MFrequencyAreaLayer.h"
#include "gui/graphs/eq/MEqGraphSet.h"
#include "modules/equalizer/MTonematcherPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

using namespace thrumwell::test;

namespace
{
// In Hz. Half of it, 24 kHz, lies above the graph's 20 kHz right edge, so the whole frequency axis
// stays below the Nyquist limit.
constexpr double kRate = 48000;

// Takes the host's place on the module: a parameter edit is appended to a list in arrival order
// instead of leaving the process.
struct Host : MAudioPluginInterface
{
    void PerformEdit(int32_t index, double value) override { edits.push_back({index, value}); }
    std::vector<std::pair<int32_t, double>> edits;
};

// Ties a real equalizer module to a graph set shown in the test editor, so a gesture sent to the
// editor can be followed through the band layer into the module's parameters and undo steps. The
// set is built on the module's own shape, which fixes the order of construction and teardown.
class EqGraphTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        module = std::make_unique<MTonematcherPlugin>(MInstanceDescriptor{nullptr, "MTonematcher", "EQ"});
        module->channelCount = 2;
        module->sampleRate = module->processingRate = kRate;
        module->SetupChannelBuffers();
        module->hostInterface = &host;
        module->PostAttach();
        // With suppression at zero the gestures below are recorded as undo steps, which the tests
        // count one by one.
        module->undoSuppressed = 0;
        set = std::make_unique<MEqGraphSet>(module->equalizer);
        MakeEditor(MSize{1000, 400});
        editor->HideZoomersAndAxes();
        set->ShowIn(*editor);
        // At() reads the band layer's pixel maps, so the editor is laid out and painted once
        // before a test asks where a band is.
        Layout();
        Paint();
    }
    // The set goes first because it refers to the module's equalizer and is shown in the editor;
    // the module goes last, when neither of them can reach its shape any more.
    void TearDown() override
    {
        set.reset();
        GraphTest::TearDown();
        module.reset();
    }
    MEqShape& Eq() { return module->equalizer; }
    MEqBandSet& Band(int32_t i) { return *Eq().bands[size_t(i)]; }
    // The band's point in graph pixels, cut to whole numbers, so it can lie a fraction of a pixel
    // off the real position. It uses the target values, not the smoothed ones, and must be asked
    // again after a drag has moved the band.
    MPoint At(int32_t i)
    {
        const MEqBandSet& b = Band(i);
        return MPoint{int32_t(set->bandLayer.mapX.ToPixel(b.frequency)),
                      int32_t(set->bandLayer.mapY.ToPixel(b.gain))};
    }
    // Straight to the band layer, past the editor's own Alt and wheel gestures.
    int32_t ToLayer(int32_t type, int32_t x, int32_t y, uint8_t state)
    {
        MInputEvent e;
        e.type = type;
        // Events carry window coordinates while At() gives graph coordinates; without this offset
        // the press would miss the band whenever the graph does not sit at the window's origin.
        e.x = x + editor->windowPosition.x;
        e.y = y + editor->windowPosition.y;
        e.state = state;
        return set->bandLayer.OnEvent(*editor, e);
    }
    // Moves the fake clock forward instead of sleeping. The gesture test leaves 500 ms between
    // separate gestures and 30 ms between the moves of one drag.
    void Later(int64_t ms) { MWindowSystemHeadless::SetTime(MWindowSystemHeadless::FakeNow() + ms); }

    Host host;
    std::unique_ptr<MTonematcherPlugin> module;
    std::unique_ptr<MEqGraphSet> set;
};

// Returns the first interpreter that can import scipy.signal, tried by running it and looking for
// exit status 0. An empty string means none could, and the caller skips its test.
std::string Python()
{
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (std::system((std::string(python) + " -c 'import scipy.signal' >/dev/null 2>&1").c_str()) == 0)
            return python;
    return std::string();
}
} // namespace

TEST_F(EqGraphTest, TheSetIsWiredToItsShape)
{
    EXPECT_EQ(set->bandLayer.handleFlags, 0x7E);
    EXPECT_EQ(set->bandLayer.options, 0x7B);
    EXPECT_EQ(set->responseLeft.channel, 0);
    EXPECT_EQ(set->responseRight.channel, 1);
    EXPECT_FLOAT_EQ(set->responseRight.fillAlpha, 0.4f);
    double x0, x1, y0, y1;
    set->bandLayer.GetRange(x0, x1, y0, y1);
    // The X axis is the base 10 logarithm of the frequency in Hz: log10(20) = 1.301 on the left
    // and log10(20000) = 4.301 on the right, so 1 kHz is 3.
    EXPECT_EQ(x0, 1.3010299956639813);
    EXPECT_EQ(x1, 4.301029995663981);
    EXPECT_EQ(y0, -24);
    EXPECT_EQ(y1, 24);
    EXPECT_EQ(editor->gridX, set->frequencyGrid.get());
    // The band layer paints last, over the curves.
    EXPECT_EQ(editor->GetLayers().back(), &set->bandLayer);

    // The module's band parameters reach the host in their band's group.
    int32_t grouped = 0;
    bool third = false;
    for (int32_t row = 0; row < module->GetRowCount(); ++row)
    {
        const std::string name = Str(module->GetParameterRowName(row, true));
        // rfind with position 0 can match only at the start, so this is a prefix test; its bool
        // adds 0 or 1 to the count.
        grouped += name.rfind("EQ ", 0) == 0;
        third = third || name == "EQ 3 - Frequency 3";
    }
    EXPECT_EQ(grouped, 70);
    EXPECT_TRUE(third);
    EXPECT_TRUE(Eq().parametersRegistered);
}

// Random bands with cascades and harmonics: the drawn curve, read back from its pixels, is
// scipy's sosfreqz of the same sections within 0.05 dB at each of the 1000 columns.
TEST_F(EqGraphTest, TheDrawnResponseIsScipysOfTheSameSections)
{
    const std::string python = Python();
    if (python.empty())
        GTEST_SKIP() << "python3-scipy not available";
    // The range keeps a pointer to this variable, not a copy, so it has to stay alive while the
    // curves are painted and compared. Widening from 24 to 72 dB keeps the sums of several bands
    // and steep slopes on the graph instead of flat at its edge.
    double span = 72;
    set->range.halfSpan = &span;
    // The fixed seed gives the same bands on each run with the same standard library, so a failing
    // column can be reproduced.
    std::mt19937 random(87);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int32_t i = 0; i < Eq().bandCount; ++i)
    {
        MEqBandSet& b = Band(i);
        b.enabled = unit(random) < 0.8;
        // A draw of 0.37 gives type 3. The remainder folds a draw that rounds up to 1.0 back to
        // type 0 instead of giving type 10.
        b.type = int32_t(unit(random) * 10) % 10;
        // From 1.4 to 4.2, which is about 25 Hz to 15.8 kHz, so the band centres stay inside the
        // drawn axis.
        b.frequency = 1.4 + unit(random) * 2.8;
        b.gain = -12 + 24 * unit(random);
        b.quality = unit(random);
        b.order = int32_t(unit(random) * 3);
        b.harmonicsDepth = unit(random) < 0.5 ? 0.5 : 0;
        b.right = unit(random) < 0.7;
    }
    // The bands were written directly and not by a gesture, so the test itself brings the shape up
    // to date before painting.
    Eq().SnapAllBands();
    Eq().MarkChanged();
    Paint();
    for (EqShapeGraphCurve* layer : {&set->responseLeft, &set->responseRight})
    {
        const MPointFArray& curve = layer->GetCurve();
        const MRect& g = editor->GetGraphArea();
        // One curve point for each pixel column, with both edge columns included, hence the + 1.
        ASSERT_EQ(curve.GetCount(), g.right - g.left + 1);
        // More sections than bands shows that orders or harmonics really added stages; otherwise
        // the comparison would cover plain single-section bands only.
        ASSERT_GT(layer->usedCount, Eq().bandCount);
        TempDir dir;
        std::ostringstream text;
        // Seventeen significant digits bring a double back unchanged from text, so the script
        // works on exactly the coefficients that were drawn.
        text.precision(17);
        text << kRate << "\n";
        for (int32_t i = 0; i < layer->usedCount; ++i)
        {
            const EqShapeGraph::Stage& s = layer->stages[size_t(i)];
            // A stage can belong to the left channel, the right one or both; each curve is
            // compared only with the stages of its own channel.
            if (layer->channel == 0 ? s.left : s.right)
                text << s.b0 << " " << s.b1 << " " << s.b2 << " " << -s.c1 << " " << -s.c2 << "\n";
        }
        // The number of sections varies, so this line marks where they end and the frequencies
        // begin.
        text << "f\n";
        // The frequencies are taken back from the drawn pixels: the map turns a column into log10
        // Hz and the power into Hz. Each reference value therefore belongs to exactly one drawn
        // point.
        for (int32_t i = 0; i < curve.GetCount(); ++i)
            text << std::pow(10.0, layer->mapX.ToCoordinate(curve[i].x)) << "\n";
        const std::string path = dir.Write("sections.txt", text.str());
        const std::string command =
            python + " " + THRUMWELL_TEST_DATA + "/equalizer/make_eq_response.py " + path;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        int32_t compared = 0;
        double reference;
        // Stops at the first thing that isn't a number. If the script fails or ends early the loop
        // simply runs fewer times, and only the count checked after pclose reveals it.
        for (int32_t i = 0; i < curve.GetCount() && std::fscanf(pipe, "%lf", &reference) == 1;
             ++i, ++compared)
        {
            const double drawn = layer->mapY.ToCoordinate(curve[i].y);
            // The drawn curve cannot leave the graph, so the reference is cut to the same 72 dB
            // limits; a deep notch at -150 dB is compared as -72.
            ASSERT_NEAR(drawn, std::clamp(reference, -span, span), 0.05) << "column " << i;
        }
        pclose(pipe);
        EXPECT_EQ(compared, curve.GetCount());
    }
}

TEST_F(EqGraphTest, ResponseEdgesAndSingleBands)
{
    // Copying the design and evaluating it again at the same width allocates nothing (the
    // drawer's own fills aside).
    std::vector<double> x(1000), dB(1000);
    // Positions in log10 Hz from 1.3 up to 4.297, a little under 20 kHz.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 1.3 + 3.0 * double(i) / 1000;
    // The first round lets the buffers grow to their size. MarkChanged then makes the counted
    // round copy the design again, since a Refresh with nothing new would prove little.
    set->responseLeft.Refresh();
    set->responseLeft.GetResponses(x.data(), dB.data(), 1000);
    Eq().MarkChanged();
    if (AllocationCountingAvailable())
    {
        AllocationCounter counter;
        set->responseLeft.Refresh();
        set->responseLeft.GetResponses(x.data(), dB.data(), 1000);
        EXPECT_EQ(counter.Allocations(), 0);
    }

    set->responseLeft.Refresh();
    // At exactly half the sample rate the result is a fixed -200 dB, a finite value that can still
    // be mapped to a pixel.
    EXPECT_EQ(set->responseLeft.GetResponse(std::log10(24000.0)), -200);
    EqShapeGraphCurve single;
    single.owner = &Eq();
    // With a single band set, the curve shows that band alone: 9 dB at X = 3, which is 1 kHz.
    // Target and smoothed values are set together because SnapAllBands is not called here.
    single.singleBand = &Band(5);
    Band(5).gain = Band(5).smoothedGain = 9;
    Band(5).frequency = Band(5).smoothedFrequency = 3;
    Eq().MarkChanged();
    single.Refresh();
    EXPECT_NEAR(single.GetResponse(3), 9, 1e-6);
    Band(5).mute = true;
    Eq().MarkChanged();
    single.Refresh();
    // A muted band contributes no stages, and an empty chain passes the signal unchanged, which is
    // 0 dB and not silence.
    EXPECT_EQ(single.usedCount, 0);
    EXPECT_EQ(single.GetResponse(3), 0);
}

TEST_F(EqGraphTest, BandsPaintAsPointsWithHandlesAndGuides)
{
    for (int32_t i = 0; i < Eq().bandCount; ++i)
    {
        // Every third band is off (2, 5, 8 and so on), and the gains step through -12, -6, 0, 6
        // and 12 dB. Band 3, pressed below, is on at +6 dB.
        Band(i).enabled = i % 3 != 2;
        Band(i).gain = (i % 5 - 2) * 6.0;
    }
    Band(4).type = 6; // no width
    Eq().SnapAllBands();
    Eq().MarkChanged();
    // A point drag shows its hint: the point text and the Q.
    const MPoint p = At(3);
    Send(MInputEvent::LeftDown, p.x, p.y);
    // Painted between press and release, because the hint belongs to the running drag; the golden
    // picture therefore contains it too.
    const MBitmap image = Paint();
    EXPECT_NE(editor->GetHintText().Find("Hz", 0), -1) << Str(editor->GetHintText());
    EXPECT_NE(editor->GetHintText().Find("Q 0.71", 0), -1);
    Send(MInputEvent::LeftUp, p.x, p.y);
    ExpectGolden(image, "eq_bands");
}

TEST_F(EqGraphTest, GesturesChangeTheModulesParametersOneUndoStepEach)
{
    MEqBandParameters& group = Eq().stageList->GetGroup(5);
    const double frequency0 = group.frequency.value.GetNumber(), gain0 = group.gain.value.GetNumber();
    ASSERT_TRUE(Band(5).enabled);
    // Each later check raises this by exactly one, so both a missing step and an extra one from
    // the moves within a drag would fail.
    int32_t steps = module->GetUndoStepCount();

    // Drag frequency and gain.
    MPoint p = At(5);
    EXPECT_EQ(Send(MInputEvent::LeftDown, p.x, p.y), 1);
    for (int32_t k = 1; k <= 4; ++k)
    {
        // Four moves add up to 80 pixels right and 40 up. Three decades over about 1000 columns
        // make that roughly 0.24 in log10 Hz, well over the 0.1 asked for below.
        Later(30);
        Send(MInputEvent::Move, p.x + 20 * k, p.y - 10 * k, MInputEvent::LeftButton);
    }
    Send(MInputEvent::LeftUp, p.x + 80, p.y - 40);
    EXPECT_GT(group.frequency.value.GetNumber(), frequency0 + 0.1);
    EXPECT_GT(group.gain.value.GetNumber(), gain0 + 3);
    EXPECT_EQ(Band(5).smoothedGain, Band(5).gain) << "the edit is committed";
    EXPECT_EQ(module->GetUndoStepCount(), ++steps);

    // Wheel for Q, twice: two steps.
    Later(500);
    // The drag moved the point, so its place is looked up again; the wheel and the double-clicks
    // that follow leave it there, and p stays valid for them.
    p = At(5);
    const double width0 = group.q.value.GetNumber();
    EXPECT_EQ(Send(MInputEvent::Wheel, p.x, p.y, 0, 0, 120), 1);
    EXPECT_GT(group.q.value.GetNumber(), width0);
    EXPECT_EQ(module->GetUndoStepCount(), ++steps);
    Later(500);
    // Two notches down after one up, so the width ends one notch below where it began.
    Send(MInputEvent::Wheel, p.x, p.y, 0, 0, -240);
    EXPECT_LT(group.q.value.GetNumber(), width0);
    EXPECT_EQ(module->GetUndoStepCount(), ++steps);

    // Double-click on a width handle resets the width.
    Later(500);
    Paint();
    // 26 pixels right of the point at a scale of 1, on the width handle and clear of the point
    // itself; a double-click on the point would switch the band off instead.
    const int32_t handle = p.x + editor->ScaleX(8 + 10) + 8;
    EXPECT_EQ(Send(MInputEvent::LeftDoubleClick, handle, p.y), 1);
    EXPECT_NEAR(group.q.value.GetNumber(), MEqBandGraph::kDefaultWidth, 1e-12);
    EXPECT_EQ(module->GetUndoStepCount(), ++steps);

    // Double-click on the point switches it off.
    Later(500);
    EXPECT_EQ(Send(MInputEvent::LeftDoubleClick, p.x, p.y), 1);
    EXPECT_FALSE(Band(5).enabled);
    // The band and its parameter must agree; checking the band alone would miss an edit that never
    // reached the module.
    EXPECT_FALSE(group.enable.GetState());
    EXPECT_EQ(module->GetUndoStepCount(), ++steps);

    // Undo goes back one gesture at a time.
    Later(500);
    module->Undo();
    EXPECT_TRUE(Band(5).enabled);
    module->Undo();
    // The second undo takes back the width reset, leaving what the two wheel turns made: up one
    // notch, down two. A notch is worth one pixel of the 18 to 58 range, so at a scale of 1 the
    // width is 1/40 = 0.025 below the start.
    EXPECT_NEAR(group.q.value.GetNumber(), width0 - 1.0 / (editor->ScaleX(58) - editor->ScaleX(18)), 1e-9);
}

TEST_F(EqGraphTest, DoubleClickOnEmptyGroundBringsTheNearestDisabledBand)
{
    for (int32_t i = 0; i < Eq().bandCount; ++i)
        Band(i).enabled = i != 2 && i != 7;
    Eq().SnapAllBands();
    const MRect& g = editor->GetGraphArea();
    // Three quarters across is 1.301 + 0.75 * 3 = 3.55, about 3.6 kHz. Of the two disabled bands,
    // 2 and 7, the seventh index is the nearer and must be the one that appears.
    const int32_t x = g.left + (g.right - g.left) * 3 / 4, y = g.top + 40;
    EXPECT_EQ(Send(MInputEvent::LeftDoubleClick, x, y), 1);
    EXPECT_TRUE(Band(7).enabled);
    EXPECT_NEAR(Band(7).frequency, set->bandLayer.mapX.ToCoordinate(x), 1e-9);
    // The band is soloed while it is held and the index returns to -1 at the release.
    EXPECT_EQ(Eq().soloIndex, 7);
    // The drag goes on without a new press.
    Send(MInputEvent::Move, x, y + 30, MInputEvent::LeftButton);
    // The new band sits exactly under the pointer, so its gain is the coordinate of the pixel, not
    // an offset from where the press began.
    EXPECT_NEAR(Band(7).gain, set->bandLayer.mapY.ToCoordinate(y + 30), 1e-9);
    Send(MInputEvent::LeftUp, x, y + 30);
    EXPECT_EQ(Eq().soloIndex, -1);
    Band(2).enabled = true;
    EXPECT_EQ(Send(MInputEvent::LeftDoubleClick, x, y), 0) << "no disabled band left";
}

TEST_F(EqGraphTest, SelectionCursorAndHelp)
{
    for (int32_t i = 0; i < Eq().bandCount; ++i)
        Band(i).enabled = true;
    Eq().SnapAllBands();
    const MPoint a = At(2), b = At(3);
    Send(MInputEvent::LeftDown, a.x, a.y);
    Send(MInputEvent::LeftUp, a.x, a.y);
    Send(MInputEvent::LeftDown, b.x, b.y, MInputEvent::Shift);
    Send(MInputEvent::LeftUp, b.x, b.y);
    EXPECT_TRUE(set->bandLayer.IsSelected(2));
    EXPECT_TRUE(set->bandLayer.IsSelected(3));
    // A multi-selection moves together.
    const double x2 = Band(2).frequency;
    // A press without Shift on a band that is already selected keeps the selection; if it reduced
    // it to band 3, band 2 would stay behind.
    Send(MInputEvent::LeftDown, b.x, b.y);
    Send(MInputEvent::Move, b.x + 30, b.y, MInputEvent::LeftButton);
    Send(MInputEvent::LeftUp, b.x + 30, b.y);
    EXPECT_NEAR(Band(2).frequency - x2, 30 * set->bandLayer.mapX.unitsPerPixel, 1e-9);
    // Empty ground: nothing selected, a rubber band starts and the press is the editor's.
    const MRect& g = editor->GetGraphArea();
    // The 0 leaves the press to the editor although the layer has already begun its rubber band in
    // the first drag slot.
    EXPECT_EQ(Send(MInputEvent::LeftDown, g.left + 2, g.top + 2), 0);
    EXPECT_FALSE(set->bandLayer.IsSelected(2));
    EXPECT_TRUE(set->bandLayer.drags[0].rubberBand);
    Send(MInputEvent::Move, g.right - 2, g.bottom - 2, MInputEvent::LeftButton);
    EXPECT_TRUE(set->bandLayer.IsSelected(0));
    Send(MInputEvent::LeftUp, g.right - 2, g.bottom - 2);

    const MPoint c = At(4);
    struct Case
    {
        MPoint point;
        int32_t cursor;
    } cases[] = {{c, 9}, {MPoint{c.x + editor->ScaleX(30), c.y}, 12}, {MPoint{c.x, c.y + 60}, -1}};
    // On the point, on the width handle 30 pixels to its right, and 60 pixels below, where the
    // layer has no cursor of its own and answers -1.
    for (const Case& k : cases)
        EXPECT_EQ(set->bandLayer.GetCursor(*editor, k.point, nullptr), k.cursor)
            << k.point.x << "," << k.point.y;
    Send(MInputEvent::LeftDown, c.x, c.y);
    // During a drag the cursor stays the same wherever the pointer is, even at the graph's corner.
    EXPECT_EQ(set->bandLayer.GetCursor(*editor, MPoint{0, 0}, nullptr), 13);
    // Losing the focus must end the drag too, since the release may never arrive.
    Send(MInputEvent::FocusLost, c.x, c.y);
    EXPECT_FALSE(set->bandLayer.drags[0].Dragging());

    MXMLItem help;
    set->bandLayer.GetHelp(help);
    EXPECT_EQ(help.GetSubItemCount(), 5);
    EXPECT_NE(help.GetLastSubItem()->GetValue().ToString().Find("change filter type", 0), -1);
}

// The view state holds the bands; loading it never replaces a band object the audio thread
// reads, and hostile values are clamped.
TEST_F(EqGraphTest, ViewStateLoadsIntoTheShapesBandsWithClamps)
{
    // Addresses kept for comparison: after the load each slot must still hold the same object.
    std::vector<MEqBandSet*> objects;
    for (auto& b : Eq().bands)
        objects.push_back(b.get());
    MXMLItem state;
    editor->SaveState(state);
    MXMLItem hostile;
    ParseXML(hostile, [] {
        std::string text = "<State>";
        // Far more points than there are bands, each with values outside the limits. The surplus
        // is dropped: X 9 becomes the highest frequency, Y -99 becomes -24, order 40 becomes 15
        // and the harmonics count becomes 16.
        for (int32_t i = 0; i < 3000; ++i)
            text +=
                "<point X=\"9\" Y=\"-99\" Order=\"40\" type=\"LowPass\" Harmonics.MaxCount=\"1000000000\"/>";
        return text + "</State>";
    }());
    set->bandLayer.LoadState(hostile);
    ASSERT_EQ(Eq().bands.size(), objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
    {
        EXPECT_EQ(Eq().bands[i].get(), objects[i]);
        EXPECT_EQ(Eq().bands[i]->order, 15);
        EXPECT_EQ(Eq().bands[i]->harmonicsMaxCount, 16);
        EXPECT_EQ(Eq().bands[i]->frequency, MEqShape::kMaximumFrequency);
        EXPECT_EQ(Eq().bands[i]->gain, -24);
    }
    MXMLItem saved;
    EXPECT_TRUE(set->bandLayer.SaveState(saved));
    EXPECT_EQ(saved.GetSubItemCount(), Eq().bandCount);
}

TEST_F(EqGraphTest, TheMonitorSweepsWithShift)
{
    const MRect& g = editor->GetGraphArea();
    MInputEvent plain;
    plain.type = MInputEvent::LeftDown;
    plain.x = g.left + editor->windowPosition.x;
    plain.y = g.top + editor->windowPosition.y;
    EXPECT_EQ(set->monitorLayer.OnEvent(*editor, plain), 0)
        << "without Shift and solo the band layer gets the press";
    // Horizontal position sets the frequency and vertical position the width: the top left corner
    // gives 20 Hz at width 1, the bottom right 20 kHz at width 0.
    struct Case
    {
        int32_t x, y;
        double hz, width;
    } cases[] = {{g.left, g.top, 20, 1}, {g.right, g.bottom, 20000, 0}};
    for (const Case& c : cases)
    {
        MInputEvent e;
        e.type = MInputEvent::LeftDown;
        e.x = c.x + editor->windowPosition.x;
        e.y = c.y + editor->windowPosition.y;
        e.state = MInputEvent::Shift;
        EXPECT_EQ(set->monitorLayer.OnEvent(*editor, e), 1);
        EXPECT_TRUE(Eq().listen);
        EXPECT_NEAR(Eq().listenFrequency, c.hz, 1e-6);
        EXPECT_NEAR(Eq().listenWidth, c.width, 1e-12);
        e.type = MInputEvent::LeftUp;
        EXPECT_EQ(set->monitorLayer.OnEvent(*editor, e), 1);
        EXPECT_FALSE(Eq().listen);
    }
}

TEST(EqAreaRows, InvertAndMaximize)
{
    // Maximizing counts rows from the lowest used one: 2 and 4 become 0 and 2, and the three rows
    // spanned share 300 pixels, 100 each. Inverting mirrors whole areas: with three rows, row 0 of
    // height 1 goes to 3 - 0 - 1 = 2, and row 1 of height 2 goes to 3 - 1 - 2 = 0. Otherwise rows
    // stay as given, at 20 pixels.
    struct Case
    {
        bool invert, maximize;
        std::vector<std::pair<int32_t, int32_t>> areas; // row, height
        std::vector<int32_t> rows;
        double h;
    } cases[] = {
        {false, true, {{2, 1}, {4, 1}}, {0, 2}, 300.0 / 3},
        {true, false, {{0, 1}, {1, 2}}, {2, 0}, 20},
        {false, false, {{3, 1}}, {3}, 20},
    };
    for (const Case& c : cases)
    {
        MFrequencyAreaLayer layer;
        layer.InvertRows = c.invert;
        layer.MaximizeRows = c.maximize;
        for (auto [row, height] : c.areas)
        {
            layer.areas.push_back(std::make_unique<MFrequencyArea>());
            layer.areas.back()->row = row;
            layer.areas.back()->height = height;
        }
        std::vector<int32_t> rows;
        double h = 0;
        ASSERT_TRUE(MEqAreaGraph::LayoutRows(layer, 300, 20, rows, h));
        EXPECT_EQ(rows, c.rows);
        EXPECT_DOUBLE_EQ(h, c.h);
    }
    MFrequencyAreaLayer off;
    off.areas.push_back(std::make_unique<MFrequencyArea>());
    off.areas.back()->enabled = 0;
    std::vector<int32_t> rows;
    double h = 0;
    EXPECT_FALSE(MEqAreaGraph::LayoutRows(off, 300, 20, rows, h)) << "no enabled area to stretch";
}

TEST(EqRainbow, StopsSitAtNinths)
{
    MRainbowColorSource bow(MColor::FromRGBA(1, 2, 3));
    // Positions below 0 take the first colour, and those past the last stop at 8/9 keep the last
    // one. Halfway to the first ninth, red is (80 + 255) / 2 = 167.5, cut to 167, and the same cut
    // leaves alpha at 254.
    struct Case
    {
        double t;
        MColor c;
    } cases[] = {{0, MColor::FromRGBA(80, 0, 0)},     {1.0 / 9, MColor::FromRGBA(255, 0, 0)},
                 {-1, MColor::FromRGBA(80, 0, 0)},    {8.0 / 9, MColor::FromRGBA(180, 10, 238)},
                 {1, MColor::FromRGBA(180, 10, 238)}, {0.5 / 9, MColor::FromRGBA(167, 0, 0, 254)}};
    for (const Case& k : cases)
    {
        const MColor c = bow.GetColorAt(k.t);
        EXPECT_EQ(c.r, k.c.r) << k.t;
        EXPECT_EQ(c.g, k.c.g) << k.t;
        EXPECT_EQ(c.b, k.c.b) << k.t;
        EXPECT_EQ(c.a, k.c.a) << k.t;
    }
    // Scaling applies to the colours handed out: 255 * 0.5 = 127.5 is cut to 127.
    bow.ScaleAlpha(0.5f);
    EXPECT_EQ(bow.GetColorAt(0).a, 127);
    EXPECT_EQ(bow.color1.a, 255) << "the base colour keeps its alpha";
}

TEST_F(EqGraphTest, FormatsAndHandleFacts)
{
    // The stored width runs against Q: 0 is the narrowest band at Q 20 and 1 the widest at Q 0.05.
    struct Case
    {
        double width;
        const char* text;
    } cases[] = {{MEqBandGraph::kDefaultWidth, "Q 0.71"}, {1.0, "Q 0.05"}, {0.0, "Q 20.00"}};
    for (const Case& c : cases)
    {
        MEqBandSet b;
        b.quality = c.width;
        EXPECT_EQ(Str(MEqBandGraph::FormatBandQ(b)), c.text);
    }
    for (int32_t type : {6, 7, 11})
    {
        MEqBandSet b;
        b.type = type;
        EXPECT_FALSE(MEqBandGraph::HasWidth(b)) << type;
    }
    // A band without a width has no handle to hit and no wheel.
    Band(5).type = 6;
    const MPoint p = At(5);
    EXPECT_EQ(set->bandLayer.HitWidthHandle(*editor, -1, p.x + editor->ScaleX(30), p.y, false), -1);
    MInputEvent wheel;
    wheel.type = MInputEvent::Wheel;
    wheel.x = p.x + editor->windowPosition.x;
    wheel.y = p.y + editor->windowPosition.y;
    wheel.delta = 120;
    // Unhandled, so the wheel stays available to the editor.
    EXPECT_EQ(set->bandLayer.OnEvent(*editor, wheel), 0);
}

namespace
{
// Keeps the band index of each notification in order, so a test can check both which bands were
// reported and how often.
struct Counter : MEventTarget
{
    void Hit(MValueEventPayload* p) { bands.push_back(int32_t(p->value)); }
    std::vector<int32_t> bands;
};
} // namespace

// Shift keeps X, Alt keeps Y, Ctrl moves finely and puts the pointer back, Alt+Shift drags the
// width with the vertical movement and auditions the band.
TEST_F(EqGraphTest, DragModifiers)
{
    // unitsY is negative, because pixel rows grow downward and gain grows upward; moving 6 pixels
    // up therefore adds -6 * unitsY, a positive gain.
    const double unitsX = set->bandLayer.mapX.unitsPerPixel, unitsY = set->bandLayer.mapY.unitsPerPixel;
    const double spanX = MEqShape::kMaximumFrequency - MEqShape::kMinimumFrequency;
    struct Case
    {
        const char* name;
        uint8_t modifiers;
        double dX, dY, dWidth;
        bool audition;
    } cases[] = {
        {"plain", 0, 10 * unitsX, -6 * unitsY, 0, false},
        {"Shift", MInputEvent::Shift, 0, -6 * unitsY, 0, false},
        {"Alt", MInputEvent::Alt, 10 * unitsX, 0, 0, false},
        {"Ctrl", MInputEvent::Ctrl, spanX * 0.0005 * 10, 48 * 0.0005 * 6, 0, false},
        {"Alt+Shift", MInputEvent::Alt | MInputEvent::Shift, 10 * unitsX, 0, 6 * 0.005, true},
    };
    for (const Case& c : cases)
    {
        Band(5).quality = 0.5;
        Band(5).gain = 0;
        Band(5).frequency = 2.8;
        Eq().SnapAllBands();
        const MPoint p = At(5);
        const double x0 = Band(5).frequency, y0 = Band(5).gain, w0 = Band(5).quality;
        // The press carries no modifiers; they come with the move, so they must be read while
        // dragging and not only at the start.
        ASSERT_EQ(ToLayer(MInputEvent::LeftDown, p.x, p.y, 0), 1) << c.name;
        EXPECT_EQ(
            ToLayer(MInputEvent::Move, p.x + 10, p.y - 6, uint8_t(c.modifiers | MInputEvent::LeftButton)), 1)
            << c.name;
        // Alt+Shift places X at the pointer itself.
        const double dX = c.audition ? set->bandLayer.mapX.ToCoordinate(p.x + 10) - x0 : c.dX;
        EXPECT_NEAR(Band(5).frequency - x0, dX, 1e-9) << c.name;
        EXPECT_NEAR(Band(5).gain - y0, c.dY, 1e-9) << c.name;
        EXPECT_NEAR(Band(5).quality - w0, c.dWidth, 1e-9) << c.name;
        EXPECT_EQ(Eq().audition, c.audition) << c.name;
        EXPECT_EQ(Eq().soloIndex, 5) << c.name;
        ToLayer(MInputEvent::LeftUp, p.x + 10, p.y - 6, 0);
        EXPECT_FALSE(Eq().audition) << c.name;
        EXPECT_EQ(Eq().soloIndex, -1) << c.name;
    }
}

TEST_F(EqGraphTest, RightButtonAndDeferredNotifications)
{
    Counter right, changed;
    set->bandLayer.PointRightClickEvent.Connect(&right, &Counter::Hit);
    set->bandLayer.PointChangedEvent.Connect(&changed, &Counter::Hit);
    for (int32_t i = 0; i < Eq().bandCount; ++i)
        Band(i).enabled = true;
    Eq().SnapAllBands();
    const MPoint a = At(3), b = At(4);
    EXPECT_EQ(Send(MInputEvent::RightDown, a.x, a.y), 1);
    EXPECT_EQ(Send(MInputEvent::RightUp, a.x, a.y), 1);
    EXPECT_EQ(Send(MInputEvent::RightDown, a.x, a.y), 1);
    Send(MInputEvent::RightUp, b.x, b.y);
    // The clicks are posted to the queue, not delivered during the event, so nothing is counted
    // until it runs. The second press ended on another band and must add nothing.
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(right.bands, std::vector<int32_t>{3}) << "posted once, for the press and release on one point";

    // A right click on a width handle puts the default width back.
    Band(3).quality = Band(3).smoothedQuality = 0.2;
    const int32_t handle = a.x + editor->ScaleX(25);
    EXPECT_EQ(Send(MInputEvent::RightDown, handle, a.y), 1);
    EXPECT_EQ(Send(MInputEvent::RightUp, handle, a.y), 1);
    EXPECT_EQ(Band(3).quality, MEqBandGraph::kDefaultWidth);

    // Without NotifyImmediately the changes come once per band at the release.
    set->bandLayer.options &= uint8_t(~MEqBandGraph::NotifyImmediately);
    Send(MInputEvent::LeftDown, a.x, a.y);
    Send(MInputEvent::LeftDown, b.x, b.y, MInputEvent::Shift);
    Send(MInputEvent::LeftUp, b.x, b.y);
    // Building the selection has sent notices of its own; they are dropped so that only the drag
    // below is counted.
    changed.bands.clear();
    Send(MInputEvent::LeftDown, b.x, b.y);
    for (int32_t k = 1; k <= 3; ++k)
        Send(MInputEvent::Move, b.x + 5 * k, b.y, MInputEvent::LeftButton);
    EXPECT_EQ(changed.bands, std::vector<int32_t>{4}) << "only the press's own notice";
    Send(MInputEvent::LeftUp, b.x + 15, b.y);
    // The press reported band 4. The release adds one notice for each selected band, 3 and then 4,
    // however many moves came between.
    EXPECT_EQ(changed.bands, (std::vector<int32_t>{4, 3, 4}));
}

namespace
{
// A layer without a shape takes its limits from its own list. They match the equalizer's axis, so
// loaded points are clamped to the same values.
void InEqRange(MEqBandGraph& layer)
{
    layer.list.minX = MEqShape::kMinimumFrequency;
    layer.list.maxX = MEqShape::kMaximumFrequency;
    layer.list.minY = -24;
    layer.list.maxY = 24;
}
} // namespace

// A band layer of its own list (no shape): empty, it paints and handles nothing; its view state
// is the variable-length list, replaced on load and clamped to the layer's range.
TEST_F(GraphTest, StandaloneBandLayerKeepsItsOwnList)
{
    MakeEditor(MSize{400, 200});
    editor->HideZoomersAndAxes();
    MEqBandGraph layer;
    InEqRange(layer);
    editor->AddGraph(&layer, true);
    Layout();
    Paint();
    EXPECT_TRUE(editor->GetHintText().IsEmpty());
    EXPECT_EQ(Send(MInputEvent::LeftDown, 200, 100), 0);
    EXPECT_EQ(Send(MInputEvent::LeftDoubleClick, 200, 100), 0) << "no band to bring";

    MXMLItem state;
    ParseXML(state, "<graph><point X=\"9\" Y=\"-50\"/><point X=\"2\" type=\"Notch\"/><point/></graph>");
    layer.LoadState(state);
    ASSERT_EQ(layer.GetBandCount(), 3);
    EXPECT_EQ(layer.Bands()[0]->frequency, 4.301029995663981);
    EXPECT_EQ(layer.Bands()[0]->gain, -24);
    EXPECT_EQ(layer.Bands()[1]->type, 9);
    MXMLItem saved;
    EXPECT_TRUE(layer.SaveState(saved));
    EXPECT_EQ(saved.GetSubItemCount(), 3);
    MXMLItem none;
    layer.LoadState(none);
    // An item without points empties the list: loading replaces the bands and does not merge with
    // them.
    EXPECT_EQ(layer.GetBandCount(), 0);
    // The layer is a local variable and the editor outlives it, so it must be detached before it
    // is destroyed.
    editor->DetachLayer(&layer);
}

// Band i draws the set's icon i at its point; an empty icon draws the disc.
TEST_F(EqGraphTest, BandsDrawTheirIcons)
{
    set->icons[5].SetSize(MSize{12, 12});
    set->icons[5].Fill(MColor::FromRGBA(255, 0, 255));
    const MBitmap image = Paint();
    auto pixel = [&](MPoint p) { return image.GetPixels()[p.y * image.GetWidth() + p.x]; };
    const MPoint icon = At(5), disc = At(4);
    const MPoint offset = editor->windowPosition;
    // Four pixels right and down of the point is still inside a 12 pixel icon centred there, which
    // reaches 6 pixels each way.
    const MColor a = pixel(MPoint{icon.x + offset.x + 4, icon.y + offset.y + 4});
    EXPECT_EQ(a.r, 255);
    EXPECT_EQ(a.g, 0);
    EXPECT_EQ(a.b, 255);
    const MColor b = pixel(MPoint{disc.x + offset.x, disc.y + offset.y});
    EXPECT_FALSE(b.r == 255 && b.g == 0 && b.b == 255);
}

// With the constructor's handle flags a peak with its dynamic part on shows dynamic-gain handles
// above and below: dragged, reset by a right click and by a double-click; a low-pass has none.
TEST_F(GraphTest, DynamicGainHandles)
{
    MakeEditor(MSize{400, 300});
    editor->HideZoomersAndAxes();
    MEqBandGraph layer;
    InEqRange(layer);
    // Band 0 is the peak and band 1 the low-pass, both with the dynamic part on, so only the type
    // can explain why one has handles and the other none.
    for (int32_t type : {0, 4})
    {
        layer.list.bands.push_back(std::make_unique<MEqBandSet>());
        MEqBandSet& b = *layer.list.bands.back();
        b.enabled = true;
        b.dynamicEnabled = true;
        b.type = type;
        b.frequency = type == 0 ? 2.5 : 3.5;
    }
    editor->AddGraph(&layer, true);
    Layout();
    Paint();
    const MEqBandSet& peak = *layer.list.bands[0];
    const int32_t px = int32_t(layer.mapX.ToPixel(peak.frequency)), py = int32_t(layer.mapY.ToPixel(0));
    // 38 pixels above the point at a scale of 1. The hit tests answer with the band's index, or -1
    // where there is no handle.
    const int32_t above = py - editor->ScaleX(18) - editor->ScaleX(20);
    EXPECT_EQ(layer.HitDynamicHandle(*editor, -1, px, above, false), 0);
    EXPECT_EQ(layer.GetCursor(*editor, MPoint{px, above}, nullptr), 11);
    const int32_t lx = int32_t(layer.mapX.ToPixel(3.5));
    EXPECT_EQ(layer.HitDynamicHandle(*editor, -1, lx, above, false), -1) << "a low-pass has no gain";

    EXPECT_EQ(Send(MInputEvent::LeftDown, px, above), 1);
    Send(MInputEvent::Move, px, above - 10, MInputEvent::LeftButton);
    // Each pixel upward is worth 0.005 of the 48 dB range, so 10 pixels give 2.4 dB, the value the
    // hint shows after the next paint.
    EXPECT_NEAR(peak.dynamicGain, 48 * 0.005 * 10, 1e-9);
    Paint();
    EXPECT_EQ(Str(editor->GetHintText()), "Dynamic gain +2.40 dB");
    Send(MInputEvent::LeftUp, px, above - 10);

    EXPECT_EQ(Send(MInputEvent::RightDown, px, above), 1);
    EXPECT_EQ(Send(MInputEvent::RightUp, px, above), 1);
    EXPECT_EQ(peak.dynamicGain, 0);
    layer.list.bands[0]->dynamicGain = 6;
    EXPECT_EQ(Send(MInputEvent::LeftDoubleClick, px, above), 1);
    EXPECT_EQ(peak.dynamicGain, 0);

    // The shape's flags show none.
    layer.handleFlags = 0x7E;
    EXPECT_EQ(layer.HitDynamicHandle(*editor, -1, px, above, false), -1);
    editor->DetachLayer(&layer);
}

// Bars: N bars across the axis, each up to the response at its middle, two pixels apart.
TEST_F(EqGraphTest, BarsShowTheResponseAtTheirMiddles)
{
    for (int32_t i = 0; i < Eq().bandCount; ++i)
        Band(i).enabled = false;
    Band(0).enabled = true;
    Band(0).type = 2; // low shelf +12 dB at 200 Hz
    Band(0).gain = 12;
    Band(0).frequency = std::log10(200.0);
    Eq().SnapAllBands();
    Eq().MarkChanged();
    // The right curve and the bands would paint over the same area, so both are hidden and the
    // sampled pixels show only the left curve's bars.
    set->responseRight.layerFlags &= uint8_t(~MGraphLayer::LayerVisible);
    set->bandLayer.layerFlags &= uint8_t(~MGraphLayer::LayerVisible);
    set->responseLeft.barCount = 4;
    const MBitmap image = Paint();
    // Tells whether the picture is bright at a fraction of the graph's width and a level in dB;
    // red above 60 counts as part of a bar.
    auto lit = [&](double fraction, double dB) {
        const MRect& g = editor->GetGraphArea();
        const int32_t x = int32_t(g.left + fraction * (g.right - g.left)) + editor->windowPosition.x;
        const int32_t y = int32_t(set->responseLeft.mapY.ToPixel(dB)) + editor->windowPosition.y;
        const MColor c = image.GetPixels()[y * image.GetWidth() + x];
        return c.r > 60;
    };
    // Four bars have their middles at 1/8, 3/8, 5/8 and 7/8 of the axis. The first is at 1.301 +
    // 0.375 = 1.676, about 47 Hz and well inside the shelf; the last is near 8.4 kHz, where the
    // shelf no longer lifts anything.
    EXPECT_TRUE(lit(0.125, 6)) << "the first bar stands at about +12 dB";
    EXPECT_FALSE(lit(0.875, 3)) << "the last bar is flat";
    EXPECT_NEAR(set->responseLeft.GetResponse(MEqShape::kMinimumFrequency + 3.0 / 8), 12, 0.5);
}
