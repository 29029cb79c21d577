// Gain detector: the transfer curve builder, channel linking in place and out of place,
// look-ahead, the settle test, allocation-free processing and the channel records.
#include "dsp/dynamics/MGainDetector.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using thrumwell::test::Noise;
constexpr double kDetectorRate = 48000;

double Db(double v)
{
    // Zero gives minus infinity, so the tests that expect a closed curve compare Evaluate with 0
    // directly instead of going through At.
    return 20 * std::log10(v);
}

double Lin(double db)
{
    return std::pow(10.0, db / 20);
}

// Builds a transfer curve from thresholds and an optional gate and reads it back in decibels.
// `top` is the input level in dB where the curve ends, and `lowest` keeps the builder's return
// value.
struct Curve
{
    explicit Curve(std::vector<TransferThreshold> t, const TransferGate* gate = nullptr, double top = 20)
    {
        // The bounds are raised before the curve is built, because its points reach 10 at the
        // default top of +20 dB.
        curve.MaxX = curve.MaxY = 1600;
        lowest = MGainDetector::BuildTransferCurve(t.data(), int32_t(t.size()), gate, curve, top, false);
    }
    double At(double inputDb) { return Db(curve.Evaluate(Lin(inputDb))); }
    MEnvelope curve;
    double lowest;
};

// Gives a threshold whose ratio works above its level. A ratio of 20 acts as infinite in these
// tests, and beyond `range` dB above the level the slope returns to 1:1.
TransferThreshold Compress(double levelDb, double ratio, double range = 96)
{
    TransferThreshold t;
    t.level = Lin(levelDb);
    t.ratio = ratio;
    t.range = range;
    t.ratioAbove = 1;
    return t;
}

// A stereo compressor: 4:1 above -20 dB, 1 ms attack, 50 ms release.
struct Stereo
{
    // Brings a detector and two channels to a running state. The side chain and the sample rate
    // come first, then the channels are reset, the settings applied, each channel configured from
    // them, and Reset prepares for blocks of up to 512 samples.
    explicit Stereo(double link, int32_t lookAhead = 0, double mixAmount = 1)
    {
        detector.LinkChannels = link;
        detector.LookAheadDelay = lookAhead;
        detector.InitSideChain(nullptr);
        detector.SetSampleRate(kDetectorRate);
        detector.levelHistoryOn = detector.gainHistoryOn = true;
        // The array gets its final size before the pointers are taken, since a later Resize can
        // move the records. The two records live in room inside the array object, so a Stereo must
        // not be copied either: the copy's pointers would still refer to the first object.
        array.Resize(2);
        pointers[0] = &array[0];
        pointers[1] = &array[1];
        for (MGainDetector::Channel* c : pointers)
            detector.ResetChannel(*c);
        MGainDetector::Settings s;
        s.SampleRate = kDetectorRate;
        s.Release = 0.05;
        s.Mix = mixAmount;
        s.Curve.MaxX = s.Curve.MaxY = 1600;
        TransferThreshold t = Compress(-20, 4);
        MGainDetector::BuildTransferCurve(&t, 1, nullptr, s.Curve, 20, true);
        detector.Setup(s);
        for (MGainDetector::Channel* c : pointers)
            detector.ConfigureChannel(*c);
        detector.Reset(512, 2, pointers);
    }
    // Runs the blocks in place, from separate input blocks, or with only the left channel in
    // place (hosts may alias some channels and not others).
    enum Mode
    {
        InPlace,
        OutOfPlace,
        LeftInPlace,
    };
    // Feeds both channels in blocks of 256, the last one shorter if need be, and leaves the result
    // in `left` and `right`. Histories read afterwards belong to the latest block, not to the
    // whole run.
    void Run(std::vector<float>& left, std::vector<float>& right, Mode mode)
    {
        for (size_t start = 0; start < left.size(); start += 256)
        {
            const int32_t n = int32_t(std::min<size_t>(256, left.size() - start));
            float* out[2] = {left.data() + start, right.data() + start};
            // The input is saved before Process writes, because `left` and `right` serve as output
            // in all three modes.
            std::copy(out[0], out[0] + n, copyA);
            std::copy(out[1], out[1] + n, copyB);
            // With LeftInPlace the left input aliases its output while the right one reads copyB;
            // the other two modes treat both channels alike.
            const float* in[2] = {mode == OutOfPlace ? copyA : out[0], mode == InPlace ? out[1] : copyB};
            detector.Process(in, out, nullptr, n, 2, pointers, false);
        }
    }
    void Run(std::vector<float>& left, std::vector<float>& right, bool inPlace)
    {
        Run(left, right, inPlace ? InPlace : OutOfPlace);
    }
    float copyA[256], copyB[256];
    MGainDetector detector;
    MGainDetectorChannelArray array;
    MGainDetector::Channel* pointers[2];
};
} // namespace

