#include "dsp/spectral/MSpectrumAccumulator.h"

#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

// ---- MSpectrumAccumulator ----

bool MSpectrumAccumulator::Resize(int32_t half)
{
    half = std::max(half, 0);
    if (half == values.GetCount())
        return false;
    values.SetCount(half);
    return true;
}

void MSpectrumAccumulator::GetMean(float* out, int32_t count, int32_t n) const
{
    const int32_t bins = std::clamp(count, 0, values.GetCount());
    if (n < 1)
    {
        VectorSet(out, kEmptyAverage, std::max(count, 0));
        return;
    }
    VectorMultiplyConstant(out, values.begin(), 1.0f / float(n), bins);
    if (count > bins)
        VectorSet(out + bins, kEmptyAverage, count - bins);
}

// ---- MSpectrumMovingAverage ----

void MSpectrumMovingAverage::Setup(int32_t frames, int32_t size, double)
{
    const int32_t half = std::max(size / 2, 0);
    frames = std::max(frames, 1);
    if (half == values.GetCount() && size_t(frames) == m_ring.size())
        return;
    Resize(half);
    VectorZero(values.GetData(), half);
    m_filled = 0;
    m_writeIndex = 0;
    m_ring.clear();
    m_ring.resize(size_t(frames));
    for (auto& frame : m_ring)
        frame.SetCount(half); // new values are zero
}

void MSpectrumMovingAverage::Reset()
{
    VectorZero(values.GetData(), values.GetCount());
    for (auto& frame : m_ring)
        VectorZero(frame.GetData(), frame.GetCount());
    m_filled = 0;
    m_writeIndex = 0;
}

void MSpectrumMovingAverage::Add(const float* frame, int32_t count)
{
    if (m_ring.empty())
        return;
    const int32_t bins = std::clamp(count, 0, values.GetCount());
    float* oldest = m_ring[size_t(m_writeIndex)].GetData();
    VectorSubtractInPlace(values.GetData(), oldest, bins);
    VectorAddInPlace(values.GetData(), frame, bins);
    VectorCopy(oldest, frame, bins);
    m_writeIndex = (m_writeIndex + 1) % int32_t(m_ring.size());
    m_filled = std::min(m_filled + 1, int32_t(m_ring.size()));
}

void MSpectrumMovingAverage::Get(float* out, int32_t count) const
{
    GetMean(out, count, m_filled);
}

// ---- MSpectrumAverage ----

void MSpectrumAverage::Setup(int32_t, int32_t size, double)
{
    if (Resize(size / 2))
        Reset();
}

void MSpectrumAverage::Reset()
{
    VectorZero(values.GetData(), values.GetCount());
    m_frames = 0;
}

void MSpectrumAverage::Add(const float* frame, int32_t count)
{
    const int32_t bins = std::clamp(count, 0, values.GetCount());
    if (bins == 0 || VectorMaximum(frame, bins) < kQuietFrame)
        return;
    VectorAddInPlace(values.GetData(), frame, bins);
    ++m_frames;
}

void MSpectrumAverage::Get(float* out, int32_t count) const
{
    GetMean(out, count, m_frames);
}

// ---- MSpectrumPeakHold, MSpectrumDecayingPeak ----

void MSpectrumPeakHold::Setup(int32_t, int32_t size, double)
{
    if (Resize(size / 2))
        Reset();
}

void MSpectrumPeakHold::Reset()
{
    VectorSet(values.GetData(), kEmptyPeak, values.GetCount());
}

void MSpectrumPeakHold::Add(const float* frame, int32_t count)
{
    const int32_t bins = std::clamp(count, 0, values.GetCount());
    float* held = values.GetData();
    for (int32_t i = 0; i < bins; ++i)
        held[i] = std::max(held[i], frame[i]);
}

