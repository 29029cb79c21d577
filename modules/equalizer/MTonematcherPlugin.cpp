/*
 * Wires the band equalizer and the matching engine into one host module and moves parameter
 * changes, sample rate and stored settings into both. A change only raises a flag. The next block
 * clears it and has the equalizer update itself before any sample is filtered, so both processing
 * entry points depend on TakeEqualizerUpdate having run first. The plain path filters with the
 * equalizer's own stages and then feeds a running capture. The state path filters with stages the
 * host holds per stream and feeds no capture. Setup has to come before either, since it passes on
 * the channel count and rate.
 */
#include "modules/equalizer/MTonematcherPlugin.h"

#include "core/errors/MException.h"
#include "dsp/filters/MStageList.h"
#include "dsp/store/MStoreAttributes.h"
#include "modular/host/MModuleType.h"
#include "modules/shared/MCurve1024.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <new>

namespace
{
// The order is the stored meaning: the constructor passes the count 4 and the default index 2,
// which is "Mix", so both must follow if an entry is added or moved.
const char* const kChannelModeItems[] = {"Left", "Right", "Mix", "Left and right"};

// The module's own texts, all of static storage: borrowed, never copied.
MString Text(const char* text)
{
    return MString::Literal(text);
}

// Sets up one real parameter. The range goes in first, so that the default and then the current
// number are given against the final limits. For Smoothness that is 0 to 0.2 with 0.05 as both the
// default and the starting number.
template <class P>
void SetupRange(P& p, MTonematcherPlugin* owner, const char* label, const char* key, double min, double max,
                double initial, const char* help = "")
{
    p.value.SetRange(min, max);
    p.value.SetDefault(initial);
    p.SetupReal(owner, Text(label), Text(key), Text(help));
    p.SetNumber(initial);
}

// Older settings kept the analyses in the module's own item, with the names crossed: the
// stored "Target" is the material (now the source) and the stored "Source" the target.
// curve: the analysis' points, asked for only when the item holds them.
template <class Curve>
void LoadLegacyAnalysis(MXMLItem& item, const char* flagKey, const char* curveKey, bool& defined,
                        Curve&& curve)
{
    const MXMLAttribute* flag = item.FindAttribute(MXMLKey(Text(flagKey)));
    // A missing flag and a stored 0 both leave the analysis and its defined state as they were, so
    // newer settings without these attributes pass through unchanged.
    if (!flag || flag->value.ToInt() == 0)
        return;
    defined = true;
    if (MXMLItem* sub = item.FindSubItem(Text(curveKey)))
        MCurve1024::StoreLoad(curve(), MStoreContext{0, sub});
}
} // namespace

// The order matters here: the stage list has to be built and bound to the ten bands before its
// groups can be walked, and the equalizer has to know its band count before the engine's limit is
// taken from it.
MTonematcherPlugin::MTonematcherPlugin(const MInstanceDescriptor& descriptor) : MAudioPlugin(descriptor)
{
    maxChannelCount = 8;
    equalizer.owner = this;
    equalizer.SetupDefinition(kBands);
    equalizer.stageList->Build(equalizer, MString());
    equalizer.stageList->BindToBands();
    for (int32_t g = 0; g < equalizer.stageList->GetGroupCount(); ++g)
    {
        MEqBandParameters& group = equalizer.stageList->GetGroup(g);
        for (MParameter* p :
             {static_cast<MParameter*>(&group.enable), static_cast<MParameter*>(&group.frequency),
              static_cast<MParameter*>(&group.gain), static_cast<MParameter*>(&group.q),
              static_cast<MParameter*>(&group.type), static_cast<MParameter*>(&group.harmonics),
              static_cast<MParameter*>(&group.semitones)})
        {
            // Kept in the own list for lookups; the host sees them through the group, named
            // by their band.
            p->owner = this;
            // Clears this one bit and keeps the other flags; otherwise each band parameter would
            // be offered to the host a second time beside its group.
            p->flags0 &= uint8_t(~MParameter::F0InHostList);
            parameterList.Add(p);
        }
    }
    AddParameterGroup(equalizer.stageList.get());

    SetupRange(equalizer.dryWet, this, "Dry/Wet", "Depth", 0, 1, 1);
    SetupRange(equalizer.shift, this, "Shift", "Shift", -24, 24, 0,
               "<name>Shift</name> lets you pitch shift all bands by specified number of semitones. It "
               "doesn't change the actual band points, but changes the resulting EQ shape appropriately.");
    SetupRange(equalizer.outputGain, this, "Gain", "Gain", -24, 24, 0,
               "<name>Output gain</name> defines output gain applied after the equalization.");
    SetupRange(equalizer.softSaturation, this, "Soft saturation", "SoftSaturation", 0, 1, 0,
               "<name>Soft saturation</name> defines amount of saturation simulating analog equalizers.");
    SetupRange(engine.smoothness, this, "Smoothness", "smooth", 0, 0.2, 0.05,
               "<name>Smoothness</name> makes the analyzer smooth out the curve; the smoothness also "
               "affects the automatic equalization.");
    SetupRange(engine.averaging, this, "Average length", "average", 0, 5, 0.3,
               "<name>Averaging</name> makes the analyser show mean values over a specified period of time, "
               "which makes the values \"jump up and down\" less and displays a more user-friendly value, "
               "which, of course, is not so accurate in the time-domain.");
    SetupRange(
        equalizer.nonlinearGain, this, "Nonlinear gain", "NonlinearGain", 0, 1, 0,
        "<name>Nonlinear gain</name> changes the way the band gain is interpreted. Normally the gain is "
        "assumed to be exactly as you set it. But in some cases, e.g. during mastering, you may focus "
        "on very small gains and that's exactly what this feature does.");
    SetupRange(slope, this, "RESERVED1", "slope", 0, 6, 3);
    SetupRange(overlap, this, "RESERVED2", "overlap", 0, 0.8, 0.5);
    channelMode.value.SetItems(kChannelModeItems, 4);
    channelMode.SetupChoice(this, Text("RESERVED3"), Text("channelmode"), MString(), 2);
    SetupRange(analyzerGain, this, "RESERVED4", "analyzergain", -24, 24, 0);
    psychoacousticSimulation.Setup(this, Text("RESERVED5"), Text("psychoacousticsimulation"), MString(),
                                   false, 0, false);

    // The engine's band count follows the equalizer's.
    engine.maxAdaptionBars.max = equalizer.bandCount;
    // The current value may lie above the new maximum, so it is brought back into range at once; a
    // match then can't ask for more bands than the equalizer has.
    engine.maxAdaptionBars.Clamp();
    engine.equalizer = &equalizer;
    engine.analyzer.channelMode = MTonematcherAnalyzer::Mix;

    SetPluginName(Text("MTonematcher"), Text("EQ"));
    // A module inside the chain: no macro parameters, controller links or oversampling of its own.
    multiParameterCount = 0;
    midiControllerCount = 0;
    options &= ~uint32_t(OptOversamplingAndAGCAllowed);
}

