/*
 * Checks kernel design, response preparation and queued block processing of the FFT filter against
 * references worked out apart from it. Designed taps are compared with stored tables or with
 * identities such as a tap sum of 0 for a high-pass, and filtered noise with a direct convolution.
 * The order within a case matters: a kernel is designed or set first, PrepareResponse then fixes
 * fftSize and the spectrum, and the Process calls follow. The last case covers how the list
 * classes grow, shrink and give up their elements.
 */
#include "dsp/spectral/MFFTFilter.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace
{
using thrumwell::test::Noise;
// Direct convolution with a kernel, delayed by `delay` samples.
double Convolved(const std::vector<float>& x, const float* kernel, int32_t taps, int32_t i, int32_t delay)
{
    double sum = 0;
    // Terms that would read before sample 0 are skipped, so the input counts as silence before its
    // start.
    for (int32_t k = 0; k < taps; ++k)
        if (i - delay - k >= 0)
            sum += double(kernel[k]) * x[size_t(i - delay - k)];
    return sum;
}
} // namespace

// The windowed-sinc design against scipy.signal.firwin (tests/data/fir/make_firwin.py).
TEST(MFFTFilterDesign, LowPassMatchesFirwin)
{
    std::ifstream file(std::filesystem::path(THRUMWELL_TEST_DATA) / "fir" / "firwin.txt");
    ASSERT_TRUE(file.good());
    std::string line;
    int32_t cases = 0;
    while (std::getline(file, line))
    {
        // Each line is one case: seven header fields, then `count` taps read from the same stream,
        // so the header must be consumed first.
        std::istringstream in(line);
        double fc, fs, transition;
        int32_t length, window, count, used;
        in >> fc >> fs >> length >> transition >> window >> count >> used;
        MFFTFilter f;
        f.DesignLowPass(fc, fs, length, transition, window != 0);
        ASSERT_EQ(f.kernel.GetCount(), count) << line.substr(0, 40);
        EXPECT_EQ(f.effectiveLength, used);
        for (int32_t i = 0; i < count; ++i)
        {
            double expected;
            in >> expected;
            ASSERT_NEAR(f.kernel[i], expected, 2e-7) << fc << " tap " << i;
        }
        ++cases;
    }
    EXPECT_EQ(cases, 5);
}

TEST(MFFTFilterDesign, InversionComplementAndSizes)
{
    MFFTFilter low;
    low.DesignLowPass(3000.0, 48000.0, 100, -1.0, true);
    MFFTFilter high;
    high.CopyDesign(low);
    EXPECT_FLOAT_EQ(high.InvertToHighPass(), 1.0f - low.kernel[50]);
    double dc = 0, lowDc = 0;
    for (int32_t i = 0; i < 101; ++i)
    {
        dc += high.kernel[i];
        lowDc += low.kernel[i];
    }
    // The high-pass is a unit impulse minus the low-pass, so its tap sum is 1 - 1 = 0.
    EXPECT_NEAR(lowDc, 1.0, 1e-5);
    EXPECT_NEAR(dc, 0.0, 1e-5);

    // 1025 taps use N = 2048, 1026 taps N = 4096.
    MFFTFilter sized;
    // The size is 2 x (taps - 1) rounded up to a power of two: 2 x 1024 = 2048 fits exactly, while
    // 2 x 1025 = 2050 needs 4096.
    sized.SetImpulseLength(1025);
    sized.PrepareResponse();
    EXPECT_EQ(sized.fftSize, 2048);
    sized.SetImpulseLength(1026);
    sized.PrepareResponse();
    EXPECT_EQ(sized.fftSize, 4096);

    // A low-pass times the complement of a lower low-pass is the convolution of the two
    // kernels: LP_high * (delta - LP_low).
    MFFTFilter band, lower;
    band.DesignLowPass(8000.0, 48000.0, 64, -1.0, true);
    lower.DesignLowPass(2000.0, 48000.0, 64, -1.0, true);
    // The product of two 65-tap kernels has 65 + 65 - 1 = 129 taps. At 65 taps the transform would
    // have 128 points and the last tap would wrap onto the first; a length of 128 gives 256
    // points.
    band.SetImpulseLength(128);
    band.PrepareResponse();
    band.MultiplyByComplement(lower);
    std::vector<float> complement(lower.kernel.begin(), lower.kernel.end());
    for (float& v : complement)
        v = -v;
    // Tap 32 is the centre of the 65 taps, so the impulse gets the same delay as the low-pass it
    // is subtracted from.
    complement[32] += 1.0f;
    std::vector<float> expected(256, 0.0f);
    for (int32_t i = 0; i < 65; ++i)
        for (int32_t j = 0; j < 65; ++j)
            expected[size_t(i + j)] += band.kernel[i] * complement[size_t(j)];
    std::vector<float> response(band.response.begin(), band.response.end());
    band.fft.Inverse(response.data());
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_NEAR(response[size_t(i)], expected[size_t(i)], 1e-6) << i;
}

