#include "dsp/buffers/MOversampler.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
// Level in dB (re full-scale amplitude) of frequency f in x, Hann-windowed.
double LevelDb(const std::vector<float>& x, double f, double rate)
{
    const size_t n = x.size();
    std::complex<double> acc = 0;
    double windowSum = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
        acc += w * double(x[i]) * std::polar(1.0, -2 * M_PI * f * double(i) / rate);
        windowSum += w;
    }
    return 20 * std::log10(std::abs(acc) * 2 / windowSum + 1e-30);
}

struct Rig
{
    MOversampler os;
    MOversamplerChannel ch;
    Rig(double rate, int32_t factor, bool hq, int32_t block)
    {
        os.Configure(rate, factor, hq);
        os.SetMaximumBlockSize(block);
        os.Reset(ch);
    }
    // Host samples through Upsample, an identity plug-in, Downsample.
    std::vector<float> RoundTrip(const std::vector<float>& x, int32_t block)
    {
        std::vector<float> y(x.size());
        for (size_t done = 0; done < x.size(); done += size_t(block))
        {
            const int32_t n = int32_t(std::min(size_t(block), x.size() - done));
            os.Upsample(ch, x.data() + done, n);
            std::copy_n(ch.upBuffer.GetData(), n * os.factor, ch.highRateOutput.GetData());
            os.Downsample(ch, y.data() + done, n, false);
        }
        return y;
    }
};
} // namespace

TEST(MOversampler, HighQualityImpulsePeaksAtLatency)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int32_t factor : {2, 4, 8})
        {
            Rig rig(rate, factor, true, 256);
            const int32_t latency = rig.os.GetLatency();
            if (rate < 50000)
                EXPECT_EQ(latency, 768) << rate << " x" << factor;
            else
                EXPECT_EQ(latency, 1536) << rate << " x" << factor; // twice the taps at twice the rate
            std::vector<float> x(4096, 0.0f);
            x[100] = 1.0f;
            const std::vector<float> y = rig.RoundTrip(x, 256);
            const auto peak = std::max_element(y.begin(), y.end(),
                                               [](float a, float b) { return std::abs(a) < std::abs(b); });
            EXPECT_EQ(peak - y.begin(), 100 + latency) << rate << " x" << factor;
            EXPECT_NEAR(*peak, 0.98f, 0.02f) << rate << " x" << factor; // 0.49 fs: nearly all of the band
        }
}

// At power-of-two factors the high-quality road transforms only host-rate samples; it must give
// what the filter gives run plainly on the zero-stuffed signal (and every factor-th sample of
// it filtered on the way down), within rounding, across hop boundaries and uneven blocks.
TEST(MOversampler, PowerOfTwoRoadMatchesThePlainFilter)
{
    std::mt19937 rng(62);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (double rate : {44100.0, 96000.0})
        for (int32_t factor : {2, 4, 8, 16})
        {
            SCOPED_TRACE(std::to_string(rate) + " x" + std::to_string(factor));
            Rig rig(rate, factor, true, 300);
            MFFTFilter& filter = rig.os.filter;
            MFFTFilterChannel plainUp, plainDown;
            filter.ResetChannel(plainUp);
            filter.ResetChannel(plainDown);
            const int32_t hostSamples = 3 * filter.fftSize / factor + 111;
            std::vector<float> x(static_cast<size_t>(hostSamples)),
                high(static_cast<size_t>(hostSamples * factor));
            for (float& v : x)
                v = noise(rng);
            for (float& v : high)
                v = noise(rng);
            std::vector<float> expectUp(high.size(), 0.0f), expectDown(x.size());
            for (int32_t i = 0; i < hostSamples; ++i)
                expectUp[size_t(i * factor)] = x[size_t(i)] * float(factor);
            filter.Process(plainUp, expectUp.data(), expectUp.data(), int32_t(expectUp.size()));
            std::vector<float> filtered(high);
            filter.Process(plainDown, filtered.data(), filtered.data(), int32_t(filtered.size()));
            for (int32_t i = 0; i < hostSamples; ++i)
                expectDown[size_t(i)] = filtered[size_t(i * factor)];

            std::vector<float> up, down(x.size(), 0.5f);
            const int32_t blocks[] = {300, 1, 77, 256, 13};
            for (int32_t done = 0, b = 0; done < hostSamples; ++b)
            {
                const int32_t n = std::min(blocks[b % 5], hostSamples - done);
                rig.os.Upsample(rig.ch, x.data() + done, n);
                up.insert(up.end(), rig.ch.upBuffer.GetData(), rig.ch.upBuffer.GetData() + n * factor);
                std::copy_n(high.data() + done * factor, n * factor, rig.ch.highRateOutput.GetData());
                rig.os.Downsample(rig.ch, down.data() + done, n, b % 2 == 1); // added onto 0.5
                if (b % 2 == 1)
                    for (int32_t i = 0; i < n; ++i)
                        down[size_t(done + i)] -= 0.5f;
                done += n;
            }
            double upError = 0, downError = 0, upPeak = 0;
            for (size_t i = 0; i < up.size(); ++i)
            {
                upError = std::max(upError, double(std::fabs(up[i] - expectUp[i])));
                upPeak = std::max(upPeak, double(std::fabs(expectUp[i])));
            }
            for (size_t i = 0; i < down.size(); ++i)
                downError = std::max(downError, double(std::fabs(down[i] - expectDown[i])));
            EXPECT_GT(upPeak, 0.5);
            EXPECT_LT(upError, 2e-6 * upPeak);
            EXPECT_LT(downError, 2e-6);
        }
}

