/*
 * Runs the pan mix kernels of each tested build and compares their two output channels with
 * results worked out in double. CallPan turns a PanCase into the matching kernel call, and
 * ReferenceGains turns the same PanCase into four numbers m, with out0 = m[0] A + m[1] B and out1
 * = m[2] A + m[3] B for input samples A and B. Some tests sweep cases, lengths, modes and layouts
 * against that reference; others use tables and exact values that do not pass through it. A new
 * kernel variant needs a Pan value, a branch in CallPan and its law in ReferenceGains.
 */
#include "KernelTestSupport.h"

#include "kernels/mix/MixKernels.h"

#include <cmath>

namespace
{
using kerneltest::BuildName;
using kerneltest::Guarded;

enum class Pan
{
    Plain,
    Ramped,
    EdgeGain,
    EdgeGainRamped,
    Width
};

// One parameter set for whichever kernel the case names. The tables fill it by position, so the
// order of the fields matters. Fields that a kernel does not take are ignored by CallPan and
// ReferenceGains; the tables give them neutral values: step 0, edge 1 and width 1.
struct PanCase
{
    const char* name;
    Pan kernel;
    float gain, gainStep, balance, balanceStep, edge, edgeStep, width;
};

// add is 0 to overwrite the outputs and 1 to add to them. gains holds one factor per sample for
// both inputs, or is null for none. A step set on a case without a ramp has no effect.
void CallPan(KernelBuild build, const PanCase& c, float* out0, float* out1, const float* in0,
             const float* in1, int32_t count, uint8_t add, const float* gains)
{
    switch (c.kernel)
    {
    case Pan::Plain:
        PanMix.Build(build)(out0, out1, in0, in1, count, c.gain, c.balance, add, gains);
        break;
    case Pan::Ramped:
        PanMixRamped.Build(build)(out0, out1, in0, in1, count, c.gain, c.gainStep, c.balance, c.balanceStep,
                                  add, gains);
        break;
    case Pan::EdgeGain:
        PanMixEdgeGain.Build(build)(out0, out1, in0, in1, count, c.gain, c.balance, c.edge, add, gains);
        break;
    case Pan::EdgeGainRamped:
        PanMixEdgeGainRamped.Build(build)(out0, out1, in0, in1, count, c.gain, c.gainStep, c.balance,
                                          c.balanceStep, c.edge, c.edgeStep, add, gains);
        break;
    case Pan::Width:
        PanMixWidth.Build(build)(out0, out1, in0, in1, count, c.gain, c.balance, c.width, add, gains);
        break;
    }
}

// The four coefficients of sample i in double, from the balance table, the edge gain and the
// width matrix.
void ReferenceGains(const PanCase& c, int32_t i, double m[4])
{
    // Sample i has the value start + i * step, so sample 0 still has the start value. The steps
    // are widened to double before the product, which keeps the rounding of a float running sum
    // out of the reference.
    const bool ramped = c.kernel == Pan::Ramped || c.kernel == Pan::EdgeGainRamped;
    const double g = c.gain + (ramped ? i * double(c.gainStep) : 0.0);
    const double b = c.balance + (ramped ? i * double(c.balanceStep) : 0.0);
    const double e = c.edge + (c.kernel == Pan::EdgeGainRamped ? i * double(c.edgeStep) : 0.0);
    // The balance moves a share |b| of one input across to the other output, which keeps its own
    // input in full. With g = 0.5 and b = 0.25 this gives ll = 0.375, rl = 0.125 and rr = 0.5;
    // with b = -0.25 it gives ll = 0.5, lr = 0.125 and rr = 0.375.
    double ll = g, lr = 0, rl = 0, rr = g;
    if (b >= 0)
    {
        ll = (1 - b) * g;
        rl = b * g;
    }
    else
    {
        lr = -b * g;
        rr = (1 + b) * g;
    }
    // The edge law goes linearly from 1 at the centre to e at full balance on either side and
    // scales all four coefficients. With e = 2 and b = -0.5, k is 1.5, so g = 1 gives ll = 1.5, lr
    // = 0.75 and rr = 0.75.
    double k = 1;
    if (c.kernel == Pan::EdgeGain || c.kernel == Pan::EdgeGainRamped)
        k = (e - 1) * std::fabs(b) + 1;
    if (c.kernel == Pan::Width)
    {
        // y makes w0 * w0 + w1 * w1 equal 1 at every width. Width 1 gives y = 0.5, w0 = 0 and w1 =
        // 1, which leaves the channels alone; width 0 gives two equal weights of sqrt(0.5), and
        // width -1 swaps the channels.
        const double y = 1 / std::sqrt(2 * (1 + double(c.width) * c.width));
        const double w0 = y * (1 - c.width), w1 = y * (1 + c.width);
        // The width matrix acts on the inputs first and the balance on its result. The order
        // matters: with width 0, g = 1 and b = 0.5, out1 gets three times the level of out0, while
        // the reverse order would make both outputs the same.
        m[0] = ll * w1 + lr * w0;
        m[1] = ll * w0 + lr * w1;
        m[2] = rl * w1 + rr * w0;
        m[3] = rl * w0 + rr * w1;
        return;
    }
    m[0] = ll * k;
    m[1] = lr * k;
    m[2] = rl * k;
    m[3] = rr * k;
}

// Ramps with dyadic steps accumulate exactly in float, so the reference needs no slack for
// the running sums; a wrong restart of a ramp in the remainder shows at once.
const PanCase kCases[] = {
    {"plain right", Pan::Plain, 0.8f, 0, 0.3f, 0, 1, 0, 1},
    {"plain left", Pan::Plain, 1.25f, 0, -0.7f, 0, 1, 0, 1},
    {"ramp across centre", Pan::Ramped, 0.5f, 1.0f / 4096, -0.5f, 1.0f / 1024, 1, 0, 1},
    {"ramp early crossing", Pan::Ramped, 1.0f, -1.0f / 8192, -3.0f / 256, 1.0f / 256, 1, 0, 1},
    {"edge gain", Pan::EdgeGain, 0.9f, 0, -0.6f, 0, 0.5f, 0, 1},
    {"edge gain above one", Pan::EdgeGain, 0.9f, 0, 0.45f, 0, 1.8f, 0, 1},
    {"edge gain ramp", Pan::EdgeGainRamped, 0.5f, 1.0f / 4096, -0.5f, 1.0f / 1024, 0.5f, 1.0f / 2048, 1},
    {"width wide", Pan::Width, 0.7f, 0, 0.2f, 0, 1, 0, 1.6f},
    {"width narrow", Pan::Width, 1.1f, 0, -0.35f, 0, 1, 0, 0.4f},
};

// InPlace passes the input buffers as outputs, so a kernel must read both inputs of a sample
// before it writes either output, since each output can depend on both.
enum class Layout
{
    Separate,
    Misaligned,
    InPlace
};

KERNEL_BUILD_TEST_SUITE(MixPan);

TEST_P(MixPan, EveryBuildMatchesTheReferenceOverCountsModesAndLayouts)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(11);
    for (const PanCase& c : kCases)
        for (int32_t count : kerneltest::Counts())
            for (int mode = 0; mode < 4; ++mode)
                for (Layout layout : {Layout::Separate, Layout::Misaligned, Layout::InPlace})
                {
                    // The low bit of mode selects adding and the next bit the per-sample gains, so
                    // modes 0 to 3 cover the four combinations.
                    const uint8_t add = mode & 1;
                    const bool weighted = mode & 2;
                    const int32_t shift = layout == Layout::Misaligned ? 3 : 0;
                    Guarded<float> in0(count, 1 + shift), in1(count, 2), out0(count, shift), out1(count, 1),
                        gains(count, 3);
                    in0.FillRandom(rng);
                    in1.FillRandom(rng);
                    out0.FillRandom(rng);
                    out1.FillRandom(rng);
                    gains.FillRandom(rng, 0.0, 2.0);
                    const std::vector<float> a(in0.data(), in0.data() + in0.size());
                    const std::vector<float> b(in1.data(), in1.data() + in1.size());
                    std::vector<float> prev0(out0.data(), out0.data() + out0.size());
                    std::vector<float> prev1(out1.data(), out1.data() + out1.size());
                    float* o0 = out0.data();
                    float* o1 = out1.data();
                    if (layout == Layout::InPlace)
                    {
                        o0 = in0.data();
                        o1 = in1.data();
                        // In place the output buffers start with the input samples, so in add mode
                        // those are the values added to, not the ones in out0 and out1.
                        prev0 = a;
                        prev1 = b;
                    }
                    CallPan(build, c, o0, o1, in0.data(), in1.data(), count, add,
                            weighted ? gains.data() : nullptr);
                    const double tolerance = c.kernel == Pan::Width ? 2e-6 : 6e-7;
                    for (int32_t i = 0; i < (count > 0 ? count : 0); ++i)
                    {
                        double m[4];
                        ReferenceGains(c, i, m);
                        const double w = weighted ? gains[i] : 1.0;
                        const double A = a[i] * w, B = b[i] * w;
                        const double p0 = add ? prev0[i] : 0.0, p1 = add ? prev1[i] : 0.0;
                        const double e0 = p0 + m[0] * A + m[1] * B, e1 = p1 + m[2] * A + m[3] * B;
                        // The error bound scales with the sizes of the terms and not with their
                        // sum. Where terms nearly cancel, the sum is close to 0 while the rounding
                        // error left by each term is not. The extra 1e-30 keeps the bound above 0
                        // when all terms are 0.
                        const double s0 = std::fabs(p0) + std::fabs(m[0] * A) + std::fabs(m[1] * B);
                        const double s1 = std::fabs(p1) + std::fabs(m[2] * A) + std::fabs(m[3] * B);
                        ASSERT_NEAR(o0[i], e0, tolerance * s0 + 1e-30)
                            << c.name << ' ' << BuildName(build) << " n=" << count << " i=" << i
                            << " mode=" << mode;
                        ASSERT_NEAR(o1[i], e1, tolerance * s1 + 1e-30)
                            << c.name << ' ' << BuildName(build) << " n=" << count << " i=" << i
                            << " mode=" << mode;
                    }
                    // A count of 0 or less must leave the output as it was. In place the kernel
                    // does not get out0, so comparing it would prove nothing.
                    if (count <= 0 && layout != Layout::InPlace)
                    {
                        ASSERT_EQ(std::vector<float>(out0.data(), out0.data() + out0.size()), prev0);
                    }
                    ASSERT_TRUE(in0.GuardsIntact() && in1.GuardsIntact() && out0.GuardsIntact() &&
                                out1.GuardsIntact())
                        << c.name << ' ' << BuildName(build) << " n=" << count;
                }
}

