#include "modules/ratio/RatioModuleMB.h"

#include "modular/host/MModuleType.h"
#include "modules/ratio/RatioModule.h"

RatioModuleMB::RatioModuleMB(const MInstanceDescriptor& descriptor) : MAudioPluginMB(descriptor)
{
    SetPluginName(MString("RatioModuleMB"), MString("Tools"));
    CreateBandModules(kBandModules, false);
    modulatorCount = 4;
    // The bands mix the second input: both buses reach them.
    inputBusCount = 2;
    multiParameterCount = 0;
    midiControllerCount = 0;
    Initialize();
    // Attaching a child leaves it one input bus; the bands mix the second one.
    for (auto& band : bandPlugins)
        band->inputBusCount = 2;
}

MAudioPlugin* RatioModuleMB::Create(const MInstanceDescriptor& descriptor)
{
    return new RatioModuleMB(descriptor);
}

void RatioModuleMB::Register()
{
    MModuleType::InstallModuleCreator(MString("RatioMB"), &RatioModuleMB::Create);
}

void RatioModuleMB::CreateBandModules(int32_t count, bool flag)
{
    for (int32_t i = 0; i < count; ++i)
    {
        auto band = std::make_unique<RatioModule>(MInstanceDescriptor{nullptr, "RatioModule", "Tools"});
        band->options |= OptHostedMarker;
        if (flag)
            band->options |= OptSleepWhenHosted;
        bandPlugins.push_back(std::move(band));
    }
}
