// The spectrum analyzer's steps, each against FFTW's real-to-complex plan of the frame size
// run between its own buffers in the same run ("ratio" = ours / FFTW r2c):
//   ProcessFrame: one analysis frame of N = 4096 (window, our FFT, magnitudes, logarithms,
//     accumulators), with the moving average only and with all four accumulators;
//   ProcessFrameVsMagnitudes: the same frame against FFTW's r2c plus the bins' magnitudes;
//   ProcessFrameVsSameWork: the same frame against a plain program doing all of its work
//     (bench/SpectrumFrameAnchor.h: window, FFTW's r2c, powers, glibc's vector logf, the
//     accumulators' updates as plain loops compiled for AVX2), whose accumulated values are
//     checked against ours first;
//   ProcessFrameFloor: the part of that frame no analysis can skip, the window and our FFT of
//     N = 4096 into the frame's bins alone (what ProcessFrame adds to it is the spectrum's own
//     work: magnitudes, logarithms, accumulators);
//   ProcessFrameSuperResolution: one level-0 frame of N = 2048 with the level cascade;
//   GetSpectrum: reading one kind as 1024 display points (mapping, exponentials);
//   Smoothing: the smoothing set over 1024 points (one kernel, and a range of kernels).
// FFTW is linked statically, so where its codelets land moves with all the code linked before
// them, and its time with it: on AMD Zen 3 one placement of the r2c codelets took 4.5 us for
// N = 4096 against 3.5 us for the others. Ours and the anchors share that code, so each ratio
// holds within a build; absolute times and ratios of two builds compare only where FFTW's
// anchor time agrees.
#include "bench/AnchorRatio.h"
#include "bench/BenchBuilds.h"
#include "bench/FFTWAnchor.h"
#include "bench/SpectrumFrameAnchor.h"
#include "dsp/spectral/MFFTConvolver.h"
#include "dsp/spectral/MRealFFT.h"
#include "dsp/spectral/MSpectrumAnalyzerBase.h"
#include "kernels/vectorlib/VectorLib.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <string>
#include <vector>

namespace
{
// FFTW's forward plan of one size on a signal: the anchor of every step.
struct R2C : RawFFTW
{
    explicit R2C(int32_t n) : RawFFTW(n)
    {
        for (int32_t i = 0; i < n; ++i)
            real[i] = float(std::sin(0.01 * i) + 0.25 * std::cos(0.37 * i));
    }
    void operator()() const
    {
        fftwf_execute(forward);
        benchmark::DoNotOptimize(bins);
    }
};

// An analyzer at 48 kHz with one channel whose level buffers hold a signal (signal, fed).
struct Analysis
{
    static constexpr double kRate = 48000.0, kAveragingTime = 0.3, kOverlap = 0.75;

    Analysis(int32_t n, bool superResolution, bool allKinds) : signal(size_t(n) * 8)
    {
        analyzer.SetupAnalysis(kRate, n, 20000, 0.0);
        MSpectrumChannelConfig config;
        config.averagingTime = kAveragingTime;
        config.overlap = kOverlap;
        config.superResolution = superResolution;
        for (int32_t k = 1; k < 4; ++k)
            config.kinds[k] = allKinds;
        analyzer.ConfigureChannel(channel, config);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = float(0.5 * std::sin(0.05 * double(i)) + 0.01 * std::cos(1.3 * double(i)));
        analyzer.FeedChannel(channel, signal.data(), int32_t(signal.size()));
    }

    MSpectrumAnalyzerBase analyzer;
    MSpectrumChannel channel;
    std::vector<float> signal;
};

void ProcessFrame(benchmark::State& state)
{
    const FlushDenormals flush;
    Analysis a(4096, false, state.range(0) != 0);
    const auto ours = [&] { a.analyzer.ProcessFrame(a.channel, 0); };
    R2C anchor(4096);
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, [&] { anchor(); });
}
BENCHMARK(ProcessFrame)->Arg(0)->Arg(1)->ArgName("allKinds");

