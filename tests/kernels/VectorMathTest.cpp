/*
 * Checks the vector exp, log, pow, sin, cos and floor kernels of the build under test against the
 * standard library, and against fixed results at the edges of their ranges. Each test turns its
 * build parameter into a table of function pointers with For, so one test body serves all builds.
 * Random inputs come from Uniform with a fixed seed, and Apply runs the one-argument kernels.
 * Input counts stay multiples of 16, which is why short lists of edge cases are padded before use.
 */
#include "KernelTestSupport.h"

#include "kernels/common/VectorMathBlocks.h"

#include <cmath>
#include <limits>

namespace
{

using kerneltest::BuildName;
using kerneltest::UlpDistance;

// One build's kernels behind common signatures: output first, then input, then element count. For
// fills it by position, so the member order here must match the order of its initialiser lists.
struct MathBuild
{
    void (*exp)(float*, const float*, int32_t);
    void (*log)(float*, const float*, int32_t);
    void (*pow)(float*, const float*, const float*, int32_t);
    void (*sin)(float*, const float*, int32_t);
    void (*cos)(float*, const float*, int32_t);
    void (*floor)(float*, const float*, int32_t);
};

MathBuild For(KernelBuild build)
{
    switch (build)
    {
    case KernelBuild::SSE2:
        return {kernel_sse2::VectorExpBlocks, kernel_sse2::VectorLogBlocks, kernel_sse2::VectorPowBlocks,
                kernel_sse2::VectorSinBlocks, kernel_sse2::VectorCosBlocks, kernel_sse2::VectorFloorBlocks};
    case KernelBuild::AVX2:
        return {kernel_avx2::VectorExpBlocks, kernel_avx2::VectorLogBlocks, kernel_avx2::VectorPowBlocks,
                kernel_avx2::VectorSinBlocks, kernel_avx2::VectorCosBlocks, kernel_avx2::VectorFloorBlocks};
    // AVX-512 is the fallback, so a newly added enumerator without its own case would silently run
    // these kernels.
    default:
        return {kernel_avx512::VectorExpBlocks, kernel_avx512::VectorLogBlocks,
                kernel_avx512::VectorPowBlocks, kernel_avx512::VectorSinBlocks,
                kernel_avx512::VectorCosBlocks, kernel_avx512::VectorFloorBlocks};
    }
}

// Runs a whole-vector count (a multiple of 16 lanes), so no element takes the library path.
std::vector<float> Apply(void (*f)(float*, const float*, int32_t), const std::vector<float>& x)
{
    // The kernel writes through a raw pointer, so the output must have its full size before the
    // call.
    std::vector<float> out(x.size());
    f(out.data(), x.data(), int32_t(x.size()));
    return out;
}

// Draws in double and narrows to float, so a value may round onto hi itself. A different seed per
// call keeps the input sets independent of one another.
std::vector<float> Uniform(double lo, double hi, size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v)
        x = float(dist(rng));
    return v;
}

} // namespace

KERNEL_BUILD_TEST_SUITE(VectorMath);

TEST_P(VectorMath, ExpLogPowWithinAFewUlpsOfDoubleReference)
{
    const KernelBuild build = GetParam();
    SCOPED_TRACE(BuildName(build));
    const MathBuild m = For(build);
    // Within ±87 the result stays a normal float, from about 1.6e-38 to 6.1e37, and clear of the
    // cutoffs checked in SpecialValues.
    const std::vector<float> ex = Uniform(-87.0, 87.0, 4096, 1);
    const std::vector<float> e = Apply(m.exp, ex);
    for (size_t i = 0; i < ex.size(); ++i)
        ASSERT_LE(UlpDistance(e[i], float(std::exp(double(ex[i])))), 3) << ex[i];

    std::vector<float> lx = Uniform(1e-30, 1e6, 4096, 2);
    // A uniform draw up to 1e6 almost never lands near 1, where the logarithm changes sign, so a
    // second set covers that region.
    const std::vector<float> small = Uniform(0.5, 2.0, 4096, 3);
    lx.insert(lx.end(), small.begin(), small.end());
    const std::vector<float> l = Apply(m.log, lx);
    for (size_t i = 0; i < lx.size(); ++i)
    {
        const double want = std::log(double(lx[i]));
        // Near 1 the result is tiny: measure against the magnitude of ln(1 + f) terms.
        ASSERT_TRUE(UlpDistance(l[i], float(want)) <= 3 || std::fabs(l[i] - want) < 1e-7) << lx[i];
    }

    // Bases in 0 to 1 with exponents of at least 1 keep the powers between 0 and 1, so none can
    // overflow.
    const std::vector<float> px = Uniform(0.0, 1.0, 4096, 4), py = Uniform(1.0, 8.0, 4096, 5);
    std::vector<float> p(px.size());
    m.pow(p.data(), px.data(), py.data(), int32_t(px.size()));
    for (size_t i = 0; i < px.size(); ++i)
    {
        const double want = std::pow(double(px[i]), double(py[i]));
        // exp(y ln x) amplifies the rounding of y ln x by its magnitude (up to two ulps of the
        // result per unit of the argument).
        const double amplification = std::fabs(double(py[i]) * std::log(double(px[i])));
        // Skips results near or below the smallest normal float, about 1.18e-38. It also skips a
        // base of 0, whose infinite amplification could not be converted to an integer below.
        if (want > 1.2e-38)
        {
            // For 0.5^8 the amplification is 8 x 0.693 = 5.55, so the limit is 4 + 11 = 15 ulps.
            ASSERT_LE(UlpDistance(p[i], float(want)), 4 + int64_t(2.0 * amplification))
                << px[i] << "^" << py[i];
        }
    }
}

