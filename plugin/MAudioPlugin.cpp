#include "plugin/MAudioPlugin.h"

#include "core/errors/MException.h"
#include "dsp/dynamics/MGainMatcher.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MPluginConfiguration.h"
#include "plugin/MPluginDefinition.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kFactorNames[15] = {"1x",  "2x",  "3x",  "4x",   "5x",   "6x",   "7x",   "8x",
                                      "16x", "32x", "64x", "128x", "256x", "512x", "1024x"};

struct ChannelModeInfo
{
    int32_t processed;
    int32_t perBusLimit;
    uint8_t midSide;
};
const ChannelModeInfo kChannelModes[13] = {{2, 2, 0}, {1, 2, 0}, {1, 2, 0},  {1, 2, 1}, {1, 2, 1},
                                           {2, 2, 1}, {2, 2, 0}, {1, 2, 0},  {1, 2, 0}, {1, 2, 1},
                                           {1, 2, 1}, {8, 8, 0}, {64, 64, 0}};

void SetupOversamplingChoice(MListParameter& p, MAudioPlugin* owner, const char* name)
{
    p.value.SetItems(kFactorNames, 15);
    p.SetupChoice(owner, MString::Literal(name), "~", MString(), 0);
    p.flags0 &= uint8_t(~MParameter::F0Automatable);
}
} // namespace

const int32_t MAudioPlugin::kOversamplingFactors[15] = {1,  2,  3,  4,   5,   6,   7,   8,
                                                        16, 32, 64, 128, 256, 512, 1024};
std::atomic<bool>& MAudioPlugin::pluginSleepOnSilence = MGUIOptions::pluginSleepOnSilence;
std::atomic<double> MAudioPlugin::currentHostTempo{120.0};

MPluginProcessOptions& MAudioPlugin::ProcessOptions()
{
    // Read once per process, by the first plug-in constructed.
    static MPluginProcessOptions options = [] {
        MXMLItem tree;
        ReadPluginConfiguration(tree);
        return ProcessOptionsFromConfiguration(tree);
    }();
    return options;
}

MAudioPlugin::MAudioPlugin(const MInstanceDescriptor& descriptor)
    : MAudioPluginBase(descriptor), definition(std::make_unique<MPluginDefinition>())
{
    SetupOversamplingChoice(oversamplingNormal, this, "Oversampling (normal)");
    SetupOversamplingChoice(oversamplingOffline, this, "Oversampling (offline)");
    hqOversampling.Setup(this, "HQ oversampling", "~", MString(), true, 0, false);
    hqOversampling.flags0 &= uint8_t(~MParameter::F0Automatable);
    bypass.Setup(this, "Bypass", "~", MString(), false, 0, false);
    bypass.flags0 &= uint8_t(~MParameter::F0MarksOwner);
    setupDoneEvent.Connect(this, &MAudioPlugin::OnSetupDone);
    (void)ProcessOptions();
}

MAudioPlugin::~MAudioPlugin()
{
    ClearParameters();
    parameterList.DeleteAll(true, true);
}

void MAudioPlugin::OnOversamplingNormalChanged(MEventPayload*)
{
    if (!IsOffline() && OversamplingWantsSetup())
        Resetup();
}

void MAudioPlugin::OnOversamplingOfflineChanged(MEventPayload*)
{
    if (IsOffline() && OversamplingWantsSetup())
        Resetup();
}

int32_t MAudioPlugin::WantedOversamplingFactor() const
{
    int32_t index = oversamplingNormal.value.GetIndex();
    if (IsOffline())
        index = std::max(index, oversamplingOffline.value.GetIndex());
    return kOversamplingFactors[std::clamp(index, 0, 14)];
}

bool MAudioPlugin::OversamplingWantsSetup() const
{
    // Notifications arrive late and in bunches (the first GUI timer delivers those queued
    // since the instance was made): one that leaves the set-up as it is must not reset the
    // chain's state while it plays.
    const int32_t factor = WantedOversamplingFactor();
    if (factor != appliedFactor.load(std::memory_order_relaxed))
        return true;
    return factor >= 2 && (hqOversampling.GetState() != 0) != appliedHQ.load(std::memory_order_relaxed);
}

