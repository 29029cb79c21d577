#include "dsp/spectral/MRealFFT.h"
#include "dsp/spectral/MComplexFFT.h"

#include "core/errors/MException.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{

// X[k] = sum x[j] e^(-2 pi i jk/n) in double, the angle reduced exactly through (j*k) mod n.
void NaiveBin(const std::vector<float>& x, int32_t k, double& re, double& im)
{
    const int64_t n = int64_t(x.size());
    re = im = 0.0;
    for (int64_t j = 0; j < n; ++j)
    {
        const double angle = -2.0 * M_PI * double((j * k) % n) / double(n);
        re += x[j] * std::cos(angle);
        im += x[j] * std::sin(angle);
    }
}

std::vector<float> Random(int32_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(rng);
    return x;
}

} // namespace

// Every power of two from 2 to 65536: the forward transform in the packed order against a
// naive DFT (every bin up to 1024 points, a sample of bins above), and the inverse back.
TEST(MRealFFT, MatchesNaiveDftInPackedOrder)
{
    for (int32_t n = 2; n <= 65536; n *= 2)
    {
        SCOPED_TRACE("n=" + std::to_string(n));
        MRealFFT fft;
        fft.SetSize(n);
        EXPECT_EQ(fft.size, n);
        EXPECT_EQ(1 << fft.order, n);
        const std::vector<float> x = Random(n, uint32_t(n));
        std::vector<float> spectrum = x;
        fft.Forward(spectrum.data());

        // Float rounding grows with log2(n); the values grow with sqrt(n).
        const double tolerance = 1e-6 * (fft.order + 1) * std::sqrt(double(n)) * 2.0;
        const int32_t half = n / 2;
        std::vector<int32_t> bins;
        const int32_t stride = n <= 1024 ? 1 : n / 64 + 1;
        for (int32_t k = 0; k <= half; k += stride)
            bins.push_back(k);
        bins.push_back(half);
        bins.push_back(1);
        for (int32_t k : bins)
        {
            double re, im;
            NaiveBin(x, k, re, im);
            if (k == 0)
            {
                ASSERT_NEAR(spectrum[0], re, tolerance);
                ASSERT_NEAR(im, 0.0, 1e-9 * n);
            }
            else if (k == half)
            {
                ASSERT_NEAR(spectrum[1], re, tolerance);
            }
            else
            {
                ASSERT_NEAR(spectrum[2 * k], re, tolerance) << k;
                ASSERT_NEAR(spectrum[2 * k + 1], im, tolerance) << k;
            }
        }

        // The inverse divides by n and gives the signal back.
        fft.Inverse(spectrum.data());
        for (int32_t i = 0; i < n; ++i)
            ASSERT_NEAR(spectrum[i], x[i], 1e-6 * (fft.order + 1)) << i;
    }
}

TEST(MRealFFT, InverseWithoutDivisionScalesByN)
{
    MRealFFT fft;
    fft.divideInverse = false;
    fft.SetSize(16);
    std::vector<float> x = Random(16, 3), y = x;
    fft.Forward(y.data());
    fft.Inverse(y.data());
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(y[i], 16.0f * x[i], 1e-5);

    // A change of the flag alone takes effect with the next change of size.
    fft.divideInverse = true;
    y = x;
    fft.Forward(y.data());
    fft.Inverse(y.data());
    EXPECT_NEAR(y[3], 16.0f * x[3], 1e-5);
    fft.SetSize(32);
    fft.SetSize(16);
    y = x;
    fft.Forward(y.data());
    fft.Inverse(y.data());
    EXPECT_NEAR(y[3], x[3], 1e-6);
}

