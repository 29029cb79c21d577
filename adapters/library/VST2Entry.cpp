// The exported VST2 entries. Linux hosts look for VSTPluginMain and, in older hosts, main;
// the version script (vst2.map) keeps every other symbol of the library hidden.

#include "adapters/vst2/MAudioPluginVSTAdapter.h"

extern "C" __attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::HostCallback host)
{
    return MVST2PluginMain(host);
}

// The same entry under the symbol name "main" (a C++ function cannot be called main).
extern "C" __attribute__((visibility("default"))) vst2::AEffect*
MVST2LegacyMain(vst2::HostCallback host) asm("main");
extern "C" vst2::AEffect* MVST2LegacyMain(vst2::HostCallback host)
{
    return MVST2PluginMain(host);
}
