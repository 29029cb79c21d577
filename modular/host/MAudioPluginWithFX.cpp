/*
 * Runs a list of hosted modules as part of one plug-in: set-up, reset, parameter registration,
 * sleep and latency questions walk the list and combine the modules' answers with the host's own.
 * Each processor owns its module from construction to destruction and hooks it into the host's
 * MIDI tree, from which notes come back as raw MIDI bytes. Block peaks become meter readings, with
 * the last peak and its readings remembered so that a steady signal costs little. Set-up writes
 * each module's list index into its traits, and gain and level reports depend on that index to
 * find their processor.
 */
#include "modular/host/MAudioPluginWithFX.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/threads/MNoWaitScope.h"
#include "kernels/small/SmallVectorOps.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

namespace
{
void SetupLinearMeter(MRealParameter& p, MParameterOwner* owner, const char* name)
{
    p.value.SetRange(0.0, 1.0);
    p.value.inc = 2.5e-4;
    p.value.maxinc = 0.0025;
    p.value.defaultValue = 1.0;
    p.value.Number() = 1.0;
    p.SetupReal(owner, MString::FromCString(name), "~", MString());
}

// The top is 0 dB for every meter made here. The starting value is the caller's: the in and out
// meters begin at their floor of -80, gain reduction at 0, which means no reduction.
void SetupDecibelMeter(MDecibelParameter& p, MParameterOwner* owner, const char* name, double min,
                       double initial)
{
    MRealValue::MakeDecibel(p.value);
    p.value.SetRange(min, 0.0);
    p.value.defaultValue = initial;
    p.value.Number() = initial;
    p.SetupReal(owner, MString::FromCString(name), "~", MString());
}
} // namespace

double MAudioPluginWithFX::Processor::GroupedBlockPeak(float* const* buffers, int32_t n, int32_t c)
{
    constexpr int32_t kGroup = 8;
    float peaks[kGroup];
    float peak = 0.0f;
    // With 20 channels the kernel gets groups of 8, 8 and 4. The scratch array is overwritten by
    // each group, since only the overall maximum is kept.
    for (int32_t first = 0; first < c; first += kGroup)
        peak = std::max(peak, PeakAbsChannels(buffers + first, std::min(kGroup, c - first), n, peaks));
    return double(peak);
}

// ---------------------------------------------------------------------------------------------
// Processor

MAudioPluginWithFX::Processor::Processor(MAudioPluginWithFX& owner, const MModuleType& type,
                                         const MString& id)
    : host(&owner), caption(type.shortName), fullName(id), name(type.typeName)
{
    enabled.Setup(this, "Enabled", "~", MString(), true, 0, false);
    SetupLinearMeter(meterIn, this, "Meters - In");
    SetupLinearMeter(meterOut, this, "Meters - Out");
    SetupLinearMeter(meterLevelDetector, this, "Meters - Level detector");
    SetupDecibelMeter(meterInDB, this, "Meters - In dB", -80.0, -80.0);
    SetupDecibelMeter(meterOutDB, this, "Meters - Out dB", -80.0, -80.0);
    SetupDecibelMeter(meterGainReduction, this, "Meters - Gain reduction", -40.0, 0.0);

    module.reset(type.CreateModule(MInstanceDescriptor{owner.module, type.typeName, type.category}));
    owner.AttachChild(*module);
    // The sink is a plain function pointer, so the processor travels along as the context and
    // DeliverNote casts it back.
    midiProcessor.noteSink = &Processor::DeliverNote;
    midiProcessor.noteSinkContext = this;
    midiProcessor.enabled = enabled.valuePtr;
    // Linked last: the sink, its context and the enable pointer are filled in before the host's
    // MIDI processor can reach this input.
    owner.midiProcessor.AddChild(&midiProcessor);
}

MAudioPluginWithFX::Processor::~Processor()
{
    // The host's MIDI processor refers to this input by address, so the link goes first; no note
    // can then be routed to a module that is being taken down.
    host->midiProcessor.RemoveChild(&midiProcessor);
    if (module)
    {
        // An exception must not leave a destructor, so a failing Destroy ends the program instead
        // of freeing a module that is only partly shut down.
        try
        {
            module->Destroy();
        }
        catch (...)
        {
            std::terminate();
        }
    }
    module.reset();
    parameterList.DeleteAll(true, true);
}

