#pragma once

// The two concrete levels of the modular host: the modular plug-in (input bus names with a
// side-chain bus, processor meters, identity and default counts) and the modular effect whose
// defaults the product class starts from.

#include "modular/host/MAudioPluginModular.h"
#include "modular/macros/MPluginLinkTargets.h"

class MArpSet;
class MParamLockSet;
class MPluginMIDIHandler;

class MModularPlugin : public MAudioPluginModular
{
public:
    MModularPlugin(const MInstanceDescriptor& descriptor, int32_t lanes);
    ~MModularPlugin() override;

    MString GetInputBusName(int32_t bus) const override;
    void CreateParameters() override;
    // Creates the plug-in's MIDI handling (its root MIDI processor and controller links; no
    // links for a hosted plug-in) and, where the options ask for them, the arpeggiator on that
    // processor and the parameter lock.
    void SetupMultiParameters() override;

    MString sidechainName;
    MPluginMIDIHandler* midiHandler = nullptr;
    MArpSet* arpeggiator = nullptr;
    MParamLockSet* paramLock = nullptr;

private:
    MPluginLinkTargets midiTargets{*this};
};

class MModularEffect : public MModularPlugin
{
public:
    explicit MModularEffect(const MInstanceDescriptor& descriptor);
};
