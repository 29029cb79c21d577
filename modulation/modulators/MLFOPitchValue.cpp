// "Pitch" mode and pitch modulation: the detected fundamental, pulled towards the nearest note,
// shifted, and placed on a logarithmic frequency axis.
//
// The detector's sizes (block, overlap) take memory and a transform plan: they change only off
// the audio thread (set-up, a mode change, the GUI timer with processing held off). A block
// that finds them out of date raises a flag and keeps detecting with the sizes it has.

#include "modulation/modulators/MLFO.h"

#include "dsp/spectral/MFFTFrame.h"
#include "modulation/modulators/MLevelMeterSet.h"

#include <algorithm>
#include <cmath>

namespace
{
template <class P> double Num(const P& p)
{
    return double(p.GetProcessingNumber());
}

} // namespace

// Both derived values are counted in samples, so a new rate must run Update again with the stored
// settings. Setting sampleRate alone would leave the correction times scaled for the old rate.
void MAutoTuneCorrector::SetSampleRate(double rate)
{
    sampleRate = rate;
    Update(speed, depth);
}

void MAutoTuneCorrector::Update(double newSpeed, double newDepth)
{
    speed = std::clamp(newSpeed, 0.0, 1.0);
    depth = std::clamp(newDepth, 0.0, 1.0);
    // The step added to weight per sample. Speed 1 gives 1, full correction after one sample;
    // speed 0.5 at 48000 gives 1 / 3001; speed 0 takes about a second. The + 1 keeps the divisor
    // above zero.
    increment = 1 / (std::pow(1 - speed, 4) * sampleRate + 1);
    // Averaging time in samples: depth 1 gives 0, depth 0 a full second of samples.
    length = std::pow(1 - depth, 4) * sampleRate;
}

// Takes and returns a fractional note number, one value for a block of n samples. The average
// distance from the chosen note is subtracted, scaled by a weight that grows from 0. Negative or
// non-finite input, and a scale without a matching note, pass through unchanged.
double MAutoTuneCorrector::Process(double x, int32_t n)
{
    if (x < 0 || !std::isfinite(x))
        return x;
    // The nearest note whose pitch class the scale holds.
    int32_t best = -1;
    double distance = 1e300;
    const int32_t centre = int32_t(std::nearbyint(x));
    // Thirteen candidates around the centre reach each of the twelve pitch classes. The strict
    // comparison lets the lower note win a tie.
    for (int32_t k = centre - 6; k <= centre + 6; ++k)
        if (k >= 0 && (scale >> (k % 12) & 1) && std::fabs(x - k) < distance)
        {
            distance = std::fabs(x - k);
            best = k;
        }
    if (best < 0)
        return x;
    // A new note starts with weight 0, so its first block is returned uncorrected and the pull
    // then fades in.
    if (best != target)
    {
        target = best;
        weight = 0;
        deviation = 0;
    }
    const double d = x - target;
    if (length < 1e-10 * n)
        deviation = d;
    else
    {
        // One-pole average over the block. A long length follows only the mean offset, so quick
        // movement such as vibrato stays in the output; a length near zero is handled above
        // because it would divide by zero.
        const double a = std::exp(-double(n) / length);
        deviation = deviation * a + d * (1 - a);
    }
    const double out = x - deviation * weight;
    weight = std::min(1.0, weight + n * increment);
    return out;
}

bool MLFO::ApplyPitchDetectorSettings()
{
    if (!pitchDetector)
        return false;
    const double fs = host.sampleRate;
    const int32_t k = std::clamp(int32_t(pitch.fftSize.value.GetNumber()), 8, 14);
    // Scaling by the rate keeps the block's duration: exponent 12 gives 4096 at 48000 and 8192 at
    // 96000.
    const int32_t b = NearestPowerOfTwo(int32_t(std::nearbyint(fs * std::ldexp(1.0, k) / 48000)));
    const double a = std::clamp(Num(pitch.accuracy), 0.0, 1.0);
    // Accuracy 0 gives an overlap of 0.7, 0.5 gives 0.92125 and 1 gives 0.995.
    const double overlap = (1 - a) * (1 - a) * -0.295 + 0.995;
    pitchSetupDue.store(false, std::memory_order_relaxed);
    if (!(fs >= 1) || (b == pitchBlock && std::fabs(overlap - pitchOverlap) < 1e-10 &&
                       std::fabs(pitchDetector->sampleRate - fs) < 1e-10))
        return false;
    MPitchDetector& d = *pitchDetector;
    d.sampleRate = fs;
    d.blockSize = b;
    d.overlap = overlap;
    d.SetBlockSize();
    d.Reset();
    pitchBlock = b;
    pitchOverlap = overlap;
    return true;
}

