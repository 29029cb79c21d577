// The plain frame of bench/SpectrumFrameAnchor.h, compiled for AVX2 with FMA. Every loop is a
// plain loop the compiler vectorises; the logarithm is glibc's vector logf (libmvec's AVX2
// _ZGVdN8v_logf), which the loop reaches through `#pragma omp simd` (-fopenmp-simd) and the
// declaration below: glibc's header declares the vector forms only under -ffast-math, and this
// file keeps IEEE arithmetic. No std:: templates here: their inline code compiled for AVX2 could
// be the copy the linker keeps for the baseline files.
#include "bench/SpectrumFrameAnchor.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>

extern "C" float logf(float) noexcept __attribute__((__simd__("notinbranch")));

struct SpectrumFrameAnchor
{
    int32_t n = 0, half = 0, windowLength = 0, hop = 0, overlap = 0;
    float gainSquared = 1.0f, decayStep = 0.0f;
    bool allKinds = false;
    float* window = nullptr;
    float* ring = nullptr;
    int32_t start = 0, fill = 0; // the frame's first sample in the ring, samples in it
    float* real = nullptr;
    fftwf_complex* bins = nullptr;
    fftwf_plan plan = nullptr;
    float* levels = nullptr; // the frame's half logarithms
    // Kind 0: the sum of the last `frames` frames, which the history ring holds.
    float* movingSum = nullptr;
    float* history = nullptr;
    int32_t frames = 1, writeIndex = 0, filled = 0;
    // Kinds 1 to 3.
    float* averageSum = nullptr;
    int32_t averaged = 0;
    float* falling = nullptr;
    float* held = nullptr;
};

