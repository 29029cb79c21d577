#include "KernelTestSupport.h"

#include "kernels/vectorlib/VectorLib.h"
#include "kernels/vectorlib/VectorLibKernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace
{

using kerneltest::BuildName;
using kerneltest::Counts;
using kerneltest::Guarded;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Inputs with the values that tell builds apart: signed zeros, infinities, a NaN, denormals and
// the largest floats, among random ones.
void FillWithSpecials(Guarded<float>& x, std::mt19937& rng)
{
    x.FillRandom(rng, -4.0, 4.0);
    const float specials[] = {0.0f, -0.0f, kInf, -kInf, std::nanf(""), 1e-40f, -FLT_MAX, FLT_MAX};
    for (int32_t i = 0; i < x.size(); i += 3)
        x[i] = specials[(i / 3) % 8];
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The float-to-float kernels: every build, every count, out of place and in place, bit for bit
// against the plain expression.
struct FloatCase
{
    const char* name;
    std::function<void(KernelBuild, float* dst, const float* a, const float* b, int32_t n)> run;
    std::function<float(float a, float b)> reference;
};

KERNEL_BUILD_TEST_SUITE(VectorLibKernelsBuilds);

TEST_P(VectorLibKernelsBuilds, ArithmeticGivesThePlainResultInEveryBuild)
{
    const KernelBuild build = GetParam();
    const FloatCase cases[] = {
        {"Add",
         [](KernelBuild b, float* d, const float* x, const float* y, int32_t n) {
             VectorLibAdd.Build(b)(d, x, y, n);
         },
         [](float x, float y) { return x + y; }},
        {"Subtract",
         [](KernelBuild b, float* d, const float* x, const float* y, int32_t n) {
             VectorLibSubtract.Build(b)(d, x, y, n);
         },
         [](float x, float y) { return x - y; }},
        // In place by nature: out of place it runs on a copy. Level 0 keeps a -0 (it is not below).
        {"ThresholdBelow",
         [](KernelBuild b, float* d, const float* x, const float*, int32_t n) {
             if (d != x)
                 std::copy(x, x + std::max(n, 0), d);
             VectorLibThresholdBelow.Build(b)(d, 0.0f, n);
         },
         [](float x, float) { return x < 0.0f ? 0.0f : x; }},
        {"AddConstant",
         [](KernelBuild b, float* d, const float* x, const float*, int32_t n) {
             VectorLibAddConstant.Build(b)(d, x, -0.0f, n);
         },
         [](float x, float) { return x + -0.0f; }},
        // std::max's order; both ways round so that the specials meet either operand.
        {"ElementMaximum",
         [](KernelBuild b, float* d, const float* x, const float* y, int32_t n) {
             VectorLibElementMaximum.Build(b)(d, x, y, n);
         },
         [](float x, float y) { return x < y ? y : x; }},
        {"ElementMaximumSwapped",
         [](KernelBuild b, float* d, const float* x, const float* y, int32_t n) {
             VectorLibElementMaximum.Build(b)(d, y, x, n);
         },
         [](float x, float y) { return y < x ? x : y; }},
        {"Multiply",
         [](KernelBuild b, float* d, const float* x, const float* y, int32_t n) {
             VectorLibMultiply.Build(b)(d, x, y, n);
         },
         [](float x, float y) { return x * y; }},
        {"MultiplyConstant",
         [](KernelBuild b, float* d, const float* x, const float*, int32_t n) {
             VectorLibMultiplyConstant.Build(b)(d, x, -0.375f, n);
         },
         [](float x, float) { return x * -0.375f; }},
        {"Set",
         [](KernelBuild b, float* d, const float*, const float*, int32_t n) {
             VectorLibSet.Build(b)(d, -0.0f, n);
         },
         [](float, float) { return -0.0f; }},
    };
    std::mt19937 rng(11);
    for (const FloatCase& c : cases)
        for (int32_t count : Counts())
            for (bool inPlace : {false, true})
            {
                SCOPED_TRACE(BuildName(build) + " " + c.name + " count " + std::to_string(count) +
                             (inPlace ? " in place" : ""));
                Guarded<float> a(count, 1), b(count, 2), out(count, 3);
                FillWithSpecials(a, rng);
                b.FillRandom(rng, -3.0, 3.0);
                const std::vector<float> before(a.data(), a.data() + a.size());
                float* dst = inPlace ? a.data() : out.data();
                c.run(build, dst, a.data(), b.data(), count);
                for (int32_t i = 0; i < a.size(); ++i)
                    ASSERT_TRUE(SameBits(dst[i], c.reference(before[i], b[i])))
                        << i << ": " << before[i] << ", " << b[i] << " gave " << dst[i];
                ASSERT_TRUE(a.GuardsIntact() && out.GuardsIntact());
            }
}

// The complex multiply and the multiply by the conjugate: every build, every count of pairs,
// out of place and in place over either input, bit for bit against the plain pair expression
// (specials in both inputs).
TEST_P(VectorLibKernelsBuilds, ComplexMultiplyGivesThePlainResultInEveryBuild)
{
    struct PairCase
    {
        const char* name;
        const KernelSlot<void(float*, const float*, const float*, int32_t)>& kernel;
        bool conjugate;
    };
    const PairCase cases[] = {{"multiply", VectorLibComplexMultiply, false},
                              {"multiply conjugate", VectorLibComplexMultiplyConjugate, true}};
    const KernelBuild build = GetParam();
    std::mt19937 rng(13);
    for (const PairCase& c : cases)
        for (int32_t count : Counts())
            for (int target = 0; target < 3; ++target)
            {
                SCOPED_TRACE(BuildName(build) + " " + c.name + " count " + std::to_string(count) +
                             " target " + std::to_string(target));
                const int32_t floats = std::max(count, 0) * 2;
                // Pair-aligned destinations off every vector boundary (6 and 2 floats in): the
                // first pairs go one by one until the stores are aligned.
                Guarded<float> a(floats, 1), b(floats, 2), out(floats, 6);
                FillWithSpecials(a, rng);
                FillWithSpecials(b, rng);
                const std::vector<float> x(a.data(), a.data() + a.size()), y(b.data(), b.data() + b.size());
                float* dst = target == 0 ? out.data() : target == 1 ? a.data() : b.data();
                c.kernel.Build(build)(dst, a.data(), b.data(), count);
                for (int32_t k = 0; k < floats / 2; ++k)
                {
                    const float ar = x[size_t(2 * k)], ai = x[size_t(2 * k + 1)];
                    const float br = y[size_t(2 * k)], bi = y[size_t(2 * k + 1)];
                    const float rr = ar * br, ii = ai * bi, ri = ar * bi, ir = ai * br;
                    ASSERT_TRUE(SameBits(dst[2 * k], c.conjugate ? rr + ii : rr - ii)) << k;
                    ASSERT_TRUE(SameBits(dst[2 * k + 1], c.conjugate ? ir - ri : ri + ir)) << k;
                }
                ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact() && out.GuardsIntact());
            }
}

// The complex power and magnitude (pairs in, floats out): every build, every count, out of place
// and in place, bit for bit against the plain sum of the two rounded squares, and against the
// plain double square root for the magnitude, which matches hypot wherever a part is infinite.
TEST_P(VectorLibKernelsBuilds, ComplexPowerAndMagnitudeGiveThePlainResultInEveryBuild)
{
    struct PairsToFloatsCase
    {
        const char* name;
        const KernelSlot<void(float*, const float*, int32_t)>& kernel;
        std::function<float(float re, float im)> reference;
    };
    const PairsToFloatsCase cases[] = {
        {"power", VectorLibComplexPower,
         [](float re, float im) {
             const float rr = re * re, ii = im * im;
             return rr + ii;
         }},
        {"magnitude", VectorLibComplexMagnitude,
         [](float re, float im) {
             if (std::isinf(re) || std::isinf(im))
                 return float(std::hypot(double(re), double(im)));
             const double rr = double(re) * double(re), ii = double(im) * double(im);
             return float(std::sqrt(rr + ii));
         }},
    };
    const KernelBuild build = GetParam();
    std::mt19937 rng(17);
    for (const PairsToFloatsCase& c : cases)
        for (int32_t count : Counts())
            for (bool inPlace : {false, true})
            {
                SCOPED_TRACE(BuildName(build) + " " + c.name + " count " + std::to_string(count) +
                             (inPlace ? " in place" : ""));
                const int32_t pairs = std::max(count, 0);
                Guarded<float> z(2 * pairs, 1), out(pairs, 2);
                FillWithSpecials(z, rng);
                const std::vector<float> x(z.data(), z.data() + z.size());
                float* dst = inPlace ? z.data() : out.data();
                c.kernel.Build(build)(dst, z.data(), count);
                for (int32_t k = 0; k < pairs; ++k)
                {
                    const float re = x[size_t(2 * k)], im = x[size_t(2 * k + 1)];
                    ASSERT_TRUE(SameBits(dst[k], c.reference(re, im))) << k << ": " << re << ", " << im;
                }
                for (int32_t i = pairs; inPlace && i < 2 * pairs; ++i)
                    ASSERT_TRUE(SameBits(z[i], x[size_t(i)])) << "beyond the results: " << i;
                ASSERT_TRUE(z.GuardsIntact() && out.GuardsIntact());
            }
}

// The magnitude is the length hypot gives, rounded to float, over the whole float range: a
// table of pairs whose squares would overflow or vanish in float.
TEST(VectorLibKernels, ComplexMagnitudeMatchesHypotAcrossTheRange)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    std::uniform_int_distribution<int> exponent(-149, 127);
    std::vector<float> z(2 * 4096);
    for (float& v : z)
        v = std::ldexp(mantissa(rng), exponent(rng)) * (rng() & 1 ? -1.0f : 1.0f);
    const float edges[] = {FLT_MAX, FLT_MAX, 1e-45f, 1e-45f, 3e38f, 1e-30f, 0.0f, -0.0f, 3.0f, 4.0f};
    std::copy(std::begin(edges), std::end(edges), z.begin());
    std::vector<float> out(z.size() / 2);
    VectorComplexMagnitude(out.data(), z.data(), int32_t(out.size()));
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out[k], float(std::hypot(double(z[2 * k]), double(z[2 * k + 1]))))
            << k << ": " << z[2 * k] << ", " << z[2 * k + 1];
}

