/*
 * Makes the seven module types known through their own static Register calls, at most one
 * completed pass per process.
 */
#include "product/ProductModules.h"

#include "modules/crossover/CrossoverModule.h"
#include "modules/dynamics/DynamicsModule.h"
#include "modules/equalizer/MTonematcherPlugin.h"
#include "modules/lowhaven/LowhavenModule.h"
#include "modules/ratio/RatioModule.h"
#include "modules/saturator/SaturatorModule.h"
#include "modules/utility/UtilityModule.h"

#include <mutex>

void RegisterProductModules()
{
    static std::once_flag once;
    // A concurrent caller waits here until the running pass ends; if a Register throws, the flag
    // stays unset and the next call starts again from UtilityModule.
    std::call_once(once, [] {
        UtilityModule::Register();
        LowhavenModule::Register();
        MTonematcherPlugin::Register(); // "Equalizer", with automatic equalization
        DynamicsModule::Register();
        CrossoverModule::Register();
        SaturatorModule::Register();
        RatioModule::Register();
    });
}