namespace
{
constexpr float kFloor = 1e-20f;              // 1e-10 of a magnitude, as a power
constexpr float kQuietFrame = -9.210340372f;  // ln 1e-4
constexpr float kEmptyAverage = -23.0258503f; // ln 1e-10
constexpr float kEmptyPeak = -400.0f;

float* Floats(int32_t count, float value)
{
    float* p = fftwf_alloc_real(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        p[i] = value;
    return p;
}

// Half the logarithm of every bin's power into levels; returns the loudest level. Two loops:
// g++ 12 vectorises no loop that calls the vector logf and also selects (the floor, the
// maximum), so the powers come first, the loudest of them as they go (the logarithm keeps the
// order).
float Levels(SpectrumFrameAnchor& a)
{
    const float* z = &a.bins[0][0];
    float* levels = a.levels;
    const float g = a.gainSquared;
    const int32_t half = a.half;
    float loudest = 0.0f;
#pragma omp simd reduction(max : loudest)
    for (int32_t k = 0; k < half; ++k)
    {
        const float re = z[2 * k], im = z[2 * k + 1];
        float p = g * (re * re + im * im);
        p = p > kFloor ? p : kFloor;
        levels[k] = p;
        loudest = loudest > p ? loudest : p;
    }
#pragma omp simd
    for (int32_t k = 0; k < half; ++k)
        levels[k] = 0.5f * logf(levels[k]);
    return 0.5f * logf(loudest);
}
} // namespace

SpectrumFrameAnchor* MakeSpectrumFrameAnchor(const SpectrumFrameAnchorSetup& s)
{
    auto* a = new SpectrumFrameAnchor;
    a->n = s.size;
    a->half = s.size / 2;
    a->windowLength = s.windowLength < s.size ? s.windowLength : s.size;
    a->overlap = s.overlap;
    a->hop = s.size - s.overlap;
    a->gainSquared = s.windowGain * s.windowGain;
    a->decayStep = s.decayStep;
    a->allKinds = s.allKinds;
    a->window = Floats(a->windowLength, 0.0f);
    std::memcpy(a->window, s.window, size_t(a->windowLength) * sizeof(float));
    a->ring = Floats(a->n, 0.0f);
    a->real = Floats(a->n, 0.0f);
    a->bins = fftwf_alloc_complex(size_t(a->half + 1));
    a->plan = fftwf_plan_dft_r2c_1d(a->n, a->real, a->bins, FFTW_ESTIMATE);
    a->levels = Floats(a->half, 0.0f);
    a->frames = s.averageFrames > 1 ? s.averageFrames : 1;
    a->movingSum = Floats(a->half, 0.0f);
    a->history = Floats(a->frames * a->half, 0.0f);
    a->averageSum = Floats(a->half, 0.0f);
    a->falling = Floats(a->half, kEmptyPeak);
    a->held = Floats(a->half, kEmptyPeak);
    return a;
}

void FreeSpectrumFrameAnchor(SpectrumFrameAnchor* a)
{
    if (!a)
        return;
    fftwf_destroy_plan(a->plan);
    float* const arrays[] = {a->window,  a->ring,       a->real,    a->levels, a->movingSum,
                             a->history, a->averageSum, a->falling, a->held};
    for (float* p : arrays)
        fftwf_free(p);
    fftwf_free(a->bins);
    delete a;
}

void FeedSpectrumFrameAnchor(SpectrumFrameAnchor* a, const float* samples, int32_t count)
{
    while (count > 0)
    {
        const int32_t at = (a->start + a->fill) % a->n;
        int32_t take = a->n - a->fill;
        take = take < a->n - at ? take : a->n - at;
        take = take < count ? take : count;
        std::memcpy(a->ring + at, samples, size_t(take) * sizeof(float));
        a->fill += take;
        samples += take;
        count -= take;
        if (a->fill == a->n)
            RunSpectrumFrameAnchor(a);
    }
}

void RunSpectrumFrameAnchor(SpectrumFrameAnchor* a)
{
    // The frame starts at `start` and wraps round the ring's end.
    const int32_t n = a->n, length = a->windowLength;
    const int32_t first = length < n - a->start ? length : n - a->start;
    const float* from = a->ring + a->start;
    for (int32_t i = 0; i < first; ++i)
        a->real[i] = from[i] * a->window[i];
    for (int32_t i = first; i < length; ++i)
        a->real[i] = a->ring[i - first] * a->window[i];
    for (int32_t i = length; i < n; ++i)
        a->real[i] = 0.0f;
    fftwf_execute(a->plan);

    const int32_t half = a->half;
    const float* l = a->levels;
    float* oldest = a->history + size_t(a->writeIndex) * size_t(half);
    float* sum = a->movingSum;
    if (!a->allKinds)
    {
        Levels(*a);
        for (int32_t k = 0; k < half; ++k)
        {
            sum[k] = (sum[k] - oldest[k]) + l[k];
            oldest[k] = l[k];
        }
    }
    else
    {
        const bool loud = !(Levels(*a) < kQuietFrame);
        float* average = a->averageSum;
        float* falling = a->falling;
        float* held = a->held;
        const float step = a->decayStep;
        for (int32_t k = 0; k < half; ++k)
        {
            const float v = l[k];
            sum[k] = (sum[k] - oldest[k]) + v;
            oldest[k] = v;
            const float f = falling[k] + step;
            falling[k] = f < v ? v : f;
            held[k] = held[k] < v ? v : held[k];
        }
        // Its own loop: g++ 12 leaves the fused loop scalar with this condition in it.
        if (loud)
        {
            for (int32_t k = 0; k < half; ++k)
                average[k] += l[k];
            ++a->averaged;
        }
    }
    a->writeIndex = (a->writeIndex + 1) % a->frames;
    a->filled = a->filled + 1 < a->frames ? a->filled + 1 : a->frames;
    a->start = (a->start + a->hop) % n;
    a->fill = a->overlap;
}

bool GetSpectrumFrameAnchor(const SpectrumFrameAnchor* a, int32_t kind, float* out)
{
    if (kind < 0 || kind > 3 || (kind > 0 && !a->allKinds))
        return false;
    const int32_t half = a->half;
    if (kind <= 1)
    {
        const int32_t count = kind == 0 ? a->filled : a->averaged;
        const float* sum = kind == 0 ? a->movingSum : a->averageSum;
        for (int32_t k = 0; k < half; ++k)
            out[k] = count > 0 ? sum[k] * (1.0f / float(count)) : kEmptyAverage;
        return true;
    }
    std::memcpy(out, kind == 2 ? a->falling : a->held, size_t(half) * sizeof(float));
    return true;
}
