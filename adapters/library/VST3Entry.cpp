// The exported VST3 entries of a Linux bundle: ModuleEntry and ModuleExit around the
// factory; the version script (vst3.map) keeps every other symbol of the library hidden.

#include "adapters/vst3/MAudioPluginVST3Adapter.h"

#define THRUMWELL_EXPORT extern "C" __attribute__((visibility("default")))

THRUMWELL_EXPORT vst3::IPluginFactory* GetPluginFactory()
{
    return MVST3GetPluginFactory();
}

THRUMWELL_EXPORT bool ModuleEntry(void* libraryHandle)
{
    (void)libraryHandle;
    return true;
}

THRUMWELL_EXPORT bool ModuleExit()
{
    return true;
}