// Outputs as multiples of the inputs: out0 = p A + q B, out1 = r A + s B.
struct Expectation
{
    const char* name;
    PanCase call;
    // Passes in0 as both inputs. Then A equals B, p and r hold the sums of their rows, and q and s
    // are 0: balance 0.25 with gain 0.5 gives p = 0.375 and r = 0.125 + 0.5 = 0.625.
    bool mono;
    double p, q, r, s;
};

TEST_P(MixPan, BalanceLawsAndWidthsAsTables)
{
    const KernelBuild build = GetParam();
    const double h = std::sqrt(0.5);
    const double w2 = 1 / std::sqrt(10.0); // width 2: rows (3, -1) / sqrt(10)
    const Expectation table[] = {
        {"centre copies", {"", Pan::Plain, 1, 0, 0, 0, 1, 0, 1}, false, 1, 0, 0, 1},
        {"full right", {"", Pan::Plain, 0.5f, 0, 1, 0, 1, 0, 1}, false, 0, 0, 0.5, 0.5},
        {"full left", {"", Pan::Plain, 0.5f, 0, -1, 0, 1, 0, 1}, false, 0.5, 0.5, 0, 0},
        {"mono right", {"", Pan::Plain, 0.5f, 0, 0.25f, 0, 1, 0, 1}, true, 0.375, 0, 0.625, 0},
        {"mono left", {"", Pan::Plain, 0.5f, 0, -0.25f, 0, 1, 0, 1}, true, 0.625, 0, 0.375, 0},
        {"law at full right", {"", Pan::EdgeGain, 1, 0, 1, 0, 0.5f, 0, 1}, false, 0, 0, 0.5, 0.5},
        {"law at full left", {"", Pan::EdgeGain, 2, 0, -1, 0, 0.25f, 0, 1}, false, 0.5, 0.5, 0, 0},
        {"law halfway", {"", Pan::EdgeGain, 1, 0, -0.5f, 0, 2, 0, 1}, false, 1.5, 0.75, 0, 0.75},
        {"law neutral", {"", Pan::EdgeGain, 0.75f, 0, 0.5f, 0, 1, 0, 1}, false, 0.375, 0, 0.375, 0.75},
        {"width identity", {"", Pan::Width, 1, 0, 0, 0, 1, 0, 1}, false, 1, 0, 0, 1},
        {"width exchange", {"", Pan::Width, 1, 0, 0, 0, 1, 0, -1}, false, 0, 1, 1, 0},
        {"width mono", {"", Pan::Width, 1, 0, 0, 0, 1, 0, 0}, false, h, h, h, h},
        {"width wider", {"", Pan::Width, 1, 0, 0, 0, 1, 0, 2}, false, 3 * w2, -w2, -w2, 3 * w2},
        {"width mono then right",
         {"", Pan::Width, 1, 0, 0.5f, 0, 1, 0, 0},
         false,
         0.5 * h,
         0.5 * h,
         1.5 * h,
         1.5 * h},
    };
    std::mt19937 rng(5);
    // 37 is no multiple of 4, 8 or 16, so a kernel that works in groups of such a size also has to
    // handle a remainder.
    const int32_t n = 37;
    for (const Expectation& t : table)
    {
        Guarded<float> in0(n), in1(n), out0(n), out1(n);
        in0.FillRandom(rng);
        in1.FillRandom(rng);
        const float* second = t.mono ? in0.data() : in1.data();
        CallPan(build, t.call, out0.data(), out1.data(), in0.data(), second, n, 0, nullptr);
        for (int32_t i = 0; i < n; ++i)
        {
            const double A = in0[i], B = second[i];
            // The width's reciprocal square root estimate is good to a few parts in 10^7.
            const double tolerance = t.call.kernel == Pan::Width ? 1e-6 : 2e-7;
            ASSERT_NEAR(out0[i], t.p * A + t.q * B, tolerance)
                << t.name << ' ' << BuildName(build) << " i=" << i;
            ASSERT_NEAR(out1[i], t.r * A + t.s * B, tolerance)
                << t.name << ' ' << BuildName(build) << " i=" << i;
        }
    }
}