MTonematcherPlugin::~MTonematcherPlugin()
{
    // The stage list belongs to the equalizer member, which is destroyed only after this body, so
    // the group is unhooked while it still exists.
    RemoveParameterGroup(equalizer.stageList.get());
    // The parameters are members: the list only forgets them.
    parameterList.DeleteAll(true, true);
}

MAudioPlugin* MTonematcherPlugin::Create(const MInstanceDescriptor& descriptor)
{
    return new MTonematcherPlugin(descriptor);
}

void MTonematcherPlugin::Register()
{
    MModuleType::InstallModuleCreator(Text("Equalizer"), &MTonematcherPlugin::Create);
}

double MTonematcherPlugin::Rate() const
{
    // Until a positive processing rate is known, the plain sample rate stands in for it.
    return processingRate > 0 ? processingRate : sampleRate;
}

void MTonematcherPlugin::Setup_Locked()
{
    MAudioPlugin::Setup_Locked();
    SetupChannelBuffers();
    // Comes last, so that the update requested here is made with the channel count and rate just
    // set.
    ParametersChanged();
}

void MTonematcherPlugin::Settle()
{
    MAudioPlugin::Settle();
    equalizer.Settle();
}

void MTonematcherPlugin::SetupChannelBuffers()
{
    // A channel count of 0 is raised to 1, so the equalizer is never given an empty layout.
    equalizer.SetFormat(std::max(channelCount, 1), Rate());
    engine.processingLock = &GetProcessingLock();
    engine.SetSampleRate(Rate(), true);
}

void MTonematcherPlugin::ParametersChanged()
{
    // Dry/Wet, nonlinear gain and the rest are taken over at the start of the next block.
    equalizer.recompute = true;
    engine.ApplySettings();
}

void MTonematcherPlugin::ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames)
{
    TakeEqualizerUpdate();
    equalizer.Process(inputs, outputs, frames, channelCount, nullptr);
    if (engine.capturing)
    {
        // The reference is the second input, present when the routing gives the module two.
        float** source = engine.captureFromSideChain && inputBusCount >= 2 ? inputs + channelCount : inputs;
        engine.analyzer.FeedMono(source, frames, channelCount, true);
    }
}

int32_t MTonematcherPlugin::CreateProcessingState(void* storage)
{
    // With null storage nothing is built and only the size comes back, so a caller can ask for the
    // size, allocate, and call again with the memory.
    if (storage)
        new (storage) MTonematcherProcessingState();
    return int32_t(sizeof(MTonematcherProcessingState));
}

void MTonematcherPlugin::DestroyProcessingState(void* state)
{
    // Only the destructor runs; the memory was supplied by the caller and stays the caller's to
    // release.
    if (state)
        static_cast<MTonematcherProcessingState*>(state)->~MTonematcherProcessingState();
}

