/*
 * Checks the generator's waveform and step tables, the text shown for a blend of two shapes, and
 * the pooled Fourier transform over 8192 samples. The tables are compared with a numpy script's
 * numbers and pinned at entries where an off-by-one would show. The transform part copies a table
 * out, transforms it forward and back in place and compares it with the table. A work buffer must
 * be acquired before a transform and released after it, and the last part does this from four
 * threads at once.
 */
#include "modulation/generators/MGeneratorShapes.h"

#include "GeneratorReference.h"
#include "kernels/oscillators/OscillatorKernels.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace thrumwell::test;

namespace
{
std::string Text(const MString& text)
{
    return Str(text);
}
} // namespace

TEST(MGeneratorShapes, TablesMatchTheReference)
{
    if (!HaveNumpy())
        GTEST_SKIP() << "python3-numpy not available";
    const std::vector<double> reference = RunGeneratorReference("shapes");
    // The comparison below walks one flat list with a single running index, wave shapes first and
    // step shapes after them, so a wrong length has to stop here before anything reads past the
    // end.
    ASSERT_EQ(reference.size(), size_t(kWaveShapeCount * 8192 + kStepShapeCount * kStepShapeSize));
    size_t at = 0;
    for (int32_t k = 0; k < kWaveShapeCount; ++k)
    {
        const float* wave = GetWaveShape(k);
        // Deviations are counted and reported once per shape; an expectation per entry could print
        // 8192 messages for one bad table.
        int32_t off = 0;
        for (int32_t i = 0; i < 8192; ++i, ++at)
            off += std::fabs(double(wave[i]) - reference[at]) > 2e-7;
        EXPECT_EQ(off, 0) << "wave shape " << k << " " << GetShapeName(k);
    }
    for (int32_t t = 0; t < kStepShapeCount; ++t)
    {
        const float* step = GetStepShape(t);
        int32_t off = 0;
        for (int32_t j = 0; j < kStepShapeSize; ++j, ++at)
            off += std::fabs(double(step[j]) - reference[at]) > 2e-7;
        // Names share one numbering: step shape t has the name at 16 + t, behind the wave shapes.
        EXPECT_EQ(off, 0) << "step shape " << t << " " << GetShapeName(16 + t);
    }
}

TEST(MGeneratorShapes, EdgeEntries)
{
    const float* sine = GetWaveShape(5);
    // Entry 2048 is a quarter of 8192, the sine's peak, and 6144 is three quarters, its trough.
    EXPECT_EQ(sine[2048], 1.0f);
    EXPECT_EQ(sine[6144], -1.0f);
    const float* rect = GetWaveShape(11);
    for (int32_t i : {0, 4095, 4096, 8191})
        EXPECT_EQ(rect[i], 0.0f) << i;
    // The edges are ramps, mirrored in each half: 15 entries in from 0, 4095, 4096 and 8191 lie
    // 15, 4080, 4111 and 8176, where the flat parts begin and end.
    for (int32_t i = 15; i <= 4080; ++i)
        ASSERT_EQ(rect[i], 1.0f) << i;
    for (int32_t i = 4111; i <= 8176; ++i)
        ASSERT_EQ(rect[i], -1.0f) << i;
    const float* plain = GetPlainRectangle();
    EXPECT_EQ(plain[0], 1.0f);
    EXPECT_EQ(plain[4095], 1.0f);
    EXPECT_EQ(plain[4096], -1.0f);
    EXPECT_EQ(GetWaveShape(14)[0], float(-1.0 + 76.0 / 32767.0));
    for (int32_t j = 0; j < kStepShapeSize; ++j)
        ASSERT_EQ(GetStepShape(13)[j], GetStepShape(14)[j]) << j;
    EXPECT_EQ(GetStepShape(15)[511], 0.0f);
    EXPECT_EQ(GetStepShape(15)[512], 1.0f);
    EXPECT_STREQ(GetShapeName(16), "Default");
    EXPECT_STREQ(GetShapeName(52), "Wobble 4 mirror");
    EXPECT_STREQ(GetShapeName(53), "");
}

