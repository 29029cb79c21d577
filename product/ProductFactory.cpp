// The library's plug-in: every adapter creates the product through this one function.

#include "adapters/shared/MAdapterSupport.h"
#include "product/CustomPlugin.h"

MAudioPlugin* MCreateProductPlugin(const MInstanceDescriptor& descriptor)
{
    return CreateCustomPlugin(descriptor);
}
