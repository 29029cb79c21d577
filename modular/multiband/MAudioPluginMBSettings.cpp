// The multiband plug-in's settings: crossover choice, switches, crossover parameters, band
// layout with the band parameters, dry/wet, and the master and band plug-ins in child items.
// Older settings name the crossover by four switches; they are converted on load.

#include "core/errors/MException.h"
#include "dsp/store/MStoreAttributes.h"
#include "modular/multiband/MAudioPluginMB.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

// A list parameter stored as its item name; an empty or unknown name loads fallback.
void StoreLoadItemName(const MStoreContext& context, const char* key, MListParameter& list, int32_t fallback)
{
    // Saving writes the item's name instead of its index, so reordering the list leaves stored
    // settings valid. Renaming an item makes settings with the old name load the fallback, unless
    // the name is converted first.
    if (context.IsSaving())
    {
        const char* name = list.value.GetItemName(list.value.GetIndex());
        context.Item->SetAttributeText(Key(key), MString::FromCString(name ? name : ""));
        return;
    }
    const MString text = context.Item->GetAttributeText(Key(key), MString());
    // Empty text, from a missing attribute or one saved without a name, skips the search and
    // counts as not found.
    const int32_t found = text.IsEmpty() ? -1 : list.FindItem(text);
    list.value.Index() = found >= 0 ? found : fallback;
}

// The switch helpers on an option that other threads read.
void StoreLoadOption(const MStoreContext& context, MStoreKey key, std::atomic<bool>& option,
                     bool defaultValue)
{
    // The helper changes a plain bool, so the atomic is copied out and written back. Starting from
    // the current value gives saving the right state to write.
    bool value = option.load();
    StoreLoadSwitch(context, key, value, defaultValue);
    option.store(value);
}

void StoreLoadOptionAlways(const MStoreContext& context, MStoreKey key, std::atomic<bool>& option)
{
    bool value = option.load();
    StoreLoadSwitchAlways(context, key, value);
    option.store(value);
}

// Reads a switch as a number: a missing attribute, 0, NaN and infinity are off, while any other
// value, such as 1 or 0.5, is on.
bool ReadSwitch(const MXMLItem& item, const char* key)
{
    const MXMLAttribute* a = item.FindAttribute(Key(key));
    if (!a)
        return false;
    const double v = a->value.ToDouble();
    return std::isfinite(v) && v != 0;
}

// Index 0 gives "band0", the name Store looks for to recognise settings with one child per band.
// Changing the format would cut off the bands already saved.
MString BandItemName(int32_t i)
{
    MString name("band");
    name.Append(MString::FromInteger(i, 10, 0, u' '));
    return name;
}
} // namespace

