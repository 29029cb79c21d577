/*
 * Ties six dynamics modules to the multiband base: the constructor fills the base's band list, and
 * each block's preparation reads those bands' parameters to refresh the base's temp gain reversal.
 */
#include "modules/dynamics/DynamicsModuleMB.h"

#include "modular/host/MModuleType.h"
#include "modules/dynamics/DynamicsModule.h"
#include "modules/shared/ModuleBands.h"

#include <algorithm>

DynamicsModuleMB::DynamicsModuleMB(const MInstanceDescriptor& descriptor) : MAudioPluginMB(descriptor)
{
    featuresA |= HasTempGain;
    BuildModuleBands<DynamicsModule>(*this, descriptor, DynamicsModule::kMultibandName, "Dynamics",
                                     kBandCount);
}

MAudioPlugin* DynamicsModuleMB::Create(const MInstanceDescriptor& descriptor)
{
    return new DynamicsModuleMB(descriptor);
}

void DynamicsModuleMB::Register()
{
    MModuleType::InstallModuleCreator(MString("DynamicsMB"), &DynamicsModuleMB::Create);
}

void DynamicsModuleMB::PreProcess(float** inputs, float** outputs, int32_t frames)
{
    MAudioPluginMB::PreProcess(inputs, outputs, frames);
    UpdateGainCompensation();
}

double DynamicsModuleMB::UpdateGainCompensation()
{
    double c = 1;
    if (tempGain.GetProcessingNumber() >= 0)
    {
        double sum = 0;
        int32_t counted = 0;
        // The smaller of the two counts bounds the loop, so a band without a plug-in behind it is
        // not indexed.
        const int32_t bands = std::min(GetBandCount(), GetBandPluginCount());
        for (int32_t b = 0; b < bands; ++b)
        {
            const auto& band = static_cast<const DynamicsModule&>(*bandPlugins[size_t(b)]);
            if (!band.processors[0].enabled.GetState())
                continue;
            // The raw ratio value: 20 (infinite) counts as 20, an expansion below 1.
            sum += band.processors[0].ratio.GetProcessingNumber();
            ++counted;
        }
        // Ratios 4 and 2 average to 3 and give 1/3. A mean below 1, from expansions, is held at 1,
        // so the factor stays at most 1 and no zero or negative mean divides.
        if (counted > 0)
            c = 1 / std::max(sum / counted, 1.0);
    }
    tempGainReversal = c;
    return c;
}
