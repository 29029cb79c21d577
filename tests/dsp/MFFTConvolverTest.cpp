#include "dsp/spectral/MFFTConvolver.h"

#include <gtest/gtest.h>

#include <cmath>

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
