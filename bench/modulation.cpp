// The signal generator's render with every section of mode Normal on (steps, drawn curve,
// custom shape, the four shape operations, added harmonics, both transformations, the widest
// smoothing, post-processing), and mode Harmonics with regeneration and all 256 harmonics,
// each against one FFTW complex-to-real transform of the same 8192 points planned directly
// between its own buffers ("ratio" = ours / FFTW). "block_share" is the render's time as a
// share of one 64-sample block at 48 kHz (1.333 ms), the budget of the block that renders.
#include "bench/AnchorRatio.h"
#include "modulation/generators/MSignalGenerator.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kBlockNs = 64.0 / 48000.0 * 1e9;

struct RawInverse
{
    RawInverse()
        : bins(fftwf_alloc_complex(4097)), real(fftwf_alloc_real(8192)),
          plan(fftwf_plan_dft_c2r_1d(8192, bins, real, FFTW_ESTIMATE))
    {
        for (int i = 0; i < 4097; ++i)
        {
            bins[i][0] = i < 257 ? 1.0f / float(i + 1) : 0.0f;
            bins[i][1] = 0.0f;
        }
    }
    ~RawInverse()
    {
        fftwf_destroy_plan(plan);
        fftwf_free(bins);
        fftwf_free(real);
    }
    // c2r destroys its input: the spectrum is set again each time, as ours builds its own.
    void Run()
    {
        for (int i = 0; i < 257; ++i)
            bins[i][0] = 1.0f / float(i + 1);
        fftwf_execute(plan);
        benchmark::DoNotOptimize(real[1]);
    }
    fftwf_complex* bins;
    float* real;
    fftwf_plan plan;
};

void EverySection(MSignalGenerator& g)
{
    MAudioSample sample;
    sample.Allocate(1, 8192);
    for (int i = 0; i < 8192; ++i)
        sample.GetChannel(0)[i] = float(std::sin(i * 0.003) * 0.7);
    g.SetShapeFromSample(sample);
    MGeneratorShapeBlock& b = g.edited;
    b.value = 7.4;
    b.EnvelopeDepth = 0.4;
    b.StepDepth = 0.5;
    b.Depth = 0.3;
    b.Smoothness = 1.0;
    b.Phase = 0.2;
    b.Skew = 0.4;
    b.FullSkew = -0.3;
    b.Halve = 0.2;
    for (int h = 0; h < 7; ++h)
    {
        b.HarmonicAmplitudes[h] = 0.1 * (h + 1);
        b.HarmonicPhases[h] = 0.13 * h;
    }
    b.PostEnable = 1;
    b.PostWrap = 1;
    b.PostScale = 1.3;
    g.TransformEnable = 1;
    g.AmplitudeTransformEnable = 1;
    for (int i = 0; i < 32; ++i)
        g.StepTypes[i] = (i * 7) % 37;
    g.StepItemCount = 32;
    g.CommitSettings();
}

void Report(benchmark::State& state)
{
    state.counters["block_share"] = state.counters["ours_ns"] / kBlockNs;
}

void NormalRender(benchmark::State& state)
{
    MSignalGenerator g;
    EverySection(g);
    RawInverse fftw;
    for (auto _ : state)
        ReportAnchorRatio(
            state, [&] { g.TryRender(); }, [&] { fftw.Run(); });
    Report(state);
}

void HarmonicsRender(benchmark::State& state)
{
    MSignalGenerator g;
    g.Mode = MSignalGenerator::Harmonics;
    g.Count = 256;
    g.editedHarmonics.PostProcess = {0.3, 0.2, 0.1, 0.4, 0.5};
    g.CommitSettings();
    RawInverse fftw;
    for (auto _ : state)
        ReportAnchorRatio(
            state,
            [&] {
                g.regenerateHarmonics = true;
                g.TryRender();
            },
            [&] { fftw.Run(); });
    Report(state);
}
} // namespace

BENCHMARK(NormalRender)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(HarmonicsRender)->Iterations(1)->Unit(benchmark::kMicrosecond);