// The same frame against FFTW's r2c followed by the magnitudes of its bins: the least a
// magnitude spectrum costs. range(1) 0: the magnitudes as a plain loop (std::sqrt keeps errno,
// so the compiler leaves it scalar); 1: four bins at a time with SSE's square root, the loop at
// its best. Ours also windows the frame, takes logarithms and feeds its accumulators, which the
// anchor does not do.
void ProcessFrameVsMagnitudes(benchmark::State& state)
{
    const FlushDenormals flush;
    Analysis a(4096, false, state.range(0) != 0);
    const auto ours = [&] { a.analyzer.ProcessFrame(a.channel, 0); };
    R2C fft(4096);
    // Room for the last group of four past bin n / 2.
    std::vector<float> magnitudes(4096 / 2 + 4);
    const size_t count = 4096 / 2 + 1;
    const auto plain = [&] {
        fft();
        for (size_t k = 0; k < count; ++k)
            magnitudes[k] = std::sqrt(fft.bins[k][0] * fft.bins[k][0] + fft.bins[k][1] * fft.bins[k][1]);
        benchmark::DoNotOptimize(magnitudes.data());
    };
    const auto vectorised = [&] {
        fft();
        const float* z = &fft.bins[0][0];
        for (size_t k = 0; k + 4 <= count; k += 4)
        {
            // Two bins a register: squares, then the pairs summed across the two registers.
            const __m128 lo = _mm_loadu_ps(z + 2 * k), hi = _mm_loadu_ps(z + 2 * k + 4);
            const __m128 l2 = _mm_mul_ps(lo, lo), h2 = _mm_mul_ps(hi, hi);
            const __m128 re = _mm_shuffle_ps(l2, h2, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 im = _mm_shuffle_ps(l2, h2, _MM_SHUFFLE(3, 1, 3, 1));
            _mm_storeu_ps(magnitudes.data() + k, _mm_sqrt_ps(_mm_add_ps(re, im)));
        }
        const size_t last = count - 1; // bin n / 2, the one left over
        magnitudes[last] = std::sqrt(fft.bins[last][0] * fft.bins[last][0] + fft.bins[last][1] * fft.bins[last][1]);
        benchmark::DoNotOptimize(magnitudes.data());
    };
    for (auto _ : state)
        ours();
    if (state.range(1) != 0)
        ReportAnchorRatio(state, ours, vectorised);
    else
        ReportAnchorRatio(state, ours, plain);
}
BENCHMARK(ProcessFrameVsMagnitudes)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"allKinds", "vectorised"});

// The same frame against a plain program that does all of its work (SpectrumFrameAnchor.h),
// fed the same signal. Its accumulators must give ours within 1e-3 (nepers of magnitude,
// 0.01 dB), or the two did not do the same work and there is nothing to compare.
void ProcessFrameVsSameWork(benchmark::State& state)
{
    const FlushDenormals flush;
    if (!BuildRunnable(1))
    {
        state.SkipWithError("build not supported: the anchor is built for AVX2");
        return;
    }
    constexpr int32_t n = 4096;
    const bool allKinds = state.range(0) != 0;
    Analysis a(n, false, allKinds);
    MSpectrumAnalyzerBase& analyzer = a.analyzer;
    // The moving average's frames as ConfigureChannel counts them.
    const double framesPerSecond = Analysis::kRate / ((1.0 - Analysis::kOverlap) * n);
    SpectrumFrameAnchorSetup setup;
    setup.size = n;
    setup.window = analyzer.window.data;
    setup.windowLength = analyzer.window.size;
    setup.windowGain = analyzer.windowGain;
    setup.overlap = a.channel.overlapLength;
    setup.averageFrames = std::max(1, int32_t(Analysis::kAveragingTime * framesPerSecond));
    setup.decayStep = float(-1.0 / framesPerSecond);
    setup.allKinds = allKinds;
    SpectrumFrameAnchor* anchor = MakeSpectrumFrameAnchor(setup);
    FeedSpectrumFrameAnchor(anchor, a.signal.data(), int32_t(a.signal.size()));
    std::vector<float> theirs(n / 2), ours(n / 2);
    for (int32_t kind = 0; kind < MSpectrumChannel::kKinds; ++kind)
    {
        const MSpectrumAccumulator* accumulator = a.channel.levels[0].accumulators[kind].get();
        if (GetSpectrumFrameAnchor(anchor, kind, theirs.data()) != (accumulator != nullptr))
        {
            state.SkipWithError("the anchor keeps other accumulators than ours");
            FreeSpectrumFrameAnchor(anchor);
            return;
        }
        if (!accumulator)
            continue;
        accumulator->Get(ours.data(), n / 2);
        for (int32_t k = 0; k < n / 2; ++k)
            if (!(std::fabs(ours[size_t(k)] - theirs[size_t(k)]) <= 1e-3f))
            {
                const std::string at = "kind " + std::to_string(kind) + " bin " + std::to_string(k) +
                                       ": ours " + std::to_string(ours[size_t(k)]) + ", the anchor's " +
                                       std::to_string(theirs[size_t(k)]);
                state.SkipWithError(("the anchor's values differ from ours, " + at).c_str());
                FreeSpectrumFrameAnchor(anchor);
                return;
            }
    }
    const auto frame = [&] { analyzer.ProcessFrame(a.channel, 0); };
    for (auto _ : state)
        frame();
    ReportAnchorRatio(state, frame, [&] { RunSpectrumFrameAnchor(anchor); });
    FreeSpectrumFrameAnchor(anchor);
}
BENCHMARK(ProcessFrameVsSameWork)->Arg(0)->Arg(1)->ArgName("allKinds");

