#pragma once

// The multiband saturator: six saturator modules as the bands of the multiband base. The bands
// know they are bands by their owner's internal name and draw no curve.

#include "modular/multiband/MAudioPluginMB.h"

#include <cstdint>

class SaturatorModuleMB : public MAudioPluginMB
{
public:
    static constexpr int32_t kBandCount = 6;

    explicit SaturatorModuleMB(const MInstanceDescriptor& descriptor);

    // The registry's factory for "SaturatorMB".
    static MAudioPlugin* Create(const MInstanceDescriptor& descriptor);
    static void Register();
};
