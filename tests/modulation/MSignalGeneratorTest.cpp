/*
 * Checks the generator through its rendered table of 8192 entries, mostly by comparing entries
 * with the stock shapes from GetWaveShape or with a formula. Settings travel one way: a test
 * writes the edited copy, CommitSettings carries it to the rendering copy, and Render fills the
 * table and the guard entries around it. Some tests skip a step on purpose, to show what a reset,
 * a direct write or a render alone does. The rest cover custom shapes, change events, out-of-range
 * values, and the lock and allocation behaviour of TryRender.
 */
#include "modulation/generators/MSignalGenerator.h"

#include "SampleFill.h"
#include "core/errors/MException.h"
#include "modulation/generators/MGeneratorShapes.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;
using thrumwell::test::FillSample;

namespace
{
// The tests also use fractions of this length as bare numbers: 2048 is a quarter period, 4096 the
// middle, and 1024 one of eight steps.
constexpr int32_t kTableLength = 8192;

// Returns a copy, so a table can be compared with its own later state. The guard entries lie
// outside the copied range and have to be read separately.
std::vector<float> TableOf(const MSignalGenerator& g)
{
    return std::vector<float>(g.GetTable(), g.GetTable() + kTableLength);
}

// The edited copy changed, committed and rendered, as an editor does it.
void Apply(MSignalGenerator& g, const std::function<void(MSignalGenerator&)>& change)
{
    // The order matters: a change to the edited block reaches the table through the commit, and
    // the render has to come after it.
    change(g);
    g.CommitSettings();
    g.Render();
}

// Callers that also want the guards pass GetTable() - 1 and kTableLength + 3, which covers entries
// -1 to 8193.
bool AllTableFinite(const float* x, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

// Counts deliveries in a plain integer. ChangeEventCoalesces reads it on the thread that ran the
// queue, so it needs no atomic.
struct Listener : MEventTarget
{
    int32_t calls = 0;
    void OnEvent(MEventPayload*) { ++calls; }
};
} // namespace

TEST(MSignalGenerator, FreshGeneratorHoldsTheSine)
{
    MSignalGenerator g;
    EXPECT_EQ(g.Mode, MSignalGenerator::Normal);
    EXPECT_EQ(g.shape.value, 5.0);
    EXPECT_EQ(g.Count, 32);
    EXPECT_EQ(g.harmonics.Magnitudes[0], 1.0f);
    EXPECT_EQ(g.editedHarmonics.Magnitudes[1], 0.0f);
    EXPECT_EQ(g.edited.Steps[0], 1.0);
    EXPECT_EQ(g.edited.Steps[31], -1.0);
    const float* sine = GetWaveShape(5);
    // No Render has been called yet, so construction alone must leave a playable table. The
    // comparison is exact because a pure shape is expected unaltered.
    for (int32_t i = 0; i < kTableLength; ++i)
        ASSERT_EQ(g.GetTable()[i], sine[i]) << i;
    ASSERT_EQ(g.Envelope.GetPointCount(), 4);
    EXPECT_EQ(g.Envelope.GetPoint(1).x, 0.25);
    EXPECT_EQ(g.Envelope.GetPoint(2).y, -1.0);
    // The reference points at entry 0, not at the guard in front of it.
    EXPECT_EQ(g.GetTableRef()->entries, g.GetTable());
}

TEST(MSignalGenerator, GuardEntries)
{
    MSignalGenerator g;
    Apply(g, [](MSignalGenerator& s) { s.edited.value = 13.0; }); // the saw: its ends differ
    // This pointer is used again after the second Render, so the test relies on rendering into the
    // same storage.
    const float* t = g.GetTable();
    // With interpolation on, the guards continue the period: -1 repeats entry 8191, and 8192 and
    // 8193 repeat entries 0 and 1.
    EXPECT_EQ(t[-1], t[kTableLength - 1]);
    EXPECT_EQ(t[kTableLength], t[0]);
    EXPECT_EQ(t[kTableLength + 1], t[1]);
    // With 0 here the guards repeat the nearest end instead of wrapping. The member sits on the
    // generator and not in the edited block, so Render picks it up without a commit.
    g.Interpolate10 = 0;
    g.Render();
    EXPECT_EQ(t[-1], t[0]);
    EXPECT_EQ(t[kTableLength], t[kTableLength - 1]);
    EXPECT_EQ(t[kTableLength + 1], t[kTableLength - 1]);
}

TEST(MSignalGenerator, ResetWithoutRenderKeepsTheTable)
{
    MSignalGenerator g;
    Apply(g, [](MSignalGenerator& s) {
        s.edited.value = 13.0;
        s.edited.Phase = 0.3;
        s.StepItemCount = 5;
    });
    const std::vector<float> before = TableOf(g);
    // Kept apart because TableOf leaves the guards out.
    const float guard = g.GetTable()[-1];
    // With false, both copies and the step count return to their reset values, but the sound stays
    // as it was until the next render.
    g.ResetSettings(false);
    EXPECT_EQ(g.edited.value, 5.0);
    EXPECT_EQ(g.shape.Phase, 0.0);
    EXPECT_EQ(g.StepItemCount, 8);
    EXPECT_EQ(TableOf(g), before);
    EXPECT_EQ(g.GetTable()[-1], guard);
}

TEST(MSignalGenerator, CustomShapeFromSample)
{
    MSignalGenerator g;
    // Entry 2048 is the crest of the sine, so it equals the peak: 0.5 is stored as it is, while
    // 2.0 is limited to 1.0.
    const struct
    {
        float peak;
        float expected;
    } cases[] = {{0.5f, 0.5f}, {2.0f, 1.0f}};
    for (const auto& c : cases)
    {
        MAudioSample sample;
        std::vector<float> points(kTableLength);
        for (int32_t i = 0; i < kTableLength; ++i)
            points[size_t(i)] = c.peak * std::sin(2 * M_PI * i / kTableLength);
        points[100] = NAN; // refused: no value that is not finite reaches the shape
        FillSample(sample, points, 48000.0);
        // Cleared on each pass, so the flag seen below can only come from this call and not from
        // the pass before.
        g.pendingChange = false;
        g.SetShapeFromSample(sample);
        EXPECT_TRUE(g.customSample);
        EXPECT_TRUE(g.pendingChange.load());
        EXPECT_EQ(g.customShape[100], 0.0f);
        EXPECT_FLOAT_EQ(g.customShape[2048], c.expected) << c.peak;
    }
    // A shorter sample is brought to 8192 points in place: one period of 4096 points becomes
    // one period of 8192.
    MAudioSample shorter;
    std::vector<float> period(4096);
    for (int32_t i = 0; i < 4096; ++i)
        period[size_t(i)] = float(0.8 * std::sin(2 * M_PI * i / 4096));
    FillSample(shorter, period, 48000.0);
    // The caller's sample is itself resampled, so its length afterwards is 8192 and no longer
    // 4096.
    g.SetShapeFromSample(shorter);
    EXPECT_EQ(shorter.GetLength(), kTableLength);
    // The 64 entries at each end are left out, so this tolerance says nothing about the ends of
    // the resampled shape.
    for (int32_t i = 64; i < kTableLength - 64; i += 37)
        ASSERT_NEAR(g.customShape[i], 0.8 * std::sin(2 * M_PI * i / kTableLength), 2e-3) << i;

    // Full depth plays the custom shape itself (normalised).
    Apply(g, [](MSignalGenerator& s) { s.edited.Depth = 1.0; });
    // The crest of 0.8 is divided by the peak of 0.8 and so reaches 1.0. Entry 4096 is the zero
    // crossing in the middle.
    EXPECT_NEAR(g.GetTable()[2048], 1.0f, 2e-3);
    EXPECT_NEAR(g.GetTable()[kTableLength / 2], 0.0f, 2e-3);

    MAudioSample empty;
    EXPECT_THROW(g.SetShapeFromSample(empty), MException);
    g.ClearCustomSample();
    EXPECT_FALSE(g.customSample);
    // Nothing is changed here: the edited depth was last set to 1.0, so the 0 below comes from the
    // commit or the render noticing that no custom shape is present.
    Apply(g, [](MSignalGenerator&) {});
    EXPECT_EQ(g.shape.Depth, 0.0); // written back: the switch is off
}

// Many changes before the GUI timer runs reach a listener once.
TEST(MSignalGenerator, ChangeEventCoalesces)
{
    MSignalGenerator g;
    Listener listener;
    g.changeEvent.Connect(&listener, &Listener::OnEvent);
    for (int32_t i = 0; i < 5; ++i)
        g.ClearCustomSample();
    g.OnPresetRandomized();
    EXPECT_TRUE(g.regenerateHarmonics.load());
    // Six changes are waiting at this point, five clears and one randomized preset, and they
    // arrive as one call.
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(listener.calls, 1);
    // A change after the delivery must be queued again, which shows that the coalescing ends once
    // the event has been handed out.
    g.ClearCustomSample();
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(listener.calls, 2);
}

TEST(MSignalGenerator, RandomizeWithoutAmountOnlyInHarmonicsMode)
{
    MSignalGenerator g;
    const MGeneratorHarmonicsBlock before = g.editedHarmonics;
    const uint64_t seed = g.Seed;
    // A fresh generator is in mode Normal, so this call must leave the seed and the harmonics as
    // they were.
    g.Randomize();
    EXPECT_EQ(g.Seed, seed);
    EXPECT_EQ(g.editedHarmonics.Harmonicity, before.Harmonicity);
    EXPECT_EQ(g.editedHarmonics.Slope, before.Slope);
}

// The cases of mode Normal's rendering, each from a fresh generator with Normalize off unless
// the case turns it on.
TEST(MSignalGenerator, RenderShapeCases)
{
    const float* waves[16];
    for (int32_t k = 0; k < 16; ++k)
        waves[k] = GetWaveShape(k);
    // One row: set edits a fresh generator, expected gives the value of entry i, and a tolerance
    // of 0 asks for exact equality.
    struct Case
    {
        const char* name;
        std::function<void(MSignalGenerator&)> set;
        std::function<double(int32_t)> expected;
        double tolerance;
    };
    // Eight steps of 1024 entries alternate between 1 and -1. At step depth 0.5 the wave keeps
    // half its level and a step adds 0.25, which is 0.5 times 0.5. A phase of 0.25 delays the wave
    // by 2048 entries; -0.25 counts as 0.75, a delay of 6144, and 1 equals 0. Adding kTableLength
    // before the remainder keeps the index from going negative.
    const Case cases[] = {
        {"selector 5", [](MSignalGenerator&) {}, [&](int32_t i) { return waves[5][i]; }, 0.0},
        {"selector 20 plays Mess", [](MSignalGenerator& g) { g.edited.value = 20.0; },
         [&](int32_t i) { return waves[15][i]; }, 0.0},
        {"selector 5.5", [](MSignalGenerator& g) { g.edited.value = 5.5; },
         [&](int32_t i) { return 0.5 * waves[5][i] + 0.5 * waves[6][i]; }, 1e-7},
        {"eight steps", [](MSignalGenerator& g) { g.edited.StepDepth = 1.0; },
         [](int32_t i) { return (i / 1024) % 2 == 0 ? 1.0 : -1.0; }, 0.0},
        {"half steps", [](MSignalGenerator& g) { g.edited.StepDepth = 0.5; },
         [&](int32_t i) { return waves[5][i] * 0.5 + ((i / 1024) % 2 == 0 ? 0.25 : -0.25); }, 1e-7},
        {"phase 0.25", [](MSignalGenerator& g) { g.edited.Phase = 0.25; },
         [&](int32_t i) { return waves[5][(i - 2048 + kTableLength) % kTableLength]; }, 0.0},
        {"phase -0.25", [](MSignalGenerator& g) { g.edited.Phase = -0.25; },
         [&](int32_t i) { return waves[5][(i - 6144 + kTableLength) % kTableLength]; }, 0.0},
        {"phase 1", [](MSignalGenerator& g) { g.edited.Phase = 1.0; }, [&](int32_t i) { return waves[5][i]; },
         0.0},
        {"post limits",
         [](MSignalGenerator& g) {
             g.edited.PostEnable = 1;
             g.edited.PostScale = 1.5;
         },
         [&](int32_t i) { return std::clamp(double(waves[5][i] * 1.5f), -1.0, 1.0); }, 1e-7},
        {"post wraps",
         [](MSignalGenerator& g) {
             g.edited.PostEnable = 1;
             g.edited.PostWrap = 1;
             g.edited.PostScale = 1.5;
         },
         [&](int32_t i) {
             // Wrapping folds the value back into -1 to 1 by whole steps of 2: an entry of 0.8
             // becomes 1.2 and then -0.8, where the limiting case above would give 1.
             const float v = waves[5][i] * 1.5f;
             return double(v - 2.0f * std::nearbyint(v * 0.5f));
         },
         1e-7},
        {"constant transform reads entry 0",
         [](MSignalGenerator& g) {
             // The saw is used because its ends differ. A transform position of 1.0 lies one past
             // the last entry and must wrap to entry 0; stopping at entry 8191 would give another
             // value.
             g.edited.value = 13.0;
             g.TransformEnable = 1;
             g.Transform.SetLine(1.0, 1.0);
         },
         [&](int32_t) { return waves[13][0]; }, 0.0},
        {"envelope at full depth",
         [](MSignalGenerator& g) {
             // At full depth the envelope replaces the wave. Entry 4096 is therefore 0, and the
             // last entry stays just short of 0.5.
             g.edited.EnvelopeDepth = 1.0;
             g.Envelope.SetLine(-0.5, 0.5);
         },
         [](int32_t i) { return -0.5 + double(i) / kTableLength; }, 1e-6},
        {"added harmonic 3", [](MSignalGenerator& g) { g.edited.HarmonicAmplitudes[1] = 0.5; },
         [&](int32_t i) { return waves[5][i] + 0.5f * waves[5][(3 * i) % kTableLength]; }, 1e-7},
        {"fundamental 0 leaves the harmonic",
         [](MSignalGenerator& g) {
             // Slot 0 holds the second harmonic and slot 1 the third, so this entry reads the sine
             // at 2 * i.
             g.edited.HarmonicAmplitudes[0] = 1.0;
             g.Fundamental = 0.0;
         },
         [&](int32_t i) { return waves[5][(2 * i) % kTableLength]; }, 1e-7},
    };
    for (const Case& c : cases)
    {
        MSignalGenerator g;
        // Normalising would rescale the mixed cases, such as the added harmonic, and hide the
        // levels they check.
        g.Normalize = 0;
        Apply(g, c.set);
        int32_t off = 0;
        // The comparison is negated so that a NaN, for which every comparison is false, counts as
        // a mismatch.
        for (int32_t i = 0; i < kTableLength; ++i)
            off += !(std::fabs(double(g.GetTable()[i]) - c.expected(i)) <= c.tolerance);
        EXPECT_EQ(off, 0) << c.name;
    }

    // The selector is written back within its range.
    MSignalGenerator g;
    Apply(g, [](MSignalGenerator& s) { s.edited.value = 20.0; });
    EXPECT_EQ(g.shape.value, 15.0);

    // Normalisation: a peak of 0.05 is raised to 0.1 before it divides.
    MSignalGenerator quiet;
    Apply(quiet, [](MSignalGenerator& s) {
        s.edited.EnvelopeDepth = 1.0;
        s.Envelope.SetLine(0.05, 0.05);
    });
    EXPECT_FLOAT_EQ(quiet.GetTable()[100], 0.5f);

    // Invert flips the finished output, post-processing included.
    MSignalGenerator plain, inverted;
    for (MSignalGenerator* s : {&plain, &inverted})
        Apply(*s, [](MSignalGenerator& x) {
            x.edited.value = 12.3;
            x.edited.PostEnable = 1;
            // The offset makes the order visible: an entry of 0.5 must end as -0.7. Inverting
            // before the offset would give -0.3.
            x.edited.PostAdd = 0.2;
        });
    inverted.Invert = 1;
    inverted.Render();
    for (int32_t i = 0; i < kTableLength; ++i)
        ASSERT_EQ(inverted.GetTable()[i], -plain.GetTable()[i]) << i;
}

// Halve 0.5: the first half stretched into 6143 entries, the second squeezed into 2049.
TEST(MSignalGenerator, HalveMovesTheMiddle)
{
    MSignalGenerator g;
    g.Normalize = 0;
    // The middle moves by half of 4096, from 4096 to 6144 entries less one, so entry 6142 is the
    // last of the first half and 6143 the first of the second.
    Apply(g, [](MSignalGenerator& s) {
        s.edited.value = 13.0; // the saw: every entry differs
        s.edited.Halve = 0.5;
    });
    const float* saw = GetWaveShape(13);
    EXPECT_EQ(g.GetTable()[0], saw[0]);
    EXPECT_EQ(g.GetTable()[6142], saw[4095]);
    EXPECT_EQ(g.GetTable()[6143], saw[4096]);
    EXPECT_EQ(g.GetTable()[kTableLength - 1], saw[kTableLength - 1]);
    // Entry 3071 is half of 6142 and reads source position 2047.5, so the tolerance has to cover
    // half an entry.
    EXPECT_NEAR(g.GetTable()[3071], saw[2047], 1e-3);
}

TEST(MSignalGenerator, SkewAndSmoothingKeepTheEnds)
{
    for (double skew : {-1.0, -0.3, 0.4, 1.0})
    {
        MSignalGenerator g;
        g.Normalize = 0;
        Apply(g, [skew](MSignalGenerator& s) {
            s.edited.value = 13.0;
            s.edited.Skew = skew;
            s.edited.FullSkew = -skew;
        });
        EXPECT_EQ(g.GetTable()[0], GetWaveShape(13)[0]) << skew;
        EXPECT_NEAR(g.GetTable()[kTableLength - 1], GetWaveShape(13)[kTableLength - 1], 1e-6) << skew;
    }
    // Circular smoothing keeps the mean of a period and joins its ends.
    MSignalGenerator smooth;
    smooth.Normalize = 0;
    Apply(smooth, [](MSignalGenerator& s) {
        s.edited.value = 11.0;
        s.edited.Smoothness = 0.5;
    });
    double sum = 0;
    for (int32_t i = 0; i < kTableLength; ++i)
        sum += smooth.GetTable()[i];
    EXPECT_NEAR(sum / kTableLength, 0.0, 1e-6);
    // The rectangle's rising edge is centred between entries 8191 and 0.
    EXPECT_NEAR(smooth.GetTable()[0], -smooth.GetTable()[kTableLength - 1], 1e-5);
    // Entry 2048 lies far from both edges and keeps its full level, while 4080, 16 entries before
    // the falling edge, is already rounded off.
    EXPECT_NEAR(smooth.GetTable()[2048], 1.0, 1e-3);
    EXPECT_LT(smooth.GetTable()[4080], 0.9f);
}

// Loaded values beyond their ranges or not finite never move a read or a write outside the
// tables: they are pulled into range (or to their reset values) and the table stays finite.
TEST(MSignalGenerator, HostileValuesRenderInsideTheTable)
{
    // The list mixes values slightly out of range, far out of range and not finite. 1e300 is
    // finite as a double but becomes infinite when narrowed to float.
    const double hostile[] = {1.5, -7.0, 40.0, NAN, INFINITY, -INFINITY, 1e300};
    for (double v : hostile)
    {
        MSignalGenerator g;
        MGeneratorShapeBlock& b = g.edited;
        b.value = v;
        b.Halve = v;
        b.Phase = v;
        b.Skew = v;
        b.FullSkew = -v;
        b.Smoothness = v;
        b.EnvelopeDepth = v * 0.5;
        b.StepDepth = v * 0.25;
        b.HarmonicAmplitudes[3] = v;
        b.HarmonicPhases[3] = v;
        b.Steps[2] = v;
        b.PostEnable = 1;
        b.PostWrap = 1;
        b.PostScale = v;
        b.PostAdd = v;
        g.Fundamental = v;
        g.StepItemCount = int32_t(std::isfinite(v) ? v : -5);
        g.StepTypes[0] = 99;
        g.StepTypes[1] = -3;
        g.TransformEnable = 1;
        g.AmplitudeTransformEnable = 1;
        g.CommitSettings();
        g.Render();
        EXPECT_TRUE(AllTableFinite(g.GetTable() - 1, kTableLength + 3)) << v;
        EXPECT_GE(g.shape.Halve, -1.0);
        EXPECT_LE(g.shape.Halve, 1.0);
        EXPECT_GE(g.StepItemCount, 1);
        EXPECT_LE(g.StepItemCount, 32);
        // Values that are not finite have no nearest limit, so they fall back to the reset values.
        if (!std::isfinite(v))
        {
            EXPECT_EQ(g.shape.Halve, 0.0) << v;
            EXPECT_EQ(g.shape.value, 5.0) << v;
            EXPECT_EQ(g.Fundamental, 1.0) << v;
        }

        // The rendering copy written directly, as a load that skipped the commit would leave it.
        MSignalGenerator direct;
        // No commit follows, so Render itself has to cope with these values.
        direct.shape.Halve = v;
        direct.shape.Phase = v;
        direct.Render();
        EXPECT_TRUE(AllTableFinite(direct.GetTable() - 1, kTableLength + 3)) << v;
        // One extra float on each side is preset to 7. RenderInto may write exactly 8192 entries
        // and, unlike Render, no guards.
        std::vector<float> into(kTableLength + 2, 7.0f);
        direct.edited.Halve = v;
        direct.RenderInto(into.data() + 1);
        EXPECT_EQ(into[0], 7.0f);
        EXPECT_EQ(into[kTableLength + 1], 7.0f);
        EXPECT_TRUE(AllTableFinite(into.data() + 1, kTableLength));
    }
}

// The audio thread's render: it gives up at once while another thread holds the lock, and
// after set-up it allocates nothing, whatever sections are on and however smoothing changes.
TEST(MSignalGenerator, AudioThreadRender)
{
    MSignalGenerator g;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        g.GetLock().Acquire(true, 0, false);
        // Raised after the lock is taken, so the main thread cannot try to render too early.
        held = true;
        while (!release)
            std::this_thread::yield();
        g.GetLock().Release(0);
    });
    while (!held)
        std::this_thread::yield();
    // An EXPECT lets the test go on to release and join the thread. Returning here would destroy a
    // joinable std::thread, which ends the program.
    EXPECT_FALSE(g.TryRender());
    release = true;
    holder.join();
    EXPECT_TRUE(g.TryRender());

    MAudioSample sample;
    std::vector<float> noise(kTableLength);
    for (int32_t i = 0; i < kTableLength; ++i)
        noise[size_t(i)] = float(std::sin(i * 0.37) * 0.8);
    FillSample(sample, noise, 48000.0);
    g.SetShapeFromSample(sample);
    Listener listener;
    // Connected so that the counted renders also include delivering or queuing the event to a
    // receiver.
    g.renderedEvent.Connect(&listener, &Listener::OnEvent);
    // Commits but does not render, which leaves the whole rendering to TryRender.
    auto everything = [](MSignalGenerator& s, double smoothness) {
        MGeneratorShapeBlock& b = s.edited;
        b.value = 7.3;
        b.EnvelopeDepth = 0.4;
        b.StepDepth = 0.3;
        b.Depth = 0.5;
        b.Smoothness = smoothness;
        b.Phase = 0.1;
        b.Skew = 0.3;
        b.FullSkew = -0.2;
        b.Halve = 0.25;
        for (double& a : b.HarmonicAmplitudes)
            a = 0.1;
        b.HarmonicPhases[2] = 0.3;
        b.PostEnable = 1;
        s.TransformEnable = 1;
        s.AmplitudeTransformEnable = 1;
        s.StepTypes[3] = 21;
        s.CommitSettings();
    };
    everything(g, 0.9);
    ASSERT_TRUE(g.TryRender()); // warm: segment lists and the event's payload room
    if (!AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";
    // Smoothness goes both above and below the warm-up value of 0.9, so a buffer sized by the
    // first render would be noticed.
    for (double smoothness : {0.05, 0.9, 0.3, 1.0, 0.0})
    {
        everything(g, smoothness);
        g.Transform.SetLine(0.2, 0.9); // a changed curve: its segment list is rebuilt
        // Created after the settings are changed, so that only the render is counted.
        AllocationCounter counter;
        EXPECT_TRUE(g.TryRender());
        EXPECT_EQ(counter.Allocations(), 0) << smoothness;
    }
    g.Mode = MSignalGenerator::Harmonics;
    g.regenerateHarmonics = true;
    // An uncounted first render in this mode; the flag is then set again so that the counted one
    // regenerates the harmonics too.
    g.TryRender();
    {
        AllocationCounter counter;
        g.regenerateHarmonics = true;
        EXPECT_TRUE(g.TryRender());
        EXPECT_EQ(counter.Allocations(), 0);
    }
    EXPECT_TRUE(AllTableFinite(g.GetTable(), kTableLength));
}