TEST(MGeneratorShapes, FormatShapeMix)
{
    const struct
    {
        // The whole part picks a shape and the fraction is the weight of the next: 5.25 is 75% of
        // shape 5 and 25% of shape 6. Weights that round to 0% or 100% leave one name, as at 3.004
        // and 14.999; -2 reads as 0, and NaN as the last shape.
        double position;
        const char* text;
    } cases[] = {
        {5.0, "Sine"},           {5.25, "75% Sine, 25% Harmonics"},
        {15.0, "Mess"},          {14.999, "Mess"},
        {3.004, "Sine power 4"}, {-2.0, "Exponential"},
        {NAN, "Mess"},           {0.5, "50% Exponential, 50% Triangle"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(FormatShapeMix(c.position)), c.text) << c.position;
    // The normalized range covers positions 0 to 15, so 1/3 lands on 5.
    EXPECT_EQ(Text(FormatShapeMixNormalized(1.0 / 3.0)), "Sine");
    EXPECT_EQ(Text(FormatShapeMixNormalized(1.0)), "Mess");
}

// Forward then inverse gives the period back; every thread that transforms at once has a
// work buffer of its own, and released buffers serve later transforms.
TEST(MGeneratorShapes, SharedTransformPool)
{
    MShapeFFTWork* first = AcquireFFTWorkBuffer();
    MShapeFFTWork* second = AcquireFFTWorkBuffer();
    EXPECT_NE(first, second);
    alignas(32) float data[8192];
    for (int32_t i = 0; i < 8192; ++i)
        data[i] = GetWaveShape(6)[i];
    ShapeFFTForward(data, *first);
    // Harmonics: 0.5 sin + 0.3 sin 2 + 0.1 sin 4 gives imaginary parts -0.5 N/2 ... at bins 1, 2, 4.
    EXPECT_NEAR(data[3], -0.5f * 4096, 0.05);
    EXPECT_NEAR(data[5], -0.3f * 4096, 0.05);
    EXPECT_NEAR(data[9], -0.1f * 4096, 0.05);
    ShapeFFTInverse(data, *first);
    for (int32_t i = 0; i < 8192; ++i)
        ASSERT_NEAR(data[i], GetWaveShape(6)[i], 1e-6) << i;

    ReleaseFFTWorkBuffer(second);
    // The release takes the pointer by reference and clears it.
    EXPECT_EQ(second, nullptr);
    MShapeFFTWork* again = AcquireFFTWorkBuffer();
    EXPECT_NE(again, first);
    ReleaseFFTWorkBuffer(again);
    ReleaseFFTWorkBuffer(first);

    // Four threads at once, each with an unaligned block (the copy goes through the work buffer).
    std::vector<std::thread> threads;
    // Starting at 1.0, far above the limit of 2e-6, a slot that no thread fills fails the check.
    std::vector<double> errors(4, 1.0);
    std::vector<MShapeFFTWork*> holders(4);
    std::latch allHold(4);
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back([t, &errors, &holders, &allHold] {
            MShapeFFTWork* holder = AcquireFFTWorkBuffer();
            // The address is noted here because the release clears the thread's own pointer; the
            // set below compares these copies after the join.
            holders[size_t(t)] = holder;
            std::vector<float> block(8193);
            float* x = block.data() + 1;
            double worst = 0.0;
            for (int32_t round = 0; round < 50; ++round)
            {
                for (int32_t i = 0; i < 8192; ++i)
                    x[i] = GetWaveShape((t + round) % 16)[i];
                ShapeFFTForward(x, *holder);
                ShapeFFTInverse(x, *holder);
                for (int32_t i = 0; i < 8192; ++i)
                    worst = std::max(worst, std::fabs(double(x[i]) - GetWaveShape((t + round) % 16)[i]));
            }
            errors[size_t(t)] = worst;
            // Held until every thread has one, so that all four are distinct however the
            // threads are scheduled.
            allHold.arrive_and_wait();
            ReleaseFFTWorkBuffer(holder);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<MShapeFFTWork*>(holders.begin(), holders.end()).size(), 4u);
    for (double e : errors)
        EXPECT_LT(e, 2e-6);
}
