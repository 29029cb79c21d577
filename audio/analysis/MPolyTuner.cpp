#include "audio/analysis/MPolyTuner.h"

#include "audio/analysis/MSpectrumPeaks.h"

#include <algorithm>
#include <cmath>

MPolyTuner::MPolyTuner()
{
    overlap = 0.875;
    frame.lowFrequency = 20.0;
    frame.highFrequency = 1000.0;
    for (int32_t i = 0; i < kStrings; ++i)
    {
        stableDeviation[i].store(0.0);
        currentDeviation[i].store(0.0);
        detected[i].store(false);
    }
    UpdateStringFrequencies();
}

void MPolyTuner::UpdateStringFrequencies()
{
    const double reference = settings->baseFrequency > 0.0 ? settings->baseFrequency : 440.0;
    for (int32_t i = 0; i < kStrings; ++i)
    {
        const int32_t note = settings->notes[i];
        stringFrequency[i] = note >= 0 ? reference * std::pow(2.0, (note - 69) / 12.0) : -1.0;
    }
}

void MPolyTuner::SetSampleRate(double rate)
{
    if (!(rate > 0.0) || !std::isfinite(rate))
        return;
    sampleRate = rate;
    // The same rounding to a power of two as the single-note tuner, at 16384 per 48 kHz.
    const int32_t n = MTuner::BlockSizeFor(rate, false);
    blockSize = n;
    SetBlockSize();
    Reset();
    frame.lowFrequency = 20.0;
    frame.highFrequency = 20000.0;
    frame.productIterations = 0;
    frame.SetUp(overlap, rate, n);
    const int32_t half = n / 2;
    int32_t capacity = half;
    if (half >= 3)
    {
        capacity = 1;
        while (capacity < half)
            capacity *= 2;
    }
    peakBins.SetCapacity(capacity);
    peakBins.SetCount(half);
    peakCount = 0;
}

void MPolyTuner::ClearFlags()
{
    for (auto& flag : detected)
        flag.store(false, std::memory_order_relaxed);
}

bool MPolyTuner::Match(int32_t anchor, int32_t m, int32_t K, int32_t* matched, double& deviation, double& level) const
{
    const double fa = m_candidates[anchor].frequency;
    deviation = 0.0;
    level = m_candidates[anchor].level;
    matched[m - 1] = anchor;
    for (int32_t k = 1; k <= K; ++k)
    {
        if (k == m)
            continue;
        const double t = k * fa / m;
        int32_t nearest = -1;
        double best = 1.7e308, trueDistance = 0.0;
        for (int32_t c = 0; c < m_candidateCount; ++c)
        {
            const double e = std::fabs(m_candidates[c].frequency - t);
            // A used candidate counts double, so unused peaks are preferred.
            const double weighted = m_candidates[c].used ? 2 * e : e;
            if (weighted < best)
            {
                best = weighted;
                nearest = c;
                trueDistance = e;
            }
            if (m_candidates[c].frequency > t)
                break;
        }
        if (nearest < 0 || trueDistance >= settings->maxHarmonicDeviation * t)
            return false;
        matched[k - 1] = nearest;
        deviation += trueDistance / t;
        level += m_candidates[nearest].level;
    }
    return true;
}

void MPolyTuner::OnSpectrum(int32_t n, float* s)
{
    const int32_t h = n / 2;
    if (h < 6 || frame.frameSize != n)
        return;
    const int32_t K = std::clamp(settings->harmonicCount, 1, MTunerSettings::kMaxHarmonicCount);
    frame.AnalyzeSpectrum(s, 1, h);
    const float* magnitude = frame.magnitude.GetData();
    peakCount = FindSpectrumPeaks(magnitude, h, peakBins.GetData(), nullptr, h);
    float D = 0.0f;
    for (int32_t p = 0; p < peakCount; ++p)
        D = std::max(D, magnitude[peakBins[p]]);
    if (peakCount == 0 || D < 10.0f)
    {
        ClearFlags();
        return;
    }
    m_candidateCount = 0;
    for (int32_t p = 0; p < peakCount && m_candidateCount < kMaxCandidates; ++p)
    {
        const int32_t b = peakBins[p];
        if (magnitude[b] >= settings->levelThreshold * D)
            m_candidates[m_candidateCount++] =
                Candidate{frame.frequency[b], std::max(double(magnitude[b]) / D, 1e-10), false};
    }
    if (m_candidateCount < K)
    {
        ClearFlags();
        return;
    }
    const double S = K * settings->minAverageLevel;
    for (int32_t i = 0; i < kStrings; ++i)
    {
        const double f = stringFrequency[i];
        if (!(f > 0.0))
            continue;
        const int32_t m = i <= 2 ? 1 : K;
        const double low = m * f * 0.943874313, high = m * f * 1.059463094;
        int32_t winner[MTunerSettings::kMaxHarmonicCount];
        bool found = false;
        for (int32_t pass = 0; pass < 2 && !found; ++pass)
        {
            double bestDeviation = 1.7e308;
            for (int32_t a = 0; a < m_candidateCount; ++a)
            {
                const Candidate& c = m_candidates[a];
                if (c.frequency < low || c.frequency >= high || (pass == 0 && c.used))
                    continue;
                int32_t matched[MTunerSettings::kMaxHarmonicCount];
                double deviation, level;
                if (!Match(a, m, K, matched, deviation, level) || level < S || !(deviation < bestDeviation))
                    continue;
                bestDeviation = deviation;
                std::copy(matched, matched + K, winner);
                found = true;
            }
        }
        if (!found)
        {
            detected[i].store(false, std::memory_order_relaxed);
            continue;
        }
        detected[i].store(true, std::memory_order_relaxed);
        double d[MTunerSettings::kMaxHarmonicCount];
        for (int32_t j = 1; j <= K; ++j)
            d[j - 1] = std::log(m_candidates[winner[j - 1]].frequency / j / f) * 1.4426950408889634 * 12.0;
        // Only the median is wanted.
        std::nth_element(d, d + K / 2, d + K);
        const double deviation = d[K / 2];
        if (std::fabs(deviation - currentDeviation[i].load(std::memory_order_relaxed)) < 0.1)
            stableDeviation[i].store(deviation, std::memory_order_relaxed);
        currentDeviation[i].store(deviation, std::memory_order_relaxed);
        for (int32_t j = 0; j < K; ++j)
            m_candidates[winner[j]].used = true;
    }
}