TEST(TransferCurve, NoThresholdsIsTheIdentity)
{
    Curve c({});
    ASSERT_EQ(c.curve.GetPointCount(), 2);
    EXPECT_EQ(c.curve.GetPoint(0).x, 0);
    EXPECT_EQ(c.curve.GetPoint(0).y, 0);
    // The curve ends at the top of +20 dB, which is 10 in linear terms.
    EXPECT_NEAR(c.curve.GetPoint(1).x, 10, 1e-9);
    EXPECT_NEAR(c.curve.GetPoint(1).y, 10, 1e-9);
    // With no threshold to report, the builder returns this huge value, so a caller taking the
    // minimum of several levels is not affected by it.
    EXPECT_EQ(c.lowest, 1.7e308);
}

TEST(TransferCurve, CompressionRatioRangeAndInfinity)
{
    struct Case
    {
        // Worked for 4:1 at -20 dB: an input of 20 dB is 40 dB over, giving -20 + 40 / 4 = -10.
        // With a range of 10 dB, an input of -10 gives -20 + 10 / 4 = -17.5, and the 30 dB above
        // that pass 1:1, ending at 12.5.
        TransferThreshold threshold;
        double inputDb, outputDb;
    } cases[] = {
        {Compress(-20, 4), -30, -30},       // 1:1 below
        {Compress(-20, 4), 20, -10},        // 4:1 above
        {Compress(-20, 20), 20, -20},       // infinite
        {Compress(-20, 4, 10), -10, -17.5}, // the range ends the ratio...
        {Compress(-20, 4, 10), 20, 12.5},   // ...and 1:1 returns
    };
    for (const Case& k : cases)
    {
        Curve c({k.threshold});
        EXPECT_NEAR(c.At(k.inputDb), k.outputDb, 1e-6) << k.threshold.ratio << " at " << k.inputDb;
    }
}

TEST(TransferCurve, GateMapsEverythingBelowItsWidthToZero)
{
    // The gate starts to act at -40 dB and is shut 24 dB lower, at -64 dB, so -70 dB gives exactly
    // zero and -30 dB is untouched.
    TransferGate gate{Lin(-40), 0, 24, 0};
    Curve c({}, &gate);
    EXPECT_EQ(c.curve.Evaluate(Lin(-70)), 0);
    EXPECT_NEAR(c.At(-30), -30, 1e-6);
}

TEST(TransferCurve, ReturnsTheLowestThresholdAlsoForExpansion)
{
    TransferThreshold expand = Compress(-50, 2);
    // With ratioAbove at 0 the ratio works below the level instead: an input 45 dB under -50 dB
    // comes out 90 dB under it, at -140 dB.
    expand.ratioAbove = 0;
    Curve c({Compress(-20, 4), expand});
    EXPECT_NEAR(c.lowest, Lin(-50), 1e-15);
    // 2:1 expansion below -50 dB reaches the -140 dB floor at -95 dB.
    EXPECT_NEAR(c.At(-50), -50, 1e-6);
    // The curve has to hold a point of its own where the floor is reached, with y exactly 0.
    // Looking for that point checks more than evaluating near it would, as the values there are
    // tiny anyway.
    bool floorKnot = false;
    for (int32_t i = 0; i < c.curve.GetPointCount(); ++i)
        floorKnot |= std::fabs(c.curve.GetPoint(i).x - Lin(-95)) < 1e-12 && c.curve.GetPoint(i).y == 0;
    EXPECT_TRUE(floorKnot);
}

