#include "product/ProductModules.h"

#include "modules/utility/UtilityModule.h"

#include <mutex>

void RegisterProductModules()
{
    static std::once_flag once;
    std::call_once(once, [] {
        UtilityModule::Register();
        // Lowhaven: the sub-bass module registers here.
        // Equalizer: the equalizer with automatic equalization registers here.
        // Dynamics: the dynamics module registers here.
        // Crossover: the crossover module registers here.
        // Saturator: the saturator module registers here.
        // Ratio: the two-input ratio module registers here.
    });
}