TEST_P(MixPan, ExactCasesHoldBitForBit)
{
    const KernelBuild build = GetParam();
    const int32_t n = 45;
    std::mt19937 rng(9);
    Guarded<float> in0(n), in1(n), out0(n), out1(n), ref0(n), ref1(n), gains(n);
    in0.FillRandom(rng);
    in1.FillRandom(rng);
    gains.FillRandom(rng);
    // Gain 1 at the centre copies; full balance leaves exact zeros on the far side.
    PanMix.Build(build)(out0.data(), out1.data(), in0.data(), in1.data(), n, 1.0f, 0.0f, 0, nullptr);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_TRUE(out0[i] == in0[i] && out1[i] == in1[i]) << BuildName(build) << " i=" << i;
    PanMix.Build(build)(out0.data(), out1.data(), in0.data(), in1.data(), n, 0.7f, 1.0f, 0, nullptr);
    // The comparison also accepts -0, which 0 times a negative sample gives.
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(out0[i], 0.0f) << BuildName(build);

    // An edge gain of 1 is the plain kernel, bit for bit, in every mode.
    for (uint8_t add : {0, 1})
        for (const float* w : {static_cast<const float*>(nullptr), static_cast<const float*>(gains.data())})
        {
            for (int32_t i = 0; i < n; ++i)
                out0[i] = ref0[i] = 0.25f, out1[i] = ref1[i] = -0.5f;
            PanMix.Build(build)(ref0.data(), ref1.data(), in0.data(), in1.data(), n, 0.6f, -0.3f, add, w);
            PanMixEdgeGain.Build(build)(out0.data(), out1.data(), in0.data(), in1.data(), n, 0.6f, -0.3f,
                                        1.0f, add, w);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_TRUE(out0[i] == ref0[i] && out1[i] == ref1[i]) << BuildName(build) << " i=" << i;
        }

    // Adding with every gain 0 leaves the outputs as they were.
    for (int32_t i = 0; i < n; ++i)
        out0[i] = ref0[i] = float(i), out1[i] = ref1[i] = -float(i);
    // The balance still ramps from 0.4 to 0.84 here, but with gain and gain step 0 each
    // coefficient is 0 whatever the balance.
    PanMixRamped.Build(build)(out0.data(), out1.data(), in0.data(), in1.data(), n, 0.0f, 0.0f, 0.4f, 0.01f, 1,
                              nullptr);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_TRUE(out0[i] == ref0[i] && out1[i] == ref1[i]) << BuildName(build);
}

