/*
 * Turns blocks of input, output and side-chain signal into spectra of two analysed states. Set-up
 * runs from SetSampleRate, which sizes the analysis, into ApplySettings, which configures the
 * channels and publishes the applied copies of the settings that the feeds test. A feed tries the
 * analyzer lock, asks FeedsUseful, picks a slot by source mode and goes through FeedChannels and
 * FeedSlot, where a multichannel block becomes mono. ReadSpectrum is the way out: deharmonized,
 * weighted by the curve RenderPrefilter prepared, then smoothed. Where both locks are held, the
 * owner's is taken before the analyzer's.
 */
#include "audio/analysis/MSpectrumAnalyzer.h"

#include "core/threads/MTryLock.h"
#include "kernels/vectorlib/VectorLib.h"
#include "params/curves/MEnvelopeSegments.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kLog20 = 1.3010299956639813;    // log10 20
constexpr double kLog20000 = 4.301029995663981;  // log10 20000
constexpr double kDecibelToNeper = 0.115129254758358;

MAnalyzerColor Unpack(uint32_t v)
{
    // The lowest byte fills the first member: 0xff00347f gives 0x7f, 0x34, 0x00 and 0xff, so the
    // members lie in the order blue, green, red, alpha.
    return MAnalyzerColor{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
} // namespace

MSpectrumAnalyzer::MSpectrumAnalyzer()
{
    prefilter.MinX = kLog20;
    prefilter.MaxX = kLog20000;
    prefilter.MinY = -80.0;
    prefilter.MaxY = 20.0;
    prefilter.SetLine(0.0, 0.0);
    std::fill(std::begin(prefilterWeights), std::end(prefilterWeights), 1.0f);
    // Colours as 32-bit alpha, red, green, blue.
    static constexpr uint32_t kColors[4][2] = {
        {0xff000f25, 0xff00347f}, {0xff051d00, 0xff1b7f00}, {0xff280000, 0xffbf0000}, {0xff281400, 0xffbf5000}};
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t c = 0; c < 2; ++c)
            looks[k].colors[c] = looks[k].defaultColors[c] = Unpack(kColors[k][c]);
    looks[0].peaks = true;
    looks[0].showColorValues = true;
    comparisonLook.fill = 0.3f;
    comparisonLook.lineWidth = 2;
    comparisonLook.colors[0] = comparisonLook.colors[1] = comparisonLook.defaultColors[0] =
        comparisonLook.defaultColors[1] = Unpack(0xffbf0000);
    smoothing.smoothness.SetLine(1.0, 0.0);
    UpdateBandRange();
}

MSpectrumAnalyzer::~MSpectrumAnalyzer() = default;

int32_t MSpectrumAnalyzer::GetSourceMode() const
{
    return MAnalyzerSourceCase(capabilities, source);
}

bool MSpectrumAnalyzer::IsTwoChannelDisplay() const
{
    // Both states are in use when the mode splits left and right, or when a source mode from 3 up
    // brings two signals.
    return appliedChannelMode == LeftAndRight || GetSourceMode() >= 3;
}

void MSpectrumAnalyzer::SetSampleRate(double rate, bool refresh)
{
    // Written negated so that a NaN rate is refused too.
    if (!(rate >= 1.0))
        return;
    {
        MLockGuard owner(ownerLock);
        {
            MLockGuard analyzer(AnalyzerLock());
            if (windowType != window.type)
                window.Generate(window.size, std::clamp(windowType, 0, 8), false);
        }
        // The mask comes before the clamp: 12 gives 4096 points, 40 wraps to 8 and gives 256, and
        // -1 becomes 31 and is cut to 16.
        const int32_t power = std::clamp(fftSizePow & 31, kMinimumFFTSizePow, kMaximumFFTSizePow);
        SetupAnalysis(rate, superResolution ? 2048 : 1 << power, 20000, timeResolution);
    }
    // Called once both locks are released, as it takes them itself.
    ApplySettings(refresh);
}