TEST(MRealFFT, KnownSpectrumAndBadSizes)
{
    // A cosine at bin 2 of 8 points: 4 at bin 2, nothing else; DC and Nyquist first.
    MRealFFT fft;
    fft.SetSize(8);
    std::vector<float> x(8);
    for (int i = 0; i < 8; ++i)
        x[i] = float(std::cos(2.0 * M_PI * 2.0 * i / 8.0)) + 1.0f + (i % 2 ? -0.5f : 0.5f);
    fft.Forward(x.data());
    const float want[8] = {8.0f, 4.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(x[i], want[i], 1e-5) << i;

    for (int32_t bad : {0, 1, 3, 12, -8})
        EXPECT_THROW(fft.SetSize(bad), MException) << bad;
    EXPECT_EQ(fft.size, 8);

    // A transform that was never set up leaves the data alone.
    MRealFFT empty;
    float data[2] = {1.0f, 2.0f};
    empty.Forward(data);
    EXPECT_EQ(data[1], 2.0f);
}

// Arrays aligned like FFTW's own buffers are transformed where they are, others through a copy:
// both give the same bits, for the forward and the inverse (dividing or not), in the packed
// order and the library's layout, and none allocates (the transforms run on the audio thread).
TEST(MRealFFT, AnyAlignmentGivesTheSameBitsWithoutAllocating)
{
    for (int32_t n : {2, 4, 256, 4096, 1 << 17})
        for (bool divide : {true, false})
        {
            SCOPED_TRACE("n=" + std::to_string(n) + (divide ? " dividing" : ""));
            MRealFFT fft;
            fft.divideInverse = divide;
            fft.SetSize(n);
            const std::vector<float> x = Random(n, 9);
            std::vector<float> store(size_t(n) + 64);
            float* aligned =
                reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(store.data()) + 63) & ~uintptr_t(63));
            std::vector<float> results[2][2];
            for (int misalign = 0; misalign < 2; ++misalign)
            {
                float* data = aligned + misalign;
                std::copy(x.begin(), x.end(), data);
                thrumwell::test::AllocationCounter counter;
                fft.Forward(data);
                const int64_t forwardAllocations = counter.Allocations();
                results[misalign][0].assign(data, data + n);
                thrumwell::test::AllocationCounter inverseCounter;
                fft.Inverse(data);
                if (thrumwell::test::AllocationCountingAvailable())
                {
                    EXPECT_EQ(forwardAllocations, 0);
                    EXPECT_EQ(inverseCounter.Allocations(), 0);
                }
                results[misalign][1].assign(data, data + n);

                // The library's own layout holds the same values (the Nyquist one at n) and
                // inverts to the same bits.
                std::vector<float> binStore(size_t(n) + 2 + 64);
                float* bins = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(binStore.data()) + 63) &
                                                       ~uintptr_t(63)) +
                              misalign;
                std::copy(x.begin(), x.end(), data);
                thrumwell::test::AllocationCounter binCounter;
                fft.ForwardToBins(data, bins);
                EXPECT_TRUE(std::equal(x.begin(), x.end(), data)) << "the input is kept";
                const std::vector<float>& packed = results[misalign][0];
                ASSERT_EQ(bins[0], packed[0]);
                ASSERT_EQ(bins[n], packed[1]);
                EXPECT_TRUE(std::equal(packed.begin() + 2, packed.end(), bins + 2));
                fft.InverseFromBins(bins, data);
                if (thrumwell::test::AllocationCountingAvailable())
                {
                    EXPECT_EQ(binCounter.Allocations(), 0);
                }
                EXPECT_TRUE(std::equal(data, data + n, results[misalign][1].begin()));
            }
            EXPECT_EQ(results[0][0], results[1][0]);
            EXPECT_EQ(results[0][1], results[1][1]);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_NEAR(results[0][1][i], divide ? x[i] : x[i] * float(n), 1e-5 * n) << i;
        }
}

// Plans are made under a lock: transforms set up on many threads at once all work.
TEST(MRealFFT, SetUpOnManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
            {
                MRealFFT fft;
                const int32_t n = 1 << (1 + (t + round) % 10);
                fft.SetSize(n);
                std::vector<float> x = Random(n, t), y = x;
                fft.Forward(y.data());
                fft.Inverse(y.data());
                if (std::fabs(y[n - 1] - x[n - 1]) > 1e-5f)
                    return;
            }
            ok[t] = 1;
        });
    for (auto& th : threads)
        th.join();
    for (int v : ok)
        EXPECT_EQ(v, 1);
}

