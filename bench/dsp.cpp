// Spectral DSP blocks against their anchors, timed side by side in one loop so the ratio is
// measured under the same machine load: the high-quality oversampler (x2, x4 and x8 stereo, up and
// down) against libsoxr at its very-high quality, the FFT filter (up to 4096 taps) against a plain
// FFTW overlap-add of the same FFT size. Counters: ns per host (or filtered) sample for each and
// ours / anchor.
#include "BenchSignals.h"
#include "dsp/buffers/MOversampler.h"
#include "dsp/spectral/MFFTFilter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <soxr.h>

#include <chrono>
#include <random>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int32_t kBlock = 512;
constexpr double kRate = 48000.0;

void Report(benchmark::State& state, double ours, double anchor, double samples)
{
    state.counters["ns/sample"] = ours * 1e9 / samples;
    state.counters["anchor ns/sample"] = anchor * 1e9 / samples;
    state.counters["ours/anchor"] = ours / anchor;
}

template <typename Ours, typename Anchor>
void TimeBoth(benchmark::State& state, Ours ours, Anchor anchor, double samples)
{
    double oursSeconds = 0, anchorSeconds = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        anchor();
        const auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        anchorSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    Report(state, oursSeconds, anchorSeconds, samples * double(state.iterations()));
}

// range(0): factor; range(1): 0 up, 1 down. Stereo: our two channels against libsoxr's two
// (split channel buffers, no interleaving on either side). Per host sample frame.
void OversamplerVsSoxr(benchmark::State& state)
{
    constexpr int32_t kChannels = 2;
    const int32_t factor = int32_t(state.range(0));
    const bool down = state.range(1) != 0;
    MOversampler os;
    os.Configure(kRate, factor, true);
    os.SetMaximumBlockSize(kBlock);
    MOversamplerChannel channels[kChannels];
    for (MOversamplerChannel& channel : channels)
        os.Reset(channel);
    const std::vector<float> in = Noise(size_t(kBlock * factor));
    std::vector<float> out[kChannels] = {std::vector<float>(size_t(kBlock * factor)),
                                         std::vector<float>(size_t(kBlock * factor))};
    const float* ins[kChannels] = {in.data(), in.data()};
    float* outs[kChannels] = {out[0].data(), out[1].data()};

    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    const double highRate = kRate * factor;
    soxr_t soxr = down ? soxr_create(highRate, kRate, kChannels, &error, &io, &quality, nullptr)
                       : soxr_create(kRate, highRate, kChannels, &error, &io, &quality, nullptr);
    if (error)
    {
        state.SkipWithError(error);
        return;
    }
    auto ours = [&] {
        for (int32_t c = 0; c < kChannels; ++c)
        {
            if (down)
            {
                std::copy(in.begin(), in.end(), channels[c].highRateOutput.GetData());
                os.Downsample(channels[c], outs[c], kBlock, false);
            }
            else
                os.Upsample(channels[c], ins[c], kBlock);
        }
        benchmark::DoNotOptimize(outs[0]);
    };
    auto anchor = [&] {
        size_t done = 0;
        const size_t inCount = down ? size_t(kBlock * factor) : size_t(kBlock);
        soxr_process(soxr, ins, inCount, nullptr, outs, out[0].size(), &done);
        benchmark::DoNotOptimize(outs[0]);
    };
    TimeBoth(state, ours, anchor, kBlock);
    soxr_delete(soxr);
    state.SetLabel(std::string(down ? "down x" : "up x") + std::to_string(factor) + " stereo");
}
BENCHMARK(OversamplerVsSoxr)->ArgsProduct({{2, 4, 8}, {0, 1}})->UseManualTime();

// Plain overlap-add with FFTW's r2c/c2r plans, the same N and a kernel of N/2 + 1 taps.
struct FftwOverlapAdd
{
    int32_t n;
    float* time;
    fftwf_complex* spectrum;
    fftwf_complex* response;
    fftwf_plan forward, inverse;
    std::vector<float> tail;

    FftwOverlapAdd(const std::vector<float>& kernel, int32_t size) : n(size), tail(size_t(size / 2), 0.0f)
    {
        time = fftwf_alloc_real(size_t(n));
        spectrum = fftwf_alloc_complex(size_t(n / 2 + 1));
        response = fftwf_alloc_complex(size_t(n / 2 + 1));
        forward = fftwf_plan_dft_r2c_1d(n, time, spectrum, FFTW_MEASURE);
        inverse = fftwf_plan_dft_c2r_1d(n, spectrum, time, FFTW_MEASURE);
        std::fill(time, time + n, 0.0f);
        std::copy(kernel.begin(), kernel.end(), time);
        fftwf_execute(forward);
        for (int32_t k = 0; k <= n / 2; ++k)
        {
            response[k][0] = spectrum[k][0] / float(n);
            response[k][1] = spectrum[k][1] / float(n);
        }
    }
    ~FftwOverlapAdd()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(time);
        fftwf_free(spectrum);
        fftwf_free(response);
    }
    // Whole hops of N/2 samples.
    void Process(const float* in, float* out, int32_t count)
    {
        const int32_t half = n / 2;
        for (int32_t done = 0; done + half <= count; done += half)
        {
            std::copy(in + done, in + done + half, time);
            std::fill(time + half, time + n, 0.0f);
            fftwf_execute(forward);
            for (int32_t k = 0; k <= half; ++k)
            {
                const float re = spectrum[k][0] * response[k][0] - spectrum[k][1] * response[k][1];
                const float im = spectrum[k][0] * response[k][1] + spectrum[k][1] * response[k][0];
                spectrum[k][0] = re;
                spectrum[k][1] = im;
            }
            fftwf_execute(inverse);
            for (int32_t i = 0; i < half; ++i)
                out[done + i] = time[i] + tail[size_t(i)];
            std::copy(time + half, time + n, tail.begin());
        }
    }
};

// range(0): kernel taps (N is the power of two at or above 2 taps - 2); blocks of 4096 samples.
void FFTFilterVsFftw(benchmark::State& state)
{
    const int32_t taps = int32_t(state.range(0));
    const int32_t count = 4096;
    const std::vector<float> kernel = Noise(size_t(taps));
    MFFTFilter filter;
    filter.SetKernel(kernel.data(), taps);
    filter.PrepareResponse();
    MFFTFilterChannel channel;
    filter.ResetChannel(channel);
    FftwOverlapAdd anchorFilter(kernel, filter.fftSize);
    const std::vector<float> in = Noise(size_t(count));
    std::vector<float> out(static_cast<size_t>(count));
    TimeBoth(
        state,
        [&] {
            filter.Process(channel, in.data(), out.data(), count);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            anchorFilter.Process(in.data(), out.data(), count);
            benchmark::DoNotOptimize(out.data());
        },
        count);
    state.SetLabel(std::to_string(taps) + " taps, N " + std::to_string(filter.fftSize));
}
BENCHMARK(FFTFilterVsFftw)->Arg(257)->Arg(513)->Arg(2049)->Arg(4096)->UseManualTime();

} // namespace
