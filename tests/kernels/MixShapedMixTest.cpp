/*
 * Checks the kernel that blends a shaped signal into a dry one while mix and bias ramp from sample
 * to sample. One test compares each tested build with Expected, which evaluates the formula in
 * double, writing to a third array or over either input. The other covers the two ends of the mix
 * and the counts that must write nothing.
 */
#include "KernelTestSupport.h"

#include "kernels/mix/MixKernels.h"

#include <cmath>

namespace
{
using kerneltest::BuildName;
using kerneltest::Guarded;

struct Ramps
{
    double mixStart, mixStep, biasStart, biasStep;
};

// The formula in double from the float ramp values.
double Expected(float x, float w, int32_t i, const Ramps& r)
{
    // The ramp values are formed in double as start + i * step and then rounded to float; nothing
    // clamps them.
    const double m = float(r.mixStart + i * r.mixStep), b = float(r.biasStart + i * r.biasStep);
    const double d = double(w) - x;
    // The bias term grows with the square of the smaller of |w - x| and |w|, so it vanishes where
    // w is 0 or equals x. With x = 1, w = 0.5, m = 1 and b = 0.5, d is -0.5, e is 0.5 and the
    // result is (0.125 - 0.5) + 1 = 0.625.
    const double e = std::min(std::fabs(d), std::fabs(double(w)));
    return (e * e * b + d) * m + x;
}
} // namespace

KERNEL_BUILD_TEST_SUITE(MixShapedMixRamped);

TEST_P(MixShapedMixRamped, MatchesTheFormulaInEveryBuildAndInPlace)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(7);
    const Ramps ramps[] = {{0.0, 1.0 / 1024, 0.0, 0.0},
                           {1.0, -0.003, 0.5, -0.001},
                           {0.3, 2e-4, -0.7, 0.002},
                           {0.6, 0.0, 0.4, 0.0}};
    for (const Ramps& r : ramps)
        for (int32_t count : kerneltest::Counts())
            for (int target = 0; target < 3; ++target) // a third array, over dry, over shaped
            {
                Guarded<float> dry(count, 1), shaped(count, 2), out(count, 3);
                dry.FillRandom(rng, -2.0, 2.0);
                shaped.FillRandom(rng, -1.2, 1.2);
                // Copies, as targets 1 and 2 overwrite one of the inputs that Expected needs.
                const std::vector<float> x(dry.data(), dry.data() + dry.size()),
                    w(shaped.data(), shaped.data() + shaped.size());
                float* dst = target == 0 ? out.data() : target == 1 ? dry.data() : shaped.data();
                ShapedMixRamped.Build(build)(dst, dry.data(), shaped.data(), count, r.mixStart, r.mixStep,
                                             r.biasStart, r.biasStep);
                const std::string where =
                    BuildName(build) + " n=" + std::to_string(count) + " target=" + std::to_string(target);
                for (int32_t i = 0; i < out.size(); ++i)
                    ASSERT_NEAR(dst[i], Expected(x[i], w[i], i, r),
                                2e-6 * std::max(1.0f, std::fabs(x[i]) + std::fabs(w[i])))
                        << where << " i=" << i;
                ASSERT_TRUE(dry.GuardsIntact() && shaped.GuardsIntact() && out.GuardsIntact()) << where;
            }
}

TEST_P(MixShapedMixRamped, EndsOfTheMixAndEmptyCounts)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(8);
    const auto kernel = ShapedMixRamped.Build(build);
    const int32_t n = 37;
    Guarded<float> dry(n), shaped(n), out(n);
    dry.FillRandom(rng, -3.0, 3.0);
    shaped.FillRandom(rng, -1.0, 1.0);
    // Mix 0 leaves the dry samples exactly, whatever the weight.
    kernel(out.data(), dry.data(), shaped.data(), n, 0.0, 0.0, 0.8, 0.01);
    // The product with mix 0 is 0, so the bias, which still ramps from 0.8 to 1.16, cannot reach
    // the output.
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(out[i], dry[i]) << BuildName(build) << " i=" << i;
    // Mix 1 without weight gives the shaped samples (to the rounding of (w - x) + x).
    kernel(out.data(), dry.data(), shaped.data(), n, 1.0, 0.0, 0.0, 0.0);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_NEAR(out[i], shaped[i], 3e-7f) << BuildName(build) << " i=" << i;
    // Nothing is written for a count of 0 or less.
    for (int32_t count : {0, -1, -8})
    {
        // The marked values reveal a kernel that treats a negative count as a large unsigned one
        // or rounds an empty block up to a group.
        float o[4] = {5, 5, 5, 5};
        kernel(o, dry.data(), shaped.data(), count, 0.5, 0.1, 0.5, 0.1);
        for (float v : o)
            ASSERT_EQ(v, 5.0f) << BuildName(build);
    }
}