TEST_P(VectorMath, SpecialValues)
{
    const KernelBuild build = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SCOPED_TRACE(BuildName(build));
    const MathBuild m = For(build);
    std::vector<float> ex = {0.0f, 87.3f, 88.0f, -87.3f, inf, -inf, nan, -100.0f, 1.0f};
    // Fills the vector up to 16 lanes; the padding results are not checked.
    ex.resize(16, 0.0f);
    const std::vector<float> e = Apply(m.exp, ex);
    EXPECT_EQ(e[0], 1.0f);
    // The kernel saturates before float does: e^87.3 is about 8.2e37 and would still fit, yet
    // infinity is expected. Likewise -87.3 must give exactly 0.
    EXPECT_EQ(e[1], inf);
    EXPECT_EQ(e[2], inf);
    EXPECT_EQ(e[3], 0.0f);
    EXPECT_EQ(e[4], inf);
    EXPECT_EQ(e[5], 0.0f);
    EXPECT_TRUE(std::isnan(e[6]));
    EXPECT_EQ(e[7], 0.0f);
    EXPECT_LE(UlpDistance(e[8], 2.7182817f), 1);

    std::vector<float> lx = {1.0f, 8.0f, 0.0f, -0.0f, 1e-40f, -1e-40f, -1.0f, -inf, inf, nan};
    lx.resize(16, 1.0f);
    const std::vector<float> l = Apply(m.log, lx);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(l[1], 2.07944155f);
    EXPECT_EQ(l[2], -inf);
    EXPECT_EQ(l[3], -inf);
    // 1e-40 is subnormal and counts as zero. Its negative does too, giving minus infinity where -1
    // gives NaN.
    EXPECT_EQ(l[4], -inf);
    EXPECT_EQ(l[5], -inf);
    EXPECT_TRUE(std::isnan(l[6]));
    EXPECT_TRUE(std::isnan(l[7]));
    EXPECT_EQ(l[8], inf);
    EXPECT_TRUE(std::isnan(l[9]));

    std::vector<float> px(16, 0.5f), py(16, 2.0f), p(16);
    // Seen as exp(y ln x), 0^3 is exp(-inf) = 0 and 1^8 is exp(0) = 1, so both must be exact.
    px[0] = 0.0f, py[0] = 3.0f;
    px[1] = 1.0f, py[1] = 8.0f;
    m.pow(p.data(), px.data(), py.data(), 16);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 1.0f);
    EXPECT_LE(UlpDistance(p[2], 0.25f), 2);
}

TEST_P(VectorMath, SinCosWithinAFewUlpsOverThePhaseRange)
{
    const KernelBuild build = GetParam();
    SCOPED_TRACE(BuildName(build));
    const MathBuild m = For(build);
    // Twenty full turns in either direction, about ±125.7.
    const std::vector<float> x = Uniform(-40 * M_PI, 40 * M_PI, 8192, 6);
    const std::vector<float> s = Apply(m.sin, x), c = Apply(m.cos, x);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Absolute error against values of magnitude up to 1: a few ulps of 1.
        ASSERT_NEAR(s[i], std::sin(double(x[i])), 3e-7) << x[i];
        // 3e-7 is about 2.5 times the float spacing at 1 (1.19e-7). An ulp distance would be far
        // stricter near the zero crossings.
        ASSERT_NEAR(c[i], std::cos(double(x[i])), 3e-7) << x[i];
    }
    std::vector<float> special = {0.0f,
                                  float(M_PI / 2),
                                  float(M_PI),
                                  -float(M_PI / 2),
                                  std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()};
    special.resize(16, 0.0f);
    const std::vector<float> ss = Apply(m.sin, special), cc = Apply(m.cos, special);
    EXPECT_EQ(ss[0], 0.0f);
    EXPECT_EQ(cc[0], 1.0f);
    // Exact comparison works at the peaks, where the curve is flat. At the crossings it would not:
    // float(M_PI / 2) is slightly off, and its true cosine is about -4.4e-8.
    EXPECT_EQ(ss[1], 1.0f);
    EXPECT_EQ(ss[3], -1.0f);
    EXPECT_EQ(cc[2], -1.0f);
    EXPECT_TRUE(std::isnan(ss[4]) && std::isnan(cc[4]) && std::isnan(ss[5]) && std::isnan(cc[5]));
    // A finite angle beyond the reduction's range gives sin 0 and cos 1.
    std::vector<float> huge(16, 3e9f);
    EXPECT_EQ(Apply(m.sin, huge)[0], 0.0f);
    EXPECT_EQ(Apply(m.cos, huge)[0], 1.0f);
}

TEST_P(VectorMath, FloorEqualsTheLibraryFloor)
{
    const KernelBuild build = GetParam();
    std::vector<float> x = Uniform(-1e4, 1e4, 4096, 7);
    // Exactly 16 values, so the total of 4112 is still a multiple of 16. 8388607.5 is the largest
    // float with a fractional part; the larger magnitudes are already whole and must come back
    // unchanged.
    const float specials[] = {
        -0.0f,      0.0f,        -0.25f, -1e-10f, 2.75f,
        8388607.5f, -8388607.5f, 1e20f,  -1e20f,  std::numeric_limits<float>::infinity(),
        -1.0f,      1.0f,        -3.0f,  0.5f,    -0.5f,
        16777216.0f};
    x.insert(x.begin(), std::begin(specials), std::end(specials));
    const std::vector<float> f = Apply(For(build).floor, x);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float want = std::floor(x[i]);
        // Compares bits because == treats -0.0 and 0.0 as equal, and the floor of -0.0 must keep
        // its sign.
        ASSERT_EQ(0, std::memcmp(&f[i], &want, 4)) << BuildName(build) << " " << x[i];
    }
}
