// The settings store of a plug-in: its item in a settings tree (version, instance settings,
// sets, engine options) and the store transaction around it.

#include "plugin/MAudioPlugin.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "params/store/MStoreJournal.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MPluginDefinition.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
bool IsPresetOnly(const MStoreContext& context)
{
    return (context.Item->GetRootFlags() & MXMLItem::FlagPresetTree) != 0;
}

const MVariant* Find(const MStoreContext& context, const MXMLKey& key)
{
    return context.Item->FindValue(key);
}

const MVariant* Find(const MStoreContext& context, const char* key)
{
    return Find(context, MXMLKey(MString::FromCString(key)));
}

// Every entry is written only when it differs from what a load assumes for an absent one.
void StoreFlag(MStoreContext& context, const MXMLKey& key, uint8_t& value, bool absent)
{
    if (context.IsSaving())
    {
        if ((value != 0) != absent)
        {
            MVariant v;
            v.SetInt8(value != 0 ? 1 : 0);
            context.Item->SetAttribute(key, v);
        }
        return;
    }
    const MVariant* stored = Find(context, key);
    value = uint8_t(stored ? stored->ToBool() : absent);
}

void StoreFlag(MStoreContext& context, const char* key, uint8_t& value, bool absent)
{
    StoreFlag(context, MXMLKey(MString::FromCString(key)), value, absent);
}

void StoreInt(MStoreContext& context, const MXMLKey& key, int32_t& value, int32_t absent)
{
    if (context.IsSaving())
    {
        if (value != absent)
            context.Item->SetAttributeInt(key, value);
        return;
    }
    const MVariant* stored = Find(context, key);
    value = stored ? stored->ToInt() : absent;
}

void StoreInt(MStoreContext& context, const char* key, int32_t& value, int32_t absent)
{
    StoreInt(context, MXMLKey(MString::FromCString(key)), value, absent);
}

// The keys of the controller slots, "MC1" to "MC16" and then "MCmpe1" to "MCmpe16", made once:
// every save and load of a plug-in reads all of them.
const MXMLKey& ControllerSlotKey(bool mpe, int32_t slot)
{
    static const std::array<MXMLKey, 32> keys = [] {
        std::array<MXMLKey, 32> made;
        char key[16];
        for (int32_t i = 0; i < 16; ++i)
        {
            std::snprintf(key, sizeof key, "MC%d", int(i + 1));
            made[size_t(i)] = MXMLKey(MString::FromCString(key));
            std::snprintf(key, sizeof key, "MCmpe%d", int(i + 1));
            made[size_t(16 + i)] = MXMLKey(MString::FromCString(key));
        }
        return made;
    }();
    return keys[size_t((mpe ? 16 : 0) + slot)];
}

// A state byte held by a switch parameter: written and read directly, without notification.
void StoreSwitch(MStoreContext& context, const char* key, MStateParameter& p, bool absent)
{
    uint8_t state = p.GetState();
    StoreFlag(context, key, state, absent);
    if (!context.IsSaving())
        *p.valuePtr = state;
}

// The tree holds the factor; a factor between table entries takes the next larger one.
int32_t FactorToIndex(int32_t factor)
{
    if (factor < 2 || factor > 1024)
        return 0;
    const int32_t* f = MAudioPlugin::kOversamplingFactors;
    return int32_t(std::lower_bound(f, f + 15, factor) - f);
}

void StoreOversampling(MStoreContext& context, const char* key, MListParameter& p)
{
    if (context.IsSaving())
    {
        int32_t factor = MAudioPlugin::kOversamplingFactors[std::clamp(p.value.GetIndex(), 0, 14)];
        StoreInt(context, key, factor, 1);
        return;
    }
    int32_t factor = 1;
    StoreInt(context, key, factor, 1);
    const int32_t index = FactorToIndex(factor);
    p.value.SetChanged(true);
    if (p.value.GetIndex() != index)
        p.value.Index() = index;
    p.QueueChangeNotification();
}

template <class F> void Guarded(const char* label, F&& step)
{
    try
    {
        step();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException(label);
    }
}
} // namespace

const char* const MAudioPlugin::kChannelModeNames[13] = {"Left + Right",
                                                         "Left",
                                                         "Right",
                                                         "Mono",
                                                         "Stereo",
                                                         "Mono + Stereo",
                                                         "Left + Right (neg)",
                                                         "Left & zero Right",
                                                         "Right & zero Left",
                                                         "Mono & zero Stereo",
                                                         "Stereo & zero Mono",
                                                         "Surround",
                                                         "Ambisonics"};

