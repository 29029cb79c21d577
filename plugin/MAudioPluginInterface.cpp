#include "plugin/MAudioPluginInterface.h"

#include "core/errors/MException.h"
#include "platform/MPlatformClock.h"
#include "platform/MPlatformProcess.h"
#include "plugin/MAudioPluginBase.h"
#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MPackedValueMemo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// An input channel whose first sample lies beyond this is silent for the block.
constexpr float kGuardLevel = 100000.0f;

// Host calls this thread is inside (see MAudioPluginInterface::HostCall).
[[gnu::tls_model("initial-exec")]] thread_local int32_t tHostCallDepth = 0;

// What a left-out or silenced input reads. Plug-ins never write their inputs, so one block
// serves every instance; its pages are never written and cost nothing.
alignas(64) float gZeroInput[MAudioPluginInterface::kFillFrames];
} // namespace

MAudioPluginInterface::MAudioPluginInterface()
    : m_scratchOutput(size_t(kFillFrames), 0.0f), m_stateMemo(std::make_unique<MPackedValueMemo>())
{
    m_touches.reserve(16);
}

MAudioPluginInterface::~MAudioPluginInterface()
{
    EndTurns();
    if (!m_plugin)
        return;
    try
    {
        m_plugin->Destroy();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginInterface::~MAudioPluginInterface");
    }
    MModule* module = m_plugin->module;
    m_plugin.reset();
    try
    {
        if (module)
            MModuleDecRef(module);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginInterface::~MAudioPluginInterface");
    }
}

MAudioPluginInterface::HostCall::HostCall()
{
    ++tHostCallDepth;
}

MAudioPluginInterface::HostCall::~HostCall()
{
    --tHostCallDepth;
}

bool MAudioPluginInterface::IsInsideHostCall()
{
    return tHostCallDepth > 0;
}

void MAudioPluginInterface::KeepCall(std::function<void()> call)
{
    std::lock_guard<std::mutex> guard(m_keptLock);
    m_kept.push_back(std::move(call));
}

bool MAudioPluginInterface::HasQueuedCalls()
{
    std::lock_guard<std::mutex> guard(m_keptLock);
    return !m_kept.empty();
}

void MAudioPluginInterface::RunQueuedCalls()
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> guard(m_keptLock);
        calls.swap(m_kept);
    }
    // Each one as ToHost makes it outside a host call: the editor lock's rule still holds.
    // ToHost drops those left when one of them ends in the host's release.
    for (std::function<void()>& call : calls)
        try
        {
            ToHost(call);
        }
        catch (const MException&)
        {}
        catch (...)
        {
            MTraceSystemException("MAudioPluginInterface::RunQueuedCalls");
        }
    if (!IsReleased())
        m_eventQueue.ExecutePendingEvents();
}

MAudioPluginInterface* MAudioPluginInterface::Gate::Enter()
{
    uint32_t word = m_word.load();
    do
        if (word & kReleased)
            return nullptr;
    while (!m_word.compare_exchange_weak(word, word + kEntry));
    return m_instance;
}

void MAudioPluginInterface::Gate::Leave()
{
    MAudioPluginInterface* const instance = m_instance;
    if (m_word.fetch_sub(kEntry) == (kEntry | kReleased))
        delete instance;
}

void MAudioPluginInterface::ReleaseInstance()
{
    if (m_gate->m_word.fetch_or(Gate::kReleased) == 0)
        delete this;
}

MEventQueue* MAudioPluginInterface::InstanceQueueOf(const MAudioPluginBase& plugin)
{
    const MAudioPluginBase* root = &plugin;
    while (const MAudioPluginBase* parent = root->GetParentPlugin())
        root = parent;
    return root->hostInterface ? &root->hostInterface->m_eventQueue : nullptr;
}

void MAudioPluginInterface::DeliverLatency(int32_t samples)
{
    m_deliveredLatency = samples;
    if (samples != GetReportedLatency())
        ReportLatency(samples);
}

