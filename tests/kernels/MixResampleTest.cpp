/*
 * Checks fixed-point position ramps and the cubic resampling built on such positions, where the
 * high 32 bits are the sample index and the low 32 bits the fraction. One test fixes the stop rule
 * of FixedPointRamp with a table. The others run the cubic kernels of each tested build against
 * ReferenceResample, against known curves, or against the same block cut into two calls. Sources
 * start one sample into their storage, because the cubic at index k reads source[k - 1] to
 * source[k + 2].
 */
#include "KernelTestSupport.h"

#include "kernels/mix/MixKernels.h"

#include <cmath>
#include <limits>

namespace
{
using kerneltest::BuildName;
using kerneltest::Guarded;

// 1.0 in the fixed-point format, so k * kOne + kOne / 4 is the position k + 0.25.
constexpr int64_t kOne = int64_t(1) << 32;

// The rule behind the rows: store the position, advance it, and count the sample only if the new
// position is not above the limit. From 0 in steps of 1 with limit 3, the entries 0, 1, 2 and 3
// are stored, but the position after the last is 4, so 3 are produced and 4 is returned. A count
// of 0 or less stores nothing, returns the start and is itself reported as produced.
TEST(MixFixedPointRamp, StopRuleAsTable)
{
    const struct
    {
        const char* name;
        int32_t count;
        int64_t start, step, limit;
        int32_t produced;
        int64_t result;
        // One more than produced when the limit stops the ramp, as the entry that fails the test
        // has already been stored.
        int32_t written;
    } table[] = {
        {"stops after the limit", 10, 0, kOne, 3 * kOne, 3, 4 * kOne, 4},
        {"never passes the limit", 5, kOne / 2, kOne, 100 * kOne, 5, kOne / 2 + 5 * kOne, 5},
        {"starts above the limit", 6, 9 * kOne, kOne, 3 * kOne, 0, 10 * kOne, 1},
        {"exactly at the limit counts", 4, 0, kOne, 4 * kOne, 4, 4 * kOne, 4},
        {"empty", 0, 7, kOne, 100, 0, 7, 0},
        {"negative count", -3, 7, kOne, 100, -3, 7, 0},
        {"wraps without trapping", 3, std::numeric_limits<int64_t>::max() - 1, 2,
         std::numeric_limits<int64_t>::max(), 3, std::numeric_limits<int64_t>::min() + 4, 3},
    };
    for (const auto& t : table)
    {
        int64_t positions[16];
        std::fill(std::begin(positions), std::end(positions), int64_t(-12345));
        int32_t produced = -99;
        const int64_t result = FixedPointRamp(positions, t.count, t.start, t.step, t.limit, &produced);
        EXPECT_EQ(produced, t.produced) << t.name;
        EXPECT_EQ(result, t.result) << t.name;
        for (int32_t i = 0; i < 16; ++i)
        {
            // Unsigned sums wrap with a defined result; the same sum in int64_t would overflow in
            // the row that starts just below the maximum.
            if (i < t.written)
                EXPECT_EQ(positions[i], int64_t(uint64_t(t.start) + uint64_t(i) * uint64_t(t.step)))
                    << t.name;
            else
                EXPECT_EQ(positions[i], -12345) << t.name << " wrote past the stop at " << i;
        }
    }
}

// Catmull-Rom in double at the fixed-point positions the kernel forms, zeros after the stop.
std::vector<double> ReferenceResample(const float* source, int32_t count, int32_t lastReadable, double start,
                                      double step)
{
    std::vector<double> out(count > 0 ? count : 0, 0.0);
    const int64_t s = int64_t(start * 4294967296.0), d = int64_t(step * 4294967296.0);
    // A sample counts only while the next position is at most lastReadable - 1. With a positive
    // step its own index is then at most lastReadable - 2, so source[k + 2] is still readable.
    const int64_t limit = int64_t((lastReadable - 1.0) * 4294967296.0);
    for (int32_t i = 0; i < count; ++i)
    {
        const int64_t p = s + i * d;
        if (p + d > limit)
            break;
        const int64_t k = p >> 32;
        const double t = double(uint32_t(p)) / 4294967296.0;
        const double a = source[k - 1], b = source[k], c = source[k + 1], e = source[k + 2];
        // The cubic gives b at t = 0 and approaches c as t nears 1, so neighbouring intervals join
        // without a jump.
        out[i] = b + t * (c - a) / 2 + t * t * (a - 2.5 * b + 2 * c - 0.5 * e) +
                 t * t * t * (1.5 * (b - c) + 0.5 * (e - a));
    }
    return out;
}

KERNEL_BUILD_TEST_SUITE(MixResampleBuilds);

TEST_P(MixResampleBuilds, EveryBuildMatchesTheReferenceAndZeroFillsAfterTheSource)
{
    const KernelBuild build = GetParam();
    const struct
    {
        double start, step;
    } ramps[] = {{0, 1}, {0.3, 1}, {1, 0.5}, {0.25, 0.37}, {2.7, 1.9}, {0, 0.0001}, {5.5, 3.25}};
    // lastReadable is 299, so the limit is 298. The ramp from 5.5 in steps of 3.25 reaches exactly
    // 298 after 90 steps, which still counts, so a longer count gets 90 interpolated samples and
    // then zeros.
    const int32_t n = 300;
    std::mt19937 rng(31);
    for (const auto& r : ramps)
        for (int32_t count : kerneltest::Counts())
            for (int32_t misalign : {0, 1, 3})
            {
                // One readable sample before the first, as the audio sample keeps; the
                // guards after the last would show up as huge values if read.
                Guarded<float> store(n + 1, misalign);
                store.FillRandom(rng);
                const float* source = store.data() + 1;
                Guarded<float> out(count, 3 - misalign);
                out.FillRandom(rng);
                ResampleCubic.Build(build)(out.data(), count, source, n - 1, r.start, r.step);
                const std::vector<double> expected = ReferenceResample(source, count, n - 1, r.start, r.step);
                for (int32_t i = 0; i < out.size(); ++i)
                    ASSERT_NEAR(out[i], expected[i], 4e-6)
                        << BuildName(build) << " start=" << r.start << " step=" << r.step << " n=" << count
                        << " i=" << i;
                ASSERT_TRUE(out.GuardsIntact()) << BuildName(build) << " n=" << count;
            }
}

// Positions need not form a ramp: a group whose first and last index are a run apart but
// whose middle indices are not must still read each position's own neighbours.
TEST_P(MixResampleBuilds, InterpolationFollowsArbitraryPositions)
{
    const KernelBuild build = GetParam();
    using Interpolate = void (*)(const float*, float*, const int64_t*, int32_t);
    // Indexed by int(build), so the order must follow the values of KernelBuild.
    const Interpolate builds[] = {&kernel_sse2::InterpolateCubicAtPositions,
                                  &kernel_avx2::InterpolateCubicAtPositions,
                                  &kernel_avx512::InterpolateCubicAtPositions};
    const Interpolate interpolate = builds[int(build)];
    std::vector<float> store(40);
    for (int32_t i = 0; i < 40; ++i)
        store[i] = float((i * 7) % 11) - 5.0f;
    const float* source = store.data() + 1;
    // The first four indices, 0, 2, 2, 3, span 3 like the run 0, 1, 2, 3, yet the second one
    // differs from it. A kernel that compared only the ends would load the wrong neighbours there.
    // Adjacent source samples differ by 4 or 7, which makes such a slip far larger than the
    // tolerance.
    const int64_t indices[] = {0, 2, 2, 3, 10, 10, 16, 17, 5, 4, 3, 12, 20, 30, 1, 7};
    std::vector<int64_t> positions;
    for (int64_t k : indices)
        positions.push_back(k * kOne + kOne / 4);
    std::vector<float> out(positions.size());
    interpolate(source, out.data(), positions.data(), int32_t(positions.size()));
    for (size_t i = 0; i < positions.size(); ++i)
    {
        const float* q = source + indices[i];
        const double t = 0.25, a = q[-1], b = q[0], c = q[1], e = q[2];
        const double y = b + t * (c - a) / 2 + t * t * (a - 2.5 * b + 2 * c - 0.5 * e) +
                         t * t * t * (1.5 * (b - c) + 0.5 * (e - a));
        ASSERT_NEAR(out[i], y, 1e-5) << BuildName(build) << " i=" << i;
    }
}

TEST_P(MixResampleBuilds, StraightLinesAndSamplesComeBack)
{
    const KernelBuild build = GetParam();
    const int32_t n = 1200;
    std::vector<float> line(n + 1);
    // The cubic reproduces a straight line up to rounding, since its square and cube terms vanish
    // on equally spaced values. source[-1] has to lie on the line too, or the first interval would
    // bend.
    for (int32_t i = 0; i < n + 1; ++i)
        line[i] = 3.0f + 0.25f * float(i - 1);
    const float* source = line.data() + 1; // source[x] = 3 + x / 4, also at -1
    for (int32_t count : {5, 64, 333, 1024})
    {
        std::vector<float> out(count);
        ResampleCubic.Build(build)(out.data(), count, source, n - 1, 1.0, 0.5);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_NEAR(out[i], 3.0 + 0.25 * (1.0 + 0.5 * i), 2e-6 * out[i])
                << BuildName(build) << " i=" << i;
        ResampleCubic.Build(build)(out.data(), count, source, n - 1, 0.1, 0.73);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_NEAR(out[i], 3.0 + 0.25 * (0.1 + 0.73 * i), 2e-6 * out[i])
                << BuildName(build) << " i=" << i;
        // A fraction of 0 gives the sample itself.
        ResampleCubic.Build(build)(out.data(), count, source, n - 1, 1.0, 1.0);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(out[i], source[1 + i]) << BuildName(build) << " i=" << i;
    }
}

TEST_P(MixResampleBuilds, StopsOneIntervalBeforeTheLastReadableSample)
{
    const KernelBuild build = GetParam();
    // Twelve samples: the last counted position is 9, whose neighbours end at sample 11.
    std::vector<float> store(13);
    for (int32_t i = 0; i < 13; ++i)
        store[i] = float(10 + i);
    // The old content of -1 tells a written zero from an untouched entry: positions 0 to 9 give
    // samples, and the remaining six entries must be set to 0.
    std::vector<float> out(16, -1.0f);
    ResampleCubic.Build(build)(out.data(), 16, store.data() + 1, 11, 0.0, 1.0);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], i < 10 ? store[i + 1] : 0.0f) << BuildName(build) << " i=" << i;
}