// The maximum: every build, every count, against the plain loop (NaNs skipped, the first of
// equal values kept), on random data with specials and on the cases that tell the order of
// equal zeros and the empty answer apart.
TEST_P(VectorLibKernelsBuilds, MaximumSkipsNaNsAndKeepsTheFirstOfEqualsInEveryBuild)
{
    const KernelBuild build = GetParam();
    const auto plain = [](const float* x, int32_t n) {
        bool any = false;
        float best = 0.0f;
        for (int32_t i = 0; i < n; ++i)
            if (x[i] == x[i] && (!any || x[i] > best))
            {
                best = x[i];
                any = true;
            }
        return best;
    };
    std::mt19937 rng(19);
    for (int32_t count : Counts())
    {
        SCOPED_TRACE(BuildName(build) + " count " + std::to_string(count));
        Guarded<float> x(count, 1);
        FillWithSpecials(x, rng);
        EXPECT_TRUE(SameBits(VectorLibMaximum.Build(build)(x.data(), count), plain(x.data(), count)));
        // Without the infinities and the largest floats, so that a random value is the maximum.
        for (int32_t i = 0; i < x.size(); ++i)
            if (std::isinf(x[i]) || std::fabs(x[i]) == FLT_MAX)
                x[i] = std::nanf("");
        EXPECT_TRUE(SameBits(VectorLibMaximum.Build(build)(x.data(), count), plain(x.data(), count)));
    }
    const float nan = std::nanf("");
    const struct
    {
        const char* name;
        std::vector<float> values;
        int32_t zeroAt; // where the values go in a run of 36 negatives (-1: on their own)
    } cases[] = {
        {"only NaNs", std::vector<float>(37, nan), -1},
        {"-0 first", {-0.0f, 0.0f}, 30},
        {"+0 first", {0.0f, -0.0f}, 30},
        {"-0 in the last vector, +0 after it", {-0.0f, 0.0f}, 31},
        {"-0 in the tail", {-0.0f}, 35},
        {"only -infinity", std::vector<float>(20, -kInf), -1},
        {"NaN then -infinity", {nan, -kInf}, -1},
    };
    for (const auto& c : cases)
    {
        std::vector<float> values = c.values;
        if (c.zeroAt >= 0)
        {
            std::vector<float> run(36, -1.0f);
            std::copy(values.begin(), values.end(), run.begin() + c.zeroAt);
            values = run;
        }
        const float got = VectorLibMaximum.Build(build)(values.data(), int32_t(values.size()));
        EXPECT_TRUE(SameBits(got, plain(values.data(), int32_t(values.size())))) << c.name << " gave " << got;
    }
}

