#pragma once

#include <cstdint>

// Feature switches and counts every hosted module of a product reads; the top-level plug-in
// owns them, filled from its definition once per instance, and a hosted module finds them
// through its parents (MAudioPluginBase::GetSharedSettings).
struct MPluginSharedSettings
{
    uint8_t oscAutomateStepSequencer = 0, oscAutomateCustomShape = 0, oscAutomateTransform = 0,
            oscAutomateShapeHarmonics = 0, oscAutomateHarmonics = 0, modulatorAutomateShape = 0;
    int32_t modularExMods = 1, modularExMPs = 0;
    uint8_t dynamicsAutomateCustomShape = 0, dynamicsAutomateEq = 0;
    // Samples per piece of a block while macros glide (real time and offline).
    int32_t subBlockLength = 32, subBlockLengthOffline = 32;
};
