#include "dsp/crossovers/MLinearPhaseCrossover.h"
#include "dsp/crossovers/MSpatialSplit.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using thrumwell::test::Noise;
constexpr double kLinearPhaseRate = 48000.0;

// The sum of every band's filter output over blocks of random lengths.
std::vector<float> SumOfBands(MLinearPhaseCrossover& x, const std::vector<float>& in, uint32_t seed)
{
    std::vector<float> sum(in.size(), 0.0f), band(in.size());
    for (int32_t b = 0; b < x.bandCount; ++b)
    {
        MFFTFilterChannel channel;
        x.filters[b]->ResetChannel(channel);
        std::mt19937 rng(seed + uint32_t(b));
        for (size_t done = 0; done < in.size();)
        {
            const size_t m = std::min(size_t(rng() % 900), in.size() - done);
            x.filters[b]->Process(channel, in.data() + done, band.data() + done, int32_t(m));
            done += m;
        }
        for (size_t i = 0; i < in.size(); ++i)
            sum[i] += band[i];
    }
    return sum;
}
} // namespace

// Each band's kernel is the zero-phase form of its IIR band path's response: symmetric about
// c/2, with the IIR magnitude; the delay is 1.5 c.
TEST(MLinearPhaseCrossover, AnalogKernelsAreSymmetricWithTheIIRMagnitude)
{
    const double splits[] = {200.0, 2500.0};
    for (int32_t slope : {0, 2, 3, 5})
    {
        MIIRCrossover bank;
        bank.Design(3, splits, kLinearPhaseRate, slope);
        MLinearPhaseCrossover x;
        x.BuildFromIIR(3, bank, 1000); // raised to 1024
        ASSERT_EQ(x.filters.GetCount(), 3);
        const int32_t c = 1024;
        EXPECT_EQ(x.GetLatency(), c * 3 / 2);
        for (int32_t b = 0; b < 3; ++b)
        {
            const MFFTFilter& f = *x.filters[b];
            ASSERT_EQ(f.kernel.GetCount(), c);
            ASSERT_EQ(f.fftSize, 2 * c);
            EXPECT_EQ(f.GetLatency(), c * 3 / 2);
            float peak = 0;
            for (float v : f.kernel)
                peak = std::max(peak, std::fabs(v));
            for (int32_t m = 1; m < c / 2; ++m)
                ASSERT_NEAR(f.kernel[c / 2 + m], f.kernel[c / 2 - m], 1e-6f * peak)
                    << slope << " " << b << " " << m;

            // The magnitude of the kernel's spectrum is that of the truncated IIR path.
            std::vector<float> iir(size_t(c), 0.0f), kernel(f.kernel.begin(), f.kernel.end());
            iir[0] = 1.0f;
            MBandSplitState state;
            bank.ProcessBandUncompensated(state, b, iir.data(), iir.data(), c);
            MRealFFT fft;
            fft.SetSize(c);
            fft.Forward(iir.data());
            fft.Forward(kernel.data());
            for (int32_t i = 1; i < c / 2; ++i)
                ASSERT_NEAR(std::hypot(kernel[2 * i], kernel[2 * i + 1]),
                            std::hypot(iir[2 * i], iir[2 * i + 1]), 1e-4)
                    << slope << " " << b << " " << i;
        }
    }
}

// Zero phase also at DC and Nyquist: a band negated there (the upper band at 12 dB/oct) keeps no
// negative sign, so the bands of every slope sum to a delay instead of a Nyquist ripple.
TEST(MLinearPhaseCrossover, AnalogKernelsAreNonNegativeAtDCAndNyquist)
{
    const double split = 1000.0;
    for (int32_t slope = 0; slope < MIIRCrossover::kSlopeCount; ++slope)
    {
        MIIRCrossover bank;
        bank.Design(2, &split, kLinearPhaseRate, slope);
        MLinearPhaseCrossover x;
        x.BuildFromIIR(2, bank, 1024);
        for (int32_t b = 0; b < 2; ++b)
        {
            double dc = 0, nyquist = 0;
            const MFFTFilter& f = *x.filters[b];
            for (int32_t i = 0; i < f.kernel.GetCount(); ++i)
            {
                dc += f.kernel[i];
                nyquist += (i & 1) ? -f.kernel[i] : f.kernel[i];
            }
            EXPECT_GE(dc, -1e-6) << "slope " << slope << " band " << b;
            EXPECT_GE(nyquist, -1e-6) << "slope " << slope << " band " << b;
        }
    }
}

TEST(MLinearPhaseCrossover, GainScalesTheAnalogKernels)
{
    const double split = 1000.0;
    MIIRCrossover bank;
    bank.Design(2, &split, kLinearPhaseRate, 3);
    MLinearPhaseCrossover plain, loud;
    loud.gain = 2.0f;
    plain.BuildFromIIR(2, bank, 256);
    loud.BuildFromIIR(2, bank, 256);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_NEAR(loud.filters[1]->kernel[i], 2.0f * plain.filters[1]->kernel[i], 1e-6f);
}