void MAudioPluginWithFX::Processor::SetupModule()
{
    host->SetupChild(*module, true);
}

void MAudioPluginWithFX::Processor::RegisterParameters(MAudioPluginBase& table, const MString& prefix)
{
    if (!(host->hostFlags & HostFeedsMeters))
        return;
    table.AddParameter(&meterIn, prefix);
    table.AddParameter(&meterInDB, prefix);
    table.AddParameter(&meterOut, prefix);
    table.AddParameter(&meterOutDB, prefix);
    // Null when the module does not derive from the traits class; such a module gets the four in
    // and out meters only.
    const MHostedModuleTraits* traits = GetTraits();
    if (traits && traits->HasGainReductionMeter())
        table.AddParameter(&meterGainReduction, prefix);
    if (traits && traits->HasLevelDetector())
        table.AddParameter(&meterLevelDetector, prefix);
}

void MAudioPluginWithFX::Processor::OnRenamed()
{
    renamed = true;
}

void MAudioPluginWithFX::Processor::ChangeMeters(float peak, int32_t n, MeterLevel& level,
                                                 MRealParameter& linear, MDecibelParameter& decibels,
                                                 const MeterLevel* reading)
{
    // With an unchanged peak the stored root and decibels still hold, but the updates below run
    // all the same, because the meters may still be moving towards them.
    if (peak != level.peak)
    {
        level.peak = peak;
        // A node's input is the output the node before it metered: the same peak, the same
        // root and logarithm.
        if (reading && reading->peak == peak)
        {
            level.root = reading->root;
            level.decibels = reading->decibels;
        }
        else
        {
            // The linear meter shows the square root of the peak: a peak of 0.25 reads 0.5 there
            // and about -12.04 on the decibel meter.
            level.root = std::sqrt(std::max(double(peak), 0.0));
            // 20 log10 of the peak, as a natural logarithm.
            level.decibels = 8.685889638065037 * std::log(std::max(double(peak), 1e-10));
        }
    }
    // Taken before the updates, so that comparing afterwards tells whether they still moved either
    // meter.
    const double linearBefore = linear.value.GetNumber(), decibelsBefore = decibels.value.GetNumber();
    host->UpdateMeterParameter(linear, level.root, n);
    host->UpdateMeterParameterLinear(decibels, level.decibels, n);
    level.linearShown = linear.value.GetNumber();
    level.decibelsShown = decibels.value.GetNumber();
    // Settled for this block length: the update kept both readings, and the host was told of
    // both (a notification the busy event lock kept back is owed; the next block finds it so).
    const bool settled = level.linearShown == linearBefore && level.decibelsShown == decibelsBefore &&
                         linear.TryQueueChangeNotification() && decibels.TryQueueChangeNotification();
    // Stored as a block length because the update depends on it: meters settled at 512 frames are
    // updated again when a block of 256 arrives. Zero makes the next block come through here once
    // more.
    level.settledFrames = settled ? n : 0;
}

float MAudioPluginWithFX::Processor::UpdateInputMeters(float* const* buffers, int32_t n, int32_t c,
                                                       float known)
{
    return host->hostFlags & HostFeedsMeters ? UpdateFedInputMeters(buffers, n, c, known) : -1.0f;
}

float MAudioPluginWithFX::Processor::UpdateOutputMeters(float* const* buffers, int32_t n, int32_t c)
{
    return host->hostFlags & HostFeedsMeters ? UpdateFedOutputMeters(buffers, n, c) : -1.0f;
}

