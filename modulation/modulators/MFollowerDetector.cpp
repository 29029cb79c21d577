/*
 * Reduces a block of multichannel audio to one control signal, held in a single work buffer. Setup
 * comes first, since it sizes the buffers and windows; Configure and SetBand then adjust the times
 * and the filter. For each block Mix fills the work buffer with power and Detect smooths and
 * delays it in place, so they run in that order. The transient measure keeps its own two rings and
 * compares successive averages of the level.
 */
#include "modulation/modulators/MFollowerDetector.h"

#include <algorithm>
#include <cmath>

namespace
{
// The longest times the follower's parameters allow (seconds): room is taken for them.
constexpr double kLongestHold = 10, kLongestRMS = 1, kLongestDelay = 10;
constexpr double kTransientWindow = 0.05;
} // namespace

void MTransientDetector::Setup(double rate, double w)
{
    window = w;
    sampleRate = rate;
    sensitivity = rate / 44100;
    const double w2 = w * w;
    cap = ((6571.60321045 * w2 + 1110.73858786) * w2 + 9.19609538838) * w2 + 0.010402976880000026 +
          ((-4340.17949486 * w2 - 139.423931897) * w2 - 0.354776623542) * w;
    // The first ring spans at least 10 ms and both hold at least one sample, so neither length can
    // be a zero divisor. At 44100 Hz a window of 0.05 s gives 2205 entries each; 0.002 s gives 441
    // and 88.
    first.assign(size_t(std::max(1.0, std::trunc(std::max(w, 0.01) * rate))), 0.0f);
    second.assign(size_t(std::max(1.0, std::trunc(w * rate))), 0.0f);
    Clear();
}

void MTransientDetector::Clear()
{
    std::fill(first.begin(), first.end(), 0.0f);
    std::fill(second.begin(), second.end(), 0.0f);
    firstPosition = secondPosition = 0;
    firstSum = secondSum = 0;
}

// The input is power, so the root of its running mean is an RMS level. The second ring averages
// that level, and the result tells how far this average moved with the present sample.
void MTransientDetector::Run(const float* in, float* out, int32_t n, bool weighted, bool attackOnly)
{
    if (first.empty() || second.empty())
        return;
    const double l1 = double(first.size()), l2 = double(second.size());
    const double c = 1 / l2;
    for (int32_t i = 0; i < n; ++i)
    {
        // Read before out[i] is written, since both may be one buffer; the weighting below needs
        // the input again.
        const float r = in[i];
        const float oldest = first[size_t(firstPosition)];
        first[size_t(firstPosition)] = r;
        firstPosition = firstPosition + 1 == int32_t(first.size()) ? 0 : firstPosition + 1;
        firstSum += double(r) - double(oldest);
        // Repeated adding and subtracting leaves rounding errors that can push the sum just below
        // zero, where the root would be NaN.
        const float m = float(std::sqrt(std::max(firstSum / l1, 0.0)));
        const float older = second[size_t(secondPosition)];
        second[size_t(secondPosition)] = m;
        secondPosition = secondPosition + 1 == int32_t(second.size()) ? 0 : secondPosition + 1;
        const double l = double(m) + secondSum - double(older);
        // The floor of 1e-8 keeps silence from dividing by zero: both averages then sit on it, the
        // ratio is 1 and the result 0.
        const double u = std::max(l * c, 1e-8) / std::max(secondSum * c, 1e-8);
        secondSum = l;
        // Ratios of 2 and 0.5 both give 1 x sensitivity when either direction counts; with
        // attackOnly the fall gives 0.
        double d;
        if (attackOnly)
            d = u > 1 ? (u - 1) * sensitivity : 0.0;
        else
            d = ((u > 1 ? u : 1 / u) - 1) * sensitivity;
        double y = std::min(d, cap) / cap;
        if (weighted)
            y *= r;
        out[i] = float(y);
    }
}

// ---------------------------------------------------------------------------------------------

MFollowerDetector::MFollowerDetector()
{
    SetDefaults();
    channel.Init();
}

void MFollowerDetector::SetDefaults()
{
    MLevelDetector::SetDefaultSettings(settings);
    detector.ResetCustomShapes();
    filter.SetDefaultSettings();
}

void MFollowerDetector::ApplySettings()
{
    detector.Setup(settings);
}

void MFollowerDetector::Setup(int32_t channels, double rate, int32_t maxBlock)
{
    channelCount = std::max(channels, 1);
    sampleRate = rate;
    blockRoom = std::max(maxBlock, 1);
    work.assign(size_t(blockRoom), 0.0f);
    scratch.assign(size_t(blockRoom) * size_t(channelCount), 0.0f);
    transientScratch.assign(size_t(blockRoom), 0.0f);
    channelStates.resize(size_t(channelCount));
    filter.EnabledSideChain = true;
    filter.SetSampleRate(rate);
    filter.UpdateBandLimits(rate);
    for (auto& state : channelStates)
        filter.ResetChannel(state);
    const double fs = std::max(rate, 1.0);
    channel.Release();
    channel.Init();
    // At 48000 Hz this reserves 48002 entries for the RMS sum and 480002 each for hold and delay.
    // Configure clamps to the same limits, so its times stay within this room.
    channel.sum.Reserve(int32_t(kLongestRMS * fs) + 2);
    channel.window.Reserve(int32_t(kLongestHold * fs) + 2);
    delay.Reserve(int32_t(kLongestDelay * fs) + 2);
    delay.Clear();
    detector.ResetChannelState(channel);
    transient.Setup(fs, kTransientWindow);
}