void MAudioPlugin::OnSetupDone(MEventPayload*)
{
    // A quarter of a second after a set-up the latency is looked at again: plug-ins whose
    // latency follows their parameters have settled by then.
    latencyCheckCountdown.store(latencyCheckFrames.load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Construction steps

void MAudioPlugin::Initialize()
{
    // The deferred notifications run on the instance's next turn: an oversampling change
    // re-runs the set-up there, not inside the call that changed the value, and never on a turn
    // of another instance. Only a plug-in that may oversample listens (a module of a chain may
    // not, and makes no event blocks for it).
    if ((options & OptOversamplingAndAGCAllowed) && !(options & OptInitialised))
    {
        MEventQueue* queue = MAudioPluginInterface::InstanceQueueOf(*this);
        const auto listen = [&](MParameter& p, void (MAudioPlugin::*handler)(MEventPayload*)) {
            p.hostNotifyEvent().Connect(this, handler);
            p.hostNotifyEvent().SetQueue(queue);
        };
        listen(oversamplingNormal, &MAudioPlugin::OnOversamplingNormalChanged);
        listen(hqOversampling, &MAudioPlugin::OnOversamplingNormalChanged);
        listen(oversamplingOffline, &MAudioPlugin::OnOversamplingOfflineChanged);
    }
    CreateParameters();
    SetupMultiParameters();
    if (!(options & OptSetsSuppressed))
    {
        const bool wasBuilding = (stateFlags & BuildsParameterList) != 0;
        stateFlags |= BuildsParameterList;
        // The full build (not the bare row fill): it numbers the rows and counts the
        // host-visible ones, which the host reads as the parameter count.
        RebuildParameterList(true);
        ParametersCreated();
        if (!wasBuilding)
        {
            stateFlags &= uint8_t(~BuildsParameterList);
            RebuildParameterList(true);
        }
    }
    UpdateMaxBlockSize();
    if (!parent)
        undoSuppressed.exchange(0);
    options |= OptInitialised;
}

void MAudioPlugin::Destroy()
{
    // The editor refers to the instance's parameters: it goes first. No reset: the states it
    // would clear (and the filters a module's reset may design) go with the instance.
    DestroyPluginWindow();
    MAudioPluginBase::Destroy();
}

void MAudioPlugin::Reset()
{
    for (auto& set : controlSets)
        set->Reset();
}

void MAudioPlugin::CreateParameters()
{
    if (parent)
        options |= OptHostedMarker;
    bypass.flags0 &= uint8_t(~MParameter::F0Automatable);
    if (maxChannelCount <= 2)
        options &= ~OptMultichannel;
    else if (ProcessOptions().ambisonics)
        maxChannelCount = 64;
    if (!(options & OptOversamplingAndAGCAllowed))
        options &= ~(OptOversamplingForHost | OptAGCOffered);
    if (options & OptSetsSuppressed)
        return;
    if (multiParameterCountOverride > 0)
        multiParameterCount = multiParameterCountOverride;
}

void MAudioPlugin::SetupMultiParameters()
{
    const size_t n = size_t(std::max(maxChannelCount, 0));
    channelSwitches.assign(n, 1);
    channelSwitchesCopy = channelSwitches;
    channelGains.assign(n, 1.0);
    surround.Resize(maxChannelCount);
    if (options & OptSetsSuppressed)
        return;
    // The sets themselves (multiparameters, MIDI links) come with the modular layer, which
    // registers them as control sets; the modulators come first, from their maker.
    if (const ModulatorSetMakerFunction maker = ModulatorSetMaker().load(); maker && modulatorCount > 0)
    {
        controlSets.push_back(maker(*this, modulatorCount, firstPrivateModulator));
        modulatorSet = controlSets.back().get();
    }
    options |= OptSetsCreated;
}

std::atomic<MAudioPlugin::ModulatorSetMakerFunction>& MAudioPlugin::ModulatorSetMaker()
{
    static std::atomic<ModulatorSetMakerFunction> maker{nullptr};
    return maker;
}

void MAudioPlugin::AttachChild(MAudioPlugin& child)
{
    if (flagsB & FlagsBReadWriteLocks)
        child.UseReadWriteLocks();
    child.parent = this;
    child.flagsA |= FlagsAHosted;
    child.undoSuppressed.exchange(1);
    if (child.inputBusCount > 1)
        child.inputBusCount = 1;
    child.channelMode = 11;
    child.Initialize();
    child.ParametersCreated();
}

void MAudioPlugin::SetupChild(MAudioPlugin& child, bool runSetup)
{
    child.maxChannelCount = std::min(child.maxChannelCount, maxChannelCount);
    child.channelStride = channelStride;
    child.hostChannelsPerBus = child.processedChannelsPerBus = child.processingChannelCount =
        std::max(processingChannelCount, child.minChannelCount);
    // A child runs at its parent's processing rate.
    child.sampleRate = child.processingRate = processingRate;
    child.SetOffline(IsOffline());
    if (runSetup)
        child.Setup();
}

bool MAudioPlugin::SetBypass(bool on)
{
    return bypass.SetNormalized(on ? 1.0 : 0.0);
}

MPluginListEntry MAudioPlugin::GetListEntry() const
{
    MPluginListEntry entry;
    entry.caption = GetPluginName();
    entry.captionState = IsBypassed() ? 2 : 0;
    return entry;
}

bool MAudioPlugin::ToggleBypass()
{
    SetBypass(!IsBypassed());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Oversampling and latency

int32_t MAudioPlugin::UpdateOversamplingFactor()
{
    // ScheduleMIDIEvent reads it outside the gate.
    std::atomic_ref<int32_t>(oversamplingFactor).store(WantedOversamplingFactor(), std::memory_order_relaxed);
    if (oversamplingFactor >= 2)
        quietLayout = false;
    return oversamplingFactor;
}

void MAudioPlugin::SetOversamplingFactor(uint32_t factor)
{
    int32_t index = 0;
    if (factor >= 2 && factor <= 1024)
        while (index < 14 && uint32_t(kOversamplingFactors[index]) < factor)
            ++index;
    oversamplingNormal.value.SetChanged(true);
    if (index == oversamplingNormal.value.GetIndex())
    {
        oversamplingNormal.NotifyChanged();
        return;
    }
    oversamplingNormal.value.Index() = index;
    oversamplingNormal.NotifyChanged();
    oversamplingNormal.QueueChangeNotification();
}

void MAudioPlugin::SetupOversampler(bool configure)
{
    if (oversamplingFactor <= 1)
    {
        appliedFactor.store(1, std::memory_order_relaxed);
        oversamplerLatency = 0;
        return;
    }
    if (!oversampler)
        oversampler = CreateOversampler();
    if (!configure)
        return;
    MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
    const int32_t stages = std::max(inputBusCount, outputBusCount) * processedChannelsPerBus;
    oversampler->Configure(sampleRate, oversamplingFactor, hqOversampling.GetState() != 0, stages,
                           chunkFrames);
    appliedFactor.store(oversamplingFactor, std::memory_order_relaxed);
    appliedHQ.store(hqOversampling.GetState() != 0, std::memory_order_relaxed);
    oversamplerLatency = oversampler->GetLatency();
}

int32_t MAudioPlugin::GetTotalLatency()
{
    const int32_t own = GetLatency();
    const int32_t factor = std::max(oversamplingFactor, 1);
    if (factor < 2)
        return own / factor;
    SetupOversampler(false);
    return own / factor + oversampler->GetLatency();
}

int32_t MAudioPlugin::GetReportedLatency()
{
    // What the last set-up or latency rebuild settled under the locks: the host asks on any
    // thread, and computing the total would read (and make) the oversampler while a set-up on
    // another thread builds it.
    return enableLatencyReporting ? settledLatency.load(std::memory_order_relaxed) : 0;
}

void MAudioPlugin::ReportSettledLatency()
{
    if (hostInterface)
        hostInterface->DeliverLatency(GetReportedLatency());
    CancelLatencyCheck();
}

int32_t MAudioPlugin::GetTotalTailSize()
{
    const int32_t tail = GetTailSize();
    if (tail < 0)
        return -1;
    const int32_t factor = std::max(oversamplingFactor, 1);
    if (factor < 2)
        return tail;
    SetupOversampler(false);
    return tail / factor + oversampler->GetTail();
}

int32_t MAudioPlugin::TotalLatencyNow() const
{
    const int32_t factor = std::max(oversamplingFactor, 1);
    return GetLatency() / factor + (factor >= 2 && oversampler ? oversampler->GetLatency() : 0);
}

void MAudioPlugin::ResetLatencyCompensation()
{
    const int32_t own = GetLatency();
    ownLatency = own;
    const int32_t total = TotalLatencyNow();
    const int32_t shared = std::min(inputBusCount, outputBusCount);
    const int32_t larger = std::max(inputBusCount, outputBusCount);
    const auto size = [](std::vector<MCompensationDelay>& lines, int32_t count, int32_t length) {
        lines.resize(size_t(std::max(count, 0)));
        for (MCompensationDelay& line : lines)
            line.SetLength(length);
    };
    size(passDelays, total != 0 ? (hostChannelsPerBus - processedChannelsPerBus) * shared : 0, total);
    int32_t modeLines = 0;
    if (inputBusCount >= 1 && own != 0)
    {
        if (effectiveChannelMode <= 10 && kChannelModes[effectiveChannelMode].processed <= 1)
            modeLines = 1;
        else if (effectiveChannelMode > 10 && processingChannelCount != processedChannelsPerBus)
            modeLines = larger * processedChannelsPerBus;
    }
    size(modeDelays, modeLines, own);
    size(auditionDelays, auditionDifference && own != 0 ? larger * processedChannelsPerBus : 0, own);
    size(dryDelays, total >= 1 ? processedChannelsPerBus * shared : 0, total);
    totalLatency = compensatedLatency = total;
    settledLatency.store(total, std::memory_order_relaxed);
    // The input side waits for the plug-in's latency, so both measurements see the same music.
    // Instruments have no input to match: the stage stays off for them.
    gainCompensationOn = agc && inputBusCount >= 1 && processedChannelsPerBus >= 1;
    if (gainCompensationOn)
    {
        if (!gainCompensator)
            gainCompensator = std::make_unique<MGainMatcher>();
        gainCompensator->delay = total;
        gainCompensator->Setup(processedChannelsPerBus, sampleRate);
    }
    // The last step of every set-up: what it settled decides whether blocks may take the
    // quiet pass. Channel modes up to 10 rewrite channels; the surround modes only repack
    // switched-off channels and scale by the surround volumes.
    const int32_t mode = effectiveChannelMode;
    bool unity = true;
    for (int32_t c = 0; c < processingChannelCount && mode >= 11; ++c)
        unity = unity && (size_t(c) >= channelGains.size() || channelGains[size_t(c)] == 1.0);
    quietLayout = (mode == 0 || (mode >= 11 && unity)) && !limiterOn && !gainCompensationOn &&
                  oversamplingFactor < 2 && !auditionDifference;
}

bool MAudioPlugin::UpdateLatency(bool ask, bool force)
{
    if (ask && !CanUpdateLatency())
        return false;
    int32_t total = 0;
    {
        // The total under both locks: a set-up on another thread (a state load) makes and
        // configures the oversampler it is computed from. The audio thread flags the check only
        // for a latency that moved, so the locks are rarely taken for nothing.
        MLockGuard processing(processingLock.get(), true, MLockGuard::Exclusive);
        MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
        total = GetTotalLatency();
        if (!force && total == totalLatency)
        {
            CancelLatencyCheck();
            return true;
        }
        totalLatency = total;
        if (ask)
            ResetLatencyCompensation();
        else
            settledLatency.store(total, std::memory_order_relaxed);
    }
    ReportSettledLatency();
    return true;
}

void MAudioPlugin::ResetSilenceDetection()
{
    if (options & OptSleepAllowed)
        options |= OptSleepArmed;
    else
        options &= ~OptSleepArmed;
    if (options & OptSleepAllowed)
        return;
    if (asleep)
        RequestSettle();
    asleep = 0;
    runFlags |= RunWoke;
    sleepCountdown = 2 * int32_t(std::rint(sampleRate));
    sleepFlags &= uint8_t(~SleepTailStarted);
}

// ---------------------------------------------------------------------------------------------
// Set-up

void MAudioPlugin::Setup()
{
    if (sampleRate < 1.0)
        return;
    try
    {
        MLockGuard processing(processingLock.get(), true, MLockGuard::Exclusive);
        MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
        Setup_Locked();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::Setup");
    }
}

void MAudioPlugin::Settle()
{
    for (MParameter* p : parameterList)
        p->ResetRamp();
}

void MAudioPlugin::SetupChannelLayout()
{
    // No quiet pass until the set-up's end has worked it out for the new layout.
    quietLayout = false;
    // The pointer arrays of a block live on the stack: a host offering more channels than they
    // hold gets the channels that fit.
    const int32_t buses = std::max(std::max(inputBusCount.Get(), outputBusCount.Get()), 1);
    hostChannelsPerBus = std::clamp(hostChannelsPerBus.Get(), 1, kMaxChannelSlots / buses);
    int32_t mode = std::clamp(channelMode, 0, 12);
    if (mode >= 11 && maxChannelCount <= 2)
        mode = 0;
    effectiveChannelMode = mode;
    int32_t base = kChannelModes[mode].processed;
    processedChannelsPerBus = std::min(hostChannelsPerBus.Get(), kChannelModes[mode].perBusLimit);
    if (parent)
    {
        if (mode >= 11)
            processedChannelsPerBus = base = hostChannelsPerBus;
    }
    else
    {
        if (mode == 12)
            base = surround.GetAmbisonicsChannelCount();
        if (mode >= 11)
            processedChannelsPerBus = std::min(hostChannelsPerBus.Get(), base);
        channelStride = std::max(hostChannelsPerBus.Get(), 2);
    }
    if (mode >= 11)
    {
        channelSwitchesCopy.assign(size_t(std::max(channelStride, processedChannelsPerBus)), 0);
        int32_t count = 0;
        for (int32_t c = 0; c < processedChannelsPerBus; ++c)
        {
            const bool on = size_t(c) >= surround.enableFlags.size() || surround.enableFlags[size_t(c)] != 0;
            channelSwitchesCopy[size_t(c)] = on ? 1 : 0;
            count += on ? 1 : 0;
        }
        if (count == 0 && processedChannelsPerBus > 0)
        {
            channelSwitchesCopy[0] = 1;
            count = 1;
        }
        base = std::min(base, count);
        // The surround volumes are the gains of the processed channels.
        channelGains.assign(channelSwitchesCopy.size(), 1.0);
        for (size_t c = 0; c < channelGains.size() && c < surround.volumes.size(); ++c)
            channelGains[c] = surround.volumes[c];
    }
    processingChannelCount = std::min(processedChannelsPerBus.Get(), base);
    channelCount = processingChannelCount;
}

void MAudioPlugin::SetupBuffers()
{
    chunkFrames = std::max(1, kMaxProcessingFrames / std::max(oversamplingFactor, 1));
    const size_t chunk = size_t(chunkFrames);
    inputCopyBuses = std::max(inputBusCount.Get(), 0);
    inputCopyChannels = std::max(processedChannelsPerBus.Get(), 0);
    const size_t inputs = size_t(inputCopyBuses) * size_t(inputCopyChannels) * chunk;
    // The pass copies the first bus's pair for the mid/side modes (3 to 10) alone; the mode
    // changes only with a set-up.
    const bool midSide = effectiveChannelMode >= 3 && effectiveChannelMode <= 10;
    const size_t stereo = midSide ? 2 * size_t(kMaxProcessingFrames) : 0;
    const size_t total = inputs + stereo + size_t(kMaxProcessingFrames);
    if (total * sizeof(float) > workFloats.Size())
        workFloats = MPageRoom(total * sizeof(float));
    float* work = static_cast<float*>(workFloats.Data());
    inputCopies.block = work;
    stereoCopies.block = midSide ? work + inputs : nullptr;
    auditionScratch.block = work + inputs + stereo;
    limiterOn = limiter;
    limiterStates.assign(limiterOn ? size_t(processedChannelsPerBus) : 0, LimiterState());
    if (limiterOn)
    {
        // An RMS-like detector over about 1 ms with 50 ms hold-off, 0.5 ms attack, 10 ms release.
        const auto coefficient = [this](double seconds) {
            const double samples = seconds * sampleRate;
            return std::fabs(samples) < 1e-10 ? 0.0 : std::exp(-1.0 / samples);
        };
        limiterEnvelopeWeight = coefficient(0.001);
        limiterInputWeight = 1.0 - limiterEnvelopeWeight;
        limiterDecay = coefficient(0.05);
        limiterAttack = coefficient(0.0005);
        limiterRelease = coefficient(0.01);
    }
}

void MAudioPlugin::Setup_Locked()
{
    try
    {
        UpdateOversamplingFactor();
        const double effectiveRate = oversamplingFactor * sampleRate;
        transport = MPlaybackInfo();
        transport.tempo = 120;
        transport.position = transport.barStart = 0;
        transport.samplePosition = 0;
        processingRate = processingRateCopy = effectiveRate;
        previousBlockLength = 0;
        stampCountdown = 0;
        previousPosition = -1.0;
        takenTransportStamp = kNoTakenStamp;
        SetupChannelLayout();
        SetupBuffers();
        SetupOversampler(true);
        for (auto& set : controlSets)
            set->Setup(*this);
        // The queue goes with its note-offs: the processor forgets the notes they would end.
        ResetMIDIProcessor();
        RequestMIDIClear();
        ResetBuffers();
        ParametersChanged();
        parametersChanged.store(false);
        ResetLatencyCompensation();
        latencyCheckFrames.store(int32_t(std::rint(sampleRate * 0.25)), std::memory_order_relaxed);
        if (!parent || (options & OptSleepWhenHosted))
            ResetSilenceDetection();
        sleepCountdown = kAsleepMarker;
        sleepFlags = SleepTailStarted;
        asleep = 0;
        bypassProgress = 1.0f;
        previousBypass = bypass.GetState();
        UpdateMaxBlockSize();
        // Host sample offsets of MIDI and automation count at the processing rate.
        eventFactor = std::max(oversamplingFactor, 1);
        MAudioPluginBase::Setup_Locked();
        parametersChanged.store(true);
        if (parametersChanged.exchange(false))
            ParametersChanged();
        RequestSettle();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::Setup_Locked");
    }
}

void MAudioPlugin::Resetup()
{
    // The set-up ends with the latency rebuild under the locks; what it settled is reported.
    Setup();
    ReportSettledLatency();
    if (hostInterface)
        hostInterface->MarkLatencyChanged();
}

void MAudioPlugin::RequestSetup()
{
    {
        MLockGuard processing(processingLock.get(), true, MLockGuard::Exclusive);
        MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
        Setup();
    }
    ReportSettledLatency();
    OnResetupRequest();
}

void MAudioPlugin::UpdateMaxBlockSize()
{
    int32_t limit = requestedMaxBlockSize < 2 ? 1 : requestedMaxBlockSize;
    if (processingChannelCount >= 32)
        limit = std::min(limit, 128);
    else if (processingChannelCount >= 16)
        limit = std::min(limit, 256);
    else if (processingChannelCount >= 8)
        limit = std::min(limit, 512);
    SetProcessingBlockLimit(limit);
}

void MAudioPlugin::RefreshBlockSizes()
{
    bool active = false;
    for (auto& set : controlSets)
        active = active || set->NeedsBlockWork();
    modulatorsActive = active ? 1 : 0;
    const int32_t lfo = IsOffline() ? std::min(maxLFOBlockSize, maxLFOBlockSizeOffline) : maxLFOBlockSize;
    smoothRampLimit = std::min(processingBlockLimit, lfo);
    subBlockLimit = active ? smoothRampLimit : processingBlockLimit;
    quietFrameLimit = std::min(subBlockLimit, chunkFrames);
}
