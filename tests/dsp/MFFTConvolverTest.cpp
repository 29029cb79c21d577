#include "dsp/spectral/MFFTConvolver.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
