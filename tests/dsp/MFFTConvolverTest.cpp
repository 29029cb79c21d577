#include "dsp/spectral/MFFTConvolver.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

TEST(MFFTConvolver, GaussianKernels)
{
    MFFTConvolver c(0.5); // n = 1: e^-16, 1, e^-16, normalised
    ASSERT_EQ(c.kernel.GetCount(), 3);
    const double total = 1.0 + 2.0 * std::exp(-16.0);
    EXPECT_NEAR(c.kernel[0], std::exp(-16.0) / total, 1e-12);
    EXPECT_NEAR(c.kernel[1], 1.0 / total, 1e-7);
    EXPECT_EQ(c.kernel[0], c.kernel[2]);

    c.SetGaussianKernel(4.0, 1.0); // flat: a box of nine taps
    ASSERT_EQ(c.kernel.GetCount(), 9);
    EXPECT_EQ(c.kernel.GetCapacity(), 16);
    EXPECT_DOUBLE_EQ(c.rawTotal, 9.0);
    for (float v : c.kernel)
        EXPECT_FLOAT_EQ(v, 1.0f / 9.0f);

    c.SetGaussianKernel(6.3, 0.0);
    ASSERT_EQ(c.halfLength, 7);
    double sum = 0;
    for (int32_t m = 0; m < 15; ++m)
        sum += c.kernel[m];
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_NEAR(c.kernel[7 + 3] / c.kernel[7], std::exp(-std::pow(6.0 / 6.3, 2.0)), 1e-6);

    // The same shape again leaves the prepared spectrum alone.
    c.preparedSize = 512;
    c.SetGaussianKernel(6.3, 0.0);
    EXPECT_EQ(c.preparedSize, 512);
    c.SetGaussianKernel(6.4, 0.0);
    EXPECT_EQ(c.preparedSize, 0);
}

TEST(MSmoothingKernelSet, OneKernelPerOctave)
{
    const struct
    {
        double minimum, maximum;
        std::vector<double> widths;
    } cases[] = {
        {10.0, 80.0, {10.0, 10.0 + 70.0 / 9.0, 10.0 + 280.0 / 9.0, 80.0}},
        {0.5, 0.5, {}},
        {4.0, 4.0, {4.0}},
        {3.0, 5.0, {3.0, 5.0}},
    };
    for (const auto& c : cases)
    {
        MSmoothingKernelSet set;
        set.SetRange(c.minimum, c.maximum);
        ASSERT_EQ(set.kernels.GetCount(), int32_t(c.widths.size())) << c.minimum << " " << c.maximum;
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_NEAR(set.kernels[int32_t(i)]->width, c.widths[i], 1e-12);
    }
    MSmoothingKernelSet set;
    set.SetRange(10.0, 80.0);
    MFFTConvolver* first = set.kernels[0];
    set.SetRange(10.0, 80.0); // unchanged: nothing happens
    EXPECT_EQ(set.kernels[0], first);
    set.SetRange(2.0, 3.0);
    EXPECT_EQ(set.kernels.GetCount(), 2);
}

namespace
{
// sum over j of tap[n + j] x[index(i + j)] in double, index mapping a position into the block.
template <typename Index>
std::vector<double> Reference(const MFFTConvolver& c, const std::vector<float>& x, Index index)
{
    const int32_t n = c.halfLength, count = int32_t(x.size());
    std::vector<double> y(x.size(), 0.0);
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = -n; j <= n; ++j)
            y[size_t(i)] += double(c.kernel[n + j]) * double(x[size_t(index(i + j, count))]);
    return y;
}

std::vector<float> Ramp(int32_t count)
{
    std::vector<float> x(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        x[size_t(i)] = float(std::sin(i * 0.05) + (i % 17) * 0.03);
    return x;
}
} // namespace