void MAudioPluginWithFX::Processor::DeliverNote(void* context, const MMIDIEvent& event)
{
    auto* self = static_cast<Processor*>(context);
    // Clamping keeps the velocity byte within 0 to 127, so its top bit, which marks a status byte
    // in MIDI, stays clear.
    const double v = std::clamp(event.value, 0.0, 1.0);
    const bool on = event.kind == MMIDIEvent::NoteOn;
    // A note-on for channel 2, note 60 and value 0.5 becomes 0x92, 60, 64. Any kind other than
    // NoteOn is sent as a note-off, and the event's offset is passed along to keep its place in
    // the block.
    const uint8_t bytes[4] = {uint8_t((on ? 0x90 : 0x80) | (event.channel & 15)), uint8_t(event.note & 127),
                              uint8_t(std::rint(v * 127.0)), 0};
    self->module->ScheduleMIDIEvent(event.offset, bytes);
}

// ---------------------------------------------------------------------------------------------
// Host

MAudioPluginWithFX::MAudioPluginWithFX(const MInstanceDescriptor& descriptor) : MAudioPlugin(descriptor)
{}

MAudioPluginWithFX::~MAudioPluginWithFX()
{
    // Finds an empty list when Destroy or a derived destructor has already deleted the processors.
    DeleteAllProcessors();
}

void MAudioPluginWithFX::DeleteProcessor(Processor* processor)
{
    auto it = std::find_if(processors.begin(), processors.end(),
                           [&](const std::unique_ptr<Processor>& p) { return p.get() == processor; });
    // Erasing the owning pointer runs the processor's destructor, which destroys the module too. A
    // pointer that is not in the list is ignored.
    if (it != processors.end())
        processors.erase(it);
}

void MAudioPluginWithFX::DeleteAllProcessors()
{
    // Last first, so that no processor outlives one created after it.
    while (!processors.empty())
        processors.pop_back();
}

void MAudioPluginWithFX::Destroy()
{
    MAudioPlugin::Destroy();
    DeleteAllProcessors();
}

void MAudioPluginWithFX::Setup_Locked()
{
    // The host's own set-up comes first, because SetupModule hands its results on to the modules.
    MAudioPlugin::Setup_Locked();
    for (size_t i = 0; i < processors.size(); ++i)
    {
        // The meters' decay may have changed with the rate.
        processors[i]->inLevel.settledFrames = processors[i]->outLevel.settledFrames = 0;
        // Rewritten at every set-up, since additions and removals shift positions in the list. It
        // is done before the module's own set-up, so the index is current by then.
        if (MHostedModuleTraits* traits = processors[i]->GetTraits())
            traits->processorIndex = int32_t(i);
        processors[i]->SetupModule();
    }
    // Called once, when every module in the list has been set up.
    OnProcessorsSetup();
}

void MAudioPluginWithFX::RestartMeters()
{
    // Pairs with the mark in MeterFeed: a block that marked itself before metersRead went false is
    // waited for here, and one that marks itself later reads the flag again, finds it false and
    // feeds nothing. A thread that must not wait skips the loop.
    if (!MNoWaitScope::Active())
        while (metersFed.load(std::memory_order_seq_cst))
            std::this_thread::yield();
    for (auto& p : processors)
    {
        // A fresh level has a peak of -1, which no measured peak equals, so the next fed block
        // cannot take the steady-level shortcut.
        p->inLevel = p->outLevel = Processor::MeterLevel{};
        RestartMeterParameter(p->meterIn);
        RestartMeterParameter(p->meterInDB);
        RestartMeterParameter(p->meterOut);
        RestartMeterParameter(p->meterOutDB);
    }
}

void MAudioPluginWithFX::ProcessUpdate()
{
    // One try spans the whole walk, so the first exception ends this pass. An MException is
    // dropped quietly, anything else is traced, and neither reaches the caller.
    try
    {
        MAudioPlugin::ProcessUpdate();
        for (auto& p : processors)
            p->GetModule().ProcessUpdate();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginWithFX::ProcessUpdate");
    }
}

bool MAudioPluginWithFX::CanUpdateLatency()
{
    bool can = MAudioPlugin::CanUpdateLatency();
    // The call stands left of the && on purpose: the other way round, the first module that cannot
    // update would keep the later ones from being asked.
    for (auto& p : processors)
        can = p->GetModule().CanUpdateLatency() && can;
    return can;
}