MAudioPlugin* MAudioPlugin::GetTopPlugin()
{
    MAudioPlugin* top = this;
    while (top->parent)
        top = top->parent;
    return top;
}

int32_t MAudioPlugin::Store(MStoreContext& context)
{
    const bool saving = context.IsSaving();
    // A save into an empty item appends each parameter's number without searching the
    // thousands already there; the item settles before anything else looks at it, or, when it
    // is the root of a tree that is only written out, as the writer needs it.
    const bool writeOnly =
        (context.Flags & MStoreContext::WriteOnly) && context.Item && !context.Item->GetParent();
    struct Appending
    {
        MXMLItem* item;
        ~Appending()
        {
            if (item)
                item->EndAppending();
        }
    } appending{saving && !writeOnly ? context.Item : nullptr};
    if (saving)
        context.Item->BeginAppending(writeOnly, parameterList.GetCount());
    const int32_t count = MAudioPluginCore::Store(context);
    const bool sets = !(options & OptSetsSuppressed);
    if (sets && saving)
        context.Item->SetAttributeInt(MXMLKey(MString("Version")), kSettingsVersion);
    else if (sets)
        StoreInt(context, "Version", loadedVersion, 0);
    if (!IsPresetOnly(context))
        StoreGlobal(context);
    if (sets)
    {
        using Step = MPluginControlSet::StoreStep;
        StoreSets(context, Step::Sets, false);
        if (saving)
            RebuildParameterList(false);
        else
            RefreshSetsAfterLoad();
        StoreSets(context, Step::Sets, true);
        for (Step step : {Step::Controllers, Step::Arp, Step::ParamLock})
            StoreSets(context, step, false);
    }
    StoreEngineOptions(context);
    if (!saving)
    {
        RequestInterpolationJump();
        if (!setupAfterLoad)
            Setup();
    }
    return count;
}

void MAudioPlugin::StoreSets(MStoreContext& context, MPluginControlSet::StoreStep step, bool parameters)
{
    // The sets as they are at the start of the step.
    const size_t count = controlSets.size();
    for (size_t i = 0; i < count && i < controlSets.size(); ++i)
    {
        MPluginControlSet& set = *controlSets[i];
        if (set.GetStoreStep() != step)
            continue;
        Guarded(set.GetStoreLabel(parameters), [&] {
            if (parameters)
                set.StoreParameters(context);
            else
                set.Store(context);
        });
    }
}

void MAudioPlugin::RefreshSetsAfterLoad()
{
    bool changed = false;
    {
        // No host read meets a row whose parameter a set is replacing: the list's lock is held
        // until the list no longer names them.
        MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
        MLockGuard table(pluginLock, true, MLockGuard::Exclusive);
        for (auto& set : controlSets)
            changed = set->RefreshParameters(*this) || changed;
        if (changed)
            ClearParameters();
    }
    MEventPayload payload;
    payload.sender = this;
    if (changed)
        beforeRefreshEvent.ExecuteImmediately(&payload);
    RebuildParameterList(false);
    afterRefreshEvent.ExecuteImmediately(&payload);
}

void MAudioPlugin::StoreGlobal(MStoreContext& context)
{
    const bool saving = context.IsSaving();
    const int32_t defaultMode = (options & OptHostedMarker) ? 11 : 0;
    if (saving)
    {
        if (channelMode != defaultMode)
            context.Item->SetAttributeText(
                MXMLKey(MString("ChannelMode")),
                MString::FromCString(kChannelModeNames[std::clamp(channelMode, 0, 12)]));
    }
    else if (const MVariant* stored = Find(context, "ChannelMode"))
    {
        channelMode = 0;
        const MString name = stored->ToString();
        for (int32_t i = 0; i < 13 && !name.IsEmpty(); ++i)
            if (CompareNoCase(name, MString::FromCString(kChannelModeNames[i])) == 0)
                channelMode = i;
    }
    else
        channelMode = defaultMode;
    if (channelMode >= 11)
        surround.Store(context);
    if (!saving)
        if (const MVariant* older = Find(context, "EnableSurroundProcessing"))
            channelMode = older->ToInt() != 0 ? 11 : 0;
    if (!(options & OptHostedMarker) && hostChannelsPerBus <= 2 && channelMode >= 11)
        channelMode = 0;
    if (options & OptBypassOffered)
    {
        StoreSwitch(context, "Bypass", bypass, false);
        StoreFlag(context, "SmartBypass", smartBypass, true);
    }
    int32_t lfoOffline = maxLFOBlockSizeOffline;
    StoreInt(context, "MaxLFOBlockSizeOffline", lfoOffline, 2048);
    SetLFOBlockSizes(maxLFOBlockSize, lfoOffline);
    StoreFlag(context, "RandomizerCompensation", randomizerCompensation, true);
    if (options & OptAGCOffered)
        StoreFlag(context, "AGC", agc, false);
    if (options & OptLimiterOffered)
        StoreFlag(context, "Limiter", limiter, false);
    if (options & OptAuditionOffered)
    {
        uint8_t audition = auditionDifference;
        StoreFlag(context, "AuditionDifference", audition, false);
        SetAuditionDifference(audition != 0);
    }
    StoreFlag(context, "EnableLatencyReporting", enableLatencyReporting, true);
    StoreFlag(context, "SleepOnSilence", sleepOnSilence, true);
    StoreOversampling(context, "Upsampling", oversamplingNormal);
    StoreOversampling(context, "UpsamplingOffline", oversamplingOffline);
    StoreSwitch(context, "HQUpsampling", hqOversampling, true);
    if (!saving)
        UpdateOversamplingFactor();
    StoreControllerSlots(context);
}