// A caller that passes the true last index, with any start and step, never gets a read
// outside source[-1] ... source[lastReadable]: everything around is NaN, and a cubic that
// touched it would be NaN.
TEST_P(MixResampleBuilds, TrueLimitNeverReadsOutsideTheSource)
{
    const KernelBuild build = GetParam();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Besides ordinary ramps the rows hold a zero step, falling ramps, starts before the source,
    // NaN, and values far beyond 64-bit fixed point such as 1e300. For each of them the kernel
    // still has to write count finite values.
    const struct
    {
        double start, step;
    } ramps[] = {{0, 1},    {0.999, 1},   {0, 0.37},   {1.5, 2.5}, {0, 0},       {40, 0},
                 {-3.5, 1}, {-0.25, 0.5}, {60, -0.75}, {30, -1e9}, {0, 1e12},    {1e15, 1},
                 {nan, 1},  {0, nan},     {-1e300, 1}, {0, 1e300}, {63.9, 0.01}, {62.5, 0.5}};
    const int32_t n = 64, pad = 64;
    std::vector<float> store(pad + 1 + n + pad, std::numeric_limits<float>::quiet_NaN());
    float* source = store.data() + pad + 1;
    source[-1] = 0.0f;
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> dist(-1, 1);
    for (int32_t i = 0; i < n; ++i)
        source[i] = dist(rng);
    for (const auto& r : ramps)
        for (int32_t count : {1, 7, 100, 1500})
        {
            // Source values between -1 and 1 cannot give 5, so an entry that still holds it was
            // never written.
            std::vector<float> out(count, 5.0f);
            ResampleCubic.Build(build)(out.data(), count, source, n - 1, r.start, r.step);
            for (int32_t i = 0; i < count; ++i)
                ASSERT_TRUE(std::isfinite(out[i]) && out[i] != 5.0f)
                    << BuildName(build) << " start=" << r.start << " step=" << r.step << " n=" << count
                    << " i=" << i;
        }

    // The same with a source allocated to its exact size (the address sanitizer build sees any
    // read past it).
    std::vector<float> exact(n + 1);
    std::copy(source - 1, source + n, exact.begin());
    for (const auto& r : ramps)
    {
        std::vector<float> out(200);
        ResampleCubic.Build(build)(out.data(), 200, exact.data() + 1, n - 1, r.start, r.step);
    }
}

TEST_P(MixResampleBuilds, HeapPathAboveTheStackBlockGivesTheSameValues)
{
    const KernelBuild build = GetParam();
    const int32_t n = 1600;
    std::vector<float> store(n + 1);
    std::mt19937 rng(14);
    std::uniform_real_distribution<float> dist(-1, 1);
    for (float& v : store)
        v = dist(rng);
    const float* source = store.data() + 1;
    for (int32_t count : {1025, 2000})
    {
        // The step is exact in fixed point, so a second call that starts where the first
        // stack-sized call ended continues the same positions.
        const int32_t first = count == 2000 ? 1000 : 1024;
        std::vector<float> whole(count), parts(count);
        ResampleCubic.Build(build)(whole.data(), count, source, n - 1, 0.25, 0.75);
        ResampleCubic.Build(build)(parts.data(), first, source, n - 1, 0.25, 0.75);
        ResampleCubic.Build(build)(parts.data() + first, count - first, source, n - 1, 0.25 + first * 0.75,
                                   0.75);
        ASSERT_EQ(whole, parts) << BuildName(build) << " n=" << count;
    }
}
} // namespace
