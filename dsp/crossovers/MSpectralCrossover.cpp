/*
 * Splits audio into bands by each bin's level or transient measure, one overlapped FFT frame at a
 * time. A Process call for band 0 collects input into frames; each full frame is windowed,
 * transformed, split by ProcessSpectra, transformed back per band and added into that band's
 * accumulator. The finished samples land in an output table from which the calls for the other
 * bands just copy, so band 0 has to come first in each block. Configure runs Setup before it sizes
 * the table and the smoothers, because these read the stride and the hop that Setup settles.
 */
#include "dsp/crossovers/MSpectralCrossover.h"

#include "kernels/mix/MixKernels.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kHann = 2;
// 20 / ln 10 and its inverse: a natural log times the first is a level in dB, and a gain in dB
// times the second is the exponent for exp.
constexpr float kDbPerNeper = 8.68588924407959f;
constexpr float kNeperPerDb = 0.115129254758358f;
constexpr double kReferenceFrameRate = 44100.0;

void SizeZeroed(MArray<float, 0, true>& a, int32_t n)
{
    a.SetCount(n);
    VectorZero(a.GetData(), n);
}

// The largest rise a ring of riseTime seconds can show, fitted over the usable times.
double RiseNormaliser(double t)
{
    // At the default rise time of 0.05 s this comes to about 0.0039, the scaled rise that Process
    // maps to a full measure of 1.
    return 0.01040297688 - 0.354776623542 * t + 9.19609538838 * t * t - 139.423931897 * t * t * t +
           1110.73858786 * std::pow(t, 4) - 4340.17949486 * std::pow(t, 5) + 6571.60321045 * std::pow(t, 6);
}
} // namespace

void MBinSmoother::Configure(int32_t binCount, double riseTime, double releaseTime, double frameRate)
{
    // The times count in frames, not samples: at 48000 Hz with a hop of 512 the frame rate is
    // 93.75, so a rise time of 0.05 s gives int(4.69) = 4 ring values per bin.
    const int32_t w = std::max(1, int32_t(riseTime * frameRate));
    riseScale = frameRate / kReferenceFrameRate;
    normaliser = RiseNormaliser(riseTime);
    const double r = frameRate * releaseTime;
    // A release of 0.01 s at 93.75 frames per second gives exp(-1 / 0.9375), about 0.34 per frame.
    // A zero frame rate or release time gives 0, so nothing is held and nothing is divided by
    // zero.
    releaseCoefficient = std::fabs(r) >= 1e-10 ? std::exp(-1.0 / r) : 0.0;
    // With an unchanged layout the history stays; the new coefficients above already apply to it.
    if (w == ringLength && binCount == bins)
        return;
    bins = binCount;
    ringLength = w;
    inverseLength = 1.0 / w;
    rings.SetCount(bins * w);
    sums.SetCount(bins);
    indices.SetCount(bins);
    held.SetCount(bins);
    Clear();
}

// The four arrays are cleared together because each sum has to equal the total of its ring;
// clearing one alone would leave a lasting offset in the average.
void MBinSmoother::Clear()
{
    VectorZero(rings.GetData(), rings.GetCount());
    VectorZeroDouble(sums.GetData(), sums.GetCount());
    std::fill(indices.begin(), indices.end(), 0);
    VectorZero(held.GetData(), held.GetCount());
}

void MBinSmoother::Process(float* m)
{
    const float p = float(normaliser);
    for (int32_t k = 0; k < bins; ++k)
    {
        float* ring = rings.GetData() + size_t(k) * size_t(ringLength);
        double& sum = sums[k];
        // The floor keeps a silent bin from dividing by zero; the first sound after silence then
        // gives a huge ratio, which the cap below turns into a measure of 1.
        const double m0 = std::max(sum * inverseLength, 1e-8);
        int32_t& index = indices[k];
        // The ring slot holds the oldest magnitude, so swapping it for the new one updates the
        // average without summing the ring again.
        sum += double(m[k]) - double(ring[index]);
        ring[index] = m[k];
        if (++index == ringLength)
            index = 0;
        const double m1 = std::max(sum * inverseLength, 1e-8);
        const double rise = m1 / m0;
        // With four ring values at 1 and a new magnitude of 2 the average goes from 1 to 1.25;
        // 0.25 x 93.75 / 44100 is 0.00053, which over p = 0.0039 gives about 0.14. A falling
        // average gives 0.
        const float v = rise > 1.0 ? std::min(float((rise - 1.0) * riseScale), p) / p : 0.0f;
        // A larger rise takes over at once, a smaller one waits for the release: 0.14 falls to
        // about 0.05 in the next frame at a coefficient of 0.34.
        held[k] = std::max(float(held[k] * releaseCoefficient), v);
        m[k] = std::min(held[k], 1.0f);
    }
}

