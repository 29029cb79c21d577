/*
 * Tests SwapVectors, MovingAverage and WeightByPowers in the build that each suite receives as its
 * parameter. The kernels are fetched through Build(), so the results do not depend on which build
 * a plain call would bind. Swaps are compared exactly, averages with BoxAverage's direct sums in
 * double or with a small table, and powers with std::pow. Two of the tests also collect the
 * outputs of several builds and require them to equal the first one collected.
 */
#include "KernelTestSupport.h"

#include "kernels/mix/MixKernels.h"

#include <cmath>

namespace
{
using kerneltest::BuildName;
using kerneltest::Guarded;

KERNEL_BUILD_TEST_SUITE(MixSwap);

TEST_P(MixSwap, ExchangesEveryPairAndLeavesOneArrayAlone)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(1);
    for (int32_t count : kerneltest::Counts())
    {
        Guarded<float> a(count, 1), b(count, 2);
        a.FillRandom(rng);
        b.FillRandom(rng);
        const std::vector<float> a0(a.data(), a.data() + a.size()), b0(b.data(), b.data() + b.size());
        SwapVectors.Build(build)(a.data(), b.data(), count);
        ASSERT_EQ(std::vector<float>(a.data(), a.data() + a.size()), b0)
            << BuildName(build) << " n=" << count;
        ASSERT_EQ(std::vector<float>(b.data(), b.data() + b.size()), a0)
            << BuildName(build) << " n=" << count;
        // Both arguments are now the same array. It holds b0 after the first swap and has to keep
        // it, so a build must not lose values when its two arrays coincide.
        SwapVectors.Build(build)(a.data(), a.data(), count);
        ASSERT_EQ(std::vector<float>(a.data(), a.data() + a.size()), b0)
            << BuildName(build) << " n=" << count;
        ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact()) << BuildName(build) << " n=" << count;
    }
}

// The zero-padded convolution with a box of `width`, divided by width everywhere.
std::vector<double> BoxAverage(const float* in, int32_t n, int32_t width)
{
    // The window runs from i - back up to, but not including, i + ahead. Width 3 covers i - 1 to i
    // + 1; an even width leans backwards, so width 4 covers i - 2 to i + 1.
    const int32_t back = width / 2, ahead = (width + 1) / 2;
    // A negative count must not reach the vector's unsigned size; it gives an empty result and the
    // loop below does not run.
    std::vector<double> out(n > 0 ? n : 0);
    for (int32_t i = 0; i < n; ++i)
    {
        double sum = 0;
        for (int32_t j = i - back; j < i + ahead; ++j)
            if (j >= 0 && j < n)
                sum += in[j];
        // The divisor stays the full width where the window hangs over an end, so eight ones with
        // width 3 begin and end at 2/3.
        out[i] = sum / width;
    }
    return out;
}

KERNEL_BUILD_TEST_SUITE(MixMovingAverage);

TEST_P(MixMovingAverage, EqualsZeroPaddedConvolutionInEveryBuild)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(2);
    // In steps of 2^-12 a window of 2000 samples sums to at most 2000 * 4096 = 8192000, below
    // 2^24, the point up to which float holds every integer. Larger steps or widths could make the
    // sums round.
    std::uniform_int_distribution<int> steps(-4096, 4096);
    const int32_t widths[] = {1, 2, 3, 4, 5, 8, 17, 64, 300, 2000};
    for (int32_t count : kerneltest::Counts())
        for (int32_t width : widths)
        {
            Guarded<float> in(count, 3), out(count, 0);
            // Multiples of 2^-12: the running sums are exact, only the final scaling rounds.
            for (int32_t i = 0; i < in.size(); ++i)
                in[i] = float(steps(rng)) / 4096.0f;
            const std::vector<float> before(in.data(), in.data() + in.size());
            MovingAverage.Build(build)(out.data(), in.data(), count, width, 0);
            const std::vector<double> expected = BoxAverage(in.data(), count, width);
            // The 1e-12 term matters where the expected average is 0 and the relative part of the
            // tolerance vanishes.
            for (int32_t i = 0; i < out.size(); ++i)
                ASSERT_NEAR(out[i], expected[i], 1e-6 * std::fabs(expected[i]) + 1e-12)
                    << BuildName(build) << " n=" << count << " w=" << width << " i=" << i;
            ASSERT_TRUE(out.GuardsIntact()) << BuildName(build) << " n=" << count << " w=" << width;
            ASSERT_EQ(std::vector<float>(in.data(), in.data() + in.size()), before);
        }
}

// These inputs are not confined to a coarse grid, so the running sum can round and the tolerance
// is absolute. The builds must still round alike, because their outputs are compared for equality
// and not within a tolerance.
TEST_P(MixMovingAverage, RandomInputsStayCloseAndBuildsAgreeBitForBit)
{
    std::mt19937 rng(4);
    const int32_t n = 1000;
    Guarded<float> in(n);
    in.FillRandom(rng);
    for (int32_t width : {3, 10, 99})
    {
        const std::vector<double> expected = BoxAverage(in.data(), n, width);
        std::vector<std::vector<float>> results;
        for (KernelBuild build : kerneltest::BaselineThen(GetParam()))
        {
            std::vector<float> out(n);
            MovingAverage.Build(build)(out.data(), in.data(), n, width, 0);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_NEAR(out[i], expected[i], 2e-6) << BuildName(build) << " w=" << width << " i=" << i;
            results.push_back(out);
        }
        for (const auto& r : results)
            ASSERT_EQ(r, results[0]) << "w=" << width;
    }
}