TEST(MOversampler, HighQualityLengths)
{
    const int32_t expected[3] = {513, 1025, 2049};
    for (int32_t i = 0; i < 3; ++i)
    {
        Rig rig(48000.0, 2 << i, true, 64);
        EXPECT_EQ(rig.os.filter.kernel.GetCount(), expected[i]);
        EXPECT_EQ(rig.os.filter.fftSize, 2 * (expected[i] - 1));
        EXPECT_EQ(rig.os.GetTailLength(), expected[i] / (2 << i));
    }
}

// Passband flat to 20 kHz, images and aliases above the host's Nyquist far down, in both modes.
TEST(MOversampler, PassbandAndStopband)
{
    const double rate = 44100.0;
    for (bool hq : {true, false})
        for (int32_t factor : {2, 4})
        {
            Rig rig(rate, factor, hq, 512);
            const int32_t n = 16384;
            const double passLimit = hq ? 0.01 : 0.5; // dB at 18 kHz (the IIR droops near its corner)
            for (double f : {1000.0, 10000.0, 18000.0})
            {
                std::vector<float> x(n);
                for (int32_t i = 0; i < n; ++i)
                    x[i] = float(0.5 * std::sin(2 * M_PI * f * i / rate));
                rig.os.Reset(rig.ch);
                std::vector<float> y = rig.RoundTrip(x, 512);
                y.erase(y.begin(), y.begin() + 4096); // past the settling
                EXPECT_NEAR(LevelDb(y, f, rate), 20 * std::log10(0.5), passLimit)
                    << hq << " x" << factor << " " << f;
            }
            // Image of a 5 kHz tone at fs - 5 kHz on the high-rate side.
            std::vector<float> x(n);
            for (int32_t i = 0; i < n; ++i)
                x[i] = float(std::sin(2 * M_PI * 5000.0 * i / rate));
            rig.os.Reset(rig.ch);
            std::vector<float> high;
            for (int32_t done = 0; done < n; done += 512)
            {
                rig.os.Upsample(rig.ch, x.data() + done, 512);
                if (done >= 4096)
                    high.insert(high.end(), rig.ch.upBuffer.GetData(),
                                rig.ch.upBuffer.GetData() + 512 * factor);
            }
            const double image = LevelDb(high, rate - 5000.0, rate * factor);
            // A high-rate tone above the host's Nyquist must not alias into the output.
            rig.os.Reset(rig.ch);
            std::vector<float> y;
            const double toneHz = 30000.0;
            for (int32_t done = 0, k = 0; done < n; done += 512)
            {
                rig.os.PrepareSilent(rig.ch, 512);
                float* h = rig.ch.highRateOutput.GetData();
                for (int32_t i = 0; i < 512 * factor; ++i, ++k)
                    h[i] = float(std::sin(2 * M_PI * toneHz * k / (rate * factor)));
                std::vector<float> out(512);
                rig.os.Downsample(rig.ch, out.data(), 512, false);
                if (done >= 4096)
                    y.insert(y.end(), out.begin(), out.end());
            }
            const double alias = LevelDb(y, rate - toneHz, rate);
            const double stopLimit = hq ? -130.0 : -75.0; // measured: HQ below -140, IIR -80 at x4
            EXPECT_LT(image, stopLimit) << hq << " x" << factor;
            EXPECT_LT(alias, stopLimit) << hq << " x" << factor;
        }
}

TEST(MOversampler, ConfigureResetAndNormalMode)
{
    MOversampler os;
    EXPECT_EQ(os.GetLatency(), 0);
    EXPECT_EQ(os.GetTailLength(), 0);
    EXPECT_TRUE(os.Configure(48000.0, 2, false));
    EXPECT_FALSE(os.Configure(48000.0 + 1e-11, 2, false));
    EXPECT_EQ(os.GetLatency(), 0);
    EXPECT_EQ(os.GetTailLength(), 1024);
    EXPECT_TRUE(os.Configure(48000.0, 2, true));
    EXPECT_EQ(os.GetLatency(), 768);

    // A null input gives silence and leaves the up-path history where it was.
    os.SetMaximumBlockSize(64);
    MOversamplerChannel a, b;
    os.Reset(a);
    os.Reset(b);
    std::vector<float> x(64, 0.25f);
    os.Upsample(a, x.data(), 64);
    os.Upsample(b, x.data(), 64);
    os.Upsample(a, nullptr, 64);
    EXPECT_TRUE(std::all_of(a.upBuffer.begin(), a.upBuffer.begin() + 128, [](float v) { return v == 0; }));
    os.Upsample(a, x.data(), 64);
    os.Upsample(b, x.data(), 64);
    EXPECT_TRUE(std::equal(a.upBuffer.begin(), a.upBuffer.begin() + 128, b.upBuffer.begin()));

    // Downsample with add sums into the output.
    std::vector<float> out(64, 1.0f);
    std::fill(a.highRateOutput.begin(), a.highRateOutput.begin() + 128, 0.0f);
    os.Downsample(a, out.data(), 64, true);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 1.0f; }));
}