bool MTonematcherPlugin::InitProcessingState(void* state)
{
    auto& s = *static_cast<MTonematcherProcessingState*>(state);
    // A stamp of -1 differs from any counter value from 0 up, so the first block lays out the
    // stages.
    s.stamp = -1;
    // Sized for the full section capacity rather than the sections now in use, because later
    // layout changes are handled in the middle of processing by ResizeStages.
    s.stages.Resize(std::max(channelCount, 1), equalizer.GetSectionCapacity());
    return true;
}

void MTonematcherPlugin::PrepareBlock()
{
    // The flag is cleared before the change is handled, so a change arriving meanwhile raises it
    // again and is picked up by the next block.
    if (parametersChanged.exchange(false))
        ParametersChanged();
    // Follows ParametersChanged because that call only sets recompute; in this order the new
    // values already apply to the current block.
    TakeEqualizerUpdate();
}

void MTonematcherPlugin::TakeEqualizerUpdate()
{
    // A design that found the band lock busy (or band writes left for it) is tried again on
    // every block until it is done, not only after the next parameter change.
    if (equalizer.recompute || equalizer.responseDirty.load(std::memory_order_relaxed))
    {
        // Cleared ahead of Update, so a request raised while it runs is not wiped out afterwards.
        equalizer.recompute = false;
        equalizer.Update();
    }
}

int32_t MTonematcherPlugin::ProcessWithState(void* state, float** inputs, float** outputs, int32_t frames)
{
    auto& s = *static_cast<MTonematcherProcessingState*>(state);
    // Each state compares its own stamp with the shared counter, so several streams notice the
    // same update independently, each at its own next block.
    if (s.stamp != equalizer.updateCounter)
    {
        s.stamp = equalizer.updateCounter;
        s.stages.ResizeStages(channelCount);
    }
    equalizer.Process(inputs, outputs, frames, channelCount, &s.stages);
    return 0;
}

// The tail grows with the bands in use: 1024 samples as a base and 1024 more for each band that is
// enabled and not muted. Three enabled bands with one of them muted give 1024 + 2 * 1024 = 3072.
int32_t MTonematcherPlugin::GetTailSize() const
{
    int32_t stages = 0;
    for (const auto& band : equalizer.bands)
        stages += band->enabled && !band->mute ? 1 : 0;
    return 1024 + 1024 * stages;
}

void MTonematcherPlugin::ProcessUpdate()
{
    try
    {
        MAudioPlugin::ProcessUpdate();
        engine.UpdateProcessingFlags();
        // No band graph is attached in this product: the redraw request is only taken.
        equalizer.TakeDisplayChanged();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MTonematcherPlugin::ProcessUpdate");
    }
}

int32_t MTonematcherPlugin::UpdateOversamplingFactor()
{
    try
    {
        return MAudioPlugin::UpdateOversamplingFactor();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("UpdateOversamplingFactor");
    }
    // Reached only after an exception; the caller then gets the factor currently in force.
    return GetOversamplingFactor();
}

// The same calls serve saving and loading, with the direction taken from the context, so names and
// defaults must stay as they are for existing settings to load.
int32_t MTonematcherPlugin::Store(MStoreContext& context)
{
    const int32_t result = MAudioPlugin::Store(context);
    MXMLItem& item = *context.Item;
    equalizer.StoreLoad(MStoreContext{context.Flags, &item});
    const MStoreContext analyzerItem{context.Flags, item.GetOrAddSubItem(Text("Analyzer13"))};
    // The mode passes through a local integer and is written back afterwards; when saving, this
    // puts back the same value.
    int32_t mode = engine.analyzer.channelMode;
    StoreLoadInteger(analyzerItem, "AnalyzerChannelMode", mode, MTonematcherAnalyzer::Mix);
    engine.analyzer.channelMode = mode;
    StoreLoadSwitch(analyzerItem, "Freeze", engine.analyzer.frozen, false);
    engine.Store(MStoreContext{context.Flags, item.GetOrAddSubItem(Text("Tonematcher"))});
    StoreLoadSwitch(context, "CollapsedBandsPanel", collapsedBandsPanel, true);
    StoreLoadSwitch(context, "CollapsedTonematcherPanel", collapsedTonematcherPanel, false);
    StoreLoadSwitch(context, "BandsShapeGraphEnabled", bandsShapeGraphEnabled, true);
    if (!context.IsSaving())
    {
        // Runs after engine.Store, so analyses found in the module's own item replace what was
        // loaded there. The curve is passed as a function, so its memory is only requested when
        // there is something to read.
        LoadLegacyAnalysis(item, "TargetAnalysisDefined", "TargetAnalysis", engine.sourceDefined,
                           [this] { return engine.SourceAnalysis(); });
        LoadLegacyAnalysis(item, "SourceAnalysisDefined", "SourceAnalysis", engine.targetDefined,
                           [this] { return engine.TargetAnalysis(); });
        // Loaded band settings take effect through the usual path: the next block sees the flag
        // and updates the equalizer.
        equalizer.recompute = true;
    }
    return result;
}