// Transforms of one size share their plans: the one made first may go first, and the others
// (and one made after every earlier one has gone) still give the same bits.
TEST(MRealFFT, TransformsOfOneSizeOutliveEachOther)
{
    const std::vector<float> x = Random(4096, 7);
    std::vector<float> expected = x;
    {
        MRealFFT alone;
        alone.SetSize(4096);
        alone.Forward(expected.data());
    }
    auto first = std::make_unique<MRealFFT>();
    first->SetSize(4096);
    MRealFFT second;
    second.SetSize(4096);
    first.reset();
    std::vector<float> y = x;
    second.Forward(y.data());
    EXPECT_EQ(y, expected);
    second.SetSize(2048);
    MRealFFT third;
    third.SetSize(4096);
    y = x;
    third.Forward(y.data());
    EXPECT_EQ(y, expected);
    third.Inverse(y.data());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i], 1e-5f);
}

// One set-up shared by threads that bring their own work arrays: the same bits as the
// object's own transforms, aligned or not, and no allocation.
TEST(MRealFFT, SharedSetUpWithCallerWork)
{
    MRealFFT fft;
    fft.SetSize(1024);
    const std::vector<float> x = Random(1024, 21);
    std::vector<float> own = x;
    fft.Forward(own.data());
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            float* work = MRealFFT::AllocateWork(fft.GetWorkSize());
            std::vector<float> store(1024 + 1);
            float* data = store.data() + (t % 2); // half of them unaligned
            bool same = true;
            for (int round = 0; round < 100 && same; ++round)
            {
                std::copy(x.begin(), x.end(), data);
                thrumwell::test::AllocationCounter counter;
                fft.Forward(data, work);
                same = std::equal(own.begin(), own.end(), data);
                fft.Inverse(data, work);
                if (thrumwell::test::AllocationCountingAvailable() && counter.Allocations() != 0)
                    same = false;
                for (int32_t i = 0; i < 1024 && same; ++i)
                    same = std::fabs(data[i] - x[size_t(i)]) < 1e-5f;
            }
            MRealFFT::FreeWork(work);
            ok[size_t(t)] = same;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ok, std::vector<int>(4, 1));
    EXPECT_EQ(MRealFFT().GetWorkSize(), 0);
}

// The complex transform: both directions against a naive DFT for sizes from 1 to 4096, without
// allocating, and the sizes it refuses.
TEST(MComplexFFT, MatchesNaiveDftBothWaysAndRefusesBadSizes)
{
    for (int32_t n = 1; n <= 4096; n *= 4)
    {
        SCOPED_TRACE("n=" + std::to_string(n));
        MComplexFFT fft;
        fft.SetSize(n);
        const std::vector<float> x = Random(2 * n, uint32_t(n) + 7);
        for (int direction : {-1, 1})
        {
            std::copy(x.begin(), x.end(), fft.GetInput());
            {
                thrumwell::test::AllocationCounter counter;
                direction < 0 ? fft.Forward() : fft.Backward();
                if (thrumwell::test::AllocationCountingAvailable())
                {
                    EXPECT_EQ(counter.Allocations(), 0);
                }
            }
            const double tolerance = 1e-6 * (std::log2(double(n)) + 1) * std::sqrt(double(n)) * 2.0;
            for (int64_t k = 0; k < n; k += n <= 256 ? 1 : 37)
            {
                double re = 0, im = 0;
                for (int64_t j = 0; j < n; ++j)
                {
                    const double angle = direction * 2.0 * M_PI * double((j * k) % n) / double(n);
                    re += x[size_t(2 * j)] * std::cos(angle) - x[size_t(2 * j + 1)] * std::sin(angle);
                    im += x[size_t(2 * j)] * std::sin(angle) + x[size_t(2 * j + 1)] * std::cos(angle);
                }
                ASSERT_NEAR(fft.GetOutput()[2 * k], re, tolerance) << direction << " bin " << k;
                ASSERT_NEAR(fft.GetOutput()[2 * k + 1], im, tolerance) << direction << " bin " << k;
            }
        }
    }
    MComplexFFT fft;
    fft.SetSize(8);
    for (int32_t bad : {0, 3, 12, -8})
        EXPECT_THROW(fft.SetSize(bad), MException) << bad;
    EXPECT_EQ(fft.size, 8);
}
