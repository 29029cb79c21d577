/*
 * Owns the modulators of one plug-in and passes the frame's calls on to them: set-up, block work,
 * MIDI, timer, host rows and stores. Build fills the vector once and then sets `built`, which the
 * entry points test before they touch a modulator. RefreshHost copies the plug-in's rate, channels
 * and block sizes into a modulator, so it runs ahead of code that sizes memory from them. A load
 * goes through StorePass twice, settings before links, and the second pass derives the `active`
 * flag that lets Prepare skip its work.
 */
#include "modulation/modulators/MLFOSet.h"

#include "dsp/store/MStoreAttributes.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <shared_mutex>

// A negative count becomes 0, which gives a set that builds an empty vector and stores nothing.
MLFOSet::MLFOSet(MAudioPlugin& owner, const MLFOPluginFacts& pluginFacts, int32_t modulatorCount,
                 int32_t firstPrivate, bool onDemand)
    : plugin(owner), facts(pluginFacts), count(std::max(modulatorCount, 0)), privateFrom(firstPrivate),
      targets(owner)
{
    if (!onDemand)
        Build();
    // The modulators' rows come before those of the sets made after them (macros, MIDI).
    plugin.parameterSets.InsertAt(0, static_cast<MParameterSet*>(this));
}

// Calling this again is harmless: operator[] and a load both do so without knowing whether the
// modulators exist.
void MLFOSet::Build()
{
    if (IsBuilt())
        return;
    modulators.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        auto lfo = std::make_unique<MLFO>(&targets, &plugin, facts, this);
        lfo->index = i;
        // With count 6 and privateFrom 4, modulators 4 and 5 get the base 90000 and 0 to 3 keep
        // the one they were made with.
        if (i >= privateFrom)
            lfo->numberingBase = 90000;
        lfo->SetupParameterSets();
        // The decoder keeps a plain pointer to the modulator. The object lives on the heap, so
        // moving the unique_ptr into the vector below leaves that pointer valid.
        midi.AddChild(lfo.get());
        RefreshHost(*lfo);
        modulators.push_back(std::move(lfo));
    }
    rowsDue = true;
    // Comes last: the release pairs with the acquire in IsBuilt, so a thread that reads true also
    // sees the filled vector.
    built.store(true, std::memory_order_release);
}

MLFOSet::~MLFOSet()
{
    // Removing an entry shifts the following ones down, so the index steps back to look at the
    // same slot again.
    for (int32_t i = 0; i < plugin.parameterSets.GetCount(); ++i)
        if (plugin.parameterSets[i] == static_cast<MParameterSet*>(this))
            plugin.parameterSets.RemoveAt(i--, true, false);
}

void MLFOSet::RefreshHost(MLFO& lfo) const
{
    MLFOHost& host = lfo.host;
    // A processing rate below 1 counts as not set yet, and the plug-in's own sample rate stands
    // in.
    host.sampleRate = plugin.processingRate >= 1 ? plugin.processingRate : plugin.sampleRate;
    host.channels = std::max(plugin.processingChannelCount, 1);
    host.transport = &plugin.transport;
    host.phaseSlots = plugin.workSetupRecord->phaseSlots;
    host.sideChainInputs = plugin.inputBusCount.Get() > 1;
    // Detector memory is sized from this, so it covers both real-time and offline blocks: sizes 16
    // and 32 give 64, sizes 128 and 512 give 512.
    host.maxBlock = std::max({plugin.GetMaxLFOBlockSize(), plugin.GetMaxLFOBlockSizeOffline(), 64});
    host.displayLock = &plugin.displayLock;
}

void MLFOSet::Setup(MAudioPlugin&)
{
    if (!IsBuilt())
        return;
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
    // The cheap flags are tested first, so a block with no linked modulator, or with the
    // modulators switched off, ends here.
    if (!NeedsBlockWork() || !IsBuilt())
        return;
    const double rate = plugin.processingRate;
    for (auto& lfo : modulators)
    {
        if (!lfo->IsEnabled())
            continue;
        // Taken anew for each block, so a changed processing rate reaches the modulators without a
        // Setup; a rate below 1 leaves the last one in place.
        if (rate >= 1)
            lfo->host.sampleRate = rate;
        lfo->ProcessBlock(inputs, frames, lfo->host.channels);
    }
}

void MLFOSet::ProcessMIDIEvent(const MMIDIMessage& message)
{
    if (!IsBuilt())
        return;
    const uint8_t bytes[4] = {message.bytes[0], message.bytes[1], message.bytes[2], message.bytes[3]};
    midi.ProcessMIDIEvent(0, bytes);
}