void MAudioPluginInterface::SendAutomation(MAudioPluginBase& plugin, int32_t index, double normalized)
{
    if (index < 0 || index >= plugin.GetHostParameterCount())
        return;
    MAutomationSendScope sending(plugin.automationSending);
    try
    {
        BeginTouch(index);
        // Raised again for a call made later, when the editor lock goes.
        ToHost([this, &plugin, index, normalized] {
            MAutomationSendScope later(plugin.automationSending);
            PerformEdit(index, normalized);
        });
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginInterface::SendAutomation");
    }
}

void MAudioPluginInterface::SendAllAutomation(MAudioPluginBase& plugin, bool refreshRows)
{
    MAutomationSendScope sending(plugin.automationSending);
    const int32_t rows = plugin.GetRowCount();
    // The rows the refresh has still to take (all of them when a send fails on the way).
    int32_t refreshed = 0;
    const auto refresh = [&](int32_t row) {
        if (refreshRows)
        {
            MAudioPluginBase::Parameter& entry = plugin.GetRow(row);
            entry.lastValue = entry.param->GetNormalized();
        }
        refreshed = row + 1;
    };
    try
    {
        const int32_t count = std::min(plugin.GetHostParameterCount(), rows);
        MAudioPluginInterface* host = plugin.hostInterface;
        for (int32_t row = 0; row < count; ++row)
        {
            MAudioPluginBase::Parameter& entry = plugin.GetRow(row);
            if (!host)
            {
                entry.param->RaiseGuiUpdate();
                refresh(row);
                continue;
            }
            const double v = entry.param->GetNormalized();
            if (!(entry.param->flags2 & MParameter::F2ReportToHost) || std::fabs(v - entry.lastValue) < 1e-8)
            {
                if (refreshRows)
                    entry.lastValue = v;
                refreshed = row + 1;
                continue;
            }
            entry.lastValue = v;
            refreshed = row + 1;
            host->ToHost([host, &plugin, row, v] {
                MAutomationSendScope later(plugin.automationSending);
                host->PerformEdit2(row, v);
            });
        }
        if (host)
            host->EndAllTouches();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginInterface::SendAllAutomation");
    }
    for (int32_t row = refreshed; refreshRows && row < rows; ++row)
        refresh(row);
}

void MAudioPluginInterface::RefreshRows(MAudioPluginBase& plugin)
{
    for (int32_t row = 0, rows = plugin.GetRowCount(); row < rows; ++row)
    {
        MAudioPluginBase::Parameter& entry = plugin.GetRow(row);
        entry.lastValue = entry.param->GetNormalized();
    }
}

void MAudioPluginInterface::EndAllTouches()
{
    for (const int32_t index : TakeTouches(false))
        ToHost([this, index] { EndEdit(index); });
}

std::vector<int32_t> MAudioPluginInterface::TakeTouches(bool onlyForgotten)
{
    // Taken under the touch lock, ended by the caller after it: a host that waits in EndEdit
    // for its own thread's load must not find the load waiting for this lock.
    std::vector<int32_t> ended;
    MLockGuard lock(m_touchLock);
    const int64_t now = MPlatformMilliseconds();
    for (size_t i = 0; i < m_touches.size();)
        if (!onlyForgotten || std::llabs(now - m_touches[i].time) > 1000)
        {
            ended.push_back(m_touches[i].index);
            m_touches.erase(m_touches.begin() + ptrdiff_t(i));
        }
        else
            ++i;
    return ended;
}

// ---------------------------------------------------------------------------------------------
// Attach and set-up

