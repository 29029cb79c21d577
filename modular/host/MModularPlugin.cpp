#include "modular/host/MModularPlugin.h"

#include "modular/midi/MArp.h"
#include "modular/macros/MParamLock.h"
#include "modular/midi/MPluginMIDIHandler.h"

MModularPlugin::MModularPlugin(const MInstanceDescriptor& descriptor, int32_t lanes)
    : MAudioPluginModular(descriptor), sidechainName("Sidechain")
{
    SetPluginName("Qorx", MString());
    // Lane masks are 64 bits wide.
    laneCount = lanes < 1 ? 1 : (lanes > 64 ? 64 : lanes);
    ResizeGrid();
    multiParameterCount = 32;
    modulatorCount = 4;
    inputBusCount = 2;
    hostFlags |= HostFeedsMeters;
}

MModularPlugin::~MModularPlugin()
{
    // The host rows point at the sets' parameters: they go before the sets do.
    ClearParameters();
    for (int32_t i = 0; i < parameterSets.GetCount(); ++i)
        if (parameterSets[i] == midiHandler || parameterSets[i] == arpeggiator)
            parameterSets.RemoveAt(i--, true, false);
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
    if (auto* hosting = dynamic_cast<MAudioPlugin*>(parent))
    {
        multiParameterCount = hosting->multiParameterCount;
        modulatorCount = hosting->modulatorCount;
    }
    MAudioPluginModular::CreateParameters();
}

void MModularPlugin::SetupMultiParameters()
{
    MAudioPluginModular::SetupMultiParameters();
    if ((options & OptSetsSuppressed) || midiHandler)
        return;
    if (parent)
        midiControllerCount = 0;
    // The links' parameters belong to the plug-in but are not its own rows: the handler adds
    // them itself (the first 32 of each kind, grouped), so they leave the plain list again.
    const int32_t ownParameters = parameterList.GetCount();
    auto handler = std::make_unique<MPluginMIDIHandler>(this, this, &midiTargets, midiControllerCount);
    parameterList.TruncateOwned(ownParameters, true);
    midiHandler = handler.get();
    parameterSets.Add(midiHandler);
    controlSets.push_back(std::move(handler));
    if (options & OptArpeggiatorWanted)
    {
        // The arpeggiator restarts the modulators flagged for it: their set came first.
        MArpResetTarget* modulators = nullptr;
        for (auto& controls : controlSets)
            if ((modulators = dynamic_cast<MArpResetTarget*>(controls.get())))
                break;
        auto set = std::make_unique<MArpSet>(*midiHandler, modulators);
        arpeggiator = set.get();
        midiHandler->arpeggiator = &set->arp;
        parameterSets.Add(arpeggiator);
        controlSets.push_back(std::move(set));
    }
    if (options & OptParamLockWanted)
    {
        auto set = std::make_unique<MParamLockSet>(&midiTargets, this);
        paramLock = set.get();
        controlSets.push_back(std::move(set));
    }
}

MModularEffect::MModularEffect(const MInstanceDescriptor& descriptor) : MModularPlugin(descriptor, 6)
{
    SetPluginName("Qorx", MString());
    displayName = "Qorx1";
    multiParameterCount = 100;
    midiControllerCount = 128;
    modulatorCount = 16;
}
