/*
 * Tests how a kernel slot chooses, binds and runs a build, with AddScaled as the example. It
 * covers the mapping from processor level to build, binding through a call, also from many threads
 * at once, and the arithmetic of each runnable build.
 */
#include "KernelTestSupport.h"

#include "kernels/small/SmallVectorOps.h"

#include <thread>

// Levels 7 and 8 sit on either side of the AVX2 threshold, and 9 selects AVX-512.
TEST(KernelSlot, LevelPicksBuild)
{
    const struct
    {
        int32_t level;
        KernelBuild build;
    } cases[] = {{0, KernelBuild::SSE2},
                 {2, KernelBuild::SSE2},
                 {7, KernelBuild::SSE2},
                 {8, KernelBuild::AVX2},
                 {9, KernelBuild::AVX512}};
    for (const auto& c : cases)
        EXPECT_EQ(KernelBuildForLevel(c.level), c.build) << c.level;
}

TEST(KernelSlot, FirstCallBindsTheCurrentBuildAndComputes)
{
    std::vector<float> y(37, 1.0f), x(37, 2.0f);
    AddScaled(y.data(), x.data(), 37, 0.5f);
    EXPECT_EQ(AddScaled.Bound(), AddScaled.Build(CurrentKernelBuild()));
    for (float v : y)
        EXPECT_EQ(v, 2.0f);
}

TEST(KernelSlot, ConcurrentFirstCallsAllBindTheSameBuild)
{
    // Run under the thread sanitizer build to check the binding is race free.
    std::vector<std::thread> threads;
    // Each thread writes its own array and x is only read, so the slot's binding is the shared
    // state under test.
    std::vector<std::vector<float>> ys(16, std::vector<float>(100, 0.0f));
    const std::vector<float> x(100, 3.0f);
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] { AddScaled(ys[t].data(), x.data(), 100, 2.0f); });
    for (auto& t : threads)
        t.join();
    for (const auto& y : ys)
        for (float v : y)
            ASSERT_EQ(v, 6.0f);
}

KERNEL_BUILD_TEST_SUITE(KernelSlotBuilds);

TEST_P(KernelSlotBuilds, AddScaledEveryBuildEveryCount)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(7);
    for (int32_t count : kerneltest::Counts())
    {
        kerneltest::Guarded<float> y(count, 3), x(count, 1);
        y.FillRandom(rng);
        x.FillRandom(rng);
        // The kernel updates y in place, so the expected sums need the old values.
        std::vector<float> before(y.data(), y.data() + y.size());
        AddScaled.Build(build)(y.data(), x.data(), count, 0.75f);
        for (int32_t i = 0; i < y.size(); ++i)
        {
            const double expected = double(before[i]) + double(x[i]) * 0.75;
            ASSERT_NEAR(y[i], expected, 1e-6) << kerneltest::BuildName(build) << " n=" << count;
        }
        ASSERT_TRUE(y.GuardsIntact()) << kerneltest::BuildName(build) << " n=" << count;
    }
}