TEST_P(MixPan, NonFiniteInputReachesBothOutputs)
{
    const KernelBuild build = GetParam();
    for (int32_t n : {3, 40})
    {
        std::vector<float> in0(n, 1.0f), in1(n, 1.0f), out0(n), out1(n);
        in0[n - 1] = NAN;
        // At balance 1 the coefficient from in0 to out0 is 0, but 0 times NaN is NaN, so out0
        // shows it only if the kernel multiplies and does not skip a zero coefficient. For n = 3
        // the NaN lies in a remainder shorter than a group of 4; for n = 40 it closes a full group
        // of 4 or 8.
        PanMix.Build(build)(out0.data(), out1.data(), in0.data(), in1.data(), n, 1.0f, 1.0f, 0, nullptr);
        EXPECT_TRUE(std::isnan(out0[n - 1]) && std::isnan(out1[n - 1])) << BuildName(build) << " n=" << n;
    }
}

// Ramps whose steps do not add exactly still follow start + i step closely over a long block,
// and the builds agree with each other.
TEST_P(MixPan, InexactRampsStayCloseAcrossBuilds)
{
    const int32_t n = 1000;
    std::mt19937 rng(3);
    Guarded<float> in0(n), in1(n);
    in0.FillRandom(rng);
    in1.FillRandom(rng);
    std::vector<std::vector<float>> results;
    for (KernelBuild build : kerneltest::BaselineThen(GetParam()))
    {
        std::vector<float> out0(n), out1(n);
        // Over the block the balance runs from -0.9 to about 0.998 and changes sign between
        // samples 473 and 474, so both branches of the balance law are covered. The case below
        // repeats these numbers for the reference, and the two must be changed together.
        PanMixEdgeGainRamped.Build(build)(out0.data(), out1.data(), in0.data(), in1.data(), n, 0.3f, 0.0007f,
                                          -0.9f, 0.0019f, 1.3f, -0.0003f, 0, nullptr);
        const PanCase c = {"", Pan::EdgeGainRamped, 0.3f, 0.0007f, -0.9f, 0.0019f, 1.3f, -0.0003f, 1};
        for (int32_t i = 0; i < n; ++i)
        {
            double m[4];
            ReferenceGains(c, i, m);
            ASSERT_NEAR(out0[i], m[0] * in0[i] + m[1] * in1[i], 2e-5) << BuildName(build) << " i=" << i;
            ASSERT_NEAR(out1[i], m[2] * in0[i] + m[3] * in1[i], 2e-5) << BuildName(build) << " i=" << i;
        }
        results.push_back(out0);
    }
    // Two results that each lie within 2e-5 of the reference are at most 4e-5 apart.
    for (size_t b = 1; b < results.size(); ++b)
        for (int32_t i = 0; i < n; ++i)
            ASSERT_NEAR(results[b][i], results[0][i], 4e-5) << i;
}
} // namespace