void MAudioPluginWithFX::UpdateMaxBlockSize()
{
    try
    {
        MAudioPlugin::UpdateMaxBlockSize();
        int32_t limit = GetProcessingBlockLimit();
        for (auto& p : processors)
            limit = std::min(limit, p->GetModule().requestedMaxBlockSize);
        // The limit never falls below one frame: with an own limit of 1024 and modules asking for
        // 512 and 0, the minimum is 0 and 1 is set.
        SetProcessingBlockLimit(std::max(limit, 1));
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginWithFX::UpdateMaxBlockSize");
    }
}

MAudioPluginWithFX::Processor* MAudioPluginWithFX::ProcessorOfModule(MAudioPlugin& module) const
{
    const auto* traits = dynamic_cast<const MHostedModuleTraits*>(&module);
    if (!traits || traits->processorIndex < 0 || size_t(traits->processorIndex) >= processors.size())
        return nullptr;
    Processor* p = processors[size_t(traits->processorIndex)].get();
    // Guards against an index from before the list changed. If the first of three processors is
    // removed, the module that held index 1 now points at the former third one; the comparison
    // fails and its report is dropped until the next set-up.
    return &p->GetModule() == &module ? p : nullptr;
}

void MAudioPluginWithFX::ReportGainReduction(MAudioPlugin& module, float* const* gains, int32_t frames,
                                             int32_t channels)
{
    Processor* p = ProcessorOfModule(module);
    if (!p)
        return;
    float gain = 1.0f;
    if (gains && frames > 0)
    {
        // The start value doubles as a marker: if it survives, no channel had a buffer and the
        // gain falls back to 1. Channel minima of 0.5 and 0.8 report 0.5.
        gain = std::numeric_limits<float>::max();
        for (int32_t ch = 0; ch < channels; ++ch)
            if (gains[ch])
                gain = std::min(gain, *std::min_element(gains[ch], gains[ch] + frames));
        if (gain == std::numeric_limits<float>::max())
            gain = 1.0f;
    }
    UpdateReductionMeterParameter(p->meterGainReduction, double(gain), frames);
}

void MAudioPluginWithFX::ReportLevel(MAudioPlugin& module, float* const* buffers, int32_t frames,
                                     int32_t channels)
{
    if (Processor* p = ProcessorOfModule(module))
        UpdateMeterParameter(p->meterLevelDetector,
                             buffers ? Processor::BlockPeak(buffers, frames, channels) : 0.0, frames);
}

void MAudioPluginWithFX::Reset()
{
    for (auto& p : processors)
        p->GetModule().Reset();
    MAudioPlugin::Reset();
}

void MAudioPluginWithFX::Settle()
{
    MAudioPlugin::Settle();
    for (auto& p : processors)
        p->GetModule().RequestSettle();
}

namespace
{
// A module's parameter groups register into the host's table behind the module's name.
struct PrefixedTable : MHostParameterList
{
    PrefixedTable(MAudioPluginBase& host, const MString& name) : table(host), prefix(name) {}
    void AddHostParameter(MParameter* parameter, const MString& group) override
    {
        table.AddParameter(parameter, MString::JoinWithDash(prefix, group));
    }
    // Only parameters enter the host's table, so the adding and removing of groups needs no
    // action.
    void AddParameterGroup(MParameterGroup*) override {}
    void RemoveParameterGroup(MParameterGroup*) override {}
    MAudioPluginBase& table;
    MString prefix;
};
} // namespace

void MAudioPluginWithFX::CreateParameterList()
{
    MAudioPlugin::CreateParameterList();
    for (auto& p : processors)
    {
        // For each processor the meters are added first, then the module's own list, then the
        // parameters of its groups, all behind the processor's full name, which keeps two modules
        // of one type apart.
        p->RegisterParameters(*this, p->fullName);
        MPointerArray<MParameter>& list = p->GetModule().Parameters();
        AddParameterList(list, p->fullName);
        PrefixedTable prefixed(*this, p->fullName);
        for (MParameterGroup* group : p->GetModule().parameterGroups)
            group->RegisterParameters(prefixed);
        // Clears the bit on the module's own parameter objects. Only the module's list is walked,
        // so meters and the parameters added through groups are not touched by this loop.
        if (hostFlags & HostParametersNotAutomatable)
            for (MParameter* parameter : list)
                parameter->flags0 &= uint8_t(~MParameter::F0Automatable);
    }
}

