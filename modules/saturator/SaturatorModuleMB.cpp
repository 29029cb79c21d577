/*
 * Builds the six bands in the constructor, so the object Create hands out already holds them.
 * Register ties "SaturatorMB" to Create, so it has to run before the registry can make the module
 * by that name.
 */
#include "modules/saturator/SaturatorModuleMB.h"

#include "modular/host/MModuleType.h"
#include "modules/saturator/SaturatorModule.h"
#include "modules/shared/ModuleBands.h"

SaturatorModuleMB::SaturatorModuleMB(const MInstanceDescriptor& descriptor) : MAudioPluginMB(descriptor)
{
    BuildModuleBands<SaturatorModule>(*this, descriptor, SaturatorModule::kMultibandName, "Distortion",
                                      kBandCount);
}

MAudioPlugin* SaturatorModuleMB::Create(const MInstanceDescriptor& descriptor)
{
    return new SaturatorModuleMB(descriptor);
}

void SaturatorModuleMB::Register()
{
    MModuleType::InstallModuleCreator(MString("SaturatorMB"), &SaturatorModuleMB::Create);
}