bool MSpectralFrame::UpdateOverlap()
{
    // The overlap stops at N - 1 so that the hop is at least one sample; with a hop of zero the
    // frame loop would find the frame full again without taking any input. N = 2048 at 0.75 gives
    // d = 1536 and a hop of 512.
    const int32_t d = std::clamp(int32_t(overlap * frameSize), 0, std::max(frameSize - 1, 0));
    const bool changed = d != overlapSamples;
    overlapSamples = d;
    overlapFraction = frameSize ? double(d) / frameSize : 0.0;
    hopFraction = 1.0 - overlap;
    return changed;
}

MSpectralCrossover::MSpectralCrossover()
{
    // Scaling is applied once per frame with the overlap-add gain, so the inverse does not divide.
    fft.divideInverse = false;
    fft.scale = 1.0f;
    window.type = kHann;
    window.kaiserAttenuation = 170.0;
}

void MSpectralCrossover::Configure(MSpectralCrossoverSettings& r)
{
    r.maxChannels = std::max(r.channels, r.maxChannels);
    settings = r;
    groups = 1;
    bands = std::max(r.bandCount, 1);
    channels = std::max(r.channels, 1);
    stride = std::max(r.maxChannels, channels);
    frameSize = r.fftSize;
    overlap = r.overlap;
    Setup();
    SetSplitPoints(r.bandCount, r.splitPoints.data(), r.slope);
    PrepareOutputTable(std::max(r.maxBlockSize, 0));
    // Smoothers left from an earlier mode 1 set-up stay in place; ProcessSpectra checks the mode
    // before it uses them.
    if (r.mode != 1)
        return;
    m_smoothers.resize(size_t(channels));
    const int32_t bins = frameSize >= 2 ? frameSize / 2 : 0;
    const int32_t hop = frameSize - overlapSamples;
    const double frameRate = hop > 0 ? r.sampleRate / hop : 0.0;
    for (MBinSmoother& s : m_smoothers)
        s.Configure(bins, r.riseTime, r.releaseTime, frameRate);
}

void MSpectralCrossover::SetSplitPoints(int32_t count, const double* points, double newSlope)
{
    slope = std::fabs(newSlope);
    const size_t edges = size_t(std::max(count - 1, 0));
    upperEdges.assign(edges, 0.0);
    lowerEdges.assign(edges, 0.0);
    // For a point at -30 dB and a slope of 2 the edges are -27 and -33. A bin at -30 then gets 2 x
    // (-30 + 27) = -6 dB in the band above and 2 x (-33 + 30) = -6 dB in the band below. A slope
    // of zero skips the division, and every gain stays at 0 dB.
    const double half = slope > 0 ? 6.0 / slope : 0.0;
    for (size_t i = 0; i < edges && points; ++i)
    {
        upperEdges[i] = points[i] + half;
        lowerEdges[i] = points[i] - half;
    }
}

void MSpectralCrossover::Setup()
{
    const int32_t n = frameSize;
    if (n >= 2)
    {
        fft.SetSize(n);
        UpdateOverlap();
        window.Setup(n, kHann, true);
    }
    // The storage is laid out afresh, so the history always starts over.
    if (groups <= 1 && bands <= 1)
        stride = channels;
    const size_t frameFloats = size_t(std::max(n, 0));
    SizeZeroed(m_inputFrames, int32_t(channels * groups * frameFloats));
    SizeZeroed(m_inputSpectra, int32_t(channels * groups * frameFloats));
    // Each accumulator holds 2N floats because a frame is added one hop in and the shift
    // afterwards reads hop + d + N = 2N.
    SizeZeroed(m_accumulators, int32_t(2 * channels * bands * frameFloats));
    SizeZeroed(m_bandSpectra, int32_t(channels * bands * frameFloats));
    SizeZeroed(m_scratch, int32_t(2 * frameFloats));
    // Entries for channels between the channel count and the stride stay null.
    m_inputFramePointers.assign(size_t(groups * stride), nullptr);
    m_inputSpectrumPointers.assign(size_t(groups * stride), nullptr);
    m_accumulatorPointers.assign(size_t(bands * stride), nullptr);
    m_bandSpectrumPointers.assign(size_t(bands * stride), nullptr);
    for (int32_t i = 0, block = 0; i < groups; ++i)
        for (int32_t c = 0; c < channels; ++c, ++block)
        {
            m_inputFramePointers[size_t(c + stride * i)] = m_inputFrames.GetData() + block * frameFloats;
            m_inputSpectrumPointers[size_t(c + stride * i)] = m_inputSpectra.GetData() + block * frameFloats;
        }
    for (int32_t b = 0, block = 0; b < bands; ++b)
        for (int32_t c = 0; c < channels; ++c, ++block)
        {
            m_accumulatorPointers[size_t(c + stride * b)] =
                m_accumulators.GetData() + 2 * block * frameFloats;
            m_bandSpectrumPointers[size_t(c + stride * b)] = m_bandSpectra.GetData() + block * frameFloats;
        }
    ResetFrames();
}

