// The windows behind the envelope menu and the preset preview: points from a formula, points
// from an audio sample's level (against numpy on the same samples, tests/data/graphs/
// make_level_analysis.py), both notifying once after the lock; and the preview picture.
#include "EnvelopeFixture.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/graphs/dialogs/MGraphExpression.h"
#include "gui/graphs/dialogs/MSampleLevelAnalyzer.h"
#include "storage/settings/MXMLItem.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"
#include "support/gui/RecordingGUIServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace thrumwell::test;

TEST_F(EnvelopeTest, FormulasReplaceThePointsAndNotifyOnce)
{
    Points({{0.3, 0.3}});
    {
        WatchEvents watch(curve, lock);
        ASSERT_TRUE(ApplyGraphExpression(*layer, MString("x"), 16));
        ASSERT_EQ(curve.GetPointCount(), 16);
        for (int32_t i = 0; i < 16; ++i)
        {
            EXPECT_NEAR(curve.GetPoint(i).x, i / 15.0, 1e-15);
            EXPECT_NEAR(curve.GetPoint(i).y, i / 15.0, 1e-15);
        }
        EXPECT_EQ(watch.indexes, std::vector<int32_t>{-1});
        EXPECT_EQ(watch.heldAtNotification, 0);
    }
    curve.MinX = -1;
    curve.MaxX = 3;
    ASSERT_TRUE(ApplyGraphExpression(*layer, MString("x*x"), 2));
    ExpectPoints({{-1, 1}, {3, 1}}); // 9 clamped to MaxY
    ASSERT_TRUE(ApplyGraphExpression(*layer, MString("sqrt(x - 5)"), 3));
    ExpectPoints({{-1, 0}, {1, 0}, {3, 0}}); // not a number: MinY

    // Incomplete or empty formulas change nothing and say nothing.
    WatchEvents watch(curve, lock);
    for (const char* text : {"", "3 +", "sin(", "x ** ** 2"})
        EXPECT_FALSE(ApplyGraphExpression(*layer, MString::FromCString(text), 16)) << text;
    EXPECT_EQ(curve.GetPointCount(), 3);
    EXPECT_TRUE(watch.indexes.empty());

    // The window: the count regenerates with the current formula, clamped to 2..256.
    auto* dialog = new MGraphExpressionDialog(window, *layer);
    EXPECT_EQ(dialog->GetCount(), 16);
    dialog->SetText(MString("1 - x"));
    EXPECT_EQ(curve.GetPointCount(), 16);
    dialog->SetCount(1000);
    EXPECT_EQ(curve.GetPointCount(), 256);
    dialog->SetText(MString("1 -"));
    dialog->SetCount(5);
    EXPECT_EQ(curve.GetPointCount(), 256);
    // Typing goes through the edit field's change.
    dialog->GetEditor()->SetText(MString("0.25"));
    dialog->GetEditor()->changeEvent.ExecuteImmediately(nullptr);
    ASSERT_EQ(curve.GetPointCount(), 5);
    EXPECT_DOUBLE_EQ(curve.GetPoint(4).y, 0.25);
    delete dialog;
}

namespace
{
struct LevelCase
{
    MSampleLevelSettings settings;
    std::vector<std::pair<double, double>> points;
};

std::vector<LevelCase> ReadLevelCases()
{
    std::ifstream in(std::string(THRUMWELL_TEST_DATA) + "/graphs/level_analysis.txt");
    std::vector<LevelCase> cases;
    std::string word;
    while (in >> word)
    {
        LevelCase c;
        int32_t n = 0;
        in >> c.settings.startTime >> c.settings.endTime >> c.settings.detail >> n;
        for (int32_t i = 0; i < n; ++i)
        {
            std::string line;
            in >> line;
            const size_t semicolon = line.find(';');
            c.points.push_back({std::stod(line.substr(0, semicolon)), std::stod(line.substr(semicolon + 1))});
        }
        cases.push_back(std::move(c));
    }
    return cases;
}
} // namespace