// The pair multiply-add and the conjugate reverse (the power-of-two oversampler's spectral
// steps): every build, every count, bit for bit against the plain pair expressions; the
// multiply-add also with its output one of its inputs.
TEST_P(VectorLibKernelsBuilds, PairMultiplyAddAndConjugateReverseGiveThePlainResultInEveryBuild)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(29);
    auto product = [](const std::vector<float>& x, const std::vector<float>& y, size_t k, float& re,
                      float& im) {
        const float ar = x[2 * k], ai = x[2 * k + 1], br = y[2 * k], bi = y[2 * k + 1];
        const float pr = ar * br, qr = ai * bi, pi = ar * bi, qi = ai * br;
        re = pr - qr;
        im = pi + qi;
    };
    for (int32_t count : Counts())
        for (int target = 0; target < 2; ++target)
        {
            SCOPED_TRACE(BuildName(build) + " count " + std::to_string(count) + " target " +
                         std::to_string(target));
            const int32_t floats = std::max(count, 0) * 2;
            Guarded<float> a(floats, 1), b(floats, 2), c(floats, 3), d(floats, 4), out(floats, 6);
            for (Guarded<float>* g : {&a, &b, &c, &d, &out})
                FillWithSpecials(*g, rng);
            auto copy = [](Guarded<float>& g) { return std::vector<float>(g.data(), g.data() + g.size()); };
            const std::vector<float> va = copy(a), vb = copy(b), vc = copy(c), vd = copy(d),
                                     start = copy(out);
            float* dst = target == 0 ? out.data() : a.data();
            const std::vector<float>& before = target == 0 ? start : va;
            VectorLibComplexMultiplyAddPair.Build(build)(dst, a.data(), b.data(), c.data(), d.data(), count);
            for (size_t k = 0; k < size_t(floats / 2); ++k)
            {
                float abr, abi, cdr, cdi;
                product(va, vb, k, abr, abi);
                product(vc, vd, k, cdr, cdi);
                ASSERT_TRUE(SameBits(dst[2 * k], before[2 * k] + (abr + cdr))) << k;
                ASSERT_TRUE(SameBits(dst[2 * k + 1], before[2 * k + 1] + (abi + cdi))) << k;
            }
            VectorLibComplexConjugateReverse.Build(build)(out.data(), c.data(), count);
            for (int32_t k = 0; k < floats / 2; ++k)
            {
                ASSERT_TRUE(SameBits(out[2 * k], vc[size_t(2 * (count - 1 - k))])) << k;
                ASSERT_TRUE(SameBits(out[2 * k + 1], -vc[size_t(2 * (count - 1 - k) + 1)])) << k;
            }
            ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact() && c.GuardsIntact() && d.GuardsIntact() &&
                        out.GuardsIntact());
        }
}

