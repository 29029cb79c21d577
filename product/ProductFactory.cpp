// The library's plug-in: every adapter creates the product through this one function, and
// host listings show what the product's definition says of it.

#include "adapters/shared/MAdapterSupport.h"
#include "product/CustomPlugin.h"
#include "storage/settings/MXMLItem.h"

MAudioPlugin* MCreateProductPlugin(const MInstanceDescriptor& descriptor)
{
    return CreateCustomPlugin(descriptor);
}

namespace
{
MString DefinitionText(const MXMLItem& root, const char* key)
{
    const MXMLAttribute* node = root.FindAttribute(MXMLKey(MString::FromCString(key)));
    return node ? node->value.ToString() : MString();
}
} // namespace

const MProductInfo& MGetProductInfo()
{
    static const MProductInfo info = [] {
        MXMLItem root;
        LoadProductDefinition(root);
        return MProductInfo{DefinitionText(root, "company"), DefinitionText(root, "www"),
                            DefinitionText(root, "email")};
    }();
    return info;
}
