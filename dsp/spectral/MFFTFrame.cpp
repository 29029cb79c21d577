/*
 * Turns each block's spectrum into per-bin magnitudes and frequencies, then picks and refines one
 * fundamental. SetUp must run first: it sizes the arrays and derives the hop, bin range and limits
 * the later steps divide by or index with. For each spectrum, AnalyzeSpectrum fills magnitude,
 * frequency and peak, and DetectPitch chooses a bin from them, waits for agreement and lets
 * SetFundamental write frequencyResult. OnBlock prepares the peak-following route by placing an
 * autocorrelation bin in lastBin, the shared starting point of FollowPeak. The work array is
 * scratch for both the harmonic product and FindFundamentalBin, so neither may expect it to
 * survive the other.
 */
#include "dsp/spectral/MFFTFrame.h"

#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr double kPi = std::numbers::pi;
constexpr float kFundamentalBelowOctave = 0.0316f; // 30 dB
constexpr float kPresentFraction = 0.01f;          // -40 dB: a partial that counts

int32_t PowerOfTwoAtLeast(int32_t n)
{
    int32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

MFFTFrame::MFFTFrame()
{
    fft.divideInverse = true;
    fft.scale = 1.0f;
}

void MFFTFrame::SetUp(double newOverlap, double rate, int32_t n)
{
    overlap = newOverlap;
    sampleRate = rate;
    frameSize = std::max(n, 0);
    lastBin = -1;
    // The upper limit keeps the hop at one sample or more for a non-empty frame, so neither
    // GetFrameRate nor the frequency formula divides by zero. A frame of 1024 at overlap 0.5 gives
    // 512 samples and a phaseStep of pi.
    overlapSamples = std::clamp(int32_t(frameSize * overlap), 0, std::max(frameSize - 1, 0));
    overlapFraction = frameSize ? double(overlapSamples) / frameSize : 0.0;
    hopFraction = 1.0 - overlap;
    phaseStep = 2 * kPi - 2 * kPi * overlapFraction;
    binWidth = frameSize ? rate / frameSize : 0.0;
    binsPerHz = rate > 0 ? frameSize / rate : 0.0;
    const int32_t half = Half();
    for (auto* a : {&magnitude, &phase, &work})
        a->SetCount(half);
    frequency.SetCount(half);
    previousPhase.SetCount(half);
    VectorZeroDouble(previousPhase.GetData(), half);
    medianValues.SetCount(half + 2);
    if (frameSize >= 1)
    {
        // Twice the frame leaves room for zero padding, without which the circular correlation
        // would wrap its end onto its start. A frame of 1000 gives 2048.
        const int32_t correlationSize = PowerOfTwoAtLeast(2 * frameSize);
        fft.SetSize(correlationSize);
        scratch.SetCount(correlationSize);
    }
    selectedBin = -1;
    frequencyResult = -1.0;
    lastCandidate = 0;
    confirmCounter = 0;
    // The order matters: GetFrameRate sets confirmFrames, and GetSmoothing multiplies maxStep by
    // it.
    GetFrameRate();
    GetSmoothing();
    UpdateBinRange();
}

double MFFTFrame::GetFrameRate()
{
    if (sampleRate < 1 || frameSize == 0)
        return sampleRate;
    const double rate = sampleRate * confirmTime / (frameSize - overlapSamples);
    confirmFrames = int32_t(std::rint(rate));
    return rate;
}

void MFFTFrame::GetSmoothing()
{
    if (sampleRate >= 1 && smoothing + 1e-10 < 1.0)
    {
        const double s2 = smoothing * smoothing;
        // The limit is in decades per hop. Smoothing 0.5 gives 20 * 0.0625 + 0.01 = 1.26 decades a
        // second, or about 0.0146 for a hop of 512 at 44100 Hz. Confirmation spaces results
        // confirmFrames apart, so the allowance grows to match.
        maxStep = (frameSize - overlapSamples) * (20 * s2 * s2 + 0.01) / sampleRate;
        if (confirmFrames > 0)
            maxStep *= confirmFrames;
        smoothingOn = true;
    }
    else
        smoothingOn = false;
}

void MFFTFrame::UpdateBinRange()
{
    if (sampleRate < 1)
        return;
    const int32_t half = Half();
    // The range is rounded outwards: 20 to 1000 Hz in a frame of 4096 at 44100 Hz gives bins 1 and
    // 93.
    lowBin = std::clamp(int32_t(std::floor(lowFrequency * frameSize / sampleRate)), 0, std::max(half - 1, 0));
    highBin =
        std::max(lowBin, std::min(half - 1, int32_t(std::ceil(frameSize * highFrequency / sampleRate))));
}

void MFFTFrame::AnalyzeSpectrum(const float* s, int32_t a, int32_t b)
{
    const int32_t half = Half();
    VectorComplexPhase(phase.GetData(), s, half);
    for (int32_t k = std::max(a, 0); k < std::min(b, half); ++k)
    {
        // The deviation from the phase a tone at the bin's centre would have reached, wrapped
        // below to within half a turn. A deviation of 3.5 pi loses 4 pi and becomes -0.5 pi; with
        // a phaseStep of pi that puts the tone half a bin below k.
        double e = phase[k] - (previousPhase[k] + k * phaseStep);
        previousPhase[k] = phase[k];
        if (e > 0)
            e -= 2 * kPi * std::floor((int64_t(e / kPi) + 1) / 2);
        else
            e += 2 * kPi * std::floor((int64_t(-e / kPi) + 1) / 2);
        frequency[k] = binWidth * (k + e / phaseStep);
    }
    float* m = magnitude.GetData();
    VectorComplexMagnitude(m, s, half);
    peak = VectorMaximum(m, half);
    int32_t o = half;
    for (int32_t j = 1; j <= productIterations; ++j)
    {
        // Each round multiplies a bin by the two bins at its double, so bin 10 gains the sum of
        // bins 20 and 21, and halves the usable length. The product is built in work because m is
        // still being read.
        o = half >> j;
        float* product = work.GetData();
        for (int32_t k = 0; k < o; ++k)
            product[k] = m[k] * (m[2 * k] + m[2 * k + 1]);
        // Scaling the largest product back to peak keeps the rounds from overflowing or fading
        // away; the floor covers an all-zero product.
        const float norm = peak / std::max(VectorMaximum(product, o), 1e-10f);
        VectorMultiplyConstant(m, product, norm, o);
    }
    if (productIterations >= 1)
        VectorZero(m + o, half - o);
}

int32_t MFFTFrame::LargestIn(const float* values, int32_t from, int32_t to) const
{
    // An empty range gives the index before it, which is negative only when from is 0.
    if (to <= from)
        return from - 1;
    return int32_t(std::max_element(values + from, values + to) - values);
}

// Moves towards the larger neighbour until neither is larger, within [low, high].
int32_t MFFTFrame::Climb(int32_t bin, int32_t low, int32_t high) const
{
    const float* m = magnitude.GetData();
    // Every move reaches a strictly larger magnitude, so the loop must end. If both neighbours are
    // larger, the larger one wins and a tie goes down.
    for (;;)
    {
        if (bin > low && m[bin - 1] > m[bin] && (bin >= high || m[bin - 1] >= m[bin + 1]))
            --bin;
        else if (bin < high && m[bin + 1] > m[bin])
            ++bin;
        else
            return bin;
    }
}

int32_t MFFTFrame::FollowPeak(int32_t a, int32_t b)
{
    const int32_t half = Half();
    b = std::min(b, half - 1);
    if (b < a)
        return -1;
    int32_t start = (lastBin > a && lastBin < b) ? lastBin : LargestIn(magnitude.GetData(), a, b + 1);
    int32_t d = Climb(std::clamp(start, a, b), a, b);
    // From 500 Hz up, a peak more than 30 dB below the bin at its double is taken for a
    // subharmonic. With magnitude 1 at bin 30 and 40 at bin 60, 1 is under 1.264 and the climb
    // restarts at 60.
    if (d < frameSize / 4 && frequency[d] >= 500.0 && 2 * d <= b &&
        magnitude[d] < kFundamentalBelowOctave * magnitude[2 * d])
        d = Climb(2 * d, a, b);
    lastBin = d;
    return std::clamp(d, a, b);
}

int32_t MFFTFrame::FindFundamentalBin()
{
    const int32_t half = Half();
    const float* m = magnitude.GetData();
    float* w = work.GetData();
    VectorCopy(w, m, half);
    if (frameSize < 2 || VectorMaximum(m, half) < 1.0f)
        return -1;
    const int32_t u = LargestIn(m, lowBin, highBin);
    if (u < 0)
        return -1;
    const float g = kPresentFraction * m[u];
    int32_t d = lowBin;
    bool lowerReaches = false;
    // The bin directly below the strongest is left out, since leakage from the peak alone could
    // make it reach the limit.
    for (int32_t k = lowBin; k < u - 1; ++k)
        lowerReaches = lowerReaches || m[k] >= g;
    if (u > lowBin && lowerReaches)
    {
        d = u;
        // Walking down clears bins too weak to count and leaves d at the lowest one that does.
        for (int32_t k = u; k >= lowBin; --k)
        {
            if (m[k] < g)
                w[k] = 0;
            else
                d = k;
        }
        int32_t k = d;
        for (; 2 * k < half - 2; ++k)
            w[k] *= m[2 * k] + m[2 * k + 1];
        for (k = d; 3 * k < half - 3; ++k)
            w[k] *= m[3 * k] + m[3 * k + 1] + m[3 * k + 2];
        // The third-harmonic loop ends first, so bins from k on lack that factor and can't be
        // compared with the rest. With half at 512 they start at 170.
        VectorZero(w + k, half - k);
    }
    const int32_t e = LargestIn(w, d, highBin);
    int32_t result = e > lowBin ? e : -1;
    if (result > 0)
    {
        const float f = 0.1f * w[e];
        // Looks for a lower fundamental at a half, third and quarter of the winner, allowing one
        // bin of rounding. A later divisor replaces an earlier find: for bin 90 the centres are
        // 45, 30 and 22.
        for (int32_t divisor = 2; divisor <= 4; ++divisor)
        {
            if (e < 2 * divisor)
                break;
            const int32_t c = e / divisor;
            for (int32_t candidate : {c, c + 1, c - 1})
                if (w[candidate] >= f)
                {
                    result = candidate;
                    break;
                }
        }
    }
    lastBin = result;
    return result;
}

void MFFTFrame::SetFundamental(int32_t a)
{
    double b = frequency[a];
    const int32_t half = Half();
    if (b >= 1 && harmonics > 0)
    {
        int32_t count = 0;
        medianValues[count++] = b;
        for (int32_t i = 2; i <= harmonics + 1; ++i)
        {
            // Harmonic i divided by i is another estimate of the fundamental. Weak harmonics and
            // those over 10 % away are dropped, and the median of at least three keeps one stray
            // bin from moving the result.
            const int64_t bin = int64_t(i) * a;
            if (bin >= half - 4)
                break;
            if (magnitude[int32_t(bin)] < 0.1f * magnitude[a])
                continue;
            const double estimate = frequency[int32_t(bin)] / i;
            if (std::fabs(estimate - b) <= 0.1 * b && count < medianValues.GetCount())
                medianValues[count++] = estimate;
        }
        if (count > 2)
        {
            std::sort(medianValues.begin(), medianValues.begin() + count);
            b = medianValues[count / 2];
        }
    }
    selectedBin = a;
    if (smoothingOn && frequencyResult >= 1)
    {
        if (b < 1)
            return;
        // Clamping logarithms limits the ratio, equally up and down: with maxStep 0.0146, a result
        // of 440 Hz can rise to about 455 Hz. The first result has nothing to be limited against.
        const double last = std::log10(frequencyResult);
        b = std::pow(10.0, std::clamp(std::log10(b), last - maxStep, last + maxStep));
    }
    frequencyResult = b;
}

void MFFTFrame::DetectPitch()
{
    const int32_t half = Half();
    // A frame that is too quiet leaves the last result and the confirmation state untouched.
    if (threshold > 1e-20 && threshold * half > peak)
        return;
    int32_t c = -1;
    switch (method)
    {
    case 0:
        c = peakFollow ? FollowPeak(lowBin, highBin) : FindFundamentalBin();
        // The autocorrelation can land a period too long (a bright tone whose period is not a
        // whole number of samples); the climb from there may end on a leak or an alias far
        // below every partial. A peak under 1 % of the strongest one is not a fundamental.
        if (peakFollow && c >= 0)
        {
            const int32_t strongest = LargestIn(magnitude.GetData(), lowBin, highBin);
            if (strongest >= 0 && magnitude[c] < kPresentFraction * magnitude[strongest])
                c = FindFundamentalBin();
        }
        break;
    case 1:
        c = FindFundamentalBin();
        break;
    case 2:
        c = LargestIn(magnitude.GetData(), lowBin, highBin);
        break;
    default:
        return;
    }
    if (c < 1)
        return;
    const double f = frequency[c];
    if (f < lowFrequency || f > highFrequency)
        return;
    if (confirmFrames < 1)
    {
        SetFundamental(c);
        return;
    }
    // Compared with the previous frame's candidate, not the result, so a slow glide still
    // confirms. With confirmFrames 4, a jump sets the counter to 4 and the fourth agreeing frame
    // after it is accepted.
    if (f < 0.8 * lastCandidate || f > 1.25 * lastCandidate)
        confirmCounter = confirmFrames;
    else if (confirmCounter-- <= 1)
    {
        SetFundamental(c);
        confirmCounter = confirmFrames;
    }
    lastCandidate = f;
}

int32_t EstimatePeriod(int32_t count, const float* samples, int32_t& bin, MRealFFT& fft, float* r)
{
    bin = -1;
    if (count < 1)
        return -1;
    const int32_t n = PowerOfTwoAtLeast(2 * count);
    fft.SetSize(n); // nothing when set up for this count
    VectorCopy(r, samples, count);
    VectorZero(r + count, n - count);
    fft.Forward(r);
    // The first two values are separate real bins, so they are squared alone; the rest are complex
    // pairs. The inverse of this power spectrum is the autocorrelation.
    r[0] *= r[0];
    r[1] *= r[1];
    MultiplyConjugate(r + 2, r + 2, r + 2, n / 2 - 1);
    fft.Inverse(r);
    if (std::fabs(fft.scale - 1.0f) >= 1e-10f)
        VectorMultiplyConstantInPlace(r, fft.scale, n);
    if (r[0] <= 1e-5f)
        return -1;
    int32_t v = 0;
    // Skips the lobe around lag 0, which would otherwise win, by passing the first negative
    // stretch.
    while (v < count && !(r[v] < 0))
        ++v;
    while (v < count && !(r[v] > 0))
        ++v;
    const int32_t w = std::max(v, 3);
    int32_t lag = w - 1;
    if (w < count)
    {
        const float* lo = std::min_element(r + w, r + count);
        const float* hi = std::max_element(r + w, r + count);
        lag = int32_t((std::fabs(*hi) > std::fabs(*lo) ? hi : lo) - r);
    }
    if (lag < 1)
        return -1;
    // A lag of 100 in a block of 1024 gives bin 10.
    bin = count / lag;
    return lag;
}

void MPitchDetector::SetBlockSize()
{
    MBlockAnalyzer::SetBlockSize();
    frame.SetUp(overlap, sampleRate, blockSize);
}

void MPitchDetector::OnBlock(int32_t n, const float* samples)
{
    frame.peakFollow = frame.highFrequency < 5001;
    if (!frame.peakFollow)
        return;
    const int32_t lag = EstimatePeriod(n, samples, frame.lastBin, frame.fft, frame.scratch.GetData());
    if (frame.lastBin >= frame.frequency.GetCount())
        frame.lastBin = -1; // a lag of two samples: no usable bin
    // These frequencies come from an earlier AnalyzeSpectrum call. At 500 Hz or more, following is
    // switched off and method 0 uses FindFundamentalBin.
    if (frame.lastBin < 1 || frame.frequency[frame.lastBin] < 500)
        frame.peakFollow = lag > 0;
    else
    {
        frame.peakFollow = false;
        frame.lastBin = -1;
    }
}

void MPitchDetector::OnSpectrum(int32_t n, float* spectrum)
{
    // Harmonic estimates need frequencies above highBin. With harmonics at 1, at most two
    // estimates are gathered, too few for the median, so the shorter range is enough.
    frame.AnalyzeSpectrum(spectrum, frame.lowBin, frame.harmonics < 2 ? frame.highBin : n / 2);
    frame.DetectPitch();
}
