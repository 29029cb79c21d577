// The multiband plug-in's crossover set-up: the kinds, the split values and their displays.

#include "modular/multiband/MMultibandCrossover.h"
#include "core/errors/MException.h"
#include "modular/multiband/MAudioPluginMB.h"

#include <algorithm>
#include <cmath>

// Lengths up to 2, zero and negatives included, come back unchanged. Otherwise p is the first
// power at or above the length, and the nearer of p and p / 2 wins. A tie takes the lower one:
// 6144 lies 2048 from both 8192 and 4096 and gives 4096. The cap at 2^29 keeps the shift from
// overflowing.
int32_t NearestPowerOfTwo(int32_t length)
{
    if (length <= 2)
        return length;
    int32_t p = 1;
    while (p < length && p < (1 << 29))
        p <<= 1;
    return std::abs(p - length) < std::abs(p / 2 - length) ? p : p / 2;
}

namespace
{
// 20 log10(max(p^2, 1e-4)) in dB, the floor in single precision: -80 .. 0 dB.
double LevelOfPosition(double p)
{
    // 8.6859 is 20 / ln 10, so the natural logarithm becomes decibels. Position 0.5 squares to
    // 0.25 and gives about -12 dB; positions below 0.01 sit on the floor.
    return std::log(std::max(p * p, double(1e-4f))) * 8.685889638065037;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Split values

double MAudioPluginMB::GetSplitFrequency(int32_t j) const
{
    // Below Nyquist too: at low sample rates the 20 kHz end would break the filter designs.
    const double f = std::clamp(std::pow(10.0, splits[size_t(j)]->value.GetNumber()), 20.0, 20000.0);
    return sampleRate > 0 ? MIIRCrossover::LimitSplit(f, sampleRate) : f;
}

// The split value holds log10 of the frequency. Dividing by 3 spreads three decades over 0..1, and
// 0.43368 is log10(20) / 3: 20 Hz gives 0, 200 Hz gives 1/3 and 20 kHz gives 1. The result is not
// clamped here.
double MAudioPluginMB::GetSplitPosition(int32_t j) const
{
    return splits[size_t(j)]->value.GetNumber() / 3.0 - 0.4336766652213271;
}

void MAudioPluginMB::UpdateSplitDelegates()
{
    // Null stays for the kinds that split by frequency, so their split parameters get no delegate.
    const MRealValue* display = nullptr;
    switch (kindInUse)
    {
    case KindLevel:
    case KindSpectrum:
        display = &levelDisplay;
        break;
    case KindPanorama:
        display = &positionDisplay;
        break;
    case KindMidSide:
    case KindParallel:
    case KindTonalTransient:
    case KindSerial:
        display = &fractionDisplay;
        break;
    default:
        break;
    }
    // Only a change takes the split parameters' locks (the per-block rebuilds change nothing).
    if (display == m_splitDisplay)
        return;
    m_splitDisplay = display;
    for (auto& split : splits)
        split->SetDelegate(display);
}

// ---------------------------------------------------------------------------------------------
// Set-up

void MAudioPluginMB::ReInitializeCrossover(bool reset, bool wait)
{
    try
    {
        MLockGuard state(stateLock.get(), wait, MLockGuard::Exclusive);
        if (!state.IsHolding())
            return;
        // Cleared only once the lock is held, so a busy lock leaves the request standing, and
        // before the build, so a request raised meanwhile is kept for the next block.
        reinitRequest.store(false);
        SetupCrossover(std::min(crossoverType.value.GetIndex(), int32_t(KindSerial)), reset);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginMB::ReInitializeCrossover");
    }
}

void MAudioPluginMB::SetupCrossover(int32_t type, bool reset)
{
    type = std::clamp(type, 0, int32_t(KindSerial));
    const int32_t k = bandCount;
    MMultibandCrossover& x = *crossover;
    // bandCount can change at any moment, so one snapshot serves the whole build. ProcessChunk
    // compares m_builtBands with the current count to notice that a rebuild is due.
    m_builtBands = k;
    const int32_t plugins = GetBandPluginCount();
    // With 3 bands in use out of 6 plug-ins, band 1 gets 0x0002 | 0xFFC0 = 0xFFC2: channel 2 of
    // its own plus channels 7 to 16. Channels 4 to 6 then reach no band. Bands past the count get
    // an empty mask.
    for (int32_t b = 0; b < kMaxBands; ++b)
        m_midiMasks[b].store(
            k < 2 ? (b == 0 ? 0xFFFFu : 0u)
                  : (b < k ? (1u << b) | (0xFFFFu & ~((1u << std::min(plugins, 16)) - 1u)) : 0u));
    crossoverLatency = 0;
    // One band needs no splitting, so the filter state goes and the latency stays 0. The kind is
    // still recorded, because the split displays depend on it.
    if (k < 2)
    {
        x.ClearSpectral();
        x.ClearIIRStates();
        x.ClearBandBuffers();
        kindInUse = type;
        UpdateSplitDelegates();
        return;
    }
    double values[kMaxBands] = {};
    for (int32_t j = 0; j + 1 < k; ++j)
        values[j] = splits[size_t(j)]->value.GetNumber();

    // One filter state per channel slot, numbered bus * stride + channel, just as PrepareBandInput
    // looks them up.
    const int32_t lines = std::max(inputBusCount.Get(), 1) * std::max(channelStride.Get(), 1);
    const int32_t chunk = std::max(GetChunkFrames(), 1);
    // These comparisons rely on the numeric order of CrossoverKind; a kind inserted in the middle
    // would land in the wrong branch.
    if (type > KindHybrid)
    {
        x.ClearIIRStates();
        x.ClearBandBuffers();
        if (type < KindSpectrum)
            x.ClearSpectral();
        double levels[kMaxBands] = {};
        for (int32_t j = 0; j + 1 < k; ++j)
            levels[j] = LevelOfPosition(values[j] / 3.0 - 0.4336766652213271);
        const double s = levelSlope.value.GetNumber();
        // The cube gives fine control at the gentle end: s = 0 gives 0.1, 0.5 gives 1.35 and 1
        // gives 10.1. ProcessChunk repeats this formula for KindLevel, so the two must stay equal.
        const double slope = 10.0 * s * s * s + 0.1;
        if (type == KindLevel)
            m_levelSplit.Set(k, levels, slope);
        else if (type == KindPanorama || type == KindMidSide)
        {
            if (reset)
            {
                x.spatial.bandCount = 0;
                std::fill(x.spatial.changed.begin(), x.spatial.changed.end(), uint8_t(0));
            }
            double positions[kMaxBands] = {};
            for (int32_t j = 0; j + 1 < k; ++j)
                positions[j] = std::clamp(GetSplitPosition(j), 0.0, 1.0);
            x.spatial.Setup(k, positions, type == KindMidSide);
        }
        else if (type == KindSpectrum || type == KindTonalTransient)
        {
            const double r = spectralResolution.value.GetNumber();
            const double m = crossoverSmoothing.value.GetNumber();
            const double fs = sampleRate > 0 ? sampleRate : 48000.0;
            // The small constant is 1 / 48000, so the window keeps its duration at other rates. At
            // 48 kHz r = 0 gives 512, 0.5 gives 2048 and 1 gives 8192 samples; at 44.1 kHz r = 0.5
            // gives 1882, which is rounded to 2048 below.
            const int32_t length =
                int32_t(std::lrint(fs * 2.0833333333333333e-05 * std::pow(2.0, 9.0 + std::rint(4.0 * r))));
            MSpectralCrossoverSettings settings;
            settings.mode = type == KindSpectrum ? 0 : 1;
            settings.channels = std::clamp(processingChannelCount, 1, std::max(channelStride.Get(), 1));
            settings.maxChannels = std::max(channelStride.Get(), settings.channels);
            settings.fftSize = std::max(NearestPowerOfTwo(length), 4);
            settings.bandCount = k;
            settings.sampleRate = fs;
            settings.overlap = 0.6 + 0.3 * r;
            settings.splitPoints.assign(levels, levels + (k - 1));
            settings.slope = slope;
            settings.tilt = crossoverTone.value.GetNumber();
            // Quadratic in m and at most a quarter of the FFT size for m up to 1: m = 0.5 with
            // 2048 gives 128.
            settings.binSmoothing = int32_t(std::lrint(m * m * 0.25 * settings.fftSize));
            settings.riseTime = transientResolution.value.GetNumber();
            settings.releaseTime = transientRelease.value.GetNumber();
            settings.maxBlockSize = kMaxProcessingFrames;
            const size_t buses = size_t(std::max(inputBusCount.Get(), 1));
            // One engine per input bus. Engines already there are kept and configured again; only
            // surplus ones are dropped.
            while (x.spectral.size() < buses)
                x.spectral.push_back(std::make_unique<MSpectralCrossover>());
            x.spectral.resize(buses);
            for (auto& engine : x.spectral)
            {
                MSpectralCrossoverSettings copy = settings;
                engine->Configure(copy);
                if (reset)
                    engine->Reset();
            }
            // The engines share the same settings, so the first one speaks for all buses.
            crossoverLatency = x.spectral[0]->frameSize;
        }
        kindInUse = type;
        UpdateSplitDelegates();
        return;
    }

    // Frequency kinds.
    x.ClearSpectral();
    const int32_t slope = std::clamp(crossoverSlope.value.GetIndex(), 0, MIIRCrossover::kSlopeCount - 1);
    // The two lowest slope settings have no linear-phase form here and run as KindAnalog. That
    // kind is also what kindInUse records, so processing, latency and tail follow the filters
    // really built.
    const int32_t kind = type == KindAnalogLP && slope <= 1 ? int32_t(KindAnalog) : type;
    const double fs = sampleRate > 0 ? sampleRate : 48000.0;
    double f[kMaxBands] = {};
    for (int32_t j = 0; j + 1 < k; ++j)
        f[j] = GetSplitFrequency(j);
    if (kind == KindAnalog)
    {
        x.iir.Design(k, f, fs, slope);
        x.iirStates.SetCount(lines, true);
        for (MBandSplitState* state : x.iirStates)
        {
            state->SetBandCount(k);
            state->ReserveWork(chunk);
            if (reset)
                state->Reset();
        }
        x.ClearBandBuffers();
    }
    else
    {
        if (!x.fir)
            x.fir = std::make_unique<MLinearPhaseCrossover>();
        if (kind == KindAnalogLP)
        {
            x.iir.Design(k, f, fs, slope);
            // At 48 kHz slope indices up to 4 give 2048 samples, 5 gives 4096, 6 gives 6144 and 7
            // gives 8192. After rounding, 6 shares 4096 with 5 because of the tie rule in
            // NearestPowerOfTwo.
            const int32_t length = int32_t(std::lrint((std::max(slope, 4) * 2048 - 6144) * fs / 48000.0));
            x.fir->BuildFromIIR(k, x.iir, NearestPowerOfTwo(length));
        }
        else
            x.fir->Design(k, f, fs, NearestPowerOfTwo(int32_t(std::lrint(0.042666666666666665 * fs))),
                          kind == KindHybrid);
        crossoverLatency = x.fir->GetLatency();
        x.ClearIIRStates();
        // Each channel slot has one buffer per band, sized for that band's filter and the longest
        // chunk. The filters must therefore be built first.
        x.bandBuffers.SetCount(lines, true);
        for (MBandBufferList* list : x.bandBuffers)
        {
            list->SetCount(k, true);
            for (int32_t b = 0; b < k; ++b)
            {
                MBandBuffer& buffer = *(*list)[b];
                buffer.Reserve(x.fir->filters[b]->fftSize, chunk);
                if (reset)
                    buffer.Reset();
            }
        }
    }
    kindInUse = kind;
    UpdateSplitDelegates();
}
