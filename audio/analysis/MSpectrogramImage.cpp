#include "audio/analysis/MSpectrogramImage.h"

#include "audio/analysis/MTuner.h"
#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "graphics/raster/MBitmap.h"
#include "storage/resources/MResourceRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

SpectrogramImageJob::SpectrogramImageJob()
{
    palette[0] = MColor{0, 0, 0, 0};
    palette[1] = MColor::FromRGBA(20, 60, 120, 255);
    palette[2] = MColor::FromRGBA(190, 110, 0, 255);
    palette[3] = MColor::FromRGBA(255, 190, 0, 255);
    palette[4] = MColor::FromRGBA(255, 255, 255, 255);
}

SpectrogramImageJob::~SpectrogramImageJob()
{
    for (auto& task : tasks)
        task->Wait();
}

void MSpectrogramRenderTask::Run(MWorkerPool*, MWorkerThread*)
{
    const MAudioSample& s = *sample;
    const double fs = s.GetSampleRate();
    const int32_t m = s.GetLength();
    // About 85 ms of audio: 4096 points at 44.1 and 48 kHz, 8192 at 96 kHz.
    const int32_t N = std::max(MTuner::BlockSizeFor(fs, true), 16);
    map.Setup(N, 1024, fs, 20.0, 20000.0);
    window.Generate(N, 2, false);
    fft.SetSize(N);
    const double A = job->dbFloor, top = std::max(job->dbTop, A + 1.0);
    const float lowLin = float(std::exp(A * 0.11512925464970228)),
                highLin = float(std::exp(top * 0.11512925464970228));
    if (work.GetCount() < N + 1024 + N)
        work.SetCount(N + 1024 + N);
    float* frame = work.GetData();
    float* points = frame + N;
    float* magnitudes = points + 1024;
    const int32_t P = job->vertical ? bitmap->GetHeight() : bitmap->GetWidth();
    const int32_t Q = job->vertical ? bitmap->GetWidth() : bitmap->GetHeight();
    const int32_t first = std::clamp(job->firstSample, 0, std::max(m - 1, 0));
    const int32_t last = std::clamp(job->lastSample, first, std::max(m - 1, 0));
    const float* data = s.GetChannel(0);
    const float windowSum = window.sum;
    for (int32_t i = begin; i < end; ++i)
    {
        const int64_t c = first + (P > 1 ? std::llrint(double(i) * (last - first) / (P - 1)) : 0);
        for (int32_t k = 0; k < N; ++k)
        {
            const int64_t at = c - N / 2 + k;
            frame[k] = at >= 0 && at < m ? data[at] * window.data[k] : 0.0f;
        }
        fft.Forward(frame);
        magnitudes[0] = std::fabs(frame[0]);
        for (int32_t b = 1; b < N / 2; ++b)
            magnitudes[b] = std::sqrt(frame[2 * b] * frame[2 * b] + frame[2 * b + 1] * frame[2 * b + 1]);
        if (std::fabs(windowSum - 1.0f) >= 1e-10f && windowSum != 0.0f)
            for (int32_t b = 0; b < N / 2; ++b)
                magnitudes[b] /= windowSum;
        map.Map(magnitudes, points, false, false);
        for (int32_t p = 0; p < 1024; ++p)
        {
            const float v = std::max(std::clamp(points[p], lowLin, highLin), 1e-15f);
            points[p] = float((std::log(v) * 8.68588924407959 - A) / (top - A));
        }
        for (int32_t j = 0; j < Q; ++j)
        {
            const double x = std::clamp(job->fLow * 1024 + (job->fHigh - job->fLow) * 1024 * j / Q, 0.0, 1023.0);
            const int32_t idx = int32_t(x);
            const double level = idx >= 1023 ? points[1023] : points[idx] + (points[idx + 1] - points[idx]) * (x - idx);
            const MColor colour = SpectrumPaletteColor(job->palette, level);
            if (job->vertical)
                bitmap->Pixel(j, P - 1 - i) = colour;
            else
                bitmap->Pixel(i, Q - 1 - j) = colour;
        }
    }
}

MColor SpectrumPaletteColor(const MColor (&c)[5], double level)
{
    const double u = std::clamp(std::isfinite(level) ? level * 5.0 : 0.0, 0.0, 4.0);
    const int32_t k = std::min(int32_t(u), 3);
    const int32_t t = int32_t(std::lrint((u - k) * 255.0));
    if (t <= 0)
        return c[k];
    if (t >= 255)
        return c[k + 1];
    auto mix = [t](uint8_t hi, uint8_t lo) { return uint8_t((hi * t + lo * (255 - t)) / 256); };
    return MColor{mix(c[k + 1].b, c[k].b), mix(c[k + 1].g, c[k].g), mix(c[k + 1].r, c[k].r), mix(c[k + 1].a, c[k].a)};
}

void RenderSampleSpectrogram(SpectrogramImageJob& job, const MAudioSample& sample, MBitmap& bitmap)
{
    if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0 || !bitmap.GetPixels())
        throw MException(MString("RenderSampleSpectrogram"), MString("Bitmap is not initialized."),
                         MException::GraphicsDevice);
    if (sample.GetLength() <= 0 || sample.GetChannelCount() <= 0 || !(sample.GetSampleRate() >= 1.0))
    {
        bitmap.Fill(MColor{0, 0, 0, 0});
        return;
    }
    const int32_t P = job.vertical ? bitmap.GetHeight() : bitmap.GetWidth();
    MWorkerPool& pool = MResourceRegistry::Get().generalPool;
    if (job.tasks.empty())
    {
        pool.SetWorkerCount(-1);
        const uint32_t hardware = job.hardwareThreads ? job.hardwareThreads : std::thread::hardware_concurrency();
        // One core stays free for the audio and GUI threads.
        const int32_t count = hardware < 3 ? 1 : int32_t(hardware) - 1;
        for (int32_t i = 0; i < count; ++i)
            job.tasks.push_back(std::make_unique<MSpectrogramRenderTask>());
    }
    const int32_t T = int32_t(job.tasks.size());
    const int32_t k = std::min(T, P);
    for (int32_t i = 0; i < k; ++i)
    {
        MSpectrogramRenderTask& task = *job.tasks[size_t(i)];
        task.Wait();
        task.job = &job;
        task.sample = &sample;
        task.bitmap = &bitmap;
        task.begin = int32_t(int64_t(i) * P / k);
        task.end = int32_t(int64_t(i + 1) * P / k);
        pool.Submit(&task, 0, false);
    }
    for (int32_t i = 0; i < k; ++i)
        job.tasks[size_t(i)]->Wait();
    bitmap.MarkChanged();
}
