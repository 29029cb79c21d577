/*
 * Shows a fixed text in its own style, without taking input or following a value.
 */
#include "gui/controls/image/MImageText.h"

#include "storage/settings/MXMLItem.h"

MImageText::MImageText(MControl* parent, const MString& id) : MControl(parent, id)
{
    controlType = MControl::TypeNoBackground;
    SetFlag(InputTransparent, true);
}

void MImageText::ReadLook(MXMLItem& item, MImageSource)
{
    textStyle.ReadDescription(item);
    // The style must be read first, since it prepares the text; a text assigned later is drawn as
    // it stands.
    text = textStyle.PrepareText(item.GetAttributeText(MXMLKey(MString("text")), MString()));
    const MPoint size = ReadRequiredPoint(item, "size");
    SetSize(size.x, size.y);
}

bool MImageText::PaintLook(MDrawer& drawer)
{
    if (!text.IsEmpty())
        textStyle.Draw(drawer, GetEffectiveSize(), text, IsEnabledInTree(), scale.x, scale.y, false);
    return false;
}
