#include "support/TextAndStreams.h"

#include "ModuleTestSupport.h"

#include "modules/dynamics/DynamicsModule.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MPluginSharedSettings.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000;

double Db(double linear)
{
    return 20 * std::log10(linear);
}

std::unique_ptr<DynamicsModule> MakeDynamics(int32_t channels = 2)
{
    auto module = std::make_unique<DynamicsModule>(MInstanceDescriptor{nullptr, "Pressor", "Dynamics"});
    module->channelCount = channels;
    module->sampleRate = module->processingRate = kRate;
    module->SetupChannelBuffers();
    module->ParametersChanged();
    return module;
}

using Signal = ModuleSignal;

// A product above a hosted module: the feature record it reads.
struct FeatureProduct : MAudioPlugin
{
    using MAudioPlugin::MAudioPlugin;
    const MPluginSharedSettings* GetSharedSettings() const override { return &features; }
    MPluginSharedSettings features;
};

} // namespace

TEST(DynamicsModule, RatioParameterMapsToEngineRatios)
{
    const struct
    {
        double parameter, ratio;
    } cases[] = {{-1, 1.0 / 3}, {0.5, 1 / 1.5}, {1, 1}, {4, 4}, {20, 1.7e308}, {1 - 1e-11, 1 - 1e-11}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(DynamicsModule::RatioOf(c.parameter), c.ratio) << c.parameter;
}

TEST(DynamicsModule, TempGainDrivesAndIsTakenBackByTheRatio)
{
    double in, out;
    DynamicsModule::TempGainFactors(0, 0, 12, true, 4, in, out);
    EXPECT_NEAR(Db(in), 12, 1e-9);
    EXPECT_NEAR(Db(out), -3, 1e-9);
    DynamicsModule::TempGainFactors(0, 0, 12, false, 4, in, out);
    EXPECT_NEAR(Db(out), -12, 1e-9);
    DynamicsModule::TempGainFactors(1, 2, -6, true, 4, in, out); // a cut is given back in full
    EXPECT_NEAR(Db(in), -5, 1e-9);
    EXPECT_NEAR(Db(out), 8, 1e-9);

    auto m = MakeDynamics();
    m->tempGain.SetNumber(12);
    m->processors[0].ratio.SetNumber(4);
    m->ParametersChanged();
    EXPECT_NEAR(Db(m->GetSettings().OutputGain), -3, 1e-9);
}

TEST(DynamicsModule, ProductDefaultCurveEndsAtTheExpectedLevel)
{
    auto m = MakeDynamics();
    m->processors[0].threshold.SetNumber(0.33472);
    m->processors[0].ratio.SetNumber(1.2);
    m->ParametersChanged();
    EXPECT_EQ(m->shape.GetPointCount(), 3);
    const MEnvelopePoint& last = m->shape.GetPoint(m->shape.GetPointCount() - 1);
    EXPECT_NEAR(last.x, 1.0, 1e-12);
    EXPECT_NEAR(last.y, 0.833259506495, 1e-9);
    EXPECT_NEAR(m->GetSettings().Threshold, 0.33472 * 0.33472, 1e-12);
    EXPECT_FALSE(m->engine.staticGain);
}

TEST(DynamicsModule, KneeIsDroppedAtAThresholdOfZeroDecibels)
{
    auto m = MakeDynamics();
    m->processors[0].threshold.SetNumber(1);
    m->processors[0].knee.SetNumber(1);
    m->processors[0].ratio.SetNumber(4);
    m->ParametersChanged();
    // Without a knee everything below full scale passes unchanged.
    EXPECT_NEAR(m->shape.Evaluate(0.9), 0.9, 1e-9);
}

TEST(DynamicsModule, MaximizeScalesTheShownCurve)
{
    auto m = MakeDynamics();
    m->processors[0].threshold.SetNumber(0.25);
    m->processors[0].ratio.SetNumber(20);
    m->ParametersChanged();
    const double v = m->shape.Evaluate(1.0);
    m->maximize.SetNumber(0.5);
    m->ParametersChanged();
    EXPECT_NEAR(m->shape.Evaluate(1.0), v * (0.5 / v + 0.5), 1e-9);
}

TEST(DynamicsModule, AllSectionsOffIsAGainStageWithoutLatency)
{
    auto m = MakeDynamics();
    *m->processors[0].enabled.valuePtr = 0;
    m->inputGain.SetNumber(6);
    m->outputGain.SetNumber(-3);
    m->dryWet.SetNumber(0.5);
    m->lookAhead.SetNumber(0.01);
    m->ParametersChanged();
    EXPECT_TRUE(m->engine.staticGain);
    EXPECT_EQ(m->GetLatency(), 0);
    ASSERT_EQ(m->shape.GetPointCount(), 2);
    EXPECT_EQ(m->shape.GetPoint(1).y, 1.0);
    Signal s(256);
    s.Run(*m);
    const double factor = 0.5 + 0.5 * std::pow(10.0, 3.0 / 20);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_NEAR(s.out[1][i], s.in[1][i] * factor, 1e-6) << i;
}

TEST(DynamicsModule, LookAheadReportsItsSamples)
{
    auto m = MakeDynamics();
    m->lookAhead.SetNumber(0.01);
    m->ParametersChanged();
    EXPECT_EQ(m->GetLatency(), 480);
    m->lookAhead.SetNumber(0);
    m->ParametersChanged();
    EXPECT_EQ(m->GetLatency(), 0);
}

TEST(DynamicsModule, CompressionLowersALoudSignal)
{
    auto m = MakeDynamics();
    m->processors[0].threshold.SetNumber(0.5); // -12 dB
    m->processors[0].ratio.SetNumber(20);
    m->ParametersChanged();
    Signal s(4800, 1.0);
    for (int b = 0; b < 4; ++b)
        s.Run(*m);
    float peak = 0;
    for (size_t i = 2400; i < 4800; ++i)
        peak = std::max(peak, std::fabs(s.out[0][i]));
    EXPECT_LT(Db(peak), -9);
    EXPECT_GT(Db(peak), -15);
}

// The secondary input's channels follow the main ones; with its switch on they drive the gain.
TEST(DynamicsModule, SecondaryInputDrivesTheDetector)
{
    auto m = MakeDynamics();
    m->processors[0].threshold.SetNumber(0.5);
    m->processors[0].ratio.SetNumber(20);
    *m->sideChain.valuePtr = 1;
    Signal quiet(4800, 0.1), loud(4800, 1.0);
    quiet.ip[2] = loud.ip[0];
    quiet.ip[3] = loud.ip[1];
    const auto peak = [&] {
        float p = 0;
        for (size_t i = 2400; i < 4800; ++i)
            p = std::max(p, std::fabs(quiet.out[0][i]));
        return p;
    };
    for (bool secondary : {false, true})
    {
        *m->useSecondaryChannel.valuePtr = secondary;
        m->ParametersChanged();
        for (int b = 0; b < 3; ++b)
            quiet.Run(*m);
        if (secondary)
            EXPECT_LT(Db(peak()), Db(0.1) - 6);
        else
            EXPECT_NEAR(Db(peak()), Db(0.1), 0.5);
    }
}

TEST(DynamicsModule, CustomShapeThresholdIsItsFirstAudiblePointSquared)
{
    auto m = MakeDynamics();
    m->ResetShape();
    m->shape.GetPoint(0).y = 0;
    m->shape.AddPoint(MEnvelopePoint(0.3, 0.3, 0));
    m->shape.SortPoints();
    m->customShapeEnabled = true;
    m->ParametersChanged();
    EXPECT_NEAR(m->GetSettings().Threshold, 0.09, 1e-12);
    EXPECT_EQ(m->shape.GetPointCount(), 3) << "the user's curve is kept";
    EXPECT_TRUE(m->graphEnabled);
}

// Every key and setting survives a save and a load into a new module; "TrueHold" absent is off.
TEST(DynamicsModule, SettingsRoundTrip)
{
    auto a = MakeDynamics();
    MoveAwayFromDefaults(*a);
    a->expander[1] = true;
    a->trueHold = false;
    a->doNotLimitAbove0dB = true;
    a->attackShape = MLevelDetector::Custom;
    a->releaseShape = MLevelDetector::Slow;
    a->engine.LookAheadDelay = 77;
    a->zoom.maxY = 0.5;
    MXMLItem item;
    auto b = MakeDynamics();
    ExpectParametersRoundTrip(*a, *b, item);
    EXPECT_EQ(item.FindSubItem(MString("CustomShapes"))->GetFirstSubItem()->GetName(),
              MString("CustomAttackShape"));
    EXPECT_TRUE(b->expander[1]);
    EXPECT_TRUE(b->doNotLimitAbove0dB);
    EXPECT_FALSE(b->trueHold) << "stored off (written only when on)";
    EXPECT_EQ(b->attackShape, MLevelDetector::Custom);
    EXPECT_EQ(b->releaseShape, MLevelDetector::Slow);
    EXPECT_EQ(b->engine.LookAheadDelay, 77);
    EXPECT_EQ(b->zoom.maxY, 0.5);

    // A fresh module has true hold on and release shape "Fast", both written.
    auto c = MakeDynamics();
    MXMLItem fresh;
    MStoreContext save{MStoreContext::Save, &fresh};
    c->StoreSettings(save);
    EXPECT_EQ(fresh.GetAttributeText(MXMLKey(MString("ReleaseMode")), MString()), MString("Fast"));
    MXMLItem empty;
    MStoreContext loadEmpty{0, &empty};
    c->StoreSettings(loadEmpty);
    EXPECT_FALSE(c->trueHold);
    EXPECT_EQ(c->releaseShape, MLevelDetector::Slow);
}

TEST(DynamicsModule, ShortStoredGraphLoadsAsTheStraightLine)
{
    auto m = MakeDynamics();
    MXMLItem item;
    item.GetOrAddSubItem(MString("graph"));
    MStoreContext load{0, &item};
    m->StoreSettings(load);
    ASSERT_EQ(m->shape.GetPointCount(), 2);
    EXPECT_EQ(m->shape.GetPoint(1).y, 1.0);
}

// The editor holds the curve's lock: the audio thread does not wait for it and tries again on
// the next block.
TEST(DynamicsModule, UpdateDoesNotWaitForTheCurveLock)
{
    auto m = MakeDynamics();
    m->lookAhead.SetNumber(0.01);
    std::atomic<int> stage{0};
    std::thread editor([&] {
        m->pluginLock.Enter();
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        m->pluginLock.Leave();
    });
    while (stage != 1)
        std::this_thread::yield();
    m->parametersChanged.store(false);
    m->ParametersChanged();
    EXPECT_EQ(m->GetLatency(), 0) << "settings unchanged while the lock is held";
    EXPECT_TRUE(m->parametersChanged.load());
    stage = 2;
    editor.join();
    m->ParametersChanged();
    EXPECT_EQ(m->GetLatency(), 480);
}

TEST(DynamicsModule, SteadyBlocksDoNotAllocate)
{
    auto m = MakeDynamics();
    m->lookAhead.SetNumber(0.005);
    *m->sideChain.valuePtr = 1;
    m->ParametersChanged();
    Signal s(1024);
    const int64_t allocations = AllocationsOfSteadyBlocks(*m, s);
    if (allocations < 0)
        GTEST_SKIP();
    EXPECT_EQ(allocations, 0);
}

// Long host blocks on a small stack: the module works in pieces and keeps nothing large there.
TEST(DynamicsModule, LongBlocksOnASmallStack)
{
    auto m = MakeDynamics();
    m->lookAhead.SetNumber(0.002);
    m->ParametersChanged();
    Signal s(131072);
    RunOnSmallStack(256 * 1024, [&] { s.Run(*m); });
    EXPECT_TRUE(std::isfinite(s.out[0][131071]));
}

// A block longer than a piece is worked in pieces, and one of a single piece goes to the engine
// on the caller's tables: the same samples sound the same either way, compressed or at a mix of
// zero (which leaves them exactly as they came).
TEST(DynamicsModule, ALongBlockSoundsAsItsPiecesInTurn)
{
    constexpr int32_t kFirst = DynamicsModule::kPieceFrames, kRest = 1000;
    for (double mix : {1.0, 0.0})
    {
        auto whole = MakeDynamics();
        auto pieces = MakeDynamics();
        for (DynamicsModule* m : {whole.get(), pieces.get()})
        {
            m->processors[0].threshold.SetNumber(0.5);
            m->processors[0].ratio.SetNumber(20);
            m->dryWet.SetNumber(mix);
            m->ParametersChanged();
        }
        Signal s(kFirst + kRest, 1.0), first(kFirst), rest(kRest);
        for (size_t c = 0; c < 2; ++c)
        {
            std::copy_n(s.in[c].begin(), kFirst, first.in[c].begin());
            std::copy_n(s.in[c].begin() + kFirst, kRest, rest.in[c].begin());
        }
        s.Run(*whole);
        first.Run(*pieces);
        rest.Run(*pieces);
        for (size_t c = 0; c < 2; ++c)
        {
            std::vector<float> joined(first.out[c]);
            joined.insert(joined.end(), rest.out[c].begin(), rest.out[c].end());
            ASSERT_EQ(joined, s.out[c]) << "mix " << mix << " channel " << c;
            if (mix == 0.0)
                ASSERT_EQ(s.out[c], s.in[c]) << c;
            else
                EXPECT_NE(s.out[c], s.in[c]) << c;
        }
    }
}

// The dry/wet moved from wet to dry while a loud signal is compressed: every sample is the mix
// of what a steady wet and a steady dry module give, its share of wet falling from 1 to 0 over
// 20 ms (960 samples) by small steps, and from then on the output is the input again.
TEST(DynamicsModule, ADryWetMovedWhilePlayingCrossfadesItsEndsOverTheGlide)
{
    auto wet = MakeDynamics(), dry = MakeDynamics(), moved = MakeDynamics();
    for (DynamicsModule* m : {wet.get(), dry.get(), moved.get()})
    {
        m->processors[0].threshold.SetNumber(0.5);
        m->processors[0].ratio.SetNumber(20);
        m->dryWet.SetNumber(m == dry.get() ? 0 : 1);
        m->ParametersChanged();
    }
    Signal w(64, 1.0), d(64, 1.0), o(64, 1.0);
    for (int32_t b = 0; b < 5; ++b)
    {
        w.Run(*wet);
        d.Run(*dry);
        o.Run(*moved);
    }
    // As a link or host value reaches it: the processing value, then the block's update.
    *moved->dryWet.processingValue = 0;
    moved->ParametersChanged();
    double share = 1;
    for (int32_t b = 0; b < 20; ++b)
    {
        w.Run(*wet);
        d.Run(*dry);
        o.Run(*moved);
        for (int32_t i = 0; i < 64; ++i)
            for (size_t c = 0; c < 2; ++c)
            {
                const int32_t at = b * 64 + i;
                const double dw = double(w.out[c][size_t(i)]) - d.out[c][size_t(i)];
                const double od = double(o.out[c][size_t(i)]) - d.out[c][size_t(i)];
                if (at >= 960)
                    ASSERT_EQ(o.out[c][size_t(i)], o.in[c][size_t(i)]) << at;
                else if (std::fabs(dw) > 0.05)
                {
                    const double m = od / dw;
                    ASSERT_LE(m, share + 2e-3) << at;
                    ASSERT_GE(m, share - 1.5 / 960 * 64 - 2e-3) << at;
                    if (c == 0)
                        share = m;
                }
            }
    }
    EXPECT_LT(share, 0.01);
}

// Host values from another thread while the audio thread runs blocks through the frame.
TEST(DynamicsModule, ParameterChangesWhileBlocksRun)
{
    auto* m = new DynamicsModule(MInstanceDescriptor{nullptr, "Pressor", "Dynamics"});
    RunWhileChanging(m, [m](int i) {
        m->SetParameterFromHost(0, m->FindParameterIndex(&m->lookAhead), (i % 7) / 60.0);
        m->SetParameterFromHost(0, m->FindParameterIndex(&m->processors[0].ratio), (i % 5) / 5.0);
        m->SetParameterFromHost(0, m->FindParameterIndex(&m->gate), i % 2);
        m->ResetShape();
    });
}

TEST(DynamicsModule, EndTextsOfTheScales)
{
    auto m = MakeDynamics();
    const auto text = [](auto& p, double v) {
        p.SetNumber(v);
        return thrumwell::test::Str(p.GetValueText());
    };
    DynamicsModule::Processor& p = m->processors[0];
    EXPECT_EQ(text(p.ratio, -1), "1 : 3.00");
    EXPECT_EQ(text(p.ratio, 1), "1.00 : 1");
    EXPECT_EQ(text(p.ratio, 20), "Infinity");
    EXPECT_EQ(text(p.range, 96), "Off");
    EXPECT_EQ(text(m->rmsLength, 0), "Peak");
    EXPECT_EQ(text(m->lookAhead, 0), "Off");
    EXPECT_EQ(text(m->gateBottom, 0), "silence");
    EXPECT_EQ(text(p.threshold, 0.5), "-12.0 dB");
    EXPECT_EQ(text(m->sideChainLowPass, 20000), "Off");
}

// A band of the multiband dynamics takes its side chain from the multiband base.
TEST(DynamicsModule, BandOfTheMultibandModuleHasNoSideChainControls)
{
    const auto hasRow = [](DynamicsModule& m, const MParameter* p) {
        for (MParameter* q : m.parameterList)
            if (q == p)
                return true;
        return false;
    };
    for (const char* parentName : {"PressorMB", "OtherMB"})
    {
        MAudioPlugin parent(MInstanceDescriptor{nullptr, MString::FromCString(parentName), "Dynamics"});
        parent.SetPluginName(MString::FromCString(parentName), MString("Dynamics"));
        DynamicsModule band(MInstanceDescriptor{nullptr, "Pressor", "Dynamics"});
        parent.AttachChild(band);
        const bool isBand = parentName == std::string("PressorMB");
        EXPECT_EQ(hasRow(band, &band.sideChainHighPass), !isBand) << parentName;
        EXPECT_EQ(hasRow(band, &band.sideChain), !isBand);
        EXPECT_TRUE(hasRow(band, &band.gate));
        band.parent = nullptr;
    }
}

// The curve's points become the module's parameters only when the product above asks for
// them: 32 points of four, group 61, the first five points automatable only while the
// process-wide option is on. Without a product above there are none.
TEST(DynamicsModule, ThePointsOfTheCustomShapeFollowTheProductsFeature)
{
    struct Case
    {
        bool hosted, feature, everyOption;
        size_t parameters, automatable;
    } cases[] = {{false, false, false, 0, 0},
                 {true, false, true, 0, 0},
                 {true, true, false, 128, 0},
                 {true, true, true, 128, 20}};
    MPluginProcessOptions& options = MAudioPlugin::ProcessOptions();
    const bool option = options.acm;
    for (const Case& c : cases)
    {
        FeatureProduct parent(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"});
        parent.features.dynamicsAutomateCustomShape = c.feature ? 1 : 0;
        DynamicsModule m(MInstanceDescriptor{nullptr, "Pressor", "Dynamics"});
        options.acm = c.everyOption;
        if (c.hosted)
            parent.AttachChild(m);
        else
            m.Initialize();
        options.acm = option;
        const auto& points = m.customShapePoints.parameters;
        ASSERT_EQ(points.size(), c.parameters) << c.hosted << c.feature << c.everyOption;
        size_t automatable = 0;
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_EQ(points[i]->groupIndex, 61);
            if (points[i]->flags0 & MParameter::F0Automatable)
            {
                EXPECT_LT(i, 20u) << "only the first five points";
                ++automatable;
            }
        }
        EXPECT_EQ(automatable, c.automatable);
        size_t rows = 0;
        for (int32_t row = 0; row < m.GetRowCount(); ++row)
            rows += std::string(m.GetRowName(row)).rfind("Custom shape - Point ", 0) == 0;
        EXPECT_EQ(rows, c.parameters);
        m.parent = nullptr;
    }
}

// Modulation and automation move a point on the real-time path (the curve's evaluation copy,
// not the point): the engine's next curve takes it, the drawn point stays; an edit of the
// points afterwards is what the engine takes again.
TEST(DynamicsModule, ARealTimePointWriteReachesTheEngine)
{
    FeatureProduct parent(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"});
    parent.features.dynamicsAutomateCustomShape = 1;
    DynamicsModule m(MInstanceDescriptor{nullptr, "Pressor", "Dynamics"});
    parent.AttachChild(m);
    m.channelCount = 2;
    m.sampleRate = m.processingRate = kRate;
    m.SetupChannelBuffers();
    m.customShapeEnabled = true;
    m.ParametersChanged();
    ASSERT_EQ(m.shape.GetPointCount(), 2);
    ASSERT_EQ(m.customShapePoints.parameters.size(), 128u);
    MParameter& endY = *m.customShapePoints.parameters[4 * 1 + MGraphPointParameters::FieldY];

    endY.ApplyNormalized(0.4);
    m.ParametersChanged();
    EXPECT_NEAR(m.GetSettings().Curve.GetPoint(1).y, 0.4, 1e-9);
    EXPECT_NEAR(m.shape.GetPoint(1).y, 1.0, 1e-12) << "the drawn point stays";

    {
        MLockGuard lock(m.pluginLock);
        m.shape.GetPoint(1).y = 0.8;
    }
    m.OnShapeChanged(nullptr);
    m.ParametersChanged();
    EXPECT_NEAR(m.GetSettings().Curve.GetPoint(1).y, 0.8, 1e-9);
    m.parent = nullptr;
}

// Leaving or entering full linking re-synchronises the channel records; other moves do not.
TEST(DynamicsModule, LinkChangesResynchroniseOnlyAcrossFullLinking)
{
    auto m = MakeDynamics();
    const struct
    {
        double from, to;
        bool synchronised;
    } cases[] = {{1, 0.99, true}, {0.5, 0.6, false}};
    for (const auto& c : cases)
    {
        m->linkChannels.SetNumber(c.from);
        m->ParametersChanged();
        m->channels[0].envelope = 0.25;
        m->channels[1].envelope = 0.75;
        m->linkChannels.SetNumber(c.to);
        m->ParametersChanged();
        EXPECT_EQ(m->channels[1].envelope == 0.25, c.synchronised) << c.from << " -> " << c.to;
    }
}

// The transfer curve is a list of knots (threshold, range end, top level) joined by the shape
// mode's segments: "Logarithmic" joins them in dB, so between the knots it is exactly the
// ratio's law T + (L - T) / R; "Squared" (the default) joins them in the square root of the
// amplitude, so it meets that law at the knots and bows below it between them (0.2 to 0.8 dB
// in these cases, about 1.4 dB at most). The modes are shapes to choose between, not errors.
TEST(DynamicsModule, ShapeModesMeetTheRatioLawAtTheKnots)
{
    const auto outputLevel = [](double p, double ratio, int32_t mode, double levelDb) {
        auto m = MakeDynamics(1);
        *m->processors[0].enabled.valuePtr = 1;
        m->processors[0].threshold.SetNumber(p);
        m->processors[0].ratio.SetNumber(ratio);
        m->processors[0].knee.SetNumber(0);
        m->attack.SetNumber(0);
        m->release.SetNumber(0.001);
        m->shapeMode.value.Index() = mode;
        m->ParametersChanged();
        const float amplitude = float(std::pow(10.0, levelDb / 20));
        std::vector<float> in(4800, amplitude), out(4800);
        float* ip[1] = {in.data()};
        float* op[1] = {out.data()};
        for (int b = 0; b < 3; ++b)
            m->ProcessBasicPlugin(ip, op, 4800);
        return Db(out.back());
    };
    for (const auto& knot : {std::pair{0.5, 4.0}, std::pair{0.25, 8.0}, std::pair{0.3, 2.0}})
    {
        const double p = knot.first, ratio = knot.second;
        const double threshold = Db(p * p);
        const auto law = [&](double level) {
            return level <= threshold ? level : threshold + (level - threshold) / ratio;
        };
        SCOPED_TRACE(testing::Message() << "threshold " << threshold << " ratio " << ratio);
        for (double level : {threshold - 10, 0.0}) // below the threshold, at the top knot
            for (int32_t mode : {1, 2})
                EXPECT_NEAR(outputLevel(p, ratio, mode, level), law(level), 0.05) << mode << " " << level;
        double widest = 0;
        for (double level = std::ceil(threshold); level < 0; level += 1.0)
        {
            EXPECT_NEAR(outputLevel(p, ratio, 2, level), law(level), 0.05) << level;
            const double squared = outputLevel(p, ratio, 1, level) - law(level);
            EXPECT_LE(squared, 0.01) << level;
            widest = std::max(widest, -squared);
        }
        EXPECT_GT(widest, 0.1);
        EXPECT_LT(widest, 1.5);
    }
}

// Nothing reads the engine's level and gain histories: the module keeps none, and its output
// is, bit for bit, that of an engine that keeps both.
TEST(DynamicsModule, KeepsNoHistoryAndSoundsAsWithOne)
{
    struct Case
    {
        const char* name;
        void (*set)(DynamicsModule&);
    };
    const Case cases[] = {
        {"compressor",
         [](DynamicsModule& m) {
             m.processors[0].threshold.SetNumber(0.5);
             m.processors[0].ratio.SetNumber(8);
         }},
        {"look-ahead",
         [](DynamicsModule& m) {
             m.processors[0].threshold.SetNumber(0.3);
             m.lookAhead.SetNumber(0.003);
         }},
        {"gate",
         [](DynamicsModule& m) {
             *m.gate.valuePtr = 1;
             m.gateThreshold.SetNumber(0.4);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto plain = MakeDynamics();
        auto kept = MakeDynamics();
        kept->engine.levelHistoryOn = kept->engine.gainHistoryOn = true;
        for (DynamicsModule* m : {plain.get(), kept.get()})
        {
            c.set(*m);
            m->SetupChannelBuffers();
            m->ParametersChanged();
        }
        Signal a(1500, 0.9), b(1500, 0.9);
        for (int block = 0; block < 3; ++block)
        {
            a.Run(*plain);
            b.Run(*kept);
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < a.out[ch].size(); ++i)
                    ASSERT_EQ(a.out[ch][i], b.out[ch][i]) << block << " " << ch << " " << i;
        }
        for (int32_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(plain->channels[ch].levelHistory.GetCapacity(), 0);
            EXPECT_EQ(plain->channels[ch].gainHistory.GetCapacity(), 0);
            EXPECT_GT(kept->channels[ch].gainHistory.GetCapacity(), 0);
        }
    }
}

// The side-chain equalizer is made by the state that switches it on, off the audio thread: a
// fresh module has none, the loaded one sounds as the module it was saved from, and its blocks
// allocate nothing.
TEST(DynamicsModule, TheSideChainEqualizerIsMadeByTheStateThatSwitchesItOn)
{
    auto a = MakeDynamics();
    EXPECT_EQ(a->engine.sideChain.GetEq(), nullptr);
    a->processors[0].threshold.SetNumber(0.3);
    a->processors[0].ratio.SetNumber(8);
    MEqShape& eq = a->engine.sideChain.Eq();
    eq.bands[1]->enabled = true;
    eq.bands[1]->gain = 12;
    a->engine.sideChain.SideChainEqEnabled = true;
    MXMLItem item;
    MStoreContext save{MStoreContext::Save, &item};
    a->StoreSettings(save);

    auto b = MakeDynamics();
    b->processors[0].threshold.SetNumber(0.3);
    b->processors[0].ratio.SetNumber(8);
    MStoreContext load{0, &item};
    b->StoreSettings(load);
    ASSERT_NE(b->engine.sideChain.GetEq(), nullptr);
    EXPECT_TRUE(b->engine.sideChain.SideChainEqEnabled);
    for (DynamicsModule* m : {a.get(), b.get()})
    {
        m->SetupChannelBuffers();
        m->ParametersChanged();
    }
    // Without the equalizer the same compressor sounds otherwise: the stage is really there.
    auto plain = MakeDynamics();
    plain->processors[0].threshold.SetNumber(0.3);
    plain->processors[0].ratio.SetNumber(8);
    plain->ParametersChanged();
    Signal sa(1024, 0.9), sb(1024, 0.9), sp(1024, 0.9);
    bool differs = false;
    for (int block = 0; block < 3; ++block)
    {
        sa.Run(*a);
        sb.Run(*b);
        sp.Run(*plain);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < sa.out[ch].size(); ++i)
            {
                ASSERT_EQ(sa.out[ch][i], sb.out[ch][i]) << block << " " << ch << " " << i;
                differs = differs || sp.out[ch][i] != sb.out[ch][i];
            }
    }
    EXPECT_TRUE(differs);
    const int64_t allocations = AllocationsOfSteadyBlocks(*b, sb);
    if (allocations >= 0)
    {
        EXPECT_EQ(allocations, 0);
    }
}

// Most detectors never use a custom attack or release shape: their segment lists take room only
// once a state chooses one, and that load makes the room, so the first block after it builds the
// shape without allocating.
TEST(DynamicsModule, TheCustomShapesTakeRoomFromTheStateThatChoosesThem)
{
    auto plain = MakeDynamics();
    Signal ps(1024, 0.5);
    ps.Run(*plain);
    EXPECT_FALSE(plain->engine.CustomShapesReserved());

    auto a = MakeDynamics();
    a->attackShape = MLevelDetector::Custom;
    a->engine.attackShape.GetPoint(0).y = 2;
    a->engine.attackShape.AdvanceCounter();
    MXMLItem item;
    MStoreContext save{MStoreContext::Save, &item};
    a->StoreSettings(save);
    auto b = MakeDynamics();
    MStoreContext load{0, &item};
    b->StoreSettings(load);
    EXPECT_TRUE(b->engine.CustomShapesReserved());
    Signal s(1024, 0.5);
    int64_t allocations = 0;
    {
        // What the block road does on the audio thread after a load: the update, then the block.
        thrumwell::test::AllocationCounter counter;
        b->ParametersChanged();
        s.Run(*b);
        allocations = counter.Allocations();
    }
    ASSERT_EQ(b->GetSettings().AttackMode, MLevelDetector::Custom);
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations, 0);
    }
}