TEST(TransferCurve, EveryKnotBelowTheFloorGivesAFlatZeroCurve)
{
    // An infinite ratio above -150 dB leaves no knot at or above -140 dB.
    Curve c({Compress(-150, 20)});
    for (double db : {-160.0, -60.0, 0.0, 20.0})
        EXPECT_EQ(c.curve.Evaluate(Lin(db)), 0) << db;
}

TEST(TransferCurve, SortKeepsNearTiesInOrder)
{
    // The second field serves as a tag (1, 2, 3) that tells where each knot ended up. Two of the
    // knots lie just 5e-11 apart and must come out in the order they went in.
    TransferKnot k[3] = {{1.0, 1, 0, 0, 0, 0}, {1.0 + 5e-11, 2, 0, 0, 0, 0}, {0.5, 3, 0, 0, 0, 0}};
    SortPointsByX(k, 3);
    EXPECT_EQ(k[0].below, 3);
    EXPECT_EQ(k[1].below, 1);
    EXPECT_EQ(k[2].below, 2);
}

TEST(MGainDetector, InPlaceEqualsOutOfPlaceAtPartialLink)
{
    for (int32_t lookAhead : {0, 64})
    {
        for (Stereo::Mode mode : {Stereo::InPlace, Stereo::LeftInPlace})
        {
            Stereo a(0.5, lookAhead), b(0.5, lookAhead);
            // At a link of 0.5 each channel's level depends on the other's input. The right
            // channel is twenty times quieter, so if the left output were written before the right
            // level had been taken, the right gain would visibly change.
            std::vector<float> l1 = Noise(3000, 1, 1.0f), r1 = Noise(3000, 2, 0.05f);
            std::vector<float> l2 = l1, r2 = r1;
            a.Run(l1, r1, mode);
            b.Run(l2, r2, Stereo::OutOfPlace);
            for (size_t i = 0; i < l1.size(); ++i)
            {
                ASSERT_EQ(l1[i], l2[i]) << lookAhead << " " << mode << " " << i;
                ASSERT_EQ(r1[i], r2[i]) << lookAhead << " " << mode << " " << i;
            }
        }
    }
}

TEST(MGainDetector, LookAheadDelaysTheAudioNotTheDetection)
{
    Stereo ahead(1, 32, 0), direct(1, 0, 0); // Mix 0: the gain is exactly 1
    std::vector<float> l = Noise(1000, 5, 0.5f), r = Noise(1000, 6, 0.5f);
    std::vector<float> l2 = l, r2 = r, l3 = l, r3 = r;
    ahead.Run(l2, r2, true);
    direct.Run(l3, r3, false);
    // The first 32 outputs are the empty delay line, and after them comes the input bit for bit.
    // This comparison can be exact because the gain is exactly 1.
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_EQ(l2[i], i < 32 ? 0.0f : l[i - 32]) << i;
    // Both detectors saw the undelayed input.
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(ahead.array[0].levelHistory[i], direct.array[0].levelHistory[i]) << i;
}

TEST(MGainDetector, FullLinkSumsThePowerOfTheChannels)
{
    // With instant ballistics the level is sqrt((x0^2 + x1^2) / 2).
    Stereo s(1);
    MGainDetector::Settings settings;
    settings.SampleRate = kDetectorRate;
    // Zero times remove the smoothing, so the level can be read as a plain formula: sqrt((0.25 +
    // 0) / 2) is about 0.354.
    settings.Attack = settings.Release = 0;
    s.detector.Setup(settings);
    s.detector.ConfigureChannel(s.array[0]);
    std::vector<float> l(64, 0.5f), r(64, 0.0f);
    s.Run(l, r, false);
    EXPECT_NEAR(s.array[0].levelHistory[63], 0.5 / std::sqrt(2.0), 1e-6);
}