// One pass serves both directions, with the context deciding whether each call reads or writes.
// Keys and child names are therefore the storage format and must stay the same for both.
int32_t MAudioPluginMB::Store(MStoreContext& context)
{
    MXMLItem& item = *context.Item;
    const bool saving = context.IsSaving();
    try
    {
        StoreLoadItemName(context, "CrossoverMode", crossoverSlope, 3);
        if (!saving && !item.HasAttribute(Key("CrossoverType")))
        {
            int32_t type = KindAnalog;
            // The first switch that is on wins, so the order matters. With CrossoverLevel and
            // LinearPhaseCrossover both 1 the result is KindLevel; the FixedQ switch counts only
            // once LinearPhaseCrossover is reached and on. With none on, KindAnalog stays.
            if (ReadSwitch(item, "CrossoverDisabled"))
                type = KindParallel;
            else if (ReadSwitch(item, "CrossoverLevel"))
                type = KindLevel;
            else if (ReadSwitch(item, "LinearPhaseCrossover"))
                type = ReadSwitch(item, "LinearPhaseCrossoverFixedQ") ? KindHybrid : KindLinearPhase;
            crossoverType.value.Index() = type;
            crossoverType.value.SetChanged(true);
            crossoverType.Update(true, false, true);
        }
        else
        {
            // The older item name is replaced in the item itself before the lookup below, which
            // would load index 0 for a name the list does not hold.
            if (!saving && item.GetAttributeText(Key("CrossoverType"), MString()) == "Disabled")
                item.SetAttributeText(Key("CrossoverType"), MString("Parallel"));
            StoreLoadItemName(context, "CrossoverType", crossoverType, 0);
        }

        StoreLoadOption(context, "DryWetAffectsInputGain", dryWetAffectsInputGain, false);
        StoreLoadOption(context, "DryWetAffectsInputPan", dryWetAffectsInputPan, true);
        // The defaults of these two switches come from the plug-in's feature flags, so settings
        // without the attribute can load differently in different plug-ins.
        StoreLoadOption(context, "MBDryWetAffectsInputGain", mbDryWetAffectsInputGain,
                        (featuresB & DryWetInputGainDefault) != 0);
        StoreLoadOption(context, "MBDryWetAffectsOutputGain", mbDryWetAffectsOutputGain,
                        (featuresB & DryWetOutputGainDefault) != 0);
        StoreLoadOption(context, "FilterSideChain", filterSideChain, true);
        StoreLoadSwitch(context, "CollapsedBandEditor", collapsedBandEditor, false);
        StoreLoadSwitch(context, "CollapsedMultiBandMeters", collapsedMultiBandMeters, true);
        levelSlope.StoreLoadByName(context);
        levelValue.StoreLoadByName(context);
        spectralResolution.StoreLoadByName(context);
        crossoverTone.StoreLoadByName(context);
        crossoverSmoothing.StoreLoadByName(context);
        transientResolution.StoreLoadByName(context);
        transientRelease.StoreLoadByName(context);

        // StoreBands sets bandCount on load, and the loop over the band children further down is
        // bounded by it, so this has to run first.
        if (HasBandSection())
        {
            StoreLoadOptionAlways(context, "Link", bandLink);
            StoreBands(context);
        }
        if (featuresA & HasDryWet)
        {
            dryWet.StoreLoadByName(context);
            StoreLoadOption(context, "DryWet0", dryWet0, false);
            StoreLoadOption(context, "DryWet100", dryWet100, false);
        }
        if (featuresA & HasDryWet2)
        {
            dryWet2.StoreLoadByName(context);
            StoreLoadOption(context, "DryWet20", dryWet20, false);
            StoreLoadOption(context, "DryWet2100", dryWet2100, false);
        }
        if (featuresA & HasInputGain)
            inputGain.StoreLoadByName(context);
        if (featuresA & HasOutputGain)
            outputGain.StoreLoadByName(context);
        if (featuresA & HasTempGain)
            tempGain.StoreLoadByName(context);
        if (featuresB & MasterSwitchStored)
            StoreLoadOption(context, "MasterEnabled", masterEnabled, true);
        if (masterPlugin)
        {
            // The child is added on loading too, so the master plug-in still runs its own load, on
            // an empty item, when the settings have no "master".
            MStoreContext child{context.Flags, item.GetOrAddSubItem(MString("master"))};
            masterPlugin->StoreAll(child);
        }

        // On load, "band0" tells the two layouts apart; saving always uses child items.
        if (saving || item.FindSubItem(MString("band0")))
        {
            for (int32_t i = 0; i < bandCount && i < GetBandPluginCount(); ++i)
            {
                MXMLItem* sub =
                    saving ? item.GetOrAddSubItem(BandItemName(i)) : item.FindSubItem(BandItemName(i));
                // A band without a child item is skipped and its plug-in keeps its current state.
                if (!sub)
                    continue;
                MStoreContext child{context.Flags, sub};
                bandPlugins[size_t(i)]->StoreAll(child);
            }
        }
        else if (GetBandPluginCount() > 0)
        {
            // Settings of a single-band version at the top level.
            SetBandCount(1);
            // The child context points at the same item, so the band plug-in reads the attributes
            // that lie beside the multiband ones.
            MStoreContext child{context.Flags, &item};
            bandPlugins[0]->StoreAll(child);
        }
        MAudioPlugin::Store(context);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginMB::Store");
    }
    // The result is 0 even after an exception; whatever was loaded before the throw stays applied,
    // and the remaining steps, including the base class call, are skipped.
    return 0;
}

void MAudioPluginMB::StoreBands(MStoreContext& context)
{
    const int32_t n = GetBandPluginCount();
    MXMLItem& item = *context.Item;
    if (context.IsSaving())
    {
        // A single band is implied by leaving the attribute out, matching the count of 1 that
        // loading starts from.
        if (bandCount != 1)
            item.SetAttributeInt(Key("BandCount"), bandCount);
    }
    else
    {
        int32_t count = 1;
        if (const MXMLAttribute* a = item.FindAttribute(Key("BandCount")))
        {
            // The limit is applied as a double before the cast, so a huge number cannot overflow
            // int32_t. With 6 band plug-ins, 1e12 gives 6, 2.9 gives 2 and -3 gives 1.
            const double v = a->value.ToDouble();
            // Counts outside 2 .. band plug-ins (NaN included) are pulled in.
            count = std::isfinite(v) && v >= 2 ? int32_t(std::min(v, double(std::max(n, 1)))) : 1;
        }
        SetBandCount(count);
    }
    // Neighbouring bands share one split, so 4 bands use splits 0 to 2 and a single band uses
    // none.
    for (int32_t j = 0; j + 1 < bandCount && j < int32_t(splits.size()); ++j)
        splits[size_t(j)]->StoreLoadByName(context);
    for (int32_t b = 0; b < bandCount && b < n; ++b)
    {
        bandGains[size_t(b)]->StoreLoadByName(context);
        bandPans[size_t(b)]->StoreLoadByName(context);
        // All bands share one item, so each parameter's own shortId serves as its key and must
        // differ from band to band.
        bandMutes[size_t(b)]->StoreLoad(context, MString(bandMutes[size_t(b)]->shortId), false);
        bandBypasses[size_t(b)]->StoreLoad(context, MString(bandBypasses[size_t(b)]->shortId), false);
    }
}
