// Sample pitch analysis: the harmonics of a recorded tone from the average of its periods.
#include "modulation/generators/MSignalGeneratorPitch.h"
#include "modulation/generators/MSignalGenerator.h"

#include "core/text/MFormatter.h"
#include "core/text/MUnitText.h"
#include "dsp/spectral/MFFTFrame.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace
{
// Finds the pitch of a loaded sample, cuts successive periods out of it, brings each to 8192
// points and sums them into one averaged period. AnalyzeHarmonics then turns that period into the
// sample's magnitude and phase tables, which generating can blend in later. The periods are cut
// where the signal rises through one fixed level, so that they line up when added. A failure sets
// analysisMessage and clears SampleAvailable, leaving the tables unused.
constexpr int32_t kSize = MSignalGenerator::kSize;

// The detector's block: about 85 ms, as the power of two nearest to it.
int32_t DetectorBlockSize(double rate)
{
    int32_t size = int32_t(std::nearbyint(rate * 0.08533333333333333));
    if (size >= 3)
    {
        // At 44100 Hz the size is 3763: 4096 is 333 away and 2048 is 1715 away, so 4096 wins. A
        // tie takes the smaller power.
        const int32_t p = int32_t(std::bit_ceil(uint32_t(size)));
        size = std::abs(p - size) < std::abs(p / 2 - size) ? p : p / 2;
    }
    return size;
}
} // namespace

void StretchPeriod(float* buffer, int32_t length)
{
    if (length == kSize || length <= 0)
        return;
    if (length == 1)
    {
        VectorSet(buffer, buffer[0], kSize);
        return;
    }
    const double a = double(length - 1) * (1.0 / 8191.0);
    auto at = [&](int32_t i) {
        const double p = double(i) * a;
        // The limit keeps k + 1 inside the period when the position reaches its last entry.
        const int32_t k = std::min(int32_t(p), length - 2);
        const double v = buffer[k];
        return float(v + (double(buffer[k + 1]) - v) * (p - double(k)));
    };
    if (length < kSize)
    {
        // Downwards: entry i reads entries at or below i, none rewritten yet.
        buffer[kSize - 1] = buffer[length - 1];
        for (int32_t i = kSize - 2; i >= 1; --i)
            buffer[i] = at(i);
        return;
    }
    // Upwards: entry i reads entries at or above i.
    for (int32_t i = 1; i <= kSize - 2; ++i)
        buffer[i] = at(i);
    // Written last, because earlier entries may still read index 8191: with length 16384, entry
    // 4095 reads 8190 and 8191.
    buffer[kSize - 1] = buffer[length - 1];
}

void ResamplePeriodCubic(const float* source, int32_t length, float* target, double step)
{
    if (length <= 0 || !std::isfinite(step) || step < 0.0)
    {
        VectorZero(target, kSize);
        return;
    }
    for (int32_t i = 0; i < kSize; ++i)
    {
        const double x = double(i) * step;
        const double whole = std::floor(x);
        // Reducing the position before the conversion keeps a large one within the integer's
        // range.
        const double t = x - whole;
        // The period repeats: every index is taken modulo its length.
        const int64_t c = int64_t(std::fmod(whole, double(length)));
        // Adding length keeps the index for offset -1 from going negative. For length 100 and x =
        // 99.5 the four points are 98, 99, 0 and 1.
        auto y = [&](int64_t offset) { return double(source[(c + offset + length) % length]); };
        const double y0 = y(-1), y1 = y(0), y2 = y(1), y3 = y(2);
        target[i] = float(y1 + t * (y2 - y0) / 2 + t * t * (y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3) +
                          t * t * t * (1.5 * (y1 - y2) + (y3 - y0) / 2));
    }
}

