// The product's hand-off to the GUI: the style colours and the editor factory.

#include "product/CustomPlugin.h"

#include "core/errors/MException.h"
#include "plugin/MPluginDefinition.h"
#include "product/ProductSkin.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

bool CustomPlugin::ApplyColors(MXMLItem& style)
{
    try
    {
        style.Clear();
        style.SetName(MString("D"));
        for (int32_t n = 0; n < 4; ++n)
        {
            MString key("color");
            key.Append(MString::FromInteger(n, 10, 0, u' '));
            const MXMLAttribute* color = definition->root.FindAttribute(MXMLKey(key));
            if (!color)
                continue;
            MString main("MainColor");
            main.Append(MString::FromInteger(n, 10, 0, u' '));
            style.SetAttributeText(MXMLKey(main), color->value.ToString());
        }
        return true;
    }
    catch (const MException&)
    {
        MModule::ShowWarning(
            MString("Could not load the required resources. The software hasn't been installed "
                    "correctly. Please reinstall the software and contact our support if that "
                    "doesn't help."));
        return false;
    }
}

void* CustomPlugin::CreateEditor(void* parent, const MString& name)
{
    (void)parent;
    (void)name;
    RegisterProductSkinImages();
    // The image-based editor is built from the definition's "control" items once the GUI
    // layers are linked in; until then there is no editor root.
    return nullptr;
}