void MSpectrumPeakHold::Get(float* out, int32_t count) const
{
    const int32_t bins = std::clamp(count, 0, values.GetCount());
    VectorCopy(out, values.begin(), bins);
    if (count > bins)
        VectorSet(out + bins, kEmptyPeak, count - bins);
}

void MSpectrumDecayingPeak::Setup(int32_t frames, int32_t size, double rate)
{
    MSpectrumPeakHold::Setup(frames, size, rate);
    decayStep = rate > 0.0 ? float(-1.0 / rate) : 0.0f;
}

void MSpectrumDecayingPeak::Add(const float* frame, int32_t count)
{
    const int32_t bins = std::clamp(count, 0, values.GetCount());
    VectorAddConstant(values.GetData(), values.GetData(), decayStep, bins);
    MSpectrumPeakHold::Add(frame, count);
}

// ---- MSpectrumLayer ----

void MSpectrumLayer::SetupLevel(int32_t level, int32_t frames, int32_t size, double rate)
{
    if (level < 0 || level >= kLevels)
        return;
    MLockGuard guard(lock);
    Level& l = levels[level];
    size = std::max(size, 0);
    l.buffer.SetCount(size);
    VectorZero(l.buffer.GetData(), size);
    l.fillPosition = 0;
    std::fill(std::begin(l.state), std::end(l.state), uint8_t(0));
    for (auto& a : l.accumulators)
        if (a)
            a->Setup(frames, size, rate);
}

void MSpectrumLayer::ReleaseLevel(int32_t level)
{
    if (level < 0 || level >= kLevels)
        return;
    MLockGuard guard(lock);
    Level& l = levels[level];
    l.buffer.SetCount(0);
    l.fillPosition = 0;
    for (auto& a : l.accumulators)
        a.reset();
}

// ---- MSpectrumAnalyzer ----

namespace
{
constexpr double kDecibelToNeper = 0.11512925464970228;   // ln(10) / 20
constexpr double kAmountToLog2Gain = -19.931568569324174; // -6 log2(10)
constexpr float kLogFloor = 1e-10f;

// Every bin that is not a peak above t is multiplied by g. A peak rises over two bins on each
// side.
void EmphasisePeaks(float* m, int32_t half, int32_t fftSize, float t, float g)
{
    int32_t from = 0;
    if (fftSize >= 10)
    {
        const int32_t last = std::max(half, 5) - 3;
        for (int32_t i = 2; i <= last; ++i)
        {
            const bool peak =
                m[i] > t && m[i] > m[i - 1] && m[i] > m[i + 1] && m[i - 1] > m[i - 2] && m[i + 1] > m[i + 2];
            if (!peak)
                continue;
            VectorMultiplyConstantInPlace(m + from, g, i - from);
            from = i + 1;
        }
    }
    VectorMultiplyConstantInPlace(m + from, g, half - from);
}
} // namespace

void MSpectrumAnalyzer::AccumulateFrame(MSpectrumLayer& layer, float* frame, int32_t level)
{
    const int32_t half = fftSize / 2;
    if (half < 1 || level < 0 || level >= MSpectrumLayer::kLevels)
        return;
    if (magnitudes.GetCount() < half)
        magnitudes.SetCount(half);
    float* m = magnitudes.GetData();
    frame[1] = 0.0f;
    VectorComplexMagnitude(m, frame, half);
    VectorMultiplyConstantInPlace(m, magnitudeScale, half);
    if (peakAmount > 1e-10)
    {
        const float largest = VectorMaximum(m, half);
        const float t = float(double(largest) * std::exp(peakThreshold * kDecibelToNeper));
        const float g = float(std::exp2(peakAmount * kAmountToLog2Gain));
        EmphasisePeaks(m, half, fftSize, t, g);
    }
    if (layer.logDomain)
    {
        VectorThresholdBelow(m, kLogFloor, half);
        VectorNaturalLog(m, m, half);
    }
    for (auto& a : layer.levels[level].accumulators)
        if (a)
            a->Add(m, half);
}