TEST_P(VectorLibKernelsBuilds, ConversionsRoundAndSaturateInEveryBuild)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(5);
    for (int32_t count : Counts())
    {
        SCOPED_TRACE(BuildName(build) + " count " + std::to_string(count));
        Guarded<float> floats(count, 1), back(count, 2);
        Guarded<double> wide(count, 3);
        FillWithSpecials(floats, rng);
        VectorLibFloatToDouble.Build(build)(wide.data(), floats.data(), count);
        for (int32_t i = 0; i < floats.size(); ++i)
            ASSERT_TRUE(SameBits(float(wide[i]), floats[i]) && (std::isnan(wide[i]) || wide[i] == floats[i]))
                << i;

        // Values between floats round to nearest; beyond the largest float they saturate.
        const double doubles[] = {1.0 + 1e-9,
                                  -1e39,
                                  1e300,
                                  double(FLT_MAX) * 1.0000001,
                                  -std::numeric_limits<double>::infinity(),
                                  1e-50,
                                  std::nan("")};
        for (int32_t i = 0; i < wide.size(); i += 2)
            wide[i] = doubles[(i / 2) % 7];
        VectorLibDoubleToFloat.Build(build)(back.data(), wide.data(), count);
        for (int32_t i = 0; i < back.size(); ++i)
        {
            const double v = wide[i];
            const float expected = v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : float(v);
            ASSERT_TRUE(SameBits(back[i], expected)) << i << ": " << v << " gave " << back[i];
        }
        ASSERT_TRUE(wide.GuardsIntact() && back.GuardsIntact());
    }
}

