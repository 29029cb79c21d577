// The probe libraries' plug-in: a small gain and balance effect, so the adapter tests check
// the entry points, automation, MIDI and state against a plug-in whose behaviour they know.
// The product libraries take their factory from the product instead.

#include "adapters/shared/MAdapterSupport.h"
#include "adapters/shared/MProbeEffect.h"

MAudioPlugin* MCreateProductPlugin(const MInstanceDescriptor& descriptor)
{
    return new MProbeEffect(descriptor);
}

const MProductInfo& MGetProductInfo()
{
    static const MProductInfo info{"Farrowdyne", "", ""};
    return info;
}