void MAudioPluginInterface::AttachPlugin(MAudioPlugin* plugin, const MString& format)
{
    m_plugin.reset(plugin);
    if (!plugin)
        return;
    if (plugin->module)
        MModule::AddRef(plugin->module);
    plugin->hostInterface = this;
    formatName = format;
    try
    {
        plugin->Initialize();
        // The names the host is about to read: the first GUI set-up announces only a change.
        plugin->PostAttach();
    }
    catch (const MException& e)
    {
        MModule::ShowWarning(e.GetMessage());
    }
    inputChannelCount = outputChannelCount = plugin->hostChannelsPerBus = plugin->maxChannelCount;
}

std::atomic<bool>& MAudioPluginInterface::hostKeepsKeys = MGUIOptions::keyboardForwardVeto;

void MAudioPluginInterface::CheckHostName()
{
    if (hostName.Length() >= 6 && CompareNoCase(hostName, "Bitwig", 6) == 0)
        hostKeepsKeys.store(true);
}

bool MAudioPluginInterface::SetSampleRate(double rate)
{
    if (!m_plugin || !std::isfinite(rate) || std::fabs(rate - m_plugin->sampleRate) < 1e-10)
        return false;
    m_plugin->sampleRate = rate;
    return true;
}

bool MAudioPluginInterface::SetChannelCounts(int32_t inputs, int32_t outputs)
{
    const bool changed = inputs != inputChannelCount || outputs != outputChannelCount;
    inputChannelCount = inputs;
    outputChannelCount = outputs;
    return changed;
}

bool MAudioPluginInterface::SetOfflineMode(bool offline)
{
    if (!m_plugin || m_plugin->IsOffline() == offline)
        return false;
    m_plugin->SetOffline(offline);
    return true;
}

void MAudioPluginInterface::SetOfflineRendering(bool offline)
{
    if (SetOfflineMode(offline))
        UpdateSetup(false);
}

void MAudioPluginInterface::TakeProcessLevel(bool offline)
{
    if (!SetOfflineMode(offline))
        return;
    if (m_plugin->OversamplingWantsSetup())
        m_levelSetupDue.store(1);
}

int32_t MAudioPluginInterface::HostLatency()
{
    // What the last set-up or latency rebuild settled under the plug-in's locks: computing the
    // total here would read (and make) the oversampler while a set-up on another thread builds it.
    const int32_t total = m_plugin->settledLatency.load(std::memory_order_relaxed);
    return m_plugin->enableLatencyReporting ? total : 0;
}

void MAudioPluginInterface::UpdateSetup(bool onlyWhenChanged)
{
    if (!m_plugin)
        return;
    const int32_t count = m_plugin->AdjustChannelCount(std::max(inputChannelCount, outputChannelCount));
    const bool sameChannels = count == m_plugin->hostChannelsPerBus;
    m_plugin->hostChannelsPerBus = count;
    // Also with the same channels (an activation): every processor starts afresh.
    m_plugin->Setup();
    if (onlyWhenChanged && sameChannels)
        return;
    // Told here, so the timer's check that follows does not tell the host the same again.
    DeliverLatency(HostLatency());
    m_plugin->CancelLatencyCheck();
    MarkLatencyChanged();
}

// ---------------------------------------------------------------------------------------------
// Touches and the timer

void MAudioPluginInterface::TouchAutomation(int32_t index, int64_t kind, int64_t)
{
    if (kind == 0)
        BeginTouch(index);
    else if (kind == 3)
        EndTouch(index);
}

void MAudioPluginInterface::BeginTouch(int32_t index)
{
    {
        MLockGuard lock(m_touchLock);
        const int64_t now = MPlatformMilliseconds();
        for (Touch& touch : m_touches)
            if (touch.index == index)
            {
                touch.time = now;
                return;
            }
        m_touches.push_back({index, now});
    }
    ToHost([this, index] { BeginEdit(index); });
}

void MAudioPluginInterface::EndTouch(int32_t index)
{
    {
        MLockGuard lock(m_touchLock);
        const auto found = std::find_if(m_touches.begin(), m_touches.end(),
                                        [index](const Touch& touch) { return touch.index == index; });
        if (found == m_touches.end())
            return;
        m_touches.erase(found);
    }
    ToHost([this, index] { EndEdit(index); });
}

