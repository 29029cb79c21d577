// Crossovers against their anchors, timed in alternating batches (AnchorRatio.h):
// - a 4-band IIR crossover (all bands of a stereo block, band by band in order) against memcpy
//   of the same stereo frames; counters per call of 512 frames, plus ns per stereo frame;
// - one band of the linear-phase crossover at FFT size 2048 (one hop of 1024 samples through
//   MFFTFilter::Process) against an FFTW forward plus inverse real transform of size 2048.
#include "AnchorRatio.h"
#include "BenchSignals.h"
#include "dsp/crossovers/MIIRCrossover.h"
#include "dsp/crossovers/MLinearPhaseCrossover.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int32_t kFrames = 512;
constexpr double kRate = 48000.0;
constexpr double kSplits[] = {120.0, 1000.0, 6000.0};

// range(0): slope index.
void IIRCrossoverVsMemcpy(benchmark::State& state)
{
    MIIRCrossover crossover;
    crossover.Design(4, kSplits, kRate, int32_t(state.range(0)));
    MBandSplitState channels[2];
    for (MBandSplitState& c : channels)
    {
        c.SetBandCount(4);
        c.ReserveWork(kFrames);
    }
    const std::vector<float> in = Noise(2 * kFrames);
    std::vector<float> bands(4 * 2 * kFrames), copy(2 * kFrames);
    const auto ours = [&] {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t b = 0; b < 4; ++b)
                crossover.ProcessBandCascade(channels[c], b, in.data() + c * kFrames,
                                             bands.data() + (b * 2 + c) * kFrames, kFrames);
        benchmark::DoNotOptimize(bands.data());
    };
    const auto anchor = [&] {
        std::memcpy(copy.data(), in.data(), sizeof(float) * 2 * kFrames);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.counters["ns_per_stereo_frame"] = state.counters["ours_ns"] / kFrames;
}
BENCHMARK(IIRCrossoverVsMemcpy)->Arg(3)->Arg(7)->Iterations(50);

void LinearPhaseBandVsFFTW(benchmark::State& state)
{
    MLinearPhaseCrossover crossover;
    crossover.Design(4, kSplits, kRate, 1024, false);
    MFFTFilter& band = *crossover.filters[1];
    if (band.fftSize != 2048)
    {
        state.SkipWithError("unexpected FFT size");
        return;
    }
    MFFTFilterChannel channel;
    band.ResetChannel(channel);
    const std::vector<float> in = Noise(1024);
    std::vector<float> out(1024);

    // The inverse writes to its own block so that the forward input stays the same noise.
    float* time = fftwf_alloc_real(2048);
    float* back = fftwf_alloc_real(2048);
    fftwf_complex* spectrum = fftwf_alloc_complex(1025);
    const fftwf_plan forward = fftwf_plan_dft_r2c_1d(2048, time, spectrum, FFTW_MEASURE);
    const fftwf_plan inverse = fftwf_plan_dft_c2r_1d(2048, spectrum, back, FFTW_MEASURE);
    std::memcpy(time, Noise(2048).data(), sizeof(float) * 2048);

    const auto ours = [&] {
        band.Process(channel, in.data(), out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    };
    const auto anchor = [&] {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(back);
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(time);
    fftwf_free(back);
    fftwf_free(spectrum);
}
BENCHMARK(LinearPhaseBandVsFFTW)->Iterations(50);
} // namespace

BENCHMARK_MAIN();