TEST(MGainDetector, StaticGainWithMixZeroPassesTheAudio)
{
    Stereo s(0.5);
    s.detector.staticGain = true;
    MGainDetector::Settings settings;
    settings.Mix = 0;
    // Setup alone replaces the settings made by the constructor; the channels keep their state.
    s.detector.Setup(settings);
    std::vector<float> l = Noise(500, 8, 1), r = Noise(500, 9, 1);
    std::vector<float> l2 = l, r2 = r;
    s.Run(l2, r2, true);
    EXPECT_EQ(l2, l);
    EXPECT_EQ(r2, r);
}

// At Mix 0 a caller that takes the gains (linked or not) gets exactly one for every sample,
// also after blocks that applied them, whose scratch held the levels.
TEST(MGainDetector, MixZeroGainsTakenAreExactlyOne)
{
    for (const double link : {1.0, 0.0})
    {
        Stereo s(link, 0, 0.0);
        const std::vector<float> l = Noise(256, 3, 1), r = Noise(256, 4, 0.5f);
        float g0[256], g1[256];
        // The gain buffers stand in for the audio outputs. With the last argument of Process true,
        // the gains are written there instead of the processed signal.
        float* gains[2] = {g0, g1};
        const float* in[2] = {l.data(), r.data()};
        for (int32_t block = 0; block < 3; ++block)
        {
            std::vector<float> tl = l, tr = r;
            s.Run(tl, tr, Stereo::OutOfPlace);
            // The buffers are filled with 7, so a sample that Process failed to write cannot pass
            // as a gain of one.
            std::fill(g0, g0 + 256, 7.0f);
            std::fill(g1, g1 + 256, 7.0f);
            s.detector.Process(in, gains, nullptr, 256, 2, s.pointers, true);
            for (int32_t i = 0; i < 256; ++i)
                ASSERT_TRUE(g0[i] == 1.0f && g1[i] == 1.0f) << "link " << link << " at " << i;
        }
    }
}