int32_t MAudioPluginInterface::GetTouchCount()
{
    MLockGuard lock(m_touchLock);
    return int32_t(m_touches.size());
}

void MAudioPluginInterface::OnTimer()
{
    TimerSteps();
    if (!IsReleased())
        m_eventQueue.ExecutePendingEvents();
}

void MAudioPluginInterface::TimerSteps()
{
    for (const int32_t index : TakeTouches(true))
        ToHost([this, index] { EndEdit(index); });
    if (!m_plugin)
        return;
    m_plugin->TakeQueuedValuesWhileIdle();
    m_plugin->DeliverProgramChange();
    m_plugin->TimerStep();
    if (m_levelSetupDue.exchange(0) && m_plugin->OversamplingWantsSetup())
        m_plugin->Resetup();
    // The audio thread only flags the delayed latency re-check; it runs here, off the audio
    // thread, and tries again at the next tick while the plug-in cannot update.
    if (m_plugin->TakeLatencyCheckDue())
    {
        if (m_plugin->UpdateLatency(true, false))
        {
            m_deliveredLatency = HostLatency();
            m_latencyPending.store(0);
        }
        else
            m_plugin->FlagLatencyCheckDue();
    }
    if (!m_latencyPending.load())
        return;
    m_latencyPending.store(0);
    const int32_t value = HostLatency();
    if (value == m_deliveredLatency && value == GetReportedLatency())
        return;
    DeliverLatency(value);
    m_plugin->CancelLatencyCheck();
}

// ---------------------------------------------------------------------------------------------
// Audio

void MAudioPluginInterface::MapChannels(float** channels, int32_t hostCount, int32_t busCount, bool isInput,
                                        int32_t frames)
{
    (void)frames;
    if (hostCount == 0 || !m_plugin)
        return;
    const int32_t n = m_plugin->hostChannelsPerBus;
    const int32_t stride = m_plugin->channelStride;
    if (hostCount >= n)
    {
        // The usual host hands every channel: nothing to fill or repeat.
        int32_t given = 0;
        for (int32_t b = 0; b < busCount; ++b)
            for (int32_t c = 0; c < n; ++c)
                given += channels[b * stride + c] != nullptr;
        if (given == busCount * n)
            return;
    }
    float* fill = isInput ? gZeroInput : m_scratchOutput.data();
    for (int32_t b = 0; b < busCount; ++b)
    {
        float** bus = channels + b * stride;
        if (!bus[0])
        {
            std::fill_n(bus, n, fill);
            continue;
        }
        const int32_t present = std::min(hostCount, n);
        for (int32_t c = 1; c < present; ++c)
            if (!bus[c])
                bus[c] = bus[c - 1];
        for (int32_t c = present; c < n; ++c)
            bus[c] = fill;
        if (n == 2 && hostCount == 1 && isInput)
            bus[1] = bus[0];
    }
}

void MAudioPluginInterface::ProcessPiece(float** inputs, float** outputs, int32_t frames,
                                         const GuardedSlots& guardedInputs, const MPlaybackInfo& record)
{
    MAudioPlugin& plugin = *m_plugin;
    const int32_t stride = plugin.channelStride;
    float* in[MAudioPlugin::kMaxChannelSlots];
    float* out[MAudioPlugin::kMaxChannelSlots];
    const bool hasInputs = plugin.inputBusCount > 0 && inputs;
    const int32_t inSlots = hasInputs ? plugin.inputBusCount * stride : 0;
    const int32_t outSlots = plugin.outputBusCount * stride;
    std::copy_n(inputs ? inputs : in, inSlots, in);
    std::copy_n(outputs, outSlots, out);
    for (int32_t s = 0; s < inSlots; ++s)
        if (guardedInputs.test(size_t(s)))
            in[s] = gZeroInput;
    if (hasInputs)
        MapChannels(in, inputChannelCount, plugin.inputBusCount, true, frames);
    MapChannels(out, outputChannelCount, plugin.outputBusCount, false, frames);
    plugin.ProcessBlock(hasInputs ? in : nullptr, out, frames, record);
}

