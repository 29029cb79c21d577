// The real FFT wrapper (transform and the move to the packed order, the inverse's scaling)
// against FFTW's real-to-complex and complex-to-real plans run directly between their own
// buffers, on the same sizes and in the same run ("ratio" = ours / FFTW).
#include "bench/AnchorRatio.h"
#include "dsp/spectral/MRealFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>
#include <xmmintrin.h>

namespace
{

// Both sides run their transforms over and over on their own output or overwritten input, so
// the values drift (to zero, or to infinity); denormals are flushed as on the audio thread,
// so that no drift to tiny values can slow one side.
struct FlushDenormals
{
    FlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(saved); }
    unsigned saved;
};

// FFTW's own buffers and plans for one size: the anchor.
struct RawFFTW
{
    explicit RawFFTW(int32_t n)
        : real(fftwf_alloc_real(size_t(n))), bins(fftwf_alloc_complex(size_t(n / 2 + 1))),
          forward(fftwf_plan_dft_r2c_1d(n, real, bins, FFTW_ESTIMATE)),
          inverse(fftwf_plan_dft_c2r_1d(n, bins, real, FFTW_ESTIMATE))
    {}
    ~RawFFTW()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(real);
        fftwf_free(bins);
    }

    float* real;
    fftwf_complex* bins;
    fftwf_plan forward, inverse;
};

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