void MSpectrumAnalyzer::RenderPrefilter()
{
    if (depth > 1e-10 && prefilter.IsConstant(0.0))
    {
        prefilterOn = false;
        return;
    }
    MEnvelopeSegments segments;
    if (prefilter.GetPointCount() == 0 || !segments.Build(prefilter, true, true))
    {
        prefilterOn = false;
        return;
    }
    // 1024 points have 1023 steps between them, so the first weight is taken at 20 Hz and the last
    // at 20 kHz.
    segments.EvaluateRamp(prefilterWeights, prefilter.MinX, (prefilter.MaxX - prefilter.MinX) / 1023.0,
                          kDisplayPoints);
    // Decibels become the factor exp(-depth * dB * ln(10) / 20): 20 dB at depth 1 gives 0.1, so
    // positive curve values lower the spectrum and a negative depth turns that round.
    VectorMultiplyConstantInPlace(prefilterWeights, float(-depth * kDecibelToNeper), kDisplayPoints);
    VectorExponential(prefilterWeights, prefilterWeights, kDisplayPoints);
    prefilterOn = true;
}

void MSpectrumAnalyzer::ApplySettings(bool refresh)
{
    if (!(inputRate >= 1.0))
        return;
    const bool nowActive = enabled && secondEnable;
    if (nowActive || sonogramEnabled)
        RenderPrefilter();
    if (refresh)
    {
        MLockGuard owner(ownerLock);
        MLockGuard analyzer(AnalyzerLock());
        MSpectrumChannelConfig config;
        config.averagingTime = averageLength;
        // Each power halves the hop: 2 gives an overlap of 0.75, and 5, the largest, gives
        // 0.96875.
        config.overlap = 1.0 - 1.0 / double(1 << std::clamp(overlapPow & 31, 0, kMaximumOverlapPow));
        config.superResolution = superResolution;
        config.logarithmic = logAveraging;
        for (int32_t k = 0; k < 4; ++k)
        {
            config.kinds[k] = nowActive && layerSwitches[k];
            appliedSwitches[k] = layerSwitches[k];
        }
        // The sonogram has accumulator 0 running even while layer 0 or the whole graph is off.
        if (sonogramEnabled)
            config.kinds[0] = true;
        // FeedSlot reads this copy instead of channelMode, so a new mode takes hold under the same
        // lock as the channels configured for it. IsTwoChannelDisplay below reads it as well, so
        // it has to be set first.
        appliedChannelMode = channelMode;
        // FeedsUseful lets input blocks through for enableWhenHidden alone, so the states are
        // configured for it even when nothing is shown.
        if (sonogramEnabled || nowActive || enableWhenHidden)
            for (MSpectrumChannel& c : channels)
            {
                ConfigureChannel(c, config);
                ResetChannel(c);
            }
        for (size_t i = 0; i < extraChannels.size(); ++i)
        {
            // Registered states follow their own kinds instead of the layer switches, and are
            // configured even while the analyzer is off.
            MSpectrumChannelConfig own = config;
            for (int32_t k = 0; k < 4; ++k)
                own.kinds[k] = extraKinds[i] == -1 || extraKinds[i] == k;
            ConfigureChannel(*extraChannels[i], own);
        }
        const bool two = IsTwoChannelDisplay();
        for (int32_t k = 0; k < 4; ++k)
        {
            layerVisible[2 * k] = nowActive && layerSwitches[k];
            layerVisible[2 * k + 1] = nowActive && layerSwitches[k] && two;
        }
    }
    {
        // These flags let blocks in through FeedsUseful, so they are published after the channels
        // are configured.
        MLockGuard analyzer(AnalyzerLock());
        active = nowActive;
        sonogramActive = sonogramEnabled;
        comparisonVisible = comparisonEnable;
    }
    RefreshDisplays();
}

void MSpectrumAnalyzer::RefreshDisplays()
{
    // The display floor the views and the sonogram read; the display takes the looks.
    displayFloor = double(resolutiondB);
    appliedResolutiondB = resolutiondB;
    if (display)
        display->RefreshLooks();
}