void MAudioPluginInterface::ProcessAudio(float** inputs, float** outputs, int32_t frames)
{
    try
    {
        MPlatformEnsureDenormalsOff();
        if (!m_plugin || !outputs || !outputs[0] || frames <= 0)
            return;
        MAudioPlugin& plugin = *m_plugin;
        // The plug-in sees the song position of the sound it produces.
        if (GetReportedLatency() >= 1)
            ShiftPlayback(plugin);
        // The usual host (one stereo bus each way, every channel given, no input beyond the
        // guard) needs no mapping: the plug-in works on the host's tables, which it never
        // writes.
        if (frames <= kFillFrames && inputs && plugin.channelStride == 2 && plugin.hostChannelsPerBus == 2 &&
            plugin.inputBusCount == 1 && plugin.outputBusCount == 1 && inputChannelCount >= 2 &&
            outputChannelCount >= 2 && inputs[0] && inputs[1] && outputs[1] &&
            !(std::fabs(inputs[0][0]) > kGuardLevel) && !(std::fabs(inputs[1][0]) > kGuardLevel))
            plugin.ProcessBlock(inputs, outputs, frames, playback);
        else
            ProcessMapped(inputs, outputs, frames);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginInterface::ProcessAudio");
    }
}

void MAudioPluginInterface::ShiftPlayback(const MAudioPlugin& plugin)
{
    if (playback.position < 0 || plugin.sampleRate <= 0)
        return;
    playback.position -= GetReportedLatency() * playback.tempo / (60.0 * plugin.sampleRate);
    if (playback.numerator <= 0)
        playback.numerator = 4;
    playback.barStart = MAudioPlugin::BarStartOf(playback.position, playback.numerator);
}

void MAudioPluginInterface::ProcessMapped(float** inputs, float** outputs, int32_t frames)
{
    MAudioPlugin& plugin = *m_plugin;
    const int32_t stride = plugin.channelStride;
    // Input guard: a channel that starts with an absurd value is silent for the block.
    GuardedSlots guarded;
    if (plugin.inputBusCount > 0 && inputs)
        for (int32_t b = 0; b < plugin.inputBusCount; ++b)
            for (int32_t c = 0; c < std::min(inputChannelCount, stride); ++c)
            {
                const int32_t s = b * stride + c;
                if (s < MAudioPlugin::kMaxChannelSlots && inputs[s] && std::fabs(inputs[s][0]) > kGuardLevel)
                    guarded.set(size_t(s));
            }
    if (frames <= kFillFrames)
    {
        ProcessPiece(inputs, outputs, frames, guarded, playback);
        return;
    }
    // Longer host blocks go in pieces that the fill buffers cover; the transport of the later
    // pieces continues from the first.
    float* in[MAudioPlugin::kMaxChannelSlots];
    float* out[MAudioPlugin::kMaxChannelSlots];
    const int32_t inSlots = inputs ? plugin.inputBusCount * stride : 0;
    const int32_t outSlots = plugin.outputBusCount * stride;
    const MPlaybackInfo later = MAudioPlugin::ContinuationOf(playback);
    for (int32_t done = 0; done < frames; done += kFillFrames)
    {
        const int32_t n = std::min(kFillFrames, frames - done);
        if (inputs)
            MAudioPlugin::OffsetChannels(inputs, in, inSlots, done);
        MAudioPlugin::OffsetChannels(outputs, out, outSlots, done);
        ProcessPiece(inputs ? in : nullptr, out, n, guarded, done == 0 ? playback : later);
    }
}