// At Mix 0 the curve, the gain and the full detector are skipped: the audio passes bit for
// bit and the gain history reads exactly one, while the detector follows the level at block
// rate. A mix moving away then starts from that level: its output stays close to a detector
// that ran at that mix throughout, far closer than a detector starting afresh.
TEST(MGainDetector, MixZeroPassesTheAudioAndAMixMovingAwayStartsNearTheLevel)
{
    // Changes the mix by Setup alone, with no reset, so the level followed so far stays in the
    // channels. That carried level is what the test measures.
    const auto setMix = [](Stereo& s, double mix) {
        MGainDetector::Settings settings;
        settings.SampleRate = kDetectorRate;
        settings.Attack = 0.02; // slow enough that a start from silence shows
        settings.Release = 0.05;
        settings.Mix = mix;
        settings.Curve.MaxX = settings.Curve.MaxY = 1600;
        TransferThreshold t = Compress(-20, 4);
        MGainDetector::BuildTransferCurve(&t, 1, nullptr, settings.Curve, 20, true);
        s.detector.Setup(settings);
    };
    for (const double mix : {1.0, 0.5})
    {
        // `test` first runs at mix 0, `reference` runs at the target mix throughout, and `fresh`
        // stays idle until the comparison, so it starts from silence.
        Stereo test(0.5), reference(0.5), fresh(0.5);
        setMix(test, 0);
        setMix(reference, mix);
        setMix(fresh, mix);
        // The seed moves on for each buffer, so no stage repeats the noise of another, while the
        // detectors compared with each other get the same samples.
        uint32_t seed = 20;
        for (int32_t stage = 0; stage < 3; ++stage)
        {
            const std::vector<float> l = Noise(768, seed++, 1), r = Noise(768, seed++, 0.5f);
            std::vector<float> tl = l, tr = r, rl = l, rr = r;
            test.Run(tl, tr, Stereo::OutOfPlace);
            reference.Run(rl, rr, Stereo::OutOfPlace);
            ASSERT_EQ(tl, l);
            ASSERT_EQ(tr, r);
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < 256; ++i)
                    ASSERT_EQ(test.array[c].gainHistory.GetData()[i], 1.0f);
        }
        setMix(test, mix);
        const std::vector<float> l = Noise(768, seed++, 1), r = Noise(768, seed++, 0.5f);
        std::vector<float> tl = l, tr = r, rl = l, rr = r, fl = l, fr = r;
        test.Run(tl, tr, Stereo::OutOfPlace);
        reference.Run(rl, rr, Stereo::OutOfPlace);
        fresh.Run(fl, fr, Stereo::OutOfPlace);
        // `primed` is the largest distance of `test` from `reference`, `started` that of `fresh`,
        // and `late` that of `test` from sample 512 on, about 10.7 ms after the switch.
        double primed = 0, started = 0, late = 0;
        for (size_t i = 0; i < l.size(); ++i)
        {
            const double d = std::max(std::fabs(tl[i] - rl[i]), std::fabs(tr[i] - rr[i]));
            primed = std::max(primed, d);
            started = std::max({started, double(std::fabs(fl[i] - rl[i])), double(std::fabs(fr[i] - rr[i]))});
            if (i >= 512)
                late = std::max(late, d);
        }
        // The bound is relative: starting near the level must cut the largest error to under a
        // quarter of what a start from silence gives.
        EXPECT_LT(primed, 0.25 * started) << "mix " << mix;
        EXPECT_LT(late, 0.02) << "mix " << mix;
    }
}

TEST(MGainDetector, IsSettledReportsTheReleaseTail)
{
    Stereo s(1);
    EXPECT_TRUE(s.detector.IsSettled(2, s.pointers));
    std::vector<float> l(2048, 0.9f), r(2048, 0.9f);
    s.Run(l, r, true);
    s.detector.IsSettled(2, s.pointers);
    std::vector<float> silentL(256, 0.0f), silentR(256, 0.0f);
    s.Run(silentL, silentR, true);
    EXPECT_FALSE(s.detector.IsSettled(2, s.pointers)); // 50 ms release still falling
    EXPECT_FALSE(s.detector.IsSettled(2, s.pointers)); // asking again changes nothing
    // The limit of 400 blocks is about 2.1 s at 48 kHz, many times the 50 ms release, and keeps a
    // detector that never settles from hanging the test.
    for (int32_t block = 0; block < 400 && !s.detector.IsSettled(2, s.pointers); ++block)
    {
        silentL.assign(256, 0.0f);
        silentR.assign(256, 0.0f);
        s.Run(silentL, silentR, true);
    }
    EXPECT_TRUE(s.detector.IsSettled(2, s.pointers));
    // Settled also has to mean quiet: 1e-5 is -100 dB.
    EXPECT_LT(s.array[0].envelope, 1e-5);
}

