#pragma once

// The two concrete levels of the modular host: the modular plug-in (input bus names with a
// side-chain bus, processor meters, identity and default counts) and the modular effect whose
// defaults the product class starts from.

#include "modular/MAudioPluginModular.h"

class MModularPlugin : public MAudioPluginModular
{
public:
    MModularPlugin(const MInstanceDescriptor& descriptor, int32_t lanes);

    MString GetInputBusName(int32_t bus) const override;
    void CreateParameters() override;

    MString sidechainName;
};

class MModularEffect : public MModularPlugin
{
public:
    explicit MModularEffect(const MInstanceDescriptor& descriptor);
};
