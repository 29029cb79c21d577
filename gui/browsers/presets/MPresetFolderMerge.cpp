/*
 * Merges one presets folder into another without recursion, so deep nesting costs heap and not
 * call stack. MergePresetFolder works through a stack of destination and source folder pairs;
 * MergeLevel handles one pair, presets before sub-folders, and puts the sub-folders both sides
 * have on that stack. Matches are found through maps of folded keys, built from the destination
 * before that kind of item is added to it. The source is only read.
 */
#include "gui/browsers/presets/MPresetFolderMerge.h"

#include "plugin/presets/MPresetManager.h"
#include "plugin/presets/MPresetManagerKeys.h"
#include "storage/settings/MXMLItem.h"

#include <unordered_map>
#include <utility>
#include <vector>

using namespace MPresetKeys;

namespace
{
void ReplacePreset(MXMLItem& target, const MXMLItem& preset)
{
    if (!preset.FindAttribute(kCompressed))
    {
        target.Assign(preset);
        return;
    }
    // Compressed settings travel in the value; the target keeps its own name, information
    // and favourite mark.
    target.DeleteSubItems();
    // The target may have held plain settings until now, so the mark must be set together with the
    // value.
    target.SetAttribute(kCompressed, MVariant()).SetInt8(1);
    target.value = preset.value;
}

int32_t MergeLevel(MXMLItem& destination, const MXMLItem& source, int32_t exchangeIndex,
                   MPresetMergeMode mode, std::vector<std::pair<MXMLItem*, const MXMLItem*>>& pending)
{
    int32_t count = 0;
    std::unordered_map<std::u16string, MXMLItem*> presets;
    // Of destination presets with equal keys, emplace keeps the first; the later ones stay
    // untouched.
    for (MXMLItem* item = destination.GetFirstSubItem(); item; item = item->GetNext())
        if (IsItem(*item, kPreset))
            presets.emplace(MPresetFoldKey(MPresetManager::GetPresetKey(*item)), item);
    for (const MXMLItem* item = source.GetFirstSubItem(); item; item = item->GetNext())
    {
        if (!IsItem(*item, kPreset))
            continue;
        const auto found = presets.find(MPresetFoldKey(MPresetManager::GetPresetKey(*item)));
        MXMLItem* target = nullptr;
        if (mode == MPresetMergeMode::Replace && found != presets.end())
        {
            target = found->second;
            ReplacePreset(*target, *item);
        }
        else
        {
            target = destination.AddSubItem(item->GetName());
            target->Assign(*item);
        }
        // Zero is a real index and is stamped too; only a negative one leaves the attribute alone.
        if (exchangeIndex >= 0)
            target->SetAttributeInt(kExchangeIndex, exchangeIndex);
        ++count;
    }

    std::unordered_map<std::u16string, MXMLItem*> folders;
    for (MXMLItem* item = destination.GetFirstSubItem(); item; item = item->GetNext())
        if (IsItem(*item, kDirectory))
            folders.emplace(MPresetFoldKey(item->GetRequiredAttribute(kName).ToString()), item);
    std::vector<std::pair<MXMLItem*, const MXMLItem*>> deeper;
    for (const MXMLItem* item = source.GetFirstSubItem(); item; item = item->GetNext())
    {
        if (!IsItem(*item, kDirectory))
            continue;
        const auto found = folders.find(MPresetFoldKey(item->GetRequiredAttribute(kName).ToString()));
        if (found != folders.end())
        {
            // Only noted here: the contents are merged when the pair comes off the stack.
            deeper.emplace_back(found->second, item);
            continue;
        }
        MXMLItem* copy = destination.AddSubItem(item->GetName());
        copy->Assign(*item);
        // A copied folder never reaches the stack, so its presets are counted, and stamped if
        // asked, right here.
        if (exchangeIndex < 0)
            count += copy->CountSubItemsRecursive(MString::Literal(kPreset));
        else
            count += MPresetManager::SetExchangeIndex(*copy, true,
                                                      MString::FromInteger(exchangeIndex, 10, 0, u'0'));
    }
    // Reversed onto the stack so that folders are merged in document order.
    pending.insert(pending.end(), deeper.rbegin(), deeper.rend());
    return count;
}
} // namespace

int32_t MergePresetFolder(MXMLItem& destination, const MXMLItem& source, int32_t exchangeIndex,
                          MPresetMergeMode mode)
{
    int32_t count = 0;
    std::vector<std::pair<MXMLItem*, const MXMLItem*>> pending{{&destination, &source}};
    while (!pending.empty())
    {
        // The pair is copied out before the pop, because MergeLevel appends to the same vector and
        // may move its storage.
        const auto [into, from] = pending.back();
        pending.pop_back();
        count += MergeLevel(*into, *from, exchangeIndex, mode, pending);
    }
    return count;
}