int32_t MAudioPluginWithFX::RefreshParameterList()
{
    for (auto& p : processors)
        p->GetModule().RefreshPluginParameters(true);
    return RefreshPluginParameters(true);
}

bool MAudioPluginWithFX::CanSleep()
{
    // A disabled processor or a bypassed module has no say; one active module that cannot sleep
    // keeps the whole host awake.
    for (auto& p : processors)
        if (p->IsEnabled() && !p->GetModule().IsBypassed() && !p->GetModule().CanSleep())
            return false;
    return true;
}

void MAudioPluginWithFX::BroadcastToModules(int64_t argument)
{
    for (auto& p : processors)
        p->GetModule().BroadcastToModules(argument);
}

int64_t MAudioPluginWithFX::SumOverModules(int64_t first, int64_t second)
{
    int64_t sum = 0;
    for (auto& p : processors)
        sum += p->GetModule().SumOverModules(first, second);
    return sum;
}

void MAudioPluginWithFX::NotifyModules()
{
    for (auto& p : processors)
        p->GetModule().NotifyModules();
}

void MAudioPluginWithFX::CancelLatencyCheck()
{
    MAudioPlugin::CancelLatencyCheck();
    for (auto& p : processors)
        p->GetModule().CancelLatencyCheck();
}

int32_t MAudioPluginWithFX::GetSleepTail() const
{
    int32_t tail = 0;
    // Unlike CanSleep, this leaves out disabled processors only; a bypassed module still counts
    // with its tail.
    for (auto& p : processors)
        if (p->IsEnabled())
            tail = std::max(tail, p->GetModule().GetSleepTail());
    return tail;
}

MString MAudioPluginWithFX::MakeUniqueProcessorId(const MString& base) const
{
    // Ends without an upper bound because the list is finite: k processors can block at most k
    // numbers. With "EQ 1" and "EQ 3" present, the base "EQ" gives "EQ 2"; the bare base is never
    // returned.
    for (int64_t n = 1;; ++n)
    {
        MString id = base;
        id.Append(" ");
        id.Append(MString::FromInteger(n, 10, 0, u' '));
        if (!FindProcessor(id))
            return id;
    }
}

MAudioPluginWithFX::Processor* MAudioPluginWithFX::FindProcessor(const MString& id) const
{
    // Ids are compared without regard to case, so two that differ only in case count as the same
    // one; the first in list order wins.
    for (auto& p : processors)
        if (CompareNoCase(p->fullName, id) == 0)
            return p.get();
    return nullptr;
}

MAudioPluginWithFX::Processor& MAudioPluginWithFX::FindProcessorById(const MString& id) const
{
    if (Processor* p = FindProcessor(id))
        return *p;
    MFormatter message("Module with id {0} has not been found.");
    message.Arg(id);
    throw MException("MAudioPluginWithFX::FindProcessorById", message);
}

void MAudioPluginWithFX::SettingsLoaded()
{
    // A load that kept the set-up keeps every module's too: the modules follow its values.
    for (auto& p : processors)
        if (setupKeptByLoad)
            p->GetModule().AnnounceLoadedSettings();
        else
            p->GetModule().SettingsLoaded();
    // The host's own step runs last, when every module has already taken over its loaded values.
    MAudioPlugin::SettingsLoaded();
}

void MAudioPluginWithFX::SettingsLoadedGUI()
{
    for (auto& p : processors)
        p->GetModule().SettingsLoadedGUI();
    MAudioPlugin::SettingsLoadedGUI();
}

MAudioPlugin& MAudioPluginWithFX::GetRootPlugin()
{
    MAudioPlugin* root = this;
    // A plug-in without a parent is its own root, so the result always refers to an existing
    // plug-in.
    while (root->parent)
        root = root->parent;
    return *root;
}
