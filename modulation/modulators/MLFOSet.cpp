#include "modulation/modulators/MLFOSet.h"

#include "dsp/store/MStoreAttributes.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

MLFOSet::MLFOSet(MAudioPlugin& owner, const MLFOPluginFacts& facts, int32_t count, int32_t privateFrom)
    : plugin(owner), targets(owner)
{
    for (int32_t i = 0; i < count; ++i)
    {
        auto lfo = std::make_unique<MLFO>(&targets, &plugin, facts, this);
        lfo->index = i;
        if (i >= privateFrom)
            lfo->numberingBase = 90000;
        lfo->SetupParameterSets();
        midi.AddChild(lfo.get());
        modulators.push_back(std::move(lfo));
    }
    // The modulators' rows come before those of the sets made after them (macros, MIDI).
    plugin.parameterSets.InsertAt(0, static_cast<MParameterSet*>(this));
}

MLFOSet::~MLFOSet()
{
    for (int32_t i = 0; i < plugin.parameterSets.GetCount(); ++i)
        if (plugin.parameterSets[i] == static_cast<MParameterSet*>(this))
            plugin.parameterSets.RemoveAt(i--, true, false);
}

void MLFOSet::RefreshHost(MLFO& lfo) const
{
    MLFOHost& host = lfo.host;
    host.sampleRate = plugin.processingRate >= 1 ? plugin.processingRate : plugin.sampleRate;
    host.channels = std::max(plugin.processingChannelCount, 1);
    host.transport = &plugin.transport;
    host.phaseSlots = plugin.workSetupRecord->phaseSlots;
    host.sideChainInputs = plugin.inputBusCount.Get() > 1;
    host.maxBlock = std::max({plugin.GetMaxLFOBlockSize(), plugin.GetMaxLFOBlockSizeOffline(), 64});
}

void MLFOSet::Setup(MAudioPlugin&)
{
    for (auto& lfo : modulators)
    {
        RefreshHost(*lfo);
        lfo->Setup();
    }
    // The priming call: phase, outputs and targets without audio.
    if (modulatorsEnabled)
        for (auto& lfo : modulators)
            if (lfo->IsEnabled())
                lfo->ProcessBlock(nullptr, 0, lfo->host.channels);
}

void MLFOSet::Prepare(float* const* inputs, int32_t frames)
{
    if (!NeedsBlockWork())
        return;
    const double rate = plugin.processingRate;
    for (auto& lfo : modulators)
    {
        if (!lfo->IsEnabled())
            continue;
        if (rate >= 1)
            lfo->host.sampleRate = rate;
        lfo->ProcessBlock(inputs, frames, lfo->host.channels);
    }
}

void MLFOSet::ProcessMIDIEvent(const MMIDIMessage& message)
{
    const uint8_t bytes[4] = {message.bytes[0], message.bytes[1], message.bytes[2], message.bytes[3]};
    midi.ProcessMIDIEvent(0, bytes);
}

void MLFOSet::TimerStep()
{
    for (auto& lfo : modulators)
    {
        if (lfo->PitchSetupDue())
        {
            // New detector sizes take memory and a plan: processing waits for them.
            MLockGuard processing(plugin.GetProcessingLock(), true, MLockGuard::Exclusive);
            lfo->ApplyPitchDetectorSettings();
        }
        lfo->ProcessUpdate();
    }
}

void MLFOSet::AddParameters(MAudioPluginBase& list)
{
    for (auto& lfo : modulators)
    {
        RefreshHost(*lfo);
        lfo->AddParameters(list);
    }
}

void MLFOSet::ResetArpModulators()
{
    for (auto& lfo : modulators)
        if (lfo->arpReset)
            lfo->lfoPhase = lfo->MMIDIRetrigger::phase;
}

void MInstallModulators()
{
    MAudioPlugin::ModulatorSetMaker().store(
        [](MAudioPlugin& plugin, int32_t count, int32_t firstPrivate) -> std::unique_ptr<MPluginControlSet> {
            MLFOPluginFacts facts;
            facts.audioInputs = std::clamp(plugin.inputBusCount.Get(), 0, 2);
            facts.hasArpeggiator = (plugin.options & MAudioPlugin::OptArpeggiatorWanted) != 0;
            return std::make_unique<MLFOSet>(plugin, facts, count, firstPrivate);
        });
}

void MLFOSet::UpdateModulatorActivity(MEventPayload*)
{
    bool on = false;
    for (auto& lfo : modulators)
        if (lfo->IsEnabled() && lfo->GetLinkCount() > 0)
        {
            on = true;
            break;
        }
    active.store(on, std::memory_order_relaxed);
}

void MLFOSet::StorePass(MStoreContext& context, bool parameters)
{
    if (modulators.empty())
        return;
    MXMLItem& root = *context.Item;
    MXMLItem* list = root.GetOrAddSubItem(MString("LFOs"));
    const bool saving = context.IsSaving();
    for (size_t k = 0; k < modulators.size(); ++k)
    {
        MLFO& lfo = *modulators[k];
        MString name("LFO");
        name.Append(MString::FromInteger(int32_t(k), 10, 0, u' '));
        MXMLItem* item = nullptr;
        if (saving)
        {
            if (!lfo.HasEnabledLink())
                continue;
            item = list->GetOrAddSubItem(name);
        }
        else
        {
            item = list->FindSubItem(name);
            if (!item)
            {
                lfo.Reset();
                continue;
            }
        }
        const MStoreContext sub{uint8_t(context.Flags & 3), item};
        if (parameters)
            lfo.StoreParameters(sub);
        else
            lfo.Store(sub);
    }
    StoreLoadSwitch(MStoreContext{context.Flags, list}, "Enabled", modulatorsEnabled, true);
    if (list->GetAttributeCount() == 0 && list->GetSubItemCount() == 0)
        list->Delete();
    if (!saving && parameters)
        UpdateModulatorActivity(nullptr);
}

void MLFOSet::Store(MStoreContext& context)
{
    StorePass(context, false);
}

void MLFOSet::StoreParameters(MStoreContext& context)
{
    StorePass(context, true);
}

bool MLFOSet::TargetsParameter(MAudioPlugin& owner, const MParameter* p)
{
    for (auto& lfo : modulators)
    {
        std::lock_guard<std::recursive_mutex> guard(lfo->MParameterLinkOwner::lock);
        for (auto& link : lfo->links)
            if (targets.GetTargetParameter(link->targetIndex) == p)
                return true;
    }
    (void)owner;
    return false;
}

void MLFOSet::RelinkParameters(MAudioPlugin&)
{
    for (auto& lfo : modulators)
        lfo->AttachLinks();
}

bool MLFOSet::RefreshParameters(MAudioPlugin&)
{
    bool changed = false;
    for (auto& lfo : modulators)
        changed = lfo->UpdateLinkParameters() || changed;
    return changed;
}