// The exponential through the library: the vector exp within a few units in the last place,
// the limits as documented; the function binds the slot of this processor.
TEST(VectorLibKernels, ExponentialIsTheVectorExp)
{
    Guarded<float> x(1025, 1), y(1025, 2);
    for (int32_t i = 0; i < x.size(); ++i)
        x[i] = -87.0f + 174.0f * float(i) / float(x.size());
    const float specials[] = {0.0f, -0.0f, 1.0f, 88.0f, -88.0f, kInf, -kInf, std::nanf("")};
    for (int32_t i = 0; i < 8; ++i)
        x[i * 97] = specials[i];
    VectorExponential(y.data(), x.data(), x.size());
    EXPECT_EQ(VectorLibExponential.Bound(), VectorLibExponential.Build(CurrentKernelBuild()));
    for (int32_t i = 0; i < x.size(); ++i)
    {
        const float v = x[i];
        if (std::isnan(v))
            EXPECT_TRUE(std::isnan(y[i]));
        else if (std::fabs(v) >= 87.3f)
            EXPECT_EQ(y[i], v > 0 ? kInf : 0.0f) << v;
        else
            EXPECT_LE(kerneltest::UlpDistance(y[i], float(std::exp(double(v)))), 4) << v;
    }
    EXPECT_TRUE(x.GuardsIntact() && y.GuardsIntact());
}

// The logarithm through the library: the vector log within a few units in the last place,
// 0 and denormals give -infinity (audio runs with denormals as zero anyway), negatives NaN.
TEST(VectorLibKernels, NaturalLogIsTheVectorLog)
{
    Guarded<float> x(1025, 1), y(1025, 2);
    for (int32_t i = 0; i < x.size(); ++i)
        x[i] = float(std::pow(10.0, -30.0 + 60.0 * i / x.size()));
    const float specials[] = {0.0f, -0.0f, 1.0f, 1e-40f, -1.0f, kInf, -kInf, std::nanf("")};
    for (int32_t i = 0; i < 8; ++i)
        x[i * 97] = specials[i];
    VectorNaturalLog(y.data(), x.data(), x.size());
    EXPECT_EQ(VectorLibNaturalLog.Bound(), VectorLibNaturalLog.Build(CurrentKernelBuild()));
    for (int32_t i = 0; i < x.size(); ++i)
    {
        const float v = x[i];
        if (std::isnan(v) || v < 0)
            EXPECT_TRUE(std::isnan(y[i])) << v;
        else if (v < FLT_MIN)
            EXPECT_EQ(y[i], -kInf) << v;
        else
            EXPECT_LE(kerneltest::UlpDistance(y[i], float(std::log(double(v)))), 4) << v;
    }
    EXPECT_TRUE(x.GuardsIntact() && y.GuardsIntact());
}

// Processing in pieces gives the same bits as one call, in every build: the elements behind
// the last full vector take the vector path too.
TEST(VectorLibKernels, ExpAndLogDoNotDependOnBlockSplits)
{
    std::mt19937 rng(7);
    std::vector<float> x(1000);
    std::uniform_real_distribution<float> u(-20.0f, 20.0f);
    for (float& v : x)
        v = u(rng);
    using Kernel = void (*)(float*, const float*, int32_t);
    for (KernelBuild build : kerneltest::RunnableBuilds())
        for (Kernel kernel : {VectorLibExponential.Build(build), VectorLibNaturalLog.Build(build)})
        {
            std::vector<float> input = x;
            if (kernel == VectorLibNaturalLog.Build(build))
                for (float& v : input)
                    v = std::fabs(v) + 1e-3f;
            std::vector<float> whole(x.size()), pieces(x.size());
            kernel(whole.data(), input.data(), int32_t(input.size()));
            std::uniform_int_distribution<int32_t> length(1, 37);
            for (size_t at = 0; at < input.size();)
            {
                const int32_t n = std::min<int32_t>(length(rng), int32_t(input.size() - at));
                kernel(pieces.data() + at, input.data() + at, n);
                at += size_t(n);
            }
            ASSERT_EQ(std::memcmp(whole.data(), pieces.data(), whole.size() * sizeof(float)), 0)
                << BuildName(build);
        }
}

// The library's special cases around the slots: multiplying in place by exactly 0 clears
// infinities and NaNs, by exactly 1 leaves the data alone.
TEST(VectorLibKernels, MultiplyConstantInPlaceSpecialFactors)
{
    float data[20];
    for (int i = 0; i < 20; ++i)
        data[i] = i % 3 == 0 ? kInf : i % 3 == 1 ? std::nanf("") : float(i);
    VectorMultiplyConstantInPlace(data, 1.0f, 20);
    EXPECT_EQ(data[0], kInf);
    EXPECT_TRUE(std::isnan(data[1]));
    VectorMultiplyConstantInPlace(data, 2.0f, 20);
    EXPECT_EQ(data[2], 4.0f);
    VectorMultiplyConstantInPlace(data, 0.0f, 20);
    for (float v : data)
        EXPECT_EQ(v, 0.0f);
}

} // namespace