TEST_F(EnvelopeTest, AudioLevelsMatchNumpyOnTheSameSamples)
{
    std::ifstream in(std::string(THRUMWELL_TEST_DATA) + "/graphs/level_sample.bin", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), size_t(2 * 12000 * 4));
    const std::vector<LevelCase> cases = ReadLevelCases();
    ASSERT_EQ(cases.size(), 6u);

    curve.MinY = -1;
    MSampleLevelAnalyzer analyzer(window, *layer);
    // Without a sample nothing changes.
    Points({{0.5, 0.5}});
    EXPECT_EQ(analyzer.Analyse(), 0);
    EXPECT_EQ(curve.GetPointCount(), 1);

    analyzer.sample.SetFormat(2, 8000.0, 12000, true);
    std::memcpy(analyzer.sample.GetChannel(0), bytes.data(), 12000 * 4);
    std::memcpy(analyzer.sample.GetChannel(1), bytes.data() + 12000 * 4, 12000 * 4);
    for (const LevelCase& c : cases)
    {
        WatchEvents watch(curve, lock);
        analyzer.settings = c.settings;
        EXPECT_EQ(analyzer.Analyse(), int32_t(c.points.size()));
        ASSERT_EQ(curve.GetPointCount(), int32_t(c.points.size())) << c.settings.startTime;
        for (int32_t i = 0; i < curve.GetPointCount(); ++i)
        {
            EXPECT_NEAR(curve.GetPoint(i).x, c.points[size_t(i)].first, 1e-12);
            EXPECT_NEAR(curve.GetPoint(i).y, c.points[size_t(i)].second, 1e-12);
        }
        EXPECT_EQ(watch.indexes, std::vector<int32_t>{-1});
        EXPECT_EQ(watch.heldAtNotification, 0);
    }
    // A silent portion lands on MinY; Detail is kept inside 0.1 ms .. 1 s.
    analyzer.settings = {0.51, 0.54, 0.01};
    analyzer.Analyse();
    for (int32_t i = 0; i < curve.GetPointCount(); ++i)
        EXPECT_EQ(curve.GetPoint(i).y, -1.0);
    analyzer.SetDetail(0.0);
    EXPECT_EQ(analyzer.settings.detail, MSampleLevelAnalyzer::kMinDetail);
    analyzer.SetDetail(5.0);
    EXPECT_EQ(analyzer.settings.detail, 1.0);
}