// Every channel of the normal mode gives what one channel alone gives, however many there are
// and after a change of rate.
TEST(MOversampler, NormalModeChannelsAreIndependent)
{
    for (int32_t channels : {1, 12})
    {
        MOversampler os;
        os.Configure(48000.0, 2, false);
        os.SetMaximumBlockSize(256);
        std::vector<MOversamplerChannel> ch(static_cast<size_t>(channels));
        for (auto& c : ch)
            os.Reset(c);
        os.Configure(96000.0, 2, false);
        for (auto& c : ch)
            os.Reset(c);
        Rig reference(96000.0, 2, false, 256);
        std::vector<float> x(256), y(256), expected(256);
        for (int32_t b = 0; b < 10; ++b)
        {
            for (int32_t i = 0; i < 256; ++i)
                x[size_t(i)] = float(std::sin(0.05 * (b * 256 + i)));
            expected = reference.RoundTrip(x, 256);
            for (auto& c : ch)
            {
                os.Upsample(c, x.data(), 256);
                std::copy_n(c.upBuffer.GetData(), 512, c.highRateOutput.GetData());
            }
            for (auto& c : ch)
            {
                os.Downsample(c, y.data(), 256, false);
                for (int32_t i = 0; i < 256; ++i)
                    ASSERT_EQ(y[size_t(i)], expected[size_t(i)]) << channels << " block " << b << " " << i;
            }
        }
    }
}

TEST(MOversampler, BlocksDoNotAllocate)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    for (bool hq : {true, false})
    {
        Rig rig(44100.0, 4, hq, 512);
        std::vector<float> x(512, 0.1f), y(512);
        thrumwell::test::AllocationCounter counter;
        for (int32_t block : {512, 17, 300, 512})
        {
            rig.os.Upsample(rig.ch, x.data(), block);
            rig.os.Downsample(rig.ch, y.data(), block, false);
            rig.os.PrepareSilent(rig.ch, block);
            rig.os.Upsample(rig.ch, nullptr, block);
        }
        EXPECT_EQ(counter.Allocations(), 0) << hq;
    }
}

// A host block longer than announced is the owner's to split: the oversampler neither grows
// its buffers for it nor leaves stale samples in the output beyond the announced size. Split
// into pieces of the announced size the same block comes out whole.
TEST(MOversampler, ABlockLongerThanAnnouncedDoesNotAllocate)
{
    for (bool hq : {true, false})
    {
        Rig rig(48000.0, 2, hq, 256);
        std::vector<float> x(2048), y(2048, 7.0f);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(0.5 * std::sin(0.01 * double(i)));
        {
            thrumwell::test::AllocationCounter counter;
            rig.os.Upsample(rig.ch, x.data(), 2048);
            std::copy_n(rig.ch.upBuffer.GetData(), rig.ch.highRateCount, rig.ch.highRateOutput.GetData());
            rig.os.Downsample(rig.ch, y.data(), 2048, false);
            rig.os.PrepareSilent(rig.ch, 2048);
            if (thrumwell::test::AllocationCountingAvailable())
            {
                EXPECT_EQ(counter.Allocations(), 0) << hq;
            }
        }
        EXPECT_EQ(rig.ch.highRateCount, 512) << hq;
        for (size_t i = 256; i < y.size(); ++i)
            ASSERT_EQ(y[i], 0.0f) << hq << " " << i;
        Rig pieces(48000.0, 2, hq, 256), whole(48000.0, 2, hq, 2048);
        EXPECT_EQ(pieces.RoundTrip(x, 256), whole.RoundTrip(x, 2048)) << hq;
    }
}

// The normal mode's pairs run merged: each channel gets its pair blocks at Reset (set-up), so
// the audio thread never finds a pair without one, and a moved channel takes them along.
TEST(MOversampler, NormalModePairBlocksComeWithReset)
{
    Rig rig(48000.0, 2, false, 64);
    std::vector<MBiquadCascadeBlock*> blocks;
    for (int32_t k = 0; k + 1 < MOversampler::kSections; k += 2)
    {
        EXPECT_TRUE(rig.ch.sections[0].pairMerging);
        ASSERT_NE(rig.ch.sections[k].cascadeBlock, nullptr) << k;
        blocks.push_back(rig.ch.sections[k].cascadeBlock);
    }
    MOversamplerChannel moved(std::move(rig.ch));
    for (int32_t k = 0; k + 1 < MOversampler::kSections; k += 2)
    {
        EXPECT_EQ(moved.sections[k].cascadeBlock, blocks[size_t(k / 2)]) << k;
        EXPECT_EQ(rig.ch.sections[k].cascadeBlock, nullptr) << k;
    }
}
