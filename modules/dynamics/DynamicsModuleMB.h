#pragma once

// The multiband dynamics: six dynamics modules as the bands of the multiband base. A positive
// temp gain of the base drives every band and is taken back at the output divided by the mean
// ratio of the bands in use whose processor 1 is on, as the single module does with its own.

#include "modular/multiband/MAudioPluginMB.h"

#include <cstdint>

class DynamicsModuleMB : public MAudioPluginMB
{
public:
    static constexpr int32_t kBandCount = 6;

    explicit DynamicsModuleMB(const MInstanceDescriptor& descriptor);

    // The registry's factory for "DynamicsMB".
    static MAudioPlugin* Create(const MInstanceDescriptor& descriptor);
    static void Register();

    // Every block: the base's preparation, then the temp gain's compensation.
    void PreProcess(float** inputs, float** outputs, int32_t frames) override;
    // The compensation factor from the bands in use (1 for a temp gain below 0); also stored as
    // the base's temp gain reversal.
    double UpdateGainCompensation();
};