TEST_F(EnvelopeTest, PresetPreviewsDrawTheStoredCurveInTheLiveRanges)
{
    // A preset stored on the range 0..2 shows scaled into the live 0..1.
    MEnvelope stored;
    stored.MaxX = stored.MaxY = 2;
    stored.AddPoint(MEnvelopePoint(0, 0, 0));
    stored.AddPoint(MEnvelopePoint(2, 2, 0));
    stored.Update();
    MEnvelopeGraph saver;
    saver.SetEnvelope(&stored, false);
    MXMLItem preset;
    ASSERT_TRUE(saver.SavePreset(preset, 0, nullptr, true, MString("rising")));

    MBitmap picture;
    layer->RenderPresetPreview(preset, editor, picture);
    ASSERT_EQ(picture.GetWidth(), 48);
    ASSERT_EQ(picture.GetHeight(), 48);
    // The frame: colour 4 at alpha (A + 1) >> 3; the inside transparent but for the line.
    EXPECT_EQ(picture.Pixel(0, 0).a, 32);
    EXPECT_EQ(picture.Pixel(47, 20).a, 32);
    EXPECT_EQ(picture.Pixel(10, 40).a, 0);
    // The diagonal from the lower left to the upper right.
    EXPECT_GT(picture.Pixel(24, 23).a + picture.Pixel(24, 24).a + picture.Pixel(24, 22).a, 0);
    EXPECT_EQ(picture.Pixel(24, 40).a, 0);
    EXPECT_EQ(curve.GetPointCount(), 0); // the live curve is untouched
    ExpectGolden(picture, "envelope_preset_preview");

    // Too small a drawer draws nothing.
    MBitmap tiny(MSize{2, 10});
    tiny.Fill(MColor{});
    MDrawerToMBitmap drawer(&tiny);
    drawer.SetClipRect(MRect{0, 0, 1, 9});
    DrawEnvelopeCurve(stored, drawer, int32_t(MBlendMode::Copy));
    for (int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(tiny.Pixel(0, y), MColor{});
}

TEST_F(EnvelopeTest, TheAnalyzerWindowLoadsShowsAndForgetsSamples)
{
    // A ramp at 16 kHz, 1.5 s long.
    std::vector<int16_t> ramp;
    for (int32_t i = 0; i < 24000; ++i)
        ramp.push_back(int16_t((i % 1600) * 20));
    TempDir dir;
    const MString path = MString::FromCString(dir.Write("ramp.wav", MonoWav(16000, ramp)).c_str());
    auto* analyzer = new MSampleLevelAnalyzer(window, *layer);
    EXPECT_FALSE(analyzer->GetSampleGraph()->Is(MControl::Visible));
    WatchEvents watch(curve, lock);
    TestGUIServices().paths.push_back(path);
    analyzer->OnLoadFile();
    EXPECT_FALSE(analyzer->GetSampleGraph()->Is(MControl::Visible)) << "the answer comes after the call";
    TestGUIServices().AnswerPending();
    EXPECT_TRUE(analyzer->GetSampleGraph()->Is(MControl::Visible));
    EXPECT_EQ(analyzer->loadedPath, path);
    EXPECT_DOUBLE_EQ(analyzer->GetSampleGraph()->axisXMax, 1.5);
    EXPECT_DOUBLE_EQ(analyzer->GetEndMarker().xMax, 1.5);
    // The first second at 10 ms: 100 points, notified once.
    EXPECT_EQ(curve.GetPointCount(), 100);
    EXPECT_EQ(watch.indexes, std::vector<int32_t>{-1});
    // A marker drag analyses again.
    analyzer->settings.endTime = 0.5;
    analyzer->GetEndMarker().valueChangedEvent.ExecuteImmediately(nullptr);
    EXPECT_EQ(curve.GetPointCount(), 50);
    // A cancelled load drops the sample: further changes change nothing.
    analyzer->OnLoadFile();
    EXPECT_EQ(TestGUIServices().Count("LoadAudio"), 2);
    analyzer->SetDetail(0.02);
    EXPECT_EQ(curve.GetPointCount(), 50);
    EXPECT_EQ(analyzer->sample.GetLength(), 0);
    delete analyzer;
}

// Two minutes at 8 kHz analysed at 0.1 ms would make 960,000 points: the analysis stops at
// the graph's maximum and the sample graph's caption says how many points were taken.
TEST_F(EnvelopeTest, AudioLevelAnalysisStopsAtTheMaximumAndSaysSo)
{
    MSampleLevelAnalyzer analyzer(window, *layer);
    analyzer.sample.SetFormat(1, 8000.0, 8000 * 120, true);
    for (int32_t i = 0; i < 8000 * 120; ++i)
        analyzer.sample.GetChannel(0)[i] = float(std::sin(i * 0.01));
    analyzer.settings = {0.0, 120.0, 0.0001};
    EXPECT_EQ(analyzer.Analyse(), MEnvelopeGraph::kDefaultMaximumPoints);
    EXPECT_EQ(curve.GetPointCount(), MEnvelopeGraph::kDefaultMaximumPoints);
    EXPECT_EQ(Str(analyzer.notice),
              "Only the first 65536 points were taken: the curve holds at most 65536 points.");
    // A portion within the maximum says nothing.
    analyzer.settings = {0.0, 1.0, 0.01};
    EXPECT_EQ(analyzer.Analyse(), 100);
    EXPECT_TRUE(analyzer.notice.IsEmpty());
}

// The window's "Number of points" knob: turning it regenerates the points at once with the
// current formula; with an incomplete formula nothing changes.
TEST_F(EnvelopeTest, TheNumberOfPointsKnobRegeneratesThePoints)
{
    Points({{0.3, 0.3}});
    auto* dialog = new MGraphExpressionDialog(window, *layer);
    MKnob* knob = dialog->GetCountKnob();
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(FindById(dialog, "Count"), knob);
    EXPECT_EQ(Str(knob->GetLabel().GetText()), "Number of points");
    dialog->SetText(MString("x"));
    EXPECT_EQ(curve.GetPointCount(), 16);
    const auto key = [&](int32_t code) {
        MInputEvent down{};
        down.type = MInputEvent::KeyDown;
        down.key = code;
        knob->HandleEvent(down, false);
    };
    struct Step
    {
        int32_t key;
        int32_t count;
    };
    for (const Step& s : {Step{MVirtualKey::Home, 2}, Step{MVirtualKey::Up, 4}, Step{MVirtualKey::End, 256},
                          Step{MVirtualKey::Down, 254}})
    {
        key(s.key);
        EXPECT_EQ(dialog->GetCount(), s.count) << s.key;
        EXPECT_EQ(curve.GetPointCount(), s.count) << s.key;
    }
    EXPECT_DOUBLE_EQ(curve.GetPoint(253).y, 1.0);
    dialog->SetText(MString("sin("));
    key(MVirtualKey::Home);
    EXPECT_EQ(dialog->GetCount(), 2);
    EXPECT_EQ(curve.GetPointCount(), 254);
    delete dialog;
}