void MSpectralCrossover::ResetFrames()
{
    if (frameSize >= 2)
        UpdateOverlap();
    readPosition = 0;
    // The first d samples of the first frame count as already filled with zeros, so the first
    // transform runs after one hop of input. While outputs are produced, readPosition equals
    // fillPosition - d between calls.
    fillPosition = overlapSamples;
    VectorZero(m_inputFrames.GetData(), m_inputFrames.GetCount());
    VectorZero(m_accumulators.GetData(), m_accumulators.GetCount());
}

void MSpectralCrossover::Reset()
{
    ResetFrames();
    for (MBinSmoother& s : m_smoothers)
        s.Clear();
}

// Lays out n samples per entry and records n as the limit for Process. It reads the stride, so it
// has to follow any Setup.
void MSpectralCrossover::PrepareOutputTable(int32_t n)
{
    m_outputBlock.SetCount(bands * channels * n);
    m_outputPointers.assign(size_t(bands * stride), nullptr);
    for (int32_t b = 0, block = 0; b < bands; ++b)
        for (int32_t c = 0; c < channels; ++c, ++block)
            m_outputPointers[size_t(c + stride * b)] = m_outputBlock.GetData() + size_t(block) * size_t(n);
    m_outputCount = n;
}

void MSpectralCrossover::Process(int32_t band, const float* const* inputs, float* const* outputs, int32_t n)
{
    if (n <= 0 || band < 0 || band >= bands)
        return;
    if (band == 0)
    {
        if (n > m_outputCount)
            PrepareOutputTable(n); // a block longer than announced at set-up
        // The table is laid out for m_outputCount samples per entry; only n are used.
        ProcessFrames(inputs, m_outputPointers.data(), n);
    }
    n = std::min(n, m_outputCount); // never past the table, whatever n a later band asks for
    for (int32_t c = 0; c < channels; ++c)
        VectorCopy(outputs[c], m_outputPointers[size_t(c + stride * band)], n);
}

