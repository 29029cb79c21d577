#include "KernelTestSupport.h"

#include "kernels/spectrum/SpectrumKernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using kerneltest::BuildName;
using kerneltest::Counts;
using kerneltest::Guarded;
using kerneltest::UlpDistance;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool SameFloatBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The level of one power x by a build's SpectrumHalfLog.
float HalfLogOf(KernelBuild build, float x, float floor)
{
    float level = 0.0f;
    SpectrumHalfLog.Build(build)(&level, &x, floor, 1);
    return level;
}

KERNEL_BUILD_TEST_SUITE(SpectrumKernelsBuilds);

// ln(x) / 2 within 2 units in the last place over the whole float range from the floor up
// (every 331st float; the full range was checked once), an infinite power at ln(2^128) / 2;
// zeros, denormals, negatives and NaNs below the floor take the floor's level. Nothing
// infinite or NaN comes out.
TEST_P(SpectrumKernelsBuilds, HalfLogIsWithinTwoUlpsFromTheFloorUp)
{
    const KernelBuild build = GetParam();
    std::vector<float> x;
    for (uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 331)
    {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        x.push_back(v);
    }
    x.push_back(FLT_MAX);
    x.push_back(kInfinity);
    std::vector<float> levels(x.size());
    SpectrumHalfLog.Build(build)(levels.data(), x.data(), FLT_MIN, int32_t(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double exact = std::isinf(x[i]) ? 64.0 * std::log(2.0) : 0.5 * std::log(double(x[i]));
        ASSERT_LE(UlpDistance(levels[i], float(exact)), 2) << BuildName(build) << " x " << x[i];
    }

    const float floor = 1e-20f, floorLevel = HalfLogOf(build, floor, floor);
    EXPECT_LE(UlpDistance(floorLevel, float(0.5 * std::log(double(floor)))), 2);
    for (float below : {0.0f, -0.0f, 1e-40f, 1e-21f, -1.0f, -kInfinity, std::nanf("")})
        EXPECT_TRUE(SameFloatBits(HalfLogOf(build, below, floor), floorLevel)) << below;
}

// Complex pairs in: each level is SpectrumHalfLog's of the plain power (the two squares and
// their sum rounded, then the gain), in every build, for every count, out of place and in
// place, with the specials among the pairs (NaN powers take the floor, infinite ones the top).
TEST_P(SpectrumKernelsBuilds, HalfLogPowersAreTheLevelsOfThePlainPowers)
{
    const KernelBuild build = GetParam();
    const float specials[] = {0.0f,   -0.0f,   kInfinity, -kInfinity, std::nanf(""),
                              1e-40f, FLT_MAX, 3e-23f,    1e19f};
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> exponent(-60.0f, 60.0f);
    const float floor = 1e-20f;
    for (float gain : {1.0f, 2.4e-7f})
        for (int32_t count : Counts())
            for (bool inPlace : {false, true})
            {
                SCOPED_TRACE(BuildName(build) + " gain " + std::to_string(gain) + " count " +
                             std::to_string(count) + (inPlace ? " in place" : ""));
                const int32_t bins = std::max(count, 0);
                Guarded<float> z(2 * bins, 3), out(bins, 1);
                for (int32_t i = 0; i < z.size(); ++i)
                    z[size_t(i)] = i % 5 == 4 ? specials[(i / 5) % 9]
                                              : std::exp2(exponent(rng)) * (i & 1 ? -1.0f : 1.0f);
                const std::vector<float> pairs(z.data(), z.data() + z.size());
                float* dst = inPlace ? z.data() : out.data();
                SpectrumHalfLogPowers.Build(build)(dst, z.data(), gain, floor, count);
                for (int32_t k = 0; k < bins; ++k)
                {
                    const float re = pairs[size_t(2 * k)], im = pairs[size_t(2 * k + 1)];
                    const float rr = re * re, ii = im * im;
                    const float sum = rr + ii;
                    const float power = sum * gain;
                    ASSERT_TRUE(std::isfinite(dst[k])) << k;
                    ASSERT_TRUE(SameFloatBits(dst[k], HalfLogOf(build, power, floor)))
                        << k << ": " << re << ", " << im << " gives " << dst[k];
                }
                for (int32_t i = bins; inPlace && i < 2 * bins; ++i)
                    ASSERT_TRUE(SameFloatBits(z[size_t(i)], pairs[size_t(i)])) << "beyond the levels: " << i;
                ASSERT_TRUE(z.GuardsIntact() && out.GuardsIntact());
            }
}

// The accumulator updates give the plain loops' bits in every build, for every count.
TEST_P(SpectrumKernelsBuilds, AccumulatorUpdatesGiveThePlainResult)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(5);
    const float specials[] = {kInfinity, -kInfinity, std::nanf(""), 0.0f, -0.0f};
    const auto fill = [&](Guarded<float>& v) {
        v.FillRandom(rng, -30.0, 5.0);
        for (int32_t i = 7; i < v.size(); i += 11)
            v[size_t(i)] = specials[size_t(i) % 5];
    };
    for (int32_t count : Counts())
    {
        SCOPED_TRACE(BuildName(build) + " count " + std::to_string(count));
        const int32_t n = std::max(count, 0);
        Guarded<float> sum(n, 1), oldest(n, 2), frame(n, 3);
        fill(sum);
        fill(oldest);
        fill(frame);
        const std::vector<float> s(sum.data(), sum.data() + n), o(oldest.data(), oldest.data() + n),
            f(frame.data(), frame.data() + n);
        SpectrumMovingSum.Build(build)(sum.data(), oldest.data(), frame.data(), count);
        for (int32_t i = 0; i < n; ++i)
        {
            const size_t k = size_t(i);
            const float difference = s[k] - o[k];
            ASSERT_TRUE(SameFloatBits(sum[k], difference + f[k])) << "moving sum " << i;
            ASSERT_TRUE(SameFloatBits(oldest[k], f[k])) << "oldest " << i;
        }
        std::copy(s.begin(), s.end(), sum.data()); // an empty vector's data may be null, which memcpy may not take
        SpectrumFallingPeak.Build(build)(sum.data(), frame.data(), -0.25f, count);
        for (int32_t i = 0; i < n; ++i)
        {
            const size_t k = size_t(i);
            const float fallen = s[k] + -0.25f;
            ASSERT_TRUE(SameFloatBits(sum[k], fallen < f[k] ? f[k] : fallen)) << "falling peak " << i;
        }
        ASSERT_TRUE(sum.GuardsIntact() && oldest.GuardsIntact() && frame.GuardsIntact());
    }
}

} // namespace