void MSpectrumAnalyzer::UpdateBandRange()
{
    MLockGuard owner(ownerLock);
    const double w = std::min(smoothness * 1024.0, 1024.0);
    // Widths are in points of the 1024-point axis: smoothness 0.05 gives an upper bound of 51.2,
    // and minSmoothness 0.5 a lower one of 25.6; at 1.0 both bounds coincide.
    smoothing.SetRange(minSmoothness * w, w);
}

void MSpectrumAnalyzer::RegisterChannel(MSpectrumChannel* channel, int32_t kind)
{
    if (!channel)
        return;
    MLockGuard analyzer(AnalyzerLock());
    const auto at = std::find(extraChannels.begin(), extraChannels.end(), channel);
    // extraKinds runs parallel to extraChannels, index by index. A kind outside 0..3 counts as all
    // four, and registering a channel again only changes its kind.
    const int32_t k = kind >= 0 && kind < 4 ? kind : -1;
    if (at != extraChannels.end())
        extraKinds[size_t(at - extraChannels.begin())] = k;
    else
    {
        extraChannels.push_back(channel);
        extraKinds.push_back(k);
    }
}

void MSpectrumAnalyzer::UnregisterChannel(MSpectrumChannel* channel)
{
    MLockGuard analyzer(AnalyzerLock());
    const auto at = std::find(extraChannels.begin(), extraChannels.end(), channel);
    if (at == extraChannels.end())
        return;
    // The kind goes first, because erasing from extraChannels invalidates the iterator that its
    // index comes from.
    extraKinds.erase(extraKinds.begin() + (at - extraChannels.begin()));
    extraChannels.erase(at);
}

bool MSpectrumAnalyzer::FeedsUseful(bool inputs) const
{
    // Freezing, or having no view, stops the feeds unless enableWhenHidden is set. That switch
    // also lets FeedInputs and FeedSources, but not FeedOutput, run with graph and sonogram both
    // off.
    const bool shown = attachedViews.load(std::memory_order_relaxed) > 0 && !freeze;
    const bool running = active || sonogramActive || (inputs && enableWhenHidden);
    return running && (enableWhenHidden || shown);
}

void MSpectrumAnalyzer::FeedInputs(float* const* inputs, float* const* sideChain, int32_t length,
                                   int32_t channelCount)
{
    MTryLock held(AnalyzerLock(), MLockGuard::Exclusive);
    if (!held.Held() || !FeedsUseful(true) || (capabilities & (kInputSource | kSideChainSource)) == 0)
        return;
    // Slot -1 is for a signal analysed alone, slots 0 and 1 are for a pair. Modes 0 and 2 are
    // input or side-chain alone, 3 is input with output, 4 input with side-chain, 5 output with
    // side-chain; the output's part comes from FeedOutput.
    switch (GetSourceMode())
    {
    case 0:
        FeedChannels(inputs, length, channelCount, -1);
        break;
    case 2:
        FeedChannels(sideChain, length, channelCount, -1);
        break;
    case 3:
        FeedChannels(inputs, length, channelCount, 0);
        break;
    case 4:
        FeedChannels(inputs, length, channelCount, 0);
        FeedChannels(sideChain, length, channelCount, 1);
        break;
    case 5:
        FeedChannels(sideChain, length, channelCount, 1);
        break;
    default:
        break;
    }
}

void MSpectrumAnalyzer::FeedOutput(float* const* outputs, int32_t length, int32_t channelCount)
{
    MTryLock held(AnalyzerLock(), MLockGuard::Exclusive);
    if (!held.Held() || !FeedsUseful(false))
        return;
    // With no input or side-chain to choose from, the output is analysed whatever source says.
    if ((capabilities & (kInputSource | kSideChainSource)) == 0)
    {
        FeedChannels(outputs, length, channelCount, -1);
        return;
    }
    switch (GetSourceMode())
    {
    case 1:
        FeedChannels(outputs, length, channelCount, -1);
        break;
    case 5:
        FeedChannels(outputs, length, channelCount, 0);
        break;
    case 3:
        FeedChannels(outputs, length, channelCount, 1);
        break;
    default:
        break;
    }
}

