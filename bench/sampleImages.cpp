// A 10-minute stereo sample at 48 kHz drawn 1600 pixels wide: the waveform picture (one pass
// over 57.6 million samples) against memcpy of the samples, and the spectrogram picture on the
// worker pool against the same job with one task (the speed-up of the pool on this machine).

#include "AnchorRatio.h"
#include "audio/analysis/MSpectrogramImage.h"
#include "audio/analysis/MWaveformImage.h"
#include "audio/sample/MAudioSample.h"
#include "graphics/raster/MBitmap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
MAudioSample& TenMinutes()
{
    static MAudioSample sample;
    if (sample.GetLength() == 0)
    {
        const int32_t length = 48000 * 600;
        sample.SetFormat(2, 48000.0, length, false);
        for (int32_t c = 0; c < 2; ++c)
        {
            float* x = sample.GetChannel(c);
            uint32_t noise = 12345u + c;
            for (int32_t i = 0; i < length; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                x[i] = 0.3f * std::sin(float(i) * (0.01f + 0.003f * c)) + float(int32_t(noise >> 9) - 4194304) * 5e-8f;
            }
        }
    }
    return sample;
}

void BM_WaveformPicture(benchmark::State& state)
{
    MAudioSample& s = TenMinutes();
    MBitmap picture(MSize{1600, 200});
    std::vector<float> copy(size_t(s.GetLength()));
    auto ours = [&]
    {
        picture.Fill(MColor{0, 0, 0, 0});
        DrawWaveformImage(s, picture, false, 0, s.GetLength() - 1, -1.0, 1.0, MColor::FromRGBA(255, 0, 0),
                          MColor::FromRGBA(0, 255, 0), 0);
    };
    auto anchor = [&]
    {
        for (int32_t c = 0; c < 2; ++c)
            std::memcpy(copy.data(), s.GetChannel(c), copy.size() * sizeof(float));
        benchmark::DoNotOptimize(copy.data());
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
}

void BM_SpectrogramPictureOnThePool(benchmark::State& state)
{
    MAudioSample& s = TenMinutes();
    MBitmap pooled(MSize{1600, 200}), single(MSize{1600, 200});
    SpectrogramImageJob job, one;
    one.hardwareThreads = 2; // one task
    auto ours = [&] { RenderSampleSpectrogram(job, s, pooled); };
    auto anchor = [&] { RenderSampleSpectrogram(one, s, single); };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.counters["tasks"] = double(job.tasks.size());
}
} // namespace

BENCHMARK(BM_WaveformPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrogramPictureOnThePool)->Unit(benchmark::kMillisecond);