TEST_P(MixMovingAverage, SmallCasesAsTables)
{
    const KernelBuild build = GetParam();
    // Doubling a float is exact, so 2 * third is also the float nearest to 2/3.
    const float third = float(1.0 / 3.0);
    // In the row with 1e8 the second step adds 1 - 1e8, which rounds to -1e8 because floats of
    // that size are 8 apart. The running sum drops to 0, and the later steps add 1 - 1 = 0.
    const struct
    {
        const char* name;
        std::vector<float> in;
        int32_t width;
        // When set, negative averages become 0: the same input gives -1 and -0.75 in the unclamped
        // row and 0 in the clamped one.
        uint8_t clamp;
        std::vector<float> out;
    } table[] = {
        {"w3 ones", std::vector<float>(8, 1.0f), 3, 0, {2 * third, 1, 1, 1, 1, 1, 1, 2 * third}},
        {"w4 impulse", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 4, 0, {0, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 0, 0, 0}},
        {"w5 longer than block", std::vector<float>(4, 1.0f), 5, 0, {0.6f, 0.8f, 0.8f, 0.6f}},
        {"w6 longer than block",
         std::vector<float>(5, 1.0f),
         6,
         0,
         {0.5f, float(4.0 / 6), float(5.0 / 6), float(5.0 / 6), float(4.0 / 6)}},
        {"clamped", {1, -1, -1, -0.5f, 2}, 2, 1, {0.5f, 0, 0, 0, 0.75f}},
        {"unclamped", {1, -1, -1, -0.5f, 2}, 2, 0, {0.5f, 0, -1, -0.75f, 0.75f}},
        {"width below one taken as one", {3, 1, 2}, 0, 0, {3, 1, 2}},
        {"negative width", {3, 1, 2}, -7, 0, {3, 1, 2}},
        // A window of one follows the input only as far as the float differences that carry
        // the running sum allow: next to a much larger sample, the small ones are lost.
        {"w1 mixed magnitudes", {1e8f, 1, 1, 1}, 1, 0, {1e8f, 0, 0, 0}},
        {"w1 like magnitudes", {0.5f, -0.25f, 1.75f, 3}, 1, 0, {0.5f, -0.25f, 1.75f, 3}},
    };
    for (const auto& t : table)
    {
        const int32_t n = int32_t(t.in.size());
        Guarded<float> in(n), out(n);
        std::copy(t.in.begin(), t.in.end(), in.data());
        MovingAverage.Build(build)(out.data(), in.data(), n, t.width, t.clamp);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_NEAR(out[i], t.out[i], 1e-7) << t.name << ' ' << BuildName(build) << " i=" << i;
        ASSERT_TRUE(out.GuardsIntact()) << t.name;
    }
}

KERNEL_BUILD_TEST_SUITE(MixWeightByPowers);

TEST_P(MixWeightByPowers, FollowsThePowersAndAgreesAcrossBuildsInPlace)
{
    // With x = 0 the first element is kept, since pow(0, 0) is 1, and the rest become 0. With x =
    // -0.9 the odd elements change sign, for example by a factor of -0.729 at i = 3.
    for (double x : {1.0, 0.999, 1.0007, -0.9, 0.0})
    {
        std::vector<std::vector<float>> results;
        for (KernelBuild build : kerneltest::BaselineThen(GetParam()))
            for (int32_t count : kerneltest::Counts())
            {
                Guarded<float> in(count, 1), out(count, 2);
                // Seeding from the count gives every build the same input at a given length; one
                // generator shared across builds would make the comparison between them
                // meaningless.
                std::mt19937 fill(int(count) + 100);
                in.FillRandom(fill);
                const std::vector<float> src(in.data(), in.data() + in.size());
                // Has to come before the in-place call, which overwrites the input.
                WeightByPowers.Build(build)(out.data(), in.data(), count, x);
                for (int32_t i = 0; i < out.size(); ++i)
                {
                    const float expected = float(src[i] * std::pow(x, i));
                    ASSERT_LE(kerneltest::UlpDistance(out[i], expected), 1)
                        << BuildName(build) << " x=" << x << " i=" << i;
                }
                // In place gives the same bits.
                WeightByPowers.Build(build)(in.data(), in.data(), count, x);
                ASSERT_EQ(std::vector<float>(in.data(), in.data() + in.size()),
                          std::vector<float>(out.data(), out.data() + out.size()));
                ASSERT_TRUE(in.GuardsIntact() && out.GuardsIntact());
                // Keeping a single length leaves one comparable entry per build, as vectors of
                // different lengths never compare equal.
                if (count == 1025)
                    results.push_back(std::vector<float>(out.data(), out.data() + out.size()));
            }
        for (const auto& r : results)
            ASSERT_EQ(r, results[0]) << "x=" << x;
    }
}
} // namespace
