// The one place where the library chooses its plug-in: the probe effect until the product
// class lands, which then replaces this function's body.

#include "adapters/shared/MAdapterSupport.h"
#include "adapters/shared/MProbeEffect.h"

MAudioPlugin* MCreateProductPlugin(const MInstanceDescriptor& descriptor)
{
    return new MProbeEffect(descriptor);
}