// Both paths against the direct sum: edge samples repeated by Convolve, the period wrapped
// by SmoothCircular; short kernels take the direct path even when the FFT is allowed.
TEST(MFFTConvolver, ConvolveAndSmoothCircular)
{
    auto clampIndex = [](int32_t i, int32_t count) { return std::clamp(i, 0, count - 1); };
    auto wrapIndex = [](int32_t i, int32_t count) { return ((i % count) + count) % count; };
    for (double width : {1.0, 4.0, 30.0, 31.0, 200.0})
        for (bool allowFFT : {false, true})
        {
            MFFTConvolver c(width);
            const std::vector<float> x = Ramp(1000);
            std::vector<float> y(x.size()), z = x;
            c.Convolve(x.data(), y.data(), 1000, allowFFT);
            const std::vector<double> linear = Reference(c, x, clampIndex);
            const std::vector<double> circular = Reference(c, x, wrapIndex);
            const double tolerance = c.halfLength <= 1 ? 0.0 : 2e-5;
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(y[i], c.halfLength <= 1 ? x[i] : linear[i], tolerance) << width << " " << i;
            c.SmoothCircular(z.data(), z.data(), 1000, allowFFT);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(z[i], c.halfLength <= 1 ? x[i] : circular[i], tolerance) << width << " " << i;
            const bool fft = allowFFT && c.halfLength >= 31;
            EXPECT_EQ(c.preparedSize, fft ? 2048 : 0) << width;
        }
    // A constant stays constant.
    MFFTConvolver c(100.0);
    std::vector<float> flat(1024, 0.75f);
    c.Convolve(flat.data(), flat.data(), 1024, true);
    EXPECT_EQ(c.preparedSize, 2048);
    for (float v : flat)
        ASSERT_NEAR(v, 0.75f, 1e-6);
}

// After the widest kernel and the block have been served once, other widths and the same
// block allocate nothing, and the spectrum is prepared once per kernel.
TEST(MFFTConvolver, GrownStorageIsKept)
{
    MFFTConvolver c(256.0);
    std::vector<float> x = Ramp(8192);
    c.SmoothCircular(x.data(), x.data(), 8192, true);
    EXPECT_EQ(c.preparedSize, 16384);
    for (double width : {10.0, 256.0, 40.0, 1.0, 120.0})
    {
        c.SetGaussianKernel(width, 0.0);
        thrumwell::test::AllocationCounter counter;
        c.SmoothCircular(x.data(), x.data(), 8192, true);
        c.SmoothCircular(x.data(), x.data(), 8192, true);
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0) << width;
        }
    }
}

// Edge-held Gaussian smoothing against numpy.convolve (tests/data/analyzer/make_convolve.py):
// the direct loop and the FFT path, which takes over from a half-length of 31.
TEST(MFFTConvolver, DirectAndFFTPathsMatchNumpy)
{
    std::ifstream file(std::filesystem::path(THRUMWELL_TEST_DATA) / "analyzer" / "convolve.txt");
    ASSERT_TRUE(file.good());
    double width;
    int32_t count, cases = 0;
    while (file >> width >> count)
    {
        std::vector<float> x(size_t(count), 0.0f);
        std::vector<double> expected(size_t(count), 0.0);
        for (float& v : x)
            file >> v;
        for (double& v : expected)
            file >> v;
        MFFTConvolver c(width);
        const int32_t n = c.halfLength;
        std::vector<float> direct(x.size()), fast(x.size()), inPlace = x;
        c.Convolve(x.data(), direct.data(), count, false);
        c.Convolve(x.data(), fast.data(), count, true);
        c.Convolve(inPlace.data(), inPlace.data(), count, true);
        // The FFT runs only for n >= 31, at the power of two that holds the padded block.
        EXPECT_EQ(c.preparedSize, n >= 31 ? int32_t(std::bit_ceil(uint32_t(count + 2 * n))) : 0) << width;
        for (int32_t i = 0; i < count; ++i)
        {
            EXPECT_NEAR(direct[size_t(i)], expected[size_t(i)], 1e-6) << width << " " << i;
            EXPECT_NEAR(fast[size_t(i)], expected[size_t(i)], 1e-6) << width << " " << i;
            EXPECT_NEAR(fast[size_t(i)], direct[size_t(i)], 1e-6) << width << " " << i;
            EXPECT_EQ(inPlace[size_t(i)], fast[size_t(i)]);
        }
        ++cases;
    }
    EXPECT_EQ(cases, 4);
}

TEST(MFFTConvolver, WeightedMaximum)
{
    // A spike reproduces the unnormalised kernel around it, its peak still 1.
    MFFTConvolver c(10.0);
    std::vector<float> x(101, 0.0f), y(101);
    x[50] = 1.0f;
    c.ConvolveMaximum(x.data(), y.data(), 101);
    for (int32_t j = -10; j <= 10; ++j)
        EXPECT_NEAR(y[size_t(50 + j)], std::exp(-std::pow(2.0 * j / 10.0, 2.0)), 1e-6) << j;
    EXPECT_EQ(y[50], 1.0f);
    EXPECT_EQ(y[39], 0.0f);

    // Never below the input; held edges keep a constant block constant; in place works.
    std::vector<float> r(300);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = float(0.5 + 0.5 * std::sin(double(i) * 0.37) * std::cos(double(i) * 0.05));
    std::vector<float> m(r.size());
    c.ConvolveMaximum(r.data(), m.data(), 300);
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_GE(m[i], r[i] * (1.0f - 1e-6f)) << i;
    std::vector<float> flat(40, 0.25f);
    c.ConvolveMaximum(flat.data(), flat.data(), 40);
    for (float v : flat)
        EXPECT_NEAR(v, 0.25f, 1e-7f);

    // Three taps or fewer: the identity.
    MFFTConvolver narrow(1.0);
    narrow.ConvolveMaximum(r.data(), m.data(), 300);
    EXPECT_EQ(m, r);
}