void MAudioPlugin::Store_Locked(MStoreContext& context)
{
    // A restore after a failed load: the own parameters first, then what the tree holds.
    MStoreJournal* journal = storeJournal.load(std::memory_order_acquire);
    if (journal && journal->Restores(context))
        journal->Undo(parameterList);
    if (options & OptAlternativeStore)
        StoreCompact(context);
    else
        Store(context);
}

void MAudioPlugin::StoreCompact(MStoreContext& context)
{
    const bool saving = context.IsSaving();
    MXMLItem* block = context.Item->FindSubItem(MTextRef("MP"));
    if (!saving && !block)
    {
        Store(context);
        return;
    }
    MStoreHashMark(context);
    const bool presetOnly = IsPresetOnly(context);
    if (!presetOnly)
        StoreGlobal(context);
    StoreEngineOptions(context);
    if (!block)
        block = context.Item->GetOrAddSubItem(MString("MP"));
    std::vector<MPresetMultiParameter*>& list = definition->multiParameters;
    std::vector<double> values(list.size(), 0.0);
    const int32_t bytes = int32_t(values.size() * sizeof(double));
    if (saving)
    {
        for (size_t k = 0; k < list.size(); ++k)
            values[k] = list[k]->GetNormalized();
        block->SetValueData(values.data(), bytes, true);
        return;
    }
    // Tolerant: a short or undecodable block leaves zeros behind what it holds.
    block->GetValueData(values.data(), bytes, true, 1);
    std::vector<MPresetMultiParameter*> loaded;
    for (size_t k = 0; k < list.size(); ++k)
    {
        MPresetMultiParameter* m = list[k];
        if (!(presetOnly ? m->InPresets() : m->InStates()) || m->IsTriggerHeld())
            continue;
        double v = values[k];
        if (!std::isfinite(v))
            v = m->GetDefault();
        m->ApplyValue(std::clamp(v, m->GetMinimum(), m->GetMaximum()), false);
        loaded.push_back(m);
    }
    // Once more, so that multiparameters that drive each other settle.
    for (MPresetMultiParameter* m : loaded)
        m->ApplyValue(m->GetNormalized(), false);
    RequestInterpolationJump();
    Setup();
}

void MAudioPlugin::StoreEngineOptions(MStoreContext& context)
{
    if (context.IsSaving() || !IsPresetOnly(context))
    {
        int32_t lfo = maxLFOBlockSize;
        StoreInt(context, "MaxLFOBlockSize", lfo, 256);
        SetLFOBlockSizes(lfo, maxLFOBlockSizeOffline);
        if (options & OptParallelOption)
            StoreFlag(context, "Parallelization", parallelization, false);
    }
    StoreFlag(context, "SampleAccurateEvents", sampleAccurateEvents, true);
    if (!(options & OptHostedMarker) && (inputBusCount == 0 || (options & OptSetsCreated)))
        StoreFlag(context, "MIDIThru", midiThru, false);
    if (options & OptResamplingOption)
        StoreFlag(context, "Sinc", sinc, false);
    if ((options & OptPhaseSyncOption) && !(options & OptNoPhaseSync))
    {
        if (context.IsSaving())
        {
            MVariant v;
            v.SetInt8(synchronizePhase != 0 ? 1 : 0);
            context.Item->SetAttribute(MXMLKey(MString("SynchronizePhase")), v);
        }
        else if (const MVariant* stored = Find(context, "SynchronizePhase"))
            synchronizePhase = uint8_t(stored->ToBool());
    }
}