// Through the queued channel buffers, any block split gives the direct convolution delayed by
// N/2, like the fixed-block channel.
TEST(MFFTFilterDesign, QueuedProcessingMatchesConvolution)
{
    const std::vector<float> kernel = Noise(200, 1);
    MFFTFilter f;
    f.SetKernel(kernel.data(), 200);
    f.PrepareResponse();
    ASSERT_EQ(f.fftSize, 512);
    const int32_t total = 5000;
    const std::vector<float> x = Noise(total, 2);
    std::vector<float> y(size_t(total), 0.0f);
    MBandBuffer buffer;
    std::mt19937 rng(3);
    for (int32_t done = 0, step = 0; done < total; ++step)
    {
        // Lengths run from 0 to 1099, so calls fall below, across and well above the half block of
        // 256.
        const int32_t m = std::min(int32_t(rng() % 1100), total - done);
        if (step % 2)
        {
            std::copy(x.begin() + done, x.begin() + done + m, y.begin() + done);
            f.Process(buffer, y.data() + done, y.data() + done, m);
        }
        else
            f.Process(buffer, x.data() + done, y.data() + done, m);
        done += m;
    }
    for (int32_t i = 0; i < total; ++i)
        ASSERT_NEAR(y[size_t(i)], Convolved(x, kernel.data(), 200, i, 256), 2e-5) << i;
}

TEST(MFFTFilterDesign, QueuedProcessingDoesNotAllocateAfterReserve)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    MFFTFilter f;
    f.DesignLowPass(0.1, 1.0, 1024, -1.0, true);
    f.PrepareResponse();
    MBandBuffer buffer;
    // The reserve names the largest block the loop can draw, since rng() % 4097 reaches 4096, and
    // it comes before the counter starts.
    buffer.Reserve(f.fftSize, 4096);
    std::vector<float> x = Noise(4096, 4);
    std::mt19937 rng(5);
    thrumwell::test::AllocationCounter counter;
    for (int32_t block = 0; block < 200; ++block)
        f.Process(buffer, x.data(), x.data(), int32_t(rng() % 4097));
    EXPECT_EQ(counter.Allocations(), 0);
}

TEST(MFFTFilterDesign, Lists)
{
    MFFTFilterList filters;
    filters.SetCount(5, false);
    filters.SetCount(3, false); // not shrinking
    EXPECT_EQ(filters.GetCount(), 5);
    filters.SetCount(3, true);
    EXPECT_EQ(filters.GetCount(), 3);
    EXPECT_EQ(filters[0]->window.type, 2);
    EXPECT_EQ(filters[0]->window.kaiserAttenuation, 170.0);

    MBandBufferList buffers;
    buffers.SetCount(4, false);
    MBandBuffer* moved = buffers[3];
    buffers.Shrink(3, true); // forgotten: its new owner deletes it
    EXPECT_EQ(buffers.GetCount(), 3);
    delete moved;
    buffers.Clear(false, true);
    EXPECT_EQ(buffers.GetCount(), 0);
    EXPECT_EQ(buffers.GetCapacity(), 0);

    MBandBufferListArray lists;
    lists.SetCount(2, false);
    lists[1]->SetCount(3, false);
    // The dropped entry still holds three buffers, so an inner list that is not empty goes with
    // it.
    lists.Shrink(1, false);
    EXPECT_EQ(lists.GetCount(), 1);
}