TEST(MGainDetector, ProcessingAfterResetDoesNotAllocate)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    Stereo s(0.5, 48);
    // These stages are switched on after the constructor has set the detector up, so the channels
    // are reset and configured and the detector is reset once more before the counter starts.
    s.detector.sideChain.SideChainEqEnabled = true;
    s.detector.sideChain.ThreePhaseFiltering = true;
    s.detector.sideChain.DynamicsPsychoAcousticPrefilteringITU1770 = true;
    s.detector.sideChain.Eq().bands[2]->enabled = true;
    s.detector.sideChain.Eq().MarkChanged();
    for (MGainDetector::Channel* c : s.pointers)
        s.detector.ResetChannel(*c), s.detector.ConfigureChannel(*c);
    s.detector.Reset(512, 2, s.pointers);
    std::vector<float> l = Noise(512 * 8, 3, 1), r = Noise(512 * 8, 4, 1);
    thrumwell::test::AllocationCounter counter;
    s.Run(l, r, true);
    // Through mix zero (block-rate following) and back (priming the stages).
    const double mix = s.detector.mix, dry = s.detector.oneMinusMix, weight = s.detector.outputWeight;
    // The mix is changed through its three derived fields together, bypassing Setup, and the saved
    // values are put back the same way. Setting `mix` alone would leave the dry share and the
    // output weight out of step with it.
    s.detector.mix = s.detector.outputWeight = 0;
    s.detector.oneMinusMix = 1;
    s.Run(l, r, true);
    s.detector.mix = mix;
    s.detector.oneMinusMix = dry;
    s.detector.outputWeight = weight;
    s.Run(l, r, true);
    EXPECT_EQ(counter.Allocations(), 0);
}

TEST(MGainDetectorChannelArray, RecordsRelocateWithTheirRings)
{
    // Tells whether a record's ring lies within the record itself. After a move to another
    // address, a pointer still aimed at the old record would fail this test.
    auto RingInside = [](MGainDetector::Channel& c) {
        const char* p = reinterpret_cast<const char*>(c.sum.ring.GetData());
        const char* record = reinterpret_cast<const char*>(&c);
        return p >= record && p < record + sizeof(c);
    };
    MGainDetectorChannelArray array;
    array.Resize(2);
    EXPECT_TRUE(array.UsesInlineRoom());
    array[1].sum.SetLength(4);
    const float in[6] = {1, 2, 3, 4, 5, 6};
    float out[6];
    array[1].sum.ProcessMean(in, out, 3);
    array.Resize(3); // to the heap
    EXPECT_FALSE(array.UsesInlineRoom());
    EXPECT_TRUE(RingInside(array[1]));
    array[1].sum.ProcessMean(in + 3, out + 3, 3);
    // The mean over four needs the 3 that was fed before the move to the heap, so a result of 4.5
    // shows that the ring's content and position came along.
    EXPECT_FLOAT_EQ(out[5], (3 + 4 + 5 + 6) / 4.0f);

    array.Resize(5);
    array.Truncate(2, false); // back into the room
    EXPECT_TRUE(array.UsesInlineRoom());
    EXPECT_EQ(array.GetCapacity(), 2);
    EXPECT_TRUE(RingInside(array[1]));
    array[1].sum.ProcessMean(in, out, 1);
    // Moving back into the room keeps the history as well: 4, 5 and 6 are still in the ring, and
    // the new 1 makes the mean 16 / 4 = 4.
    EXPECT_FLOAT_EQ(out[0], (4 + 5 + 6 + 1) / 4.0f);
    // A count above the current one changes nothing; Truncate does not grow the array.
    array.Truncate(7, false);
    EXPECT_EQ(array.GetCount(), 2);
    array.Clear(false, true);
    EXPECT_EQ(array.GetCapacity(), 0);
}

