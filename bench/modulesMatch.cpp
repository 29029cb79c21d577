// Automatic equalization: milliseconds per ApplyMatch for 4 and 10 bands with both algorithms
// (the template bank already built), beside the anchor, one 2048-point forward transform of
// the analysis through FFTW (MRealFFT). The ratio says how many such transforms one match costs.

#include "AnchorTiming.h"

#include "dsp/spectral/MRealFFT.h"
#include "modules/equalizer/MEqualizerProcessor.h"
#include "modules/equalizer/MTonematcherEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int32_t kPoints = 1024;

// A difference curve with a few broad and narrow features.
std::vector<float> Difference()
{
    std::vector<float> c(kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
        c[size_t(i)] =
            float(4 * std::sin(i * 0.012) - 3 * std::exp(-0.5 * std::pow((i - 600) / 12.0, 2)) + 0.002 * i);
    return c;
}

void BM_ApplyMatch(benchmark::State& state)
{
    const int32_t bands = int32_t(state.range(0));
    const int32_t algorithm = int32_t(state.range(1));
    MEqualizerProcessor eq;
    eq.SetupDefinition(10);
    eq.SetFormat(2, 44100);
    MTonematcherEngine engine;
    engine.equalizer = &eq;
    engine.maxAdaptionBars.max = 10;
    engine.maxAdaptionBars.SetNumber(bands);
    engine.adaptionAlgorithm.SetIndex(algorithm);
    engine.SetSampleRate(44100, true);
    engine.matcher.Prepare(44100);
    const std::vector<float> source = Difference();
    std::vector<float> curve;
    MRealFFT fft;
    fft.SetSize(2048);
    std::vector<float> block(2048);
    TimeBesideAnchor(
        state,
        [&] {
            curve = source;
            engine.ApplyMatch(curve.data());
        },
        [&] {
            std::fill(block.begin(), block.end(), 0.0f);
            std::copy(source.begin(), source.end(), block.begin() + 512);
            fft.Forward(block.data());
        },
        1);
    state.SetLabel(algorithm ? "Optimized; anchor one 2048-point FFTW transform"
                             : "Default; anchor one 2048-point FFTW transform");
}
} // namespace

BENCHMARK(BM_ApplyMatch)
    ->Args({4, 0})
    ->Args({10, 0})
    ->Args({4, 1})
    ->Args({10, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
