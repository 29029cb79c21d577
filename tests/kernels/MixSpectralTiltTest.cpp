#include "KernelTestSupport.h"

#include "kernels/mix/MixKernels.h"

#include <cmath>

namespace
{
using kerneltest::BuildName;
using kerneltest::Guarded;

// The closed form: (f / 20 Hz)^(slope log2(10) / 20) above 20 Hz, 1 at or below it.
double TiltGain(int32_t i, int32_t count, double slope, double sampleRate)
{
    const double p = i * sampleRate / (40.0 * count);
    return p <= 1 ? 1.0 : std::pow(p, slope * std::log2(10.0) / 20);
}

KERNEL_BUILD_TEST_SUITE(MixSpectralTilt);

TEST_P(MixSpectralTilt, MatchesTheClosedFormInEveryBuild)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(41);
    const struct
    {
        double slope, sampleRate;
    } settings[] = {{3, 48000}, {-4.5, 44100}, {6.0206, 96000}, {0.25, 8000}, {-12, 192000}};
    std::vector<int32_t> counts = kerneltest::Counts();
    counts.push_back(2500);
    for (const auto& s : settings)
        for (int32_t count : counts)
            for (bool inPlace : {false, true})
            {
                Guarded<float> in(count, 1), out(count, 2);
                in.FillRandom(rng, 0.0, 4.0);
                const std::vector<float> x(in.data(), in.data() + in.size());
                float* dst = inPlace ? in.data() : out.data();
                SpectralTilt.Build(build)(dst, in.data(), count, s.slope, s.sampleRate);
                for (int32_t i = 0; i < in.size(); ++i)
                {
                    const double expected = x[i] * TiltGain(i, count, s.slope, s.sampleRate);
                    ASSERT_NEAR(dst[i], expected, 1e-5 * std::fabs(expected))
                        << BuildName(build) << " slope=" << s.slope << " n=" << count << " i=" << i;
                }
                ASSERT_TRUE(in.GuardsIntact() && out.GuardsIntact()) << BuildName(build) << " n=" << count;
            }
}

TEST_P(MixSpectralTilt, ExactCasesAndTheWorkedBin)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(43);
    const int32_t n = 1200;
    Guarded<float> in(n), out(n);
    in.FillRandom(rng);
    // No slope: every gain is exactly 1.
    SpectralTilt.Build(build)(out.data(), in.data(), n, 0.0, 48000);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(out[i], in[i]) << BuildName(build) << " i=" << i;
    // Bins at or below 20 Hz keep their value whatever the slope (here 20 Hz is bin 1).
    SpectralTilt.Build(build)(out.data(), in.data(), n, 9.0, 48000);
    EXPECT_EQ(out[0], in[0]) << BuildName(build);
    EXPECT_EQ(out[1], in[1]) << BuildName(build);
    // 48 kHz over 1200 bins: bin 40 is 800 Hz, 5.32 octaves above 20 Hz, +15.97 dB at 3 dB.
    std::vector<float> ones(n, 1.0f), gains(n);
    SpectralTilt.Build(build)(gains.data(), ones.data(), n, 3.0, 48000);
    EXPECT_NEAR(gains[40], 6.285, 0.001) << BuildName(build);
    EXPECT_NEAR(20 * std::log10(gains[40]), 15.97, 0.01) << BuildName(build);
}

TEST_P(MixSpectralTilt, WideBuildsStayCloseToTheBaseline)
{
    const KernelBuild build = GetParam();
    const int32_t n = 2500; // pieces of 1024, 1024 and 452
    std::vector<float> ones(n, 1.0f), base(n), wide(n);
    SpectralTilt.Build(KernelBuild::SSE2)(base.data(), ones.data(), n, -7.5, 44100);
    // The exponent t = e ln(v) reaches about -9 here; a rounding of the logarithm grows by |t|
    // in the gain, so the builds agree to some tens of units in the last place.
    SpectralTilt.Build(build)(wide.data(), ones.data(), n, -7.5, 44100);
    int64_t worst = 0;
    for (int32_t i = 0; i < n; ++i)
        worst = std::max(worst, kerneltest::UlpDistance(wide[i], base[i]));
    EXPECT_LE(worst, 24) << BuildName(build);
}
} // namespace
