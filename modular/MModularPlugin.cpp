/*
 * Sets the identity, default counts and bus names of the modular plug-in, and raises the counts
 * for the effect built on it with six lanes.
 */
#include "modular/MModularPlugin.h"

MModularPlugin::MModularPlugin(const MInstanceDescriptor& descriptor, int32_t lanes)
    : MAudioPluginModular(descriptor), sidechainName("Sidechain")
{
    SetPluginName("Qorx", MString());
    // Lane masks are 64 bits wide.
    laneCount = lanes < 1 ? 1 : (lanes > 64 ? 64 : lanes);
    // The base constructor already sized the grid for its default lane count, so it is sized again
    // for the limited one.
    ResizeGrid();
    multiParameterCount = 32;
    modulatorCount = 4;
    inputBusCount = 2;
    hostFlags |= HostFeedsMeters;
}

MString MModularPlugin::GetInputBusName(int32_t bus) const
{
    if (bus == 0)
        return MString("Input");
    if (bus == 1 && inputBusCount > 1)
        return sidechainName;
    return MString();
}

void MModularPlugin::CreateParameters()
{
    // A plug-in hosted in another takes over the host's counts before the base creates parameters
    // from them.
    if (auto* hosting = dynamic_cast<MAudioPlugin*>(parent))
    {
        multiParameterCount = hosting->multiParameterCount;
        modulatorCount = hosting->modulatorCount;
    }
    MAudioPluginModular::CreateParameters();
}

MModularEffect::MModularEffect(const MInstanceDescriptor& descriptor) : MModularPlugin(descriptor, 6)
{
    SetPluginName("Qorx", MString());
    displayName = "Qorx1";
    multiParameterCount = 100;
    midiControllerCount = 128;
    modulatorCount = 16;
}
