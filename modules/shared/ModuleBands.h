#pragma once

// The construction the multiband modules share: the name, no macro parameters or controller
// links of their own, count bands of one single-band module made with the multiband module's
// own descriptor (each learns it is a band from its owner's name when the base attaches it),
// then the parameters. Called last in the derived constructor, after its configuration.

#include "modular/multiband/MAudioPluginMB.h"

#include <cstdint>
#include <memory>

template <class Band>
void BuildModuleBands(MAudioPluginMB& module, const MInstanceDescriptor& descriptor, const char* name,
                      const char* category, int32_t count)
{
    module.SetPluginName(MString::FromCString(name), MString::FromCString(category));
    module.multiParameterCount = 0;
    module.midiControllerCount = 0;
    for (int32_t i = 0; i < count; ++i)
        module.bandPlugins.push_back(std::make_unique<Band>(descriptor));
    module.Initialize();
}
