// The real FFT wrapper (copy in, transform, permute to the packed order) against an in-place
// FFTW half-complex plan called directly.
#include "dsp/MRealFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <vector>

namespace
{

void RealFFTForward(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    MRealFFT fft;
    fft.SetSize(n);
    std::vector<float> data(n, 0.25f);
    for (auto _ : state)
    {
        fft.Forward(data.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(RealFFTForward)->RangeMultiplier(4)->Range(256, 65536);

void FftwDirect(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    float* data = fftwf_alloc_real(size_t(n));
    const fftwf_plan plan = fftwf_plan_r2r_1d(n, data, data, FFTW_R2HC, FFTW_ESTIMATE);
    for (int32_t i = 0; i < n; ++i)
        data[i] = 0.25f;
    for (auto _ : state)
    {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(data);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(data);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(FftwDirect)->RangeMultiplier(4)->Range(256, 65536);

} // namespace
