#pragma once

// The spectrogram picture of a sample view: time along one axis, the 20 Hz .. 20 kHz
// logarithmic frequency axis along the other, levels as a five-colour palette. The time
// pixels are shared out over render tasks that run on the process-wide worker pool, each
// analysing and writing only its own columns (or rows); the call returns when all are done.

#include "core/containers/MArray.h"
#include "core/threads/MWorkerPool.h"
#include "dsp/spectral/MLogFrequencyScale.h"
#include "dsp/spectral/MRealFFT.h"
#include "dsp/spectral/MSignalWindow.h"
#include "graphics/raster/MColor.h"

#include <cstdint>
#include <memory>
#include <vector>

class MAudioSample;
class MBitmap;
class MSpectrogramRenderTask;

struct SpectrogramImageJob
{
    SpectrogramImageJob();
    ~SpectrogramImageJob();
    SpectrogramImageJob(const SpectrogramImageJob&) = delete;
    SpectrogramImageJob& operator=(const SpectrogramImageJob&) = delete;

    bool vertical = false;
    int32_t firstSample = 0;
    int32_t lastSample = 2147483647;
    double fLow = 0.0, fHigh = 1.0; // fractions of the 1024-point axis
    double dbFloor = -100.0, dbTop = 0.0;
    MColor palette[5];
    std::vector<std::unique_ptr<MSpectrogramRenderTask>> tasks;
    // Hardware threads the task count is computed from (0: the machine's).
    uint32_t hardwareThreads = 0;
};

class MSpectrogramRenderTask : public MWorkerTask
{
public:
    void Run(MWorkerPool* pool, MWorkerThread* worker) override;

    SpectrogramImageJob* job = nullptr;
    const MAudioSample* sample = nullptr;
    MBitmap* bitmap = nullptr;
    int32_t begin = 0, end = 0; // time pixels, end exclusive
    MRealFFT fft;
    MSignalWindow window;
    MArray<float, 0, true> work;
    MLogFrequencyBins map;
};

// The colour of a level 0..1 between five palette colours (stops at 0, 0.2 ... 0.8; from 0.8 on
// the fifth), each channel mixed in 256ths.
MColor SpectrumPaletteColor(const MColor (&palette)[5], double level);

// Throws MException "Bitmap is not initialized." for a bitmap without size; an empty sample
// clears the bitmap. The sample must not change while it runs.
void RenderSampleSpectrogram(SpectrogramImageJob& job, const MAudioSample& sample, MBitmap& bitmap);