void MFollowerDetector::Configure(double attack, double release, double hold, double rmsLength,
                                  int32_t releaseTimeMode, double delaySeconds)
{
    // The stored settings stay as loaded: the section's times apply on a copy.
    MLevelDetector::Settings run = settings;
    run.SampleRate = sampleRate > 0 ? sampleRate : 44100;
    run.Attack = std::clamp(attack, 0.0, 1.0);
    run.Release = std::clamp(release, 0.0, kLongestHold);
    run.PeakHold = std::clamp(hold, 0.0, kLongestHold);
    run.RMSLength = std::clamp(rmsLength, 0.0, kLongestRMS);
    run.ReleaseTimeMode = releaseTimeMode;
    detector.Setup(run);
    detector.ConfigureChannel(channel);
    // The fraction of a sample is cut off: 0.0101 s at 44100 Hz is 445.41, hence 445 samples.
    const double samples = std::clamp(delaySeconds, 0.0, kLongestDelay) * run.SampleRate;
    delay.SetLength(int32_t(samples));
}

void MFollowerDetector::SetBand(double minimum, double maximum, double q)
{
    const bool changed = std::fabs(filter.SideChainMinF - minimum) >= 1e-10 ||
                         std::fabs(filter.SideChainMaxF - maximum) >= 1e-10 ||
                         std::fabs(filter.SideChainResonance - q) >= 1e-10 ||
                         std::fabs(filter.SideChainMaxQ - q) >= 1e-10;
    // An unchanged band costs only the comparisons, so this can be called for every block. Setup
    // refreshes the limits itself when the rate changes.
    if (!changed)
        return;
    filter.SideChainMinF = minimum;
    filter.SideChainMaxF = maximum;
    filter.SideChainResonance = filter.SideChainMaxQ = q;
    filter.EnabledSideChain = true;
    filter.UpdateBandLimits(sampleRate);
}

bool MFollowerDetector::Mix(const float* const* channels, int32_t c, int32_t n, bool direct, bool maximize,
                            double threshold, double& directValue)
{
    // Filter states and scratch exist for channelCount channels, at least 1 after Setup, and
    // sources holds 64 pointers. n has to fit the block room.
    c = std::clamp(c, 1, channelCount);
    const float* sources[64];
    c = std::min(c, 64);
    const bool filtered = filter.IsActive();
    for (int32_t k = 0; k < c; ++k)
    {
        sources[k] = channels[k];
        if (filtered && channels[k])
        {
            // Every channel has its own stretch of blockRoom samples, so the inputs stay
            // untouched: with a room of 512, channel 2 starts at 1024.
            float* out = scratch.data() + size_t(k) * size_t(blockRoom);
            filter.Process(channelStates[size_t(k)], channels[k], out, n, false);
            sources[k] = out;
        }
    }
    if (direct)
    {
        float lo = 0, hi = 0;
        bool any = false;
        for (int32_t k = 0; k < c; ++k)
        {
            if (!sources[k])
                continue;
            for (int32_t i = 0; i < n; ++i)
            {
                const float x = sources[k][i];
                // The first sample seeds both limits; starting from 0 would pull a block lying
                // wholly between 0.2 and 0.6 down to a middle of 0.3 instead of 0.4.
                if (!any)
                {
                    lo = hi = x;
                    any = true;
                }
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
        directValue = any ? (double(lo) + double(hi)) / 2 : 0.0;
        return true;
    }
    float* w = work.data();
    std::fill(w, w + n, 0.0f);
    for (int32_t k = 0; k < c; ++k)
        if (sources[k])
            for (int32_t i = 0; i < n; ++i)
                w[i] += sources[k][i] * sources[k][i];
    if (maximize)
        for (int32_t i = 0; i < n; ++i)
            w[i] = double(w[i]) >= threshold ? 1.0f : 0.0f;
    // Null channels add no power but still count in c: one channel at 0.5 beside a null one gives
    // 0.25 / 2 = 0.125.
    const float scale = 1.0f / float(c);
    for (int32_t i = 0; i < n; ++i)
        w[i] *= scale;
    return false;
}

// Works on what Mix, or a caller writing through Work(), left in the buffer. After a direct Mix
// the buffer still holds older data.
void MFollowerDetector::Detect(int32_t n)
{
    detector.Process(channel, work.data(), n);
    delay.ProcessInPlace(work.data(), n);
}