void MLFOSet::TimerStep()
{
    if (!IsBuilt())
        return;
    for (auto& lfo : modulators)
    {
        if (lfo->PitchSetupDue())
        {
            // New detector sizes take memory and a plan: processing waits for them.
            MLockGuard processing(plugin.GetProcessingLock(), true, MLockGuard::Exclusive);
            // The exclusive hold ends with this block, so the periodic update below runs while
            // processing is free to go on.
            lfo->ApplyPitchDetectorSettings();
        }
        lfo->ProcessUpdate();
    }
}

void MLFOSet::AddParameters(MAudioPluginBase& list)
{
    if (!IsBuilt())
        return;
    // The rows are being handed over now, so RefreshParameters stops reporting them as due.
    rowsDue = false;
    for (auto& lfo : modulators)
    {
        RefreshHost(*lfo);
        lfo->AddParameters(list);
    }
}

void MLFOSet::ResetArpModulators()
{
    if (!IsBuilt())
        return;
    // The phase returns to the one set in the modulator's retrigger part, which need not be 0.
    for (auto& lfo : modulators)
        if (lfo->arpReset)
            lfo->lfoPhase = lfo->MMIDIRetrigger::phase;
}

void MInstallModulators()
{
    MAudioPlugin::ModulatorSetMaker().store(
        [](MAudioPlugin& plugin, int32_t count, int32_t firstPrivate) -> std::unique_ptr<MPluginControlSet> {
            MLFOPluginFacts facts;
            // Three or more input buses count as 2, the value that makes a modulator store its
            // side-chain switch.
            facts.audioInputs = std::clamp(plugin.inputBusCount.Get(), 0, 2);
            facts.hasArpeggiator = (plugin.options & MAudioPlugin::OptArpeggiatorWanted) != 0;
            // A hosted module's modulators reach neither the host's list nor an editor: only a
            // state that uses them makes them.
            return std::make_unique<MLFOSet>(plugin, facts, count, firstPrivate, plugin.parent != nullptr);
        });
}

void MLFOSet::UpdateModulatorActivity(MEventPayload*)
{
    if (!IsBuilt())
        return;
    bool on = false;
    for (auto& lfo : modulators)
        if (lfo->IsEnabled() && lfo->GetLinkCount() > 0)
        {
            on = true;
            break;
        }
    // Relaxed is enough because the flag stands alone: readers of the modulators rely on `built`
    // for ordering.
    active.store(on, std::memory_order_relaxed);
}

namespace
{
// Index 3 gives "LFO3". The search for items before a build and the store loop both use this, so
// they agree on the names.
MString ModulatorItemName(int32_t k)
{
    MString name("LFO");
    name.Append(MString::FromInteger(k, 10, 0, u' '));
    return name;
}
} // namespace

void MLFOSet::StorePass(MStoreContext& context, bool parameters)
{
    if (count == 0)
        return;
    MXMLItem& root = *context.Item;
    MXMLItem* list = root.GetOrAddSubItem(MString("LFOs"));
    const bool saving = context.IsSaving();
    // Modulators not made yet have no link to save and nothing to reset: only a load that
    // brings one of them makes them.
    if (!saving && !IsBuilt())
        for (int32_t k = 0; k < count; ++k)
            if (list->FindSubItem(ModulatorItemName(k)))
            {
                Build();
                break;
            }
    for (size_t k = 0; k < modulators.size(); ++k)
    {
        MLFO& lfo = *modulators[k];
        const MString name = ModulatorItemName(int32_t(k));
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
                // Without this, a modulator absent from the loaded state would keep the settings
                // and links of the previous one.
                lfo.ResetToDefaults();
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
    // Tested after the switch above, since an attribute written there must keep the list. On a
    // load this also removes a list that was added just by asking for it.
    if (list->GetAttributeCount() == 0 && list->GetSubItemCount() == 0)
        list->Delete();
    // Links arrive in the parameter pass, so the flag could not be right any earlier.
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
    if (!IsBuilt())
        return false;
    for (auto& lfo : modulators)
    {
        // The shared lock keeps the links in place during the walk while other readers may still
        // enter.
        const std::shared_lock<MTableLock> guard(lfo->MParameterLinkOwner::lock);
        for (auto& link : lfo->links)
            if (targets.GetTargetParameter(link->targetIndex) == p)
                return true;
    }
    (void)owner;
    return false;
}

void MLFOSet::RelinkParameters(MAudioPlugin&)
{
    if (!IsBuilt())
        return;
    for (auto& lfo : modulators)
        lfo->AttachLinks();
}

bool MLFOSet::RefreshParameters(MAudioPlugin&)
{
    if (!IsBuilt())
        return false;
    bool changed = rowsDue;
    for (auto& lfo : modulators)
        changed = lfo->UpdateLinkParameters() || changed;
    return changed;
}