void MAudioPlugin::StoreControllerSlots(MStoreContext& context)
{
    static const int32_t defaults[16] = {1,   2,   11,  135, 135, 135, 135, 135,
                                         135, 135, 135, 135, 135, 135, 135, 135};
    for (int32_t i = 0; i < 16; ++i)
        StoreInt(context, ControllerSlotKey(false, i), controllerSlots[i], defaults[i]);
    if (options & OptSlotFlagOption)
        for (int32_t i = 0; i < 16; ++i)
            StoreFlag(context, ControllerSlotKey(true, i), controllerSlotFlags[i], false);
}

bool MAudioPlugin::StoreLock(MStoreContext& context, bool clearHistory, bool notify)
{
    workSetupRecord->replacementLog = MString();
    const bool loading = !context.IsSaving();
    MAudioPlugin* top = GetTopPlugin();
    const uint32_t wasStoring = options & OptStoreInProgress;
    options |= OptStoreInProgress;
    bool stored = false;
    if (loading)
    {
        if (top->storeNesting == 0)
            top->missingResources.clear();
        ++top->storeNesting;
        setupKeptByLoad = false;
    }
    try
    {
        // What the editor shows of the instance (its definition: banks, preset names, the
        // oversampling choice) is read and written by the editor under its lock on the GUI
        // thread: a store from another thread holds it for the whole walk, so the editor sees
        // the state before or after, never half of it. Taken before the plug-in locks, as the
        // editor does when one of its actions loads; the audio thread never takes it.
        MLockGuard editor(top == this ? &editorLock : nullptr);
        // A save takes no plug-in lock: it only reads, and the table rebuild inside guards itself.
        MLockGuard processing(loading ? processingLock.get() : nullptr, true, MLockGuard::Exclusive);
        MLockGuard state(loading ? stateLock.get() : nullptr, true, MLockGuard::Exclusive);
        // The parameter locks of this plug-in and, when hosted, of the top plug-in keep their
        // targets through the load. Restore runs however the store ends, so captures and
        // restores pair up, and after the host list was rebuilt (a load may have replaced the
        // locked parameters); what it writes back is no automation for the host.
        struct Bracket
        {
            MAudioPlugin* plugins[2];
            std::atomic<int32_t>& depth;
            void Run(void (MPluginControlSet::*step)())
            {
                for (MAudioPlugin* p : plugins)
                    if (p)
                        for (auto& set : p->controlSets)
                            ((*set).*step)();
            }
            ~Bracket()
            {
                depth.fetch_add(1);
                try
                {
                    Run(&MPluginControlSet::RestoreParameters);
                }
                catch (...)
                {
                    MTraceSystemException("StoreLock");
                }
                depth.fetch_sub(1);
            }
        } bracket{{this, top != this ? top : nullptr}, automationSending};
        bracket.Run(&MPluginControlSet::CaptureParameters);
        MSuspendParameterUpdates suspend(loading ? this : nullptr);
        automationSending.fetch_add(1);
        struct Lower
        {
            std::atomic<int32_t>& depth;
            ~Lower()
            {
                if (depth.fetch_sub(1) <= 0)
                    depth.store(0);
            }
        } lower{automationSending};
        bool ancestorStoring = false;
        for (MAudioPlugin* p = parent; p; p = p->parent)
            ancestorStoring = ancestorStoring || (p->options & OptStoreInProgress);
        const bool notifies = loading && notify && (top->options & OptInitialised) && !ancestorStoring;
        // SettingsLoaded sets the plug-in up after the whole load: one set-up, not two. So does
        // the host's, for a child it loads, when it runs its children's after-load steps.
        const bool wasSettingUp = setupAfterLoad;
        setupAfterLoad = notifies || (loading && parent && parent->RunsChildrenAfterLoad() &&
                                      (parent->options & OptStoreInProgress) && parent->setupAfterLoad);
        try
        {
            Store_Locked(context);
            stored = true;
        }
        catch (const MException&)
        {}
        catch (...)
        {
            MTraceSystemException("StoreLock");
        }
        setupAfterLoad = wasSettingUp;
        if (stored && loading)
        {
            RequestMIDIClear();
            ResetMIDIProcessor();
            if (clearHistory)
                ClearUndoHistory();
            if (notifies)
            {
                SettingsLoaded();
                SettingsLoadedGUI();
            }
        }
    }
    catch (const MException&)
    {
        stored = false;
    }
    catch (...)
    {
        stored = false;
        MTraceSystemException("StoreLock");
    }
    if (loading)
        --top->storeNesting;
    try
    {
        ReportMissingResources();
    }
    catch (...)
    {}
    if (!wasStoring)
        options &= ~OptStoreInProgress;
    LogParameterReplacement(false, nullptr);
    return stored;
}