void MSpectrumAnalyzer::FeedSources(float** first, float** second, float** third, int32_t samples,
                                    int32_t channelCount)
{
    MTryLock held(AnalyzerLock(), MLockGuard::Exclusive);
    if (!held.Held() || !FeedsUseful(true))
        return;
    MFeedAnalyzerCase(GetSourceMode(), first, second, third, [&](float** signal, int32_t slot) {
        FeedChannels(signal, samples, channelCount, slot);
    });
}

void MSpectrumAnalyzer::FeedSlot(float* const* ch, int32_t length, int32_t count, int32_t slot)
{
    MSpectrumChannel& target = channels[slot < 0 ? 0 : slot];
    // The modes below read ch[1] without a test, so at least two channels are required;
    // FeedChannels sends single-channel blocks past this function.
    const int32_t mode = appliedChannelMode;
    if (mode == Left)
        FeedChannel(target, ch[0], length);
    else if (mode == Right)
        FeedChannel(target, ch[1], length);
    else if (mode == LeftAndRight && slot < 0)
    {
        FeedChannel(channels[0], ch[0], length);
        FeedChannel(channels[1], ch[1], length);
    }
    else if (mode == Mix || mode == LeftAndRight)
    {
        // The mean of the channels, a stack block at a time (whole blocks of the decimation,
        // so the result is that of the whole block).
        alignas(32) float mix[kFeedChunk];
        // LeftAndRight gets here when a slot is given: the two states then belong to two signals,
        // so each signal is reduced to its mean.
        const float scale = count == 2 ? 0.5f : 1.0f / float(count);
        for (int32_t at = 0; at < length; at += kFeedChunk)
        {
            const int32_t n = std::min(kFeedChunk, length - at);
            if (count == 2)
            {
                VectorAdd(mix, ch[0] + at, ch[1] + at, n);
                VectorMultiplyConstantInPlace(mix, scale, n);
            }
            else
            {
                VectorCopy(mix, ch[0] + at, n);
                for (int32_t c = 1; c < count; ++c)
                    VectorAddInPlace(mix, ch[c] + at, n);
                VectorMultiplyConstantInPlace(mix, scale, n);
            }
            FeedChannel(target, mix, n);
        }
    }
}

void MSpectrumAnalyzer::FeedChannels(float* const* ch, int32_t length, int32_t count, int32_t slot)
{
    if (!ch || length <= 0 || count < 1 || slot < -1 || slot > 1)
        return;
    // One missing channel drops the whole block before any state has taken samples.
    for (int32_t c = 0; c < count; ++c)
        if (!ch[c])
            return;
    if (count < 2)
    {
        FeedChannel(channels[slot < 0 ? 0 : slot], ch[0], length);
        return;
    }
    // The feeds above already hold this lock, so the try relies on the same thread being able to
    // take it again; a direct caller takes it here for the first time.
    MTryLock held(AnalyzerLock(), MLockGuard::Exclusive);
    if (held.Held())
        FeedSlot(ch, length, count, slot);
}

void MSpectrumAnalyzer::ApplyPrefilter(float* spectrum)
{
    if ((active || sonogramActive) && prefilterOn)
        VectorMultiplyInPlace(spectrum, prefilterWeights, kDisplayPoints);
}

void MSpectrumAnalyzer::ReadSpectrum(int32_t state, int32_t kind, float* out, bool smooth)
{
    if (state < 0 || state > 1)
    {
        VectorZero(out, kDisplayPoints);
        return;
    }
    // Weighting comes before smoothing, so the smoothing works on values that already carry the
    // prefilter.
    GetSpectrum(channels[state], out, kind, deharmonize);
    ApplyPrefilter(out);
    if (!smooth)
        return;
    if (maximizedSmoothing)
        smoothing.ApplyMaximum(out, out, kDisplayPoints);
    else
        smoothing.Apply(out, out, kDisplayPoints, true);
}
