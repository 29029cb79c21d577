// The crossover module's "Spectrum" split at "Spectral resolution" 1 (8192 points, overlap
// 0.9) into six bands, per stereo frame, against an FFTW forward and inverse transform of the
// same size for each channel and hop: the least a short-time Fourier split has to do.

#include "AnchorRatio.h"

#include "modules/crossover/CrossoverModule.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace
{
void BM_CrossoverSpectrumSixBands(benchmark::State& state)
{
    CrossoverModule module(MInstanceDescriptor{nullptr, "CrossoverModule", "Filter"});
    module.CreateParameters();
    module.channelCount = module.processingChannelCount = 2;
    module.sampleRate = module.processingRate = 48000;
    module.outputBusCount = 6;
    module.type.value.Index() = CrossoverModule::Spectrum;
    module.spectralResolution.SetNumber(1);
    module.Reset();
    module.ParametersChanged();
    const int32_t size = module.spectralSplitter.frameSize;
    const int32_t hop = size - module.spectralSplitter.overlapSamples;
    // Whole hops per block, so that the anchor does exactly the transforms of a block.
    const int32_t hops = std::max(1, 4096 / hop);
    const int32_t frames = hops * hop;

    std::vector<float> in[2], out[12];
    for (auto& v : in)
        v.resize(size_t(frames));
    for (int32_t i = 0; i < frames; ++i)
        in[0][size_t(i)] = in[1][size_t(i)] = float(0.5 * std::sin(0.01 * i) * std::sin(0.37 * i));
    float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[12];
    for (int32_t k = 0; k < 12; ++k)
    {
        out[k].resize(size_t(frames));
        outs[k] = out[k].data();
    }
    // Fill the frames before timing.
    module.ProcessBasicPlugin(ins, outs, frames);

    float* time = fftwf_alloc_real(size_t(size));
    fftwf_complex* spectrum = fftwf_alloc_complex(size_t(size / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(size, time, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(size, spectrum, time, FFTW_MEASURE);
    for (int32_t i = 0; i < size; ++i)
        time[i] = float(std::sin(0.01 * i));
    for (auto _ : state)
        ReportAnchorRatio(
            state,
            [&] {
                module.ProcessBasicPlugin(ins, outs, frames);
                benchmark::ClobberMemory();
            },
            [&] {
                for (int32_t h = 0; h < hops * 2; ++h)
                {
                    fftwf_execute(forward);
                    fftwf_execute(inverse);
                }
                benchmark::ClobberMemory();
            });
    state.counters["ours_ns"] = state.counters["ours_ns"] / frames;
    state.counters["anchor_ns"] = state.counters["anchor_ns"] / frames;
    state.SetLabel("ns per stereo frame; anchor FFTW r2c + c2r of 8192 points per channel and hop");
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(time);
    fftwf_free(spectrum);
}
} // namespace

BENCHMARK(BM_CrossoverSpectrumSixBands)->Iterations(1)->Unit(benchmark::kMillisecond);
