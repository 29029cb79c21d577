/*
 * Turns fed audio into a time-averaged power spectrum and reads it back as a smoothed level curve.
 * PrepareFFT sizes the buffers first; FeedMono then picks or mixes a stream for the base class's
 * Process, OnSpectrum folds each frame into the average, and GetCurve resamples it onto the
 * logarithmic grid. One lock covers set-up, feeding and reading.
 */
#include "modules/equalizer/MTonematcherAnalyzer.h"

#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

void MTonematcherAnalyzer::PrepareFFT(double newRate, int32_t n, double limit)
{
    MLockGuard guard(lock);
    rate = newRate;
    blockSize = n;
    overlap = 0.5;
    SetBlockSize();
    bins.Setup(n, kPoints, newRate, 20.0, std::min(limit, std::floor(newRate / 2)));
    power.assign(size_t(n / 2 + 1), 0.0);
    scratch.assign(kScratch, 0.0f);
    frames = 0;
    MBlockAnalyzer::Reset();
}

// MTonematcherAnalysis calls this with the lock already held and PrepareFFT takes it again, so the
// lock must admit its owner twice.
void MTonematcherAnalyzer::SetSampleRate(double newRate)
{
    if (newRate < 1)
        return;
    PrepareFFT(newRate, newRate <= 50000 ? 4096 : 8192, 20000);
}

void MTonematcherAnalyzer::Clear()
{
    MLockGuard guard(lock);
    std::fill(power.begin(), power.end(), 0.0);
    frames = 0;
    MBlockAnalyzer::Reset();
}

void MTonematcherAnalyzer::FeedMono(float* const* channels, int32_t count, int32_t channelCount, bool force)
{
    if ((!force && viewCount <= 0) || frozen || count <= 0 || channelCount <= 0)
        return;
    // Only tried: a block that finds the analyzer being set up is not analysed.
    if (!lock.Acquire(false, MLockGuard::Exclusive, false))
        return;
    FeedLocked(channels, count, channelCount);
    lock.Release(MLockGuard::Exclusive);
}

void MTonematcherAnalyzer::FeedLocked(float* const* channels, int32_t count, int32_t channelCount)
{
    // Before the first PrepareFFT there is no scratch block and no transform, so the input is
    // dropped.
    if (scratch.size() < size_t(kScratch))
        return;
    if (channelMode == Mix && channelCount >= 2)
    {
        const float share = 1.0f / float(channelCount);
        // Blocks longer than the scratch go through in pieces: 2500 samples become 1024, 1024 and
        // 452.
        for (int32_t at = 0; at < count; at += kScratch)
        {
            const int32_t n = std::min(kScratch, count - at);
            VectorMultiplyConstant(scratch.data(), channels[0] + at, share, n);
            for (int32_t c = 1; c < channelCount; ++c)
                for (int32_t i = 0; i < n; ++i)
                    scratch[size_t(i)] += channels[c][at + i] * share;
            Process(scratch.data(), n);
        }
        return;
    }
    // The mode comes from stored state: a mono input has no channel 1 to read.
    const int32_t channel = channelMode == Right && channelCount >= 2 ? 1 : 0;
    Process(channels[channel], count);
}

void MTonematcherAnalyzer::OnSpectrum(int32_t n, float* packed)
{
    const double scale = 2.0 / n;
    const double hop = std::max(n - overlapSamples, 1);
    // The weight of the old average depends on the time between frames: 2048 samples at 48000 Hz
    // with 0.3 s give exp(-0.142), about 0.87. An averaging time of 0 lets each frame replace the
    // last.
    const double a = averaging > 0 && rate > 0 ? std::exp(-hop / (averaging * rate)) : 0.0;
    // The first frame starts the average instead of fading in from silence.
    const double keep = frames == 0 ? 0.0 : a;
    auto mix = [&](size_t bin, double re, double im) {
        const double p = (re * re + im * im) * scale * scale;
        power[bin] = keep * power[bin] + (1 - keep) * p;
    };
    // The first two packed values are the real bins 0 and n/2; the others follow as real and
    // imaginary pairs.
    mix(0, packed[0], 0);
    mix(size_t(n / 2), packed[1], 0);
    for (int32_t k = 1; k < n / 2; ++k)
        mix(size_t(k), packed[2 * k], packed[2 * k + 1]);
    ++frames;
}

bool MTonematcherAnalyzer::GetCurve(float* curve)
{
    MLockGuard guard(lock);
    if (frames == 0 || bins.count != kPoints)
        return false;
    std::vector<double> levels(kPoints);
    const size_t last = power.size() - 1;
    for (int32_t i = 0; i < kPoints; ++i)
    {
        const double position = std::clamp(double(bins.binPositions[i]), 0.0, double(last));
        // Stops one short of the last bin so that k + 1 exists; at the very end t becomes 1 and
        // the last bin is read in full.
        const size_t k = std::min(size_t(position), last - 1);
        const double t = position - double(k);
        const double p = power[k] + (power[k + 1] - power[k]) * t;
        levels[size_t(i)] = 10 * std::log10(std::max(p, 1e-20));
    }
    // Half the window in grid points: 0.05 decades give 8.5, rounded to 9, so 19 points are
    // averaged. At the edges the window shrinks and the sum is divided by the points it really
    // holds.
    const int32_t radius = int32_t(std::lround(smoothing * (kPoints - 1) / 3.0 / 2.0));
    for (int32_t i = 0; i < kPoints; ++i)
    {
        const int32_t lo = std::max(i - radius, 0), hi = std::min(i + radius, kPoints - 1);
        double sum = 0;
        for (int32_t k = lo; k <= hi; ++k)
            sum += levels[size_t(k)];
        curve[i] = float(sum / (hi - lo + 1));
    }
    return true;
}