TEST(MGainDetector, RebuildingTheCurveAndSetupDoNotAllocate)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    // As a module does when a parameter moves: the reserved settings curve rebuilt from two
    // thresholds and a gate, then the detector set up with automatic gain and a custom attack.
    MGainDetector d;
    d.InitSideChain(nullptr);
    d.SetSampleRate(kDetectorRate);
    MGainDetector::Settings s;
    s.SampleRate = kDetectorRate;
    s.AutoGain = 0.5;
    s.UseSecondCurve = true;
    s.CurveDomain = MGainDetector::SquareRootDomain;
    s.AttackMode = MLevelDetector::Custom; // its shape is edited between the set-ups
    TransferGate gate;
    gate.level = Lin(-50);
    gate.knee = 0.3;
    gate.width = 6;
    const auto rebuild = [&](double thresholdDb) {
        // The points are taken off from the end before each rebuild, so the curve is emptied while
        // its storage stays available to the next one.
        while (s.Curve.GetPointCount() > 0)
            s.Curve.RemovePoint(s.Curve.GetPointCount() - 1, false, false);
        TransferThreshold t[2] = {Compress(thresholdDb, 4), Compress(thresholdDb + 10, 20, 12)};
        t[1].knee = 0.5;
        MGainDetector::BuildTransferCurve(t, 2, &gate, s.Curve, 0, true);
        s.SecondCurve.CopyFrom(s.Curve);
        // Moves the first point of the attack shape from 1 at -40 dB to 1.9 at -13 dB, so each
        // set-up in the loop meets a different shape; the counter is advanced after the edit to
        // mark the change.
        d.attackShape.GetPoint(0).y = 1 + (thresholdDb + 40) / 30;
        d.attackShape.AdvanceCounter();
        d.Setup(s);
    };
    // One rebuild runs uncounted, so anything allocated on first use is already there when
    // counting begins.
    rebuild(-30);
    thrumwell::test::AllocationCounter counter;
    for (double db = -40; db < -10; db += 3)
        rebuild(db);
    EXPECT_EQ(counter.Allocations(), 0);
}

TEST(MGainDetector, SetupFloorAndAutomaticGain)
{
    MGainDetector d;
    d.InitSideChain(nullptr);
    d.SuperFastAttack = true;
    MGainDetector::Settings s;
    s.SampleRate = kDetectorRate;
    s.Threshold = 0.3;
    s.Curve.AddPoint(MEnvelopePoint(0, 0, 0));
    s.Curve.AddPoint(MEnvelopePoint(1, 0.5, 0));
    s.AutoGain = 1;
    d.Setup(s);
    // Setup writes back into the settings it is given: the floor takes the value of the threshold.
    EXPECT_EQ(s.FloorLevel, 0.3);
    EXPECT_NEAR(d.outputGain, 2.0, 1e-12); // the curve gives 0.5 at full scale
    s.AutoGain = 0.5;
    d.Setup(s);
    // Half the automatic gain is halfway on the linear scale: 1 + 0.5 x (2 - 1) = 1.5, not the
    // square root of 2 that halving the decibels would give.
    EXPECT_NEAR(d.outputGain, 1.5, 1e-12);

    MGainDetector::Channel c;
    // This channel belongs to no array, so the test calls Init before its first use and Release at
    // the end itself.
    c.Init();
    d.ResetChannel(c);
    d.ConfigureChannel(c);
    std::vector<float> silence(100, 0.0f);
    // The qualified call runs the base class's level detection alone, which replaces the samples
    // by levels. Silence therefore reads as the floor of 0.3 instead of 0.
    d.MLevelDetector::Process(c, silence.data(), 100);
    for (float v : silence)
        ASSERT_GE(v, 0.3f);
    c.Release();
}

TEST(MGainDetector, StorageKeys)
{
    MGainDetector d;
    d.InitSideChain(nullptr);
    d.LinkChannels = 0.25;
    d.LookAheadDelay = 12;
    MXMLItem item;
    d.StoreLoad(MStoreContext{MStoreContext::Save, &item}, false);
    for (const char* key : {"LinkChannels", "SideChainPlay", "SideChainSecondaryChannel", "LookAheadDelay"})
        EXPECT_TRUE(item.HasAttribute(MXMLKey(MString::FromCString(key)))) << key;
    // Two values left at their defaults are not written, so loading has to supply them itself.
    EXPECT_FALSE(item.HasAttribute(MXMLKey(MString::FromCString("TrueRMS"))));
    EXPECT_FALSE(item.HasAttribute(MXMLKey(MString::FromCString("SideChainMinF"))));
    MGainDetector e;
    e.InitSideChain(nullptr);
    // Set to false first, so the check below passes only if loading really restores the default.
    e.TrueRMS = false;
    e.StoreLoad(MStoreContext{0, &item}, false);
    EXPECT_EQ(e.LinkChannels, 0.25);
    EXPECT_EQ(e.LookAheadDelay, 12);
    EXPECT_TRUE(e.TrueRMS); // absent means true

    MXMLItem hostile;
    hostile.SetAttributeInt(MXMLKey(MString::FromCString("LookAheadDelay")), 2147483647);
    hostile.SetAttributeDouble(MXMLKey(MString::FromCString("LinkChannels")), 7);
    e.StoreLoad(MStoreContext{0, &hostile}, false);
    // Values out of range are limited on loading, not refused: the look-ahead stops at its maximum
    // and the link of 7 becomes 1.
    EXPECT_EQ(e.LookAheadDelay, MGainDetector::kMaxLookAhead);
    EXPECT_EQ(e.LinkChannels, 1);
}

