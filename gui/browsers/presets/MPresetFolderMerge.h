#pragma once

// Merging one preset folder of a presets tree into a folder of another: presets the
// destination already has (by key, see MPresetManager::GetPresetKey) are replaced, or every
// preset is added; sub-folders merge by "Name", and a folder the destination lacks is copied
// whole. Keys and folder names compare ignoring case and accents. The walk keeps its own
// stack: folders nest as deep as the file says.
//
// Throws "Cannot merge presets without names." (a preset keyed only by settings sub-items) and
// "Could not find required attribute ({0})." (a folder without "Name"). Changes made before a
// failure stay in the destination; callers decide what to do with it.

#include "core/text/MString.h"

#include <cstdint>

class MXMLItem;

enum class MPresetMergeMode : uint8_t
{
    Replace,
    Add,
};

// exchangeIndex below 0: no stamp; otherwise every merged preset gets "ExchangeIndex". The
// number of presets added or replaced, those inside copied folders included.
int32_t MergePresetFolder(MXMLItem& destination, const MXMLItem& source, int32_t exchangeIndex,
                          MPresetMergeMode mode);
