#include "dsp/shapers/MChebyshevShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
MChebyshevShaper Shaper(std::initializer_list<double> w, double drive = 1.0)
{
    MChebyshevShaper s;
    s.drive = drive;
    std::copy(w.begin(), w.end(), s.weights);
    return s;
}

std::vector<float> Cosine(int32_t n, double amplitude, double period)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        x[size_t(i)] = float(amplitude * std::cos(2 * M_PI * i / period));
    return x;
}
} // namespace

TEST(MChebyshevShaper, ThirdHarmonicAlone)
{
    MChebyshevShaper s = Shaper({0, 0, 1, 0, 0});
    MChebyshevShaper::State state;
    std::vector<float> x = Cosine(3000, 1.0, 100.0); // 3000 samples: chunks of 1024 and a rest
    s.Process(state, x.data(), 3000);
    for (int32_t i = 0; i < 3000; ++i)
        ASSERT_NEAR(x[size_t(i)], std::cos(3 * 2 * M_PI * i / 100.0), 2e-5) << i;
}

TEST(MChebyshevShaper, SilenceFirstOrderAndLimiting)
{
    MChebyshevShaper::State state;
    for (auto w : {std::vector<double>{1, 1, 1, 1, 1}, std::vector<double>{0, -0.5, 0, 2, 0}})
    {
        MChebyshevShaper s = Shaper({w[0], w[1], w[2], w[3], w[4]});
        std::vector<float> zeros(500, 0.0f);
        s.Process(state, zeros.data(), 500);
        EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](float v) { return v == 0; }));
    }
    MChebyshevShaper unit = Shaper({1, 0, 0, 0, 0});
    float in[3] = {0.3f, -2.0f, 5.0f};
    unit.Process(state, in, 3);
    EXPECT_EQ(in[1], -2.0f); // the first-order path is not limited
    MChebyshevShaper none = Shaper({1e-9, 0, -1e-9, 0, 0});
    none.Process(state, in, 3);
    EXPECT_EQ(in[2], 0.0f);

    // Above full scale only harmonics 2 to 5 are limited: T3(1) = 1.
    MChebyshevShaper both = Shaper({1, 0, 1, 0, 0});
    float big[1] = {3.0f};
    both.Process(state, big, 1);
    EXPECT_FLOAT_EQ(big[0], 4.0f);
}

// Even harmonics come out without DC at any level (after the DC tracker settles), silence
// stays silent, and the harmonic keeps its weight.
TEST(MChebyshevShaper, EvenHarmonicsAddNoDc)
{
    for (double amplitude : {1.0, 0.5})
    {
        MChebyshevShaper s = Shaper({0, 0.7, 0, 0.3, 0});
        s.SetSampleRate(48000.0);
        MChebyshevShaper::State state;
        std::vector<float> x = Cosine(48000, amplitude, 480.0); // 100 Hz for one second
        s.Process(state, x.data(), 48000);
        double mean = 0;
        for (int32_t i = 48000 - 4800; i < 48000; ++i)
            mean += x[size_t(i)];
        mean /= 4800;
        EXPECT_NEAR(mean, 0.0, 1e-4) << amplitude;
        if (amplitude != 1.0)
            continue;
        // settled: 0.7 cos 2t + 0.3 cos 4t (the 5 Hz high-pass turns 200 Hz by 1.4 degrees)
        for (int32_t i = 48000 - 480; i < 48000; ++i)
            ASSERT_NEAR(x[size_t(i)],
                        0.7 * std::cos(2 * 2 * M_PI * i / 480.0) + 0.3 * std::cos(4 * 2 * M_PI * i / 480.0),
                        0.03)
                << i;
    }
}

// LeavesUnchanged answers for Process: true exactly when Process would leave every bit as it was.
TEST(MChebyshevShaper, LeavesUnchangedExactlyWhenProcessWould)
{
    const struct
    {
        std::vector<double> weights;
        double drive;
        bool unchanged;
    } cases[] = {
        {{1, 0, 0, 0, 0}, 1.0, true},  {{2, 0, 0, 0, 0}, 0.5, true},     {{1, 1e-9, 0, 0, -1e-9}, 1.0, true},
        {{1, 0, 0, 0, 0}, 0.5, false}, {{1, 0, 0, 0, 0.01}, 1.0, false}, {{1, -0.1, 0, 0, 0}, 1.0, false},
        {{0, 0, 0, 0, 0}, 1.0, false}, {{1, 0, 0.2, 0, 0}, 1.0, false},
    };
    const std::vector<float> x = Cosine(300, 0.8, 37.0);
    for (const auto& k : cases)
    {
        MChebyshevShaper s;
        s.drive = k.drive;
        std::copy(k.weights.begin(), k.weights.end(), s.weights);
        EXPECT_EQ(s.LeavesUnchanged(), k.unchanged) << k.weights[0] << " " << k.drive;
        MChebyshevShaper::State state;
        std::vector<float> y = x;
        s.Process(state, y.data(), int32_t(y.size()));
        EXPECT_EQ(y == x, k.unchanged) << k.weights[0] << " " << k.drive;
    }
}
