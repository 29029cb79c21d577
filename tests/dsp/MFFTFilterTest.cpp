/*
 * Checks the filter that keeps its streaming state in a separate channel object, so one prepared
 * response can serve several channels. A kernel is set or designed, PrepareResponse turns it into
 * a spectrum of fftSize points, and ResetChannel readies a channel for that size before Process
 * runs. Outputs are compared with a direct convolution delayed by half the transform, and the last
 * two cases check that processing does not allocate.
 */
#include "dsp/spectral/MFFTFilter.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
using thrumwell::test::Noise;
// Runs x through the filter in random block sizes (in place on odd steps).
std::vector<float> FilterInBlocks(MFFTFilter& f, MFFTFilterChannel& ch, const std::vector<float>& x,
                                  uint32_t seed)
{
    std::vector<float> y(x.size());
    std::vector<float> scratch(x.size());
    // The reset has to follow PrepareResponse: a channel that was not reset for the current
    // transform size gives silence.
    f.ResetChannel(ch);
    std::mt19937 rng(seed);
    const int32_t total = int32_t(x.size());
    for (int32_t done = 0, step = 0; done < total; ++step)
    {
        // Lengths run from 0 to 699. A zero-length call leaves `done` alone but still advances
        // `step`, so it also swaps between in-place and separate buffers.
        const int32_t m = std::min(int32_t(rng() % 700), total - done);
        if (step % 2)
        {
            std::copy(x.begin() + done, x.begin() + done + m, y.begin() + done);
            f.Process(ch, y.data() + done, y.data() + done, m);
        }
        else
            f.Process(ch, x.data() + done, y.data() + done, m);
        done += m;
    }
    return y;
}
} // namespace

TEST(MFFTFilter, UnitTapDelaysByHalfTheTransform)
{
    MFFTFilter f;
    const float unit = 1.0f;
    f.SetKernel(&unit, 1);
    f.PrepareResponse(64);
    ASSERT_EQ(f.fftSize, 64);
    EXPECT_EQ(f.GetLatency(), 32);
    MFFTFilterChannel ch;
    const std::vector<float> x = Noise(1000, 1);
    const std::vector<float> y = FilterInBlocks(f, ch, x, 2);
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_NEAR(y[i], i < 32 ? 0.0f : x[i - 32], 1e-6f) << i;
}

// Any block split (zero-length calls, calls shorter than the half block, in place) gives the
// direct convolution delayed by N/2.
TEST(MFFTFilter, MatchesDirectConvolution)
{
    // 129 taps are the most a 256-point transform takes: 2 x (129 - 1) = 256.
    const std::vector<float> kernel = Noise(129, 3);
    MFFTFilter f;
    f.SetKernel(kernel.data(), 129);
    f.PrepareResponse();
    ASSERT_EQ(f.fftSize, 256);
    const int32_t delay = f.fftSize / 2;
    const std::vector<float> x = Noise(6000, 4);
    MFFTFilterChannel a, b;
    const std::vector<float> ya = FilterInBlocks(f, a, x, 5);
    const std::vector<float> xb = Noise(6000, 6); // a second channel on the same filter
    const std::vector<float> yb = FilterInBlocks(f, b, xb, 7);
    // Both outputs are checked against their own input, so state leaking from one channel to the
    // other through the shared filter would show.
    for (const auto& [in, out] : {std::pair{&x, &ya}, std::pair{&xb, &yb}})
        for (int32_t i = 0; i < 6000; ++i)
        {
            double expected = 0;
            for (int32_t k = 0; k < 129; ++k)
                if (i - delay - k >= 0)
                    expected += double(kernel[k]) * (*in)[i - delay - k];
            ASSERT_NEAR((*out)[i], expected, 2e-5) << i;
        }
}

TEST(MFFTFilter, LowPassDesign)
{
    MFFTFilter f;
    f.DesignLowPass(1000.0, 8000.0, 64, -1.0, false);
    EXPECT_EQ(f.kernel.GetCount(), 65);
    EXPECT_EQ(f.effectiveLength, 65);
    // Without a window the taps are the plain sinc: the centre is 2 x 1000 / 8000 = 0.25 and its
    // neighbour sin(pi / 4) / pi, about 0.225.
    EXPECT_FLOAT_EQ(f.kernel[32], 0.25f);
    EXPECT_FLOAT_EQ(f.kernel[33], float(std::sin(M_PI / 4) / M_PI));
    EXPECT_EQ(f.kernel[31], f.kernel[33]);
    // A transition width shortens the non-zero part: 180 x 8000 / (2000 x 14.357) = 50 -> 51.
    f.DesignLowPass(1000.0, 8000.0, 64, 2000.0, true);
    EXPECT_EQ(f.effectiveLength, 51);
    // The 51 taps sit centred in 65, leaving (65 - 51) / 2 = 7 zeros on each side: taps 0 to 6 are
    // zero and tap 7 is the first of the design.
    EXPECT_EQ(f.kernel[6], 0.0f);
    EXPECT_NE(f.kernel[7], 0.0f);
    EXPECT_EQ(f.window.size, 51);
    EXPECT_EQ(f.window.type, 8);
}

TEST(MFFTFilter, ProcessingDoesNotAllocate)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    MFFTFilter f;
    f.DesignLowPass(0.2, 1.0, 512, -1.0, true);
    f.PrepareResponse();
    MFFTFilterChannel ch;
    f.ResetChannel(ch);
    std::vector<float> x = Noise(20000, 8);
    thrumwell::test::AllocationCounter counter;
    f.Process(ch, x.data(), x.data(), 20000);
    // Three samples cannot fill a half block of 512, so this call covers the partly filled case
    // after the long one.
    f.Process(ch, x.data(), x.data(), 3);
    EXPECT_EQ(counter.Allocations(), 0);
}

// A new response of another size leaves the channels as they were: the audio thread must not
// size them, so they stay silent until their owner resets them at set-up.
TEST(MFFTFilter, AChannelNotResetForANewResponseIsSilentAndDoesNotAllocate)
{
    MFFTFilter f;
    f.DesignLowPass(0.2, 1.0, 64, -1.0, true);
    f.PrepareResponse();
    MFFTFilterChannel ch, fresh;
    f.ResetChannel(ch);
    f.DesignLowPass(0.2, 1.0, 512, -1.0, true);
    f.PrepareResponse();
    const std::vector<float> x = Noise(4096, 9), silence(4096, 0.0f);
    std::vector<float> y = x, z = x;
    {
        // The counter's scope ends before ResetChannel below, which may allocate.
        thrumwell::test::AllocationCounter counter;
        f.Process(ch, y.data(), y.data(), 4096);
        f.Process(fresh, z.data(), z.data(), 4096);
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    // The calls ran in place over noise, so returning early without writing would leave the noise
    // and fail here; the output has to be cleared.
    EXPECT_EQ(y, silence);
    EXPECT_EQ(z, silence);
    f.ResetChannel(ch);
    y = x;
    f.Process(ch, y.data(), y.data(), 4096);
    EXPECT_NE(y, silence);
}