TEST(MGainDetector, TransferCurvesStayWithinTheirPointBound)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    // Random thresholds, ratios (expanding and compressing), knees, ranges and gates, as the
    // modules' parameters give them: every curve fits the bound, so a detector and settings
    // sized by it rebuild on the audio thread without allocating.
    const int32_t most = MGainDetector::TransferCurvePoints(2, true);
    // Detector and settings are both sized by the bound for two thresholds and a gate, the largest
    // case below. There is no uncounted first pass here, so this reservation alone has to suffice.
    MGainDetector d(most);
    d.InitSideChain(nullptr);
    d.SetSampleRate(kDetectorRate);
    MGainDetector::Settings s(most);
    s.SampleRate = kDetectorRate;
    s.AutoGain = 0.5;
    s.UseSecondCurve = true;
    s.CurveDomain = MGainDetector::SquareRootDomain;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto pick = [&](double low, double high) { return low + (high - low) * unit(random); };
    int32_t largest = 0;
    thrumwell::test::AllocationCounter counter;
    for (int32_t round = 0; round < 4000; ++round)
    {
        // The count changes each round, the gate every three rounds and the extension every six,
        // so twelve rounds go through all twelve combinations.
        const int32_t count = round % 3;
        const bool gateOn = (round / 3) % 2 != 0, extend = (round / 6) % 2 != 0;
        TransferThreshold t[2];
        for (TransferThreshold& one : t)
        {
            // Levels go down to -160 dB, so some thresholds lie below the -140 dB floor of the
            // curve.
            one.level = Lin(pick(-160, 6));
            one.ratio = unit(random) < 0.2 ? 20 : pick(0.05, 20);
            one.knee = unit(random) < 0.3 ? 0 : pick(0, 1);
            one.range = unit(random) < 0.3 ? 96 : pick(0, 96);
            one.ratioAbove = unit(random) < 0.5 ? 1 : 0;
        }
        TransferGate gate;
        gate.level = Lin(pick(-120, 0));
        gate.knee = pick(0, 1);
        gate.width = pick(0, 40);
        gate.floorLevel = unit(random) < 0.3 ? 0 : Lin(pick(-120, 0));
        while (s.Curve.GetPointCount() > 0)
            s.Curve.RemovePoint(s.Curve.GetPointCount() - 1, false, false);
        MGainDetector::BuildTransferCurve(t, count, gateOn ? &gate : nullptr, s.Curve,
                                          round % 4 == 0 ? 20 : 0, extend);
        const int32_t points = s.Curve.GetPointCount();
        largest = std::max(largest, points);
        // The bound is asked for the round's own count and gate, which is stricter than the
        // reserved size: a curve with no threshold must fit the bound for none.
        ASSERT_LE(points, MGainDetector::TransferCurvePoints(count, gateOn)) << round;
        s.SecondCurve.CopyFrom(s.Curve);
        d.Setup(s);
    }
    EXPECT_EQ(counter.Allocations(), 0);
    // Guards the test itself: if the random settings gave nothing but short curves, the bound
    // above would hold without being tried.
    EXPECT_GE(largest, 8); // the table reaches curves of many points
}
