#pragma once

// The plug-in as one entry of a list (a module list, a chain view): what the entry shows. The
// editor turns it into a shared caption; the plug-in core, below the graphics layers, only says
// what the caption holds.

#include "core/text/MString.h"

#include <cstdint>

struct MPluginListEntry
{
    MString caption;              // the plug-in's name as it shows it
    int32_t captionSetting = 24;  // the caption's one setting
    uint8_t captionFlags = 0x10;  // drawn as a list entry
    int32_t captionState = 0;     // 2 while the plug-in is bypassed
};