namespace
{
std::vector<float> Smoothed(double width, const std::vector<float>& x, bool maximum)
{
    MFFTConvolver c(width);
    std::vector<float> y(x.size());
    if (maximum)
        c.ConvolveMaximum(x.data(), y.data(), int32_t(x.size()));
    else
        c.Convolve(x.data(), y.data(), int32_t(x.size()), true);
    return y;
}
} // namespace

TEST(MSmoothingKernelSet, BlendsTheKernelsTheCurveAsksFor)
{
    MSmoothingKernelSet set;
    set.SetRange(2.0, 32.0); // four octaves: five kernels of widths 2 + 30 i^2 / 16
    ASSERT_EQ(set.kernels.GetCount(), 5);
    std::vector<float> x(1024);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float((i * 7919 % 1024) / 1024.0);
    std::vector<float> y(x.size());
    const int32_t n = int32_t(x.size());

    // A flat curve picks one kernel exactly: 0 the narrowest, 1 the widest, 0.5 the second
    // (0.5^2 x 4 = 1).
    struct Case
    {
        double level;
        double width;
    };
    for (const Case& c : {Case{0.0, 2.0}, Case{1.0, 32.0}, Case{0.5, 2.0 + 30.0 / 16.0}})
    {
        set.smoothness.SetLine(c.level, c.level);
        set.Apply(x.data(), y.data(), n, true);
        EXPECT_EQ(y, Smoothed(c.width, x, false)) << c.level;
        set.ApplyMaximum(x.data(), y.data(), n);
        EXPECT_EQ(y, Smoothed(c.width, x, true)) << c.level;
    }

    // Between kernels: linear in the position. The line 1 -> 0 asks for position
    // 4 (1 - j / 1023)^2 at point j.
    set.smoothness.SetLine(1.0, 0.0);
    std::vector<float> inPlace = x;
    set.Apply(inPlace.data(), inPlace.data(), n, true);
    std::vector<std::vector<float>> outs;
    for (int32_t i = 0; i <= 4; ++i)
        outs.push_back(Smoothed(set.kernels[i]->width, x, false));
    for (int32_t j : {0, 100, 300, 511, 700, 1023})
    {
        const double u = 1.0 - j / 1023.0, v = 4.0 * u * u;
        const int32_t i = std::min(int32_t(v), 3);
        const double expected = outs[size_t(i)][size_t(j)] +
                                (v - i) * (outs[size_t(i + 1)][size_t(j)] - outs[size_t(i)][size_t(j)]);
        EXPECT_NEAR(inPlace[size_t(j)], expected, 1e-5) << j;
    }

    // The positions are a cache: the same length and curve evaluate it once; a changed curve
    // or length again.
    const int32_t before = set.evaluations;
    set.Apply(x.data(), y.data(), n, true);
    set.Apply(x.data(), y.data(), n, true);
    EXPECT_EQ(set.evaluations, before);
    set.smoothness.GetPoint(1).y = 0.5;
    set.smoothness.Update();
    set.Apply(x.data(), y.data(), n, true);
    EXPECT_EQ(set.evaluations, before + 1);
    set.Apply(x.data(), y.data(), 2000 > n ? 600 : n, true);
    EXPECT_EQ(set.evaluations, before + 2);

    // Steady calls allocate nothing.
    if (thrumwell::test::AllocationCountingAvailable())
    {
        thrumwell::test::AllocationCounter counter;
        set.Apply(x.data(), y.data(), 600, true);
        set.ApplyMaximum(x.data(), y.data(), 600);
        EXPECT_EQ(counter.Allocations(), 0);
    }

    // One kernel runs alone; none copies.
    set.SetRange(5.0, 5.0);
    ASSERT_EQ(set.kernels.GetCount(), 1);
    set.Apply(x.data(), y.data(), n, true);
    EXPECT_EQ(y, Smoothed(5.0, x, false));
    set.ClearKernels();
    EXPECT_EQ(set.kernels.GetCount(), 0);
    set.Apply(x.data(), y.data(), n, true);
    EXPECT_EQ(y, x);
}
