/*
 * Reduces a stream of spectrum frames to one value per bin, either a sum that is divided on
 * reading or a held maximum. The kinds share one array, which Setup sizes, Add updates and Get
 * scales or copies out, so frames added before Setup leave no trace. A caller's count may differ
 * from the kept bins: it is clamped for the arithmetic, and output beyond the bins is filled with
 * the empty value.
 */
#include "dsp/spectral/MSpectrumAccumulator.h"

#include "kernels/spectrum/SpectrumKernels.h"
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
    // Clearing first makes every slot a new array, so the ring starts at zero like the sum. A slot
    // left over from before would be taken out of a sum that never contained it.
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
    // The slot at the write index holds the oldest frame, or zeros while the ring still fills, and
    // its share leaves the sum as the new frame enters. With 3 slots the fifth frame goes to slot
    // 4 % 3 = 1 and replaces the second.
    SpectrumMovingSum(values.GetData(), m_ring[size_t(m_writeIndex)].GetData(), frame, bins);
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
    // The threshold is a logarithm. Linear magnitudes are never negative, so none of their frames
    // counts as quiet.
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
    // Far below ln(1e-10), about -23, so the first frame added replaces it.
    VectorSet(values.GetData(), kEmptyPeak, values.GetCount());
}

void MSpectrumPeakHold::Add(const float* frame, int32_t count)
{
    const int32_t bins = std::clamp(count, 0, values.GetCount());
    VectorElementMaximum(values.GetData(), values.GetData(), frame, bins);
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
    // Set even when the size stays the same, because the rate can change alone. 50 frames per
    // second give -0.02 per frame; a rate of 0 gives a peak that does not fall.
    decayStep = rate > 0.0 ? float(-1.0 / rate) : 0.0f;
}

void MSpectrumDecayingPeak::Add(const float* frame, int32_t count)
{
    SpectrumFallingPeak(values.GetData(), frame, decayStep, std::clamp(count, 0, values.GetCount()));
}
