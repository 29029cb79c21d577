#pragma once

// The multiband form of the two-input ratio module: the multiband base splits both inputs into
// bands and runs one RatioModule per band, so every band mixes its main and second input with
// its own ratio, gains, panorama and crossfade shape. Processing, settings and the band layout
// are the multiband base's.

#include "modular/multiband/MAudioPluginMB.h"

class RatioModuleMB : public MAudioPluginMB
{
public:
    static constexpr int32_t kBandModules = 6;

    explicit RatioModuleMB(const MInstanceDescriptor& descriptor);

    // The registry's factory for "RatioMB".
    static MAudioPlugin* Create(const MInstanceDescriptor& descriptor);
    static void Register();

private:
    // count band modules, each marked as hosted and running inside this plug-in.
    void CreateBandModules(int32_t count, bool flag);
};