void MSpectralCrossover::ProcessFrames(const float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t size = frameSize;
    if (size < 2 || n <= 0)
        return;
    const int32_t d = overlapSamples;
    const int32_t hop = size - d;
    // The gain makes up for the overlapping frames and the window's own weight; a synthesis window
    // applies the window twice, hence the sum of squares.
    fft.scale = float(hopFraction / (synthesisWindow ? window.sumOfSquares : window.sum));
    int32_t inOffset = 0, outOffset = 0, owed = n;
    for (;;)
    {
        const int32_t m = std::min(n - inOffset, size - fillPosition);
        for (int32_t c = 0; c < channels; ++c)
            VectorCopy(m_inputFramePointers[size_t(c)] + fillPosition, inputs[c] + inOffset, m);
        fillPosition += m;
        inOffset += m;
        if (fillPosition < size)
            break;
        for (int32_t c = 0; c < channels; ++c)
        {
            float* spectrum = m_inputSpectrumPointers[size_t(c)];
            VectorMultiply(spectrum, m_inputFramePointers[size_t(c)], window.data, size);
            fft.Forward(spectrum);
        }
        ProcessSpectra(m_inputSpectrumPointers.data(), m_bandSpectrumPointers.data(), size);
        int32_t o = 0;
        if (outputs)
        {
            // A frame releases at most one hop, and less when the block needs less. With a hop of
            // 512 and blocks of 100, the sixth block completes the frame after 12 samples and
            // takes 100 from position 500.
            o = std::min(hop, owed);
            for (int32_t b = 0; b < bands; ++b)
                for (int32_t c = 0; c < channels; ++c)
                {
                    const size_t entry = size_t(c + stride * b);
                    float* spectrum = m_bandSpectrumPointers[entry];
                    float* acc = m_accumulatorPointers[entry];
                    fft.Inverse(spectrum);
                    if (std::fabs(fft.scale - 1.0f) >= 1e-10f)
                        VectorMultiplyConstantInPlace(spectrum, fft.scale, size);
                    if (synthesisWindow)
                        VectorMultiplyInPlace(spectrum, window.data, size);
                    // Adding has to come before the copy, because the samples read may run past
                    // the hop into the new frame.
                    VectorAddInPlace(acc + hop, spectrum, size);
                    VectorCopy(outputs[entry] + outOffset, acc + readPosition, o);
                    // After the shift the first hop of samples is final, as the next frame is
                    // added behind it. The freed end is zeroed so that later frames add to
                    // silence.
                    VectorMove(acc, acc + hop, d + size);
                    VectorZero(acc + size + d, hop);
                }
        }
        for (int32_t c = 0; c < channels; ++c)
            VectorMove(m_inputFramePointers[size_t(c)], m_inputFramePointers[size_t(c)] + hop, d);
        if (outputs)
        {
            // The shift moved the data down by a hop, so the position follows: 500 + 100 - 512 =
            // 88.
            readPosition += o - hop;
            outOffset += o;
            owed -= o;
        }
        fillPosition = d;
    }
    if (outputs && owed > 0)
    {
        // The rest of the block comes from samples that are already final; no further frame is
        // needed for them.
        for (int32_t b = 0; b < bands; ++b)
            for (int32_t c = 0; c < channels; ++c)
            {
                const size_t entry = size_t(c + stride * b);
                VectorCopy(outputs[entry] + outOffset, m_accumulatorPointers[entry] + readPosition, owed);
            }
        readPosition += owed;
    }
}

void MSpectralCrossover::ProcessSpectra(float* const* inputSpectra, float* const* bandSpectra, int32_t n)
{
    const int32_t half = n / 2;
    // The 2N scratch floats hold exactly four arrays of N / 2.
    float* magnitude = m_scratch.GetData();
    float* phase = magnitude + half;
    float* level = phase + half;
    float* spare = level + half;
    const int32_t count = int32_t(upperEdges.size()) + 1;
    const float g = float(slope);
    for (int32_t c = 0; c < channels; ++c)
    {
        const float* in = inputSpectra[c];
        VectorComplexMagnitude(magnitude, in, half);
        VectorComplexPhase(phase, in, half);
        VectorMultiplyConstant(level, magnitude, float(std::sqrt(1.0 / n)), half);
        if (std::fabs(settings.tilt) >= 1e-10)
            SpectralTilt(level, level, half, settings.tilt, settings.sampleRate);
        if (settings.binSmoothing > 0)
        {
            MovingAverage(spare, level, half, settings.binSmoothing, 1);
            VectorCopy(level, spare, half);
        }
        // A smoother set up for another frame size is skipped, since its arrays would not match
        // the bins. In mode 1 the level from here on is the measure, so 1 reads as 0 dB and 0.1 as
        // -20 dB.
        if (settings.mode == 1 && size_t(c) < m_smoothers.size() && m_smoothers[size_t(c)].bins == half)
            m_smoothers[size_t(c)].Process(level);
        // Keeps the logarithm finite: an empty bin reads as -300 dB.
        VectorThresholdBelow(level, 1e-15f, half);
        VectorNaturalLog(level, level, half);
        VectorMultiplyConstantInPlace(level, kDbPerNeper, half);
        for (int32_t b = 0; b < bands; ++b)
        {
            for (int32_t k = 0; k < half; ++k)
            {
                float gainDb = 0;
                // Every split adds its own attenuation. With points -40 and -20 and a slope of 2,
                // a bin at -20 dB gets 0 - 6 dB in band 1, 0 - 6 dB in band 2 and -46 - 6 = -52 dB
                // in band 0.
                for (int32_t i = 0; i < count - 1; ++i)
                    gainDb += i < b ? std::min(g * float(level[k] - upperEdges[size_t(i)]), 0.0f)
                                    : std::min(g * float(lowerEdges[size_t(i)] - level[k]), 0.0f);
                // The gain goes on the untouched magnitude, not on the tilted or smoothed level,
                // which serves the decision alone; the phase is passed on unchanged.
                spare[k] = std::exp(gainDb * kNeperPerDb) * magnitude[k];
            }
            VectorPolarToComplex(bandSpectra[size_t(c + stride * b)], spare, phase, half);
        }
    }
}