void MSignalGenerator::AnalyzeSamplePitch()
{
    MLockGuard guard(m_lock, true, MLockGuard::Exclusive);
    SanitizeOnceParts();
    const int32_t n = analysisSource.GetChannel(0) ? analysisSource.GetLength() : 0;
    if (n < kSize)
    {
        analysisMessage = "Sample was not loaded or is too short.";
        SampleAvailable = 0;
        return;
    }
    const double rate = analysisSource.GetSampleRate();
    // Leaves at least 16384 samples to work on where the sample has them: with 20000 samples and
    // position 0.5 the start moves from 10000 back to 3616.
    const int32_t start = std::max(std::min(int32_t(double(n) * SamplePosition), n - 16384), 0);
    const float* s = analysisSource.GetChannel(0) + start;
    const int32_t r = n - start;

    // A rate no reader gives leaves the detector without a block: no pitch.
    double f0 = -1.0;
    if (rate >= 1.0 && rate <= 1e7)
    {
        MPitchDetector detector;
        detector.frame.lowFrequency = 20.0;
        detector.sampleRate = rate;
        detector.blockSize = DetectorBlockSize(rate);
        detector.SetBlockSize();
        detector.Reset();
        // Feeds the detector up to a second of sound, but no fewer than 8192 samples at low rates.
        const int32_t fed = std::max(std::min(int32_t(std::nearbyint(rate)), r), kSize);
        detector.Process(s, std::min(fed, r));
        f0 = detector.frame.frequencyResult;
    }
    // Also refuses a result that is not a number.
    if (!(f0 > 10.0))
    {
        analysisMessage = "Unable to detect the sample pitch.";
        SampleAvailable = 0;
        return;
    }

    const double period = rate / f0;
    const int32_t P = int32_t(std::min(period, double(kSize)));
    int32_t m = r;
    // The first rise through zero starts the first period; without one, m stays at r.
    for (int32_t i = 1; i < r; ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f)
        {
            m = i;
            break;
        }
    const float level = m < r ? s[m] : 0.0f;

    std::vector<float> accumulated(kSize, 0.0f);
    // Room for the longest period cut out: a period that does not end within it (a gap in the
    // tone) ends the averaging instead of writing past the buffer.
    std::vector<float> work(kMaxAnalysisPeriod, 0.0f);
    // Whole periods count fully and the rest is a fraction: 2.5 adds three periods weighted 1, 1
    // and 0.5. A remainder of 0.1 or less is dropped.
    double weight = SampleAveraging;
    int32_t count = 0, C = 0;
    while (weight > 0.1)
    {
        if (int64_t(m) + P - 1 >= r)
        {
            C = P - 2;
            break;
        }
        // The candidate length is j - 2, so the search begins two samples short of the detected
        // period and the length is at least 1. For 440 Hz at 48000 Hz, P is 109 and the first
        // candidate 107.
        int32_t j = std::max(P, 3);
        bool found = false, ended = false;
        for (;; ++j)
        {
            if (int64_t(m) + j - 2 >= r - 1)
            {
                C = j - 2;
                ended = true;
                break;
            }
            if (j - 2 > kMaxAnalysisPeriod)
            {
                ended = true;
                break;
            }
            // Sample m + j - 2 is the first at or above the level again; it opens the next period
            // and is not part of this one.
            if (s[m + j - 3] < level && level <= s[m + j - 2])
            {
                found = true;
                break;
            }
        }
        if (ended || !found)
            break;
        const int32_t L = j - 2;
        switch (DetectionMode)
        {
        case 0:
            VectorCopy(work.data(), s + m, L);
            StretchPeriod(work.data(), L);
            break;
        case 1:
            // Takes the length from the crossing found, so it follows small pitch changes between
            // periods.
            ResamplePeriodCubic(s + m, L, work.data(), (double(L) + double(level) - 1.0) / 8191.0);
            break;
        case 2:
            // Takes the fractional length from the detected pitch, 109.09 samples in the example
            // above, the same for each period.
            ResamplePeriodCubic(s + m, L, work.data(), period / 8191.0);
            break;
        default:
            break;
        }
        AddScaled(accumulated.data(), work.data(), kSize, weight >= 1.0 ? 1.0f : float(weight));
        m += L;
        ++count;
        C = L;
        weight -= 1.0;
    }

    const float peak = PeakAbs(accumulated.data(), kSize, 0.0f);
    // A nearly silent average is not amplified.
    if (peak > 0.0001f)
        VectorMultiplyConstantInPlace(accumulated.data(), 1.0f / peak, kSize);
    averagedPeriod.SetFormat(1, rate, kSize, false);
    VectorCopy(averagedPeriod.GetChannel(0), accumulated.data(), kSize);
    // This also switches the generator to Harmonics mode, commits the settings and renders.
    AnalyzeHarmonics(accumulated.data(), SampleMagnitudes, SamplePhases);
    // Arguments fill the placeholders by number, so the note name is {4} and comes last although
    // it is shown second. C is the last length found, and C times count only estimates the time
    // analysed.
    analysisMessage =
        MFormatter("Sample was analyzed successfully.\nDetected pitch {0} Hz ({4}), length of a "
                   "period {1} samples ({2}), analyzed {3}")
            .Arg(f0)
            .Arg(C)
            .Arg(FormatMilliseconds(double(C) / rate))
            .Arg(FormatMilliseconds(double(C) * double(count) / rate))
            .Arg(FormatNoteWithCents(f0))
            .GetResult();
    // Set after the tables are filled, since it is what lets generating and storing use them.
    SampleAvailable = 1;
}