bool MAudioPlugin::StoreAll(MStoreContext& context)
{
    MXMLItem* root = context.Item;
    while (root->GetParent())
        root = root->GetParent();
    if (root->flags & MXMLItem::FlagKeep)
        return StoreLock(context, true, true);
    const uint8_t presetOnly = root->flags & MXMLItem::FlagPresetTree;
    root->flags &= uint8_t(~MXMLItem::FlagPresetTree);
    const bool stored = StoreLock(context, true, true);
    root->flags |= presetOnly;
    return stored;
}

bool MAudioPlugin::CaptureWaitsForLoadWalk()
{
    const bool tableToBuild = (stateFlags & BuildsParameterList) && GetRowCount() == 0;
    return (options & OptBaseStoreOnly) && !parent && controlSets.empty() &&
           !(options & OptAlternativeStore) && !tableToBuild;
}

void MAudioPlugin::SettingsLoaded()
{
    const bool setup = !setupKeptByLoad;
    setupKeptByLoad = false;
    if (!(GetTopPlugin()->options & OptInitialised))
        return;
    if (setup)
        Setup();
    // No settle of its own: while audio plays a load glides as any change does, whoever makes
    // it (the host's preset box, our preset bar); before the first block the set-up's settle
    // still stands, and a plug-in asleep settles as it wakes.
    AnnounceLoadedSettings();
}

void MAudioPlugin::AnnounceLoadedSettings()
{
    // The set-up's done event waits for the GUI timer otherwise: the latency check it starts
    // belongs to this load.
    setupDoneEvent.ExecutePendingEvent();
    if (hostInterface)
        hostInterface->MarkLatencyChanged();
    // Every row caches its value. The load's StateLock keeps the table as it is (a rebuild
    // takes it first), and the host may call back: no table lock. A load the host made (its
    // state or its preset, inside its call) is the host's own: it reads the values back and is
    // only told that they changed, on our next turn; sent as edits, they would be recorded as
    // the user's moves. A load of ours (the preset bar, the preset window, Paste settings) tells
    // the host every value it has not seen.
    if (hostInterface && MAudioPluginInterface::IsInsideHostCall())
    {
        MAudioPluginInterface::RefreshRows(*this);
        hostInterface->EndAllTouches();
        hostInterface->NotifyValuesChanged();
        return;
    }
    MAudioPluginInterface::SendAllAutomation(*this, true);
}

std::vector<int64_t> MAudioPlugin::LoadedSetupInputs() const
{
    return {channelMode,
            surround.GetAmbisonicsChannelCount(),
            maxLFOBlockSize,
            maxLFOBlockSizeOffline,
            oversamplingNormal.value.GetIndex(),
            oversamplingOffline.value.GetIndex(),
            hqOversampling.GetState(),
            agc,
            limiter,
            auditionDifference,
            sleepOnSilence,
            parallelization,
            sinc,
            synchronizePhase,
            midiThru,
            enableLatencyReporting,
            randomizerCompensation};
}

void MAudioPlugin::ReportMissingResources()
{
    MAudioPlugin* top = GetTopPlugin();
    if (top->storeNesting > 0 || top->missingResources.empty())
        return;
    MString text("Could not find following resources. Please make sure the plugin and resources are properly "
                 "installed and paths to samples and other resources are set correctly. The engine will now "
                 "search for the missing files, just in case you moved them manually.\n\n");
    for (size_t i = 0; i < top->missingResources.size(); ++i)
    {
        if (i)
            text.Append("\n");
        text.Append(top->missingResources[i]);
    }
    // Emptied first: a viewer that fails does not repeat the report.
    top->missingResources.clear();
    top->ShowMissingResources(text);
}

void MAudioPlugin::AddMissingResource(const MString& text)
{
    GetTopPlugin()->missingResources.push_back(text);
}

void MAudioPlugin::ShowMissingResources(const MString& text)
{
    MModule::ShowWarning(text);
}
