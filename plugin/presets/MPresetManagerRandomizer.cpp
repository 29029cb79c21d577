// New settings made out of the existing presets: a base preset with a few others merged into
// it at random. The presets file says which presets take part ("Randomizer" and "Randomizer
// Multi" folders), how likely each is ("Probability"), how many are merged ("Merge",
// "Iterations") and whether the owner may post-process the result ("AllowPostProcessing").
// Every random choice is a draw of the shared random source, so a fixed seed repeats a result.

#include "core/system/ProcessorLevel.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"
#include "plugin/presets/MPresetManagerKeys.h"

#include <algorithm>
#include <cmath>

using namespace MPresetKeys;

namespace
{
int32_t IntAttribute(const MXMLItem& item, const MXMLKey& key, int32_t fallback)
{
    const MXMLAttribute* found = item.FindAttribute(key);
    return found ? found->value.ToInt() : fallback;
}

// Pick := a draw modulo the total weight; the first entry that brings it to 0 or below wins
// (a pick of 0 chooses the first). Negative weights count as 0.
size_t WeightedChoice(const std::vector<MXMLItem*>& entries)
{
    int64_t total = 0;
    for (const MXMLItem* entry : entries)
        total += std::max(IntAttribute(*entry, kProbability, 100), 0);
    int64_t pick = total > 0 ? int64_t(RandomNext() % uint64_t(total)) : total;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        pick -= std::max(IntAttribute(*entries[i], kProbability, 100), 0);
        if (pick <= 0)
            return i;
    }
    return entries.size() - 1;
}
} // namespace

int32_t MPresetManager::DefaultIterations(int32_t m, bool multi)
{
    if (multi)
        return std::max(std::min(m, 3), std::min(m / 2, 8));
    const int32_t n = m > 0 ? int32_t(std::pow(double(m), 0.4)) : 0;
    return std::min(std::max(n, 1), 7);
}

void MPresetManager::Randomize()
{
    LoadPresets();
    MXMLItem* folder = FindFolder(presets, kRandomizer);
    bool multi = false;
    if (!folder || (RandomNext() & 1) != 0)
        if (MXMLItem* other = FindFolder(presets, kRandomizerMulti))
        {
            folder = other;
            multi = true;
        }
    bool allowPostProcessing = true;
    MXMLItem* source = &presets;
    if (folder)
    {
        source = folder;
        std::vector<MXMLItem*> subFolders;
        for (MXMLItem* item = folder->GetFirstSubItem(); item; item = item->GetNext())
            if (IsItem(*item, kDirectory))
                subFolders.push_back(item);
        if (!subFolders.empty())
        {
            source = subFolders[WeightedChoice(subFolders)];
            allowPostProcessing = IntAttribute(*source, kAllowPostProcessing, 1) != 0;
        }
    }

    std::vector<MXMLItem*> list;
    CollectPresets(*source, list, false);
    bool loaded = true;
    if (list.size() >= 2)
    {
        const size_t base =
            list.front()->FindAttribute(kProbability) ? WeightedChoice(list) : RandomNext() % list.size();
        MXMLItem result;
        DecompressPreset(*list[base], result);
        list.erase(list.begin() + std::ptrdiff_t(base));
        if (IntAttribute(*source, kMerge, 1) != 0)
        {
            const int32_t iterations = source->FindAttribute(kIterations)
                                           ? IntAttribute(*source, kIterations, 0)
                                           : DefaultIterations(int32_t(list.size()), multi);
            for (int32_t k = 0; k < iterations && !list.empty(); ++k)
            {
                const size_t j = RandomNext() % list.size();
                MXMLItem merged;
                DecompressPreset(*list[j], merged);
                list.erase(list.begin() + std::ptrdiff_t(j));
                result.RandomMerge(merged, true);
                ApplySharedAttributes(merged, result);
            }
        }
        ApplySharedAttributes(*source, result);
        MVariant one;
        one.SetInt8(1);
        result.GetOrAddSubItem("ActivePreset")->SetAttribute(kEdit, one);
        result.flags |= MXMLItem::FlagPresetTree | MXMLItem::FlagKeep;
        loaded = owner && owner->LoadPreset(result, control);
        result.flags &= uint8_t(~MXMLItem::FlagKeep);
    }

    currentPreset = MCurrentPreset();
    UpdatePresetCaption();
    if (allowPostProcessing && owner)
        owner->OnPresetRandomized();
    MEventPayload payload;
    payload.sender = this;
    randomized.ExecuteImmediately(&payload);
    if (loaded)
        RaisePresetLoaded();
}
