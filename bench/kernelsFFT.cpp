// The real FFT wrapper (transform and the move to the packed order, the inverse's scaling)
// against FFTW's real-to-complex and complex-to-real plans run directly between their own
// buffers, on the same sizes and in the same run ("ratio" = ours / FFTW).
#include "bench/AnchorRatio.h"
#include "bench/FFTWAnchor.h"
#include "dsp/spectral/MRealFFT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

std::vector<float> Signal(int32_t n)
{
    std::vector<float> x(n);
    for (int32_t i = 0; i < n; ++i)
        x[i] = float(std::sin(0.01 * i) + 0.25 * std::cos(0.37 * i));
    return x;
}

void RealFFTForward(benchmark::State& state)
{
    const FlushDenormals flush;
    const int32_t n = int32_t(state.range(0));
    MRealFFT fft;
    fft.SetSize(n);
    const std::vector<float> x = Signal(n);
    std::vector<float> data = x;
    const auto ours = [&] {
        fft.Forward(data.data());
        benchmark::DoNotOptimize(data.data());
    };
    RawFFTW raw(n);
    std::copy(x.begin(), x.end(), raw.real);
    const auto anchor = [&] {
        fftwf_execute(raw.forward);
        benchmark::DoNotOptimize(raw.bins);
    };
    for (auto _ : state)
        ours();
    state.SetItemsProcessed(state.iterations() * n);
    ReportAnchorRatio(state, ours, anchor);
}
BENCHMARK(RealFFTForward)->RangeMultiplier(4)->Range(256, 65536);

void RealFFTInverse(benchmark::State& state)
{
    const FlushDenormals flush;
    const int32_t n = int32_t(state.range(0));
    MRealFFT fft;
    fft.SetSize(n);
    std::vector<float> data = Signal(n);
    fft.Forward(data.data());
    const std::vector<float> spectrum = data;
    const auto ours = [&] {
        fft.Inverse(data.data());
        benchmark::DoNotOptimize(data.data());
    };
    RawFFTW raw(n);
    std::copy(spectrum.begin(), spectrum.end(), &raw.bins[0][0]);
    const auto anchor = [&] {
        fftwf_execute(raw.inverse);
        benchmark::DoNotOptimize(raw.real);
    };
    for (auto _ : state)
        ours();
    state.SetItemsProcessed(state.iterations() * n);
    ReportAnchorRatio(state, ours, anchor);
}
BENCHMARK(RealFFTInverse)->RangeMultiplier(4)->Range(256, 65536);

} // namespace