void ProcessFrameFloor(benchmark::State& state)
{
    const FlushDenormals flush;
    constexpr int32_t n = 4096;
    MRealFFT fft;
    fft.SetSize(n);
    // Aligned as the analyzer's frame is, so the transform runs on it directly.
    float* frame = MRealFFT::AllocateWork(n);
    float* bins = MRealFFT::AllocateWork(n + 2);
    std::vector<float> signal(n), window(n, 0.5f);
    for (int32_t i = 0; i < n; ++i)
        signal[size_t(i)] = float(0.5 * std::sin(0.05 * double(i)));
    const auto ours = [&] {
        VectorMultiply(frame, signal.data(), window.data(), n);
        fft.ForwardToBins(frame, bins);
        benchmark::DoNotOptimize(bins);
    };
    R2C anchor(n);
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, [&] { anchor(); });
    MRealFFT::FreeWork(frame);
    MRealFFT::FreeWork(bins);
}
BENCHMARK(ProcessFrameFloor);

void ProcessFrameSuperResolution(benchmark::State& state)
{
    const FlushDenormals flush;
    Analysis a(2048, true, false);
    const auto ours = [&] { a.analyzer.ProcessFrame(a.channel, 0); };
    R2C anchor(2048);
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, [&] { anchor(); });
}
BENCHMARK(ProcessFrameSuperResolution);

void GetSpectrum(benchmark::State& state)
{
    const FlushDenormals flush;
    const bool superResolution = state.range(0) != 0;
    Analysis a(superResolution ? 2048 : 4096, superResolution, false);
    std::vector<float> out(1024);
    const auto ours = [&] {
        a.analyzer.GetSpectrum(a.channel, out.data(), 0, 0.0);
        benchmark::DoNotOptimize(out.data());
    };
    R2C anchor(4096);
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, [&] { anchor(); });
}
BENCHMARK(GetSpectrum)->Arg(0)->Arg(1)->ArgName("superResolution");

// The analyzer's default width (0.05 x 1024 points: one kernel) and a range of 0.2 x 1024
// down to a tenth of it (five kernels, the widest through the FFT), shaped by the default
// width curve.
void Smoothing(benchmark::State& state)
{
    const FlushDenormals flush;
    MSmoothingKernelSet set;
    set.smoothness.SetLine(1.0, 0.0);
    const double widest = state.range(0) != 0 ? 0.2 * 1024 : 0.05 * 1024;
    set.SetRange(state.range(0) != 0 ? widest * 0.1 : widest, widest);
    std::vector<float> in(1024), out(1024);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(1e-3 + std::fabs(std::sin(0.03 * double(i))));
    const auto ours = [&] {
        set.Apply(in.data(), out.data(), 1024, true);
        benchmark::DoNotOptimize(out.data());
    };
    R2C anchor(4096);
    for (auto _ : state)
        ours();
    state.counters["kernels"] = double(set.kernels.GetCount());
    ReportAnchorRatio(state, ours, [&] { anchor(); });
}
BENCHMARK(Smoothing)->Arg(0)->Arg(1)->ArgName("range");
} // namespace