double MLFO::ComputePitchValue(const float* const* channels, int32_t n, bool linear)
{
    if (!pitchDetector)
        return lastPitch;
    const double fs = host.sampleRate;
    MPitchDetector& d = *pitchDetector;
    {
        const int32_t k = std::clamp(int32_t(pitch.fftSize.value.GetNumber()), 8, 14);
        const int32_t b = NearestPowerOfTwo(int32_t(std::nearbyint(fs * std::ldexp(1.0, k) / 48000)));
        const double a = std::clamp(Num(pitch.accuracy), 0.0, 1.0);
        const double overlap = (1 - a) * (1 - a) * -0.295 + 0.995;
        // These sizes must be computed exactly as in ApplyPitchDetectorSettings. If the two
        // formulas differed, the flag would be raised again on each block.
        if (b != pitchBlock || std::fabs(overlap - pitchOverlap) >= 1e-10 ||
            std::fabs(d.sampleRate - fs) >= 1e-10)
            pitchSetupDue.store(true, std::memory_order_relaxed);
    }
    MFFTFrame& frame = d.frame;
    const double threshold = Num(pitch.threshold);
    frame.threshold = threshold * threshold;
    frame.lowFrequency = std::pow(10.0, Num(pitch.minRecognized));
    frame.highFrequency = std::pow(10.0, Num(pitch.maxRecognized));
    frame.method = std::clamp(pitch.detectionMode.value.GetIndex(), 0, 2);
    frame.UpdateBinRange();
    if (std::fabs(frame.confirmTime - Num(pitch.stabilization)) >= 1e-10)
    {
        frame.confirmTime = Num(pitch.stabilization);
        frame.GetFrameRate();
    }
    if (std::fabs(frame.smoothing - Num(pitch.speed)) >= 1e-10)
    {
        frame.smoothing = Num(pitch.speed);
        frame.GetSmoothing();
    }
    if (n >= 1 && channels && channels[0] && pitchBlock > 0)
        d.Process(channels[0], n);
    double p = frame.frequencyResult;
    if (!(p >= 20) || !std::isfinite(p))
        return lastPitch;
    if (pitch.autoTuneEnable)
    {
        if (std::fabs(autoTune.depth - Num(pitch.autoTuneDepth)) >= 1e-10 ||
            std::fabs(autoTune.speed - Num(pitch.autoTuneSpeed)) >= 1e-10)
            autoTune.Update(Num(pitch.autoTuneSpeed), Num(pitch.autoTuneDepth));
        // Frequency to note number: the factors are 1 / 440 and 12 / ln 2, so 440 Hz becomes 69.
        // The way back subtracts 5.75, which is 69 / 12.
        const double note = std::log(p * 0.0022727272727272726) * 17.31234049066756 + 69;
        const double corrected = autoTune.Process(note, std::max(n, 1));
        p = 440 * std::exp2(corrected / 12 - 5.75);
    }
    const double shift = double(pitch.shift.octaves.value.GetNumber()) +
                         double(pitch.shift.semitones.value.GetNumber()) / 12 + Num(pitch.shift.cents) / 1200;
    const double shifted = p * std::exp2(shift);
    double lo = Num(pitch.minFrequency), hi = Num(pitch.maxFrequency);
    // An empty or reversed range falls back to 20 Hz .. 20 kHz, which also keeps the division
    // below away from zero.
    if (hi <= lo + 1e-10)
    {
        lo = 1.3010299956639813;
        hi = 4.301029995663981;
    }
    double result;
    // Over 20 Hz .. 20 kHz, 440 Hz lies at (2.6435 - 1.3010) / 3 = 0.447, giving about -0.105. The
    // linear branch returns about 0.0001 .. 1 instead of -1 .. 1.
    if (!linear)
        result = std::clamp((std::log10(shifted) - lo) / (hi - lo), 0.0, 1.0) * 2 - 1;
    else
    {
        const double l = std::pow(10.0, lo), h = std::max(l + 1e-5, std::pow(10.0, hi));
        result = std::clamp((shifted - l) * 0.9998999834060669 / (h - l) + 0.00009999999747378752, 0.0, 1.0);
    }
    if (!std::isfinite(result))
        return lastPitch;
    lastPitch = result;
    return result;
}