TEST(MLinearPhaseCrossover, WindowedSincDesign)
{
    // "Hybrid": the 1000 Hz low-pass uses int(180 x 48000 / (14.357 x 1000)) = 601 taps of 1025.
    MLinearPhaseCrossover x;
    const double split = 1000.0;
    x.Design(2, &split, kLinearPhaseRate, 2048, true);
    EXPECT_EQ(x.filters[0]->effectiveLength, 601);
    EXPECT_EQ(x.filters[1]->effectiveLength, 601);
    EXPECT_EQ(x.GetLatency(), 3072);
    // Both kernels are centred at c = 1024 after the move.
    EXPECT_EQ(x.filters[0]->kernel.GetCount(), 2048);
    EXPECT_FLOAT_EQ(x.filters[0]->kernel[1024], float(2000.0 / 48000.0));
    EXPECT_FLOAT_EQ(x.filters[1]->kernel[1024], 1.0f - float(2000.0 / 48000.0));
    EXPECT_EQ(x.filters[0]->kernel[1024 - 301], 0.0f);
    EXPECT_NE(x.filters[0]->kernel[1024 - 300], 0.0f);

    // "Linear-phase", or a split at 0 Hz: every tap of c + 1 is used.
    x.Design(2, &split, kLinearPhaseRate, 2048, false);
    EXPECT_EQ(x.filters[0]->effectiveLength, 1025);
    const double zero = 0.0;
    x.Design(2, &zero, kLinearPhaseRate, 2048, true);
    EXPECT_EQ(x.filters[0]->effectiveLength, 1025);
}

// Two bands are complementary: their sum is the input delayed by the latency. More bands sum
// to a near-unit response.
TEST(MLinearPhaseCrossover, BandsSumToTheDelayedInput)
{
    const std::vector<float> in = Noise(20000, 1);
    const double splits[] = {300.0, 2000.0, 9000.0};
    for (bool hybrid : {false, true})
    {
        MLinearPhaseCrossover x;
        x.Design(2, splits + 1, kLinearPhaseRate, 1024, hybrid);
        const int32_t latency = x.GetLatency();
        ASSERT_EQ(latency, 1536);
        const std::vector<float> sum = SumOfBands(x, in, 2);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(sum[i], i < size_t(latency) ? 0.0f : in[i - size_t(latency)], 2e-5)
                << hybrid << " " << i;

        x.Design(4, splits, kLinearPhaseRate, 1024, hybrid);
        ASSERT_EQ(x.GetLatency(), latency);
        for (int32_t b = 0; b < 4; ++b)
            EXPECT_EQ(x.filters[b]->fftSize, 2048) << b;
        std::vector<float> impulse(8192, 0.0f);
        impulse[0] = 1.0f;
        std::vector<float> response = SumOfBands(x, impulse, 3);
        MRealFFT fft;
        fft.SetSize(8192);
        fft.Forward(response.data());
        for (int32_t i = 1; i < 4096; ++i)
            ASSERT_NEAR(std::hypot(response[2 * i], response[2 * i + 1]), 1.0, 0.01)
                << hybrid << " bin " << i;
    }
}

// A split above the Nyquist frequency stays a low-pass below it.
TEST(MLinearPhaseCrossover, SplitsAboveNyquistAreLimited)
{
    MLinearPhaseCrossover x;
    const double split = 20000.0;
    x.Design(2, &split, 22050.0, 256, false);
    EXPECT_FLOAT_EQ(x.filters[0]->kernel[128], 0.98f);
}

TEST(MSpatialSplit, Weights)
{
    MSpatialSplit s;
    const double positions[] = {0.25, 0.75};
    s.Setup(3, positions, false);
    const double a[] = {0.5, 0.375, 0.125}, b[] = {0.125, 0.375, 0.5};
    for (int32_t k = 0; k < 3; ++k)
    {
        EXPECT_DOUBLE_EQ(s.weightsA[size_t(k)], a[k]);
        EXPECT_DOUBLE_EQ(s.weightsB[size_t(k)], b[k]);
        EXPECT_EQ(s.changed[size_t(k)], 0);
    }
    // The same band count again keeps the old weights and flags every band.
    const double moved[] = {0.5, 0.75};
    s.Setup(3, moved, true);
    EXPECT_DOUBLE_EQ(s.previousA[1], 0.375);
    EXPECT_EQ(s.changed, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_DOUBLE_EQ(s.weightsA[0] + s.weightsA[1] + s.weightsA[2], 0.5);
    EXPECT_EQ(s.midSide, 1);

    MSpatialSplit one;
    one.Setup(1, nullptr, true);
    EXPECT_EQ(one.weightsA[0], 0.5);
    EXPECT_EQ(one.weightsB[0], 0.5);
}
