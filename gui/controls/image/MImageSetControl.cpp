/*
 * Gives a parameter one fixed value on a left press, worked out at the moment of the press from
 * what ReadLook stored; nothing is painted.
 */
#include "gui/controls/image/MImageSetControl.h"

#include "gui/controls/image/MImageEdit.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/image/MTextStyle.h"
#include "params/MParameter.h"
#include "storage/settings/MXMLItem.h"

MImageSetControl::MImageSetControl(MControl* parent, const MString& id, MParameter* parameter)
    : MControl(parent, id), target(parameter)
{}

void MImageSetControl::ReadLook(MXMLItem& item, MImageSource)
{
    valueText = item.GetRequiredAttribute(MXMLKey(MString("value"))).ToString();
    ratio = MStyleKeys::Double(item, "ratio", ratio);
    const MPoint size = ReadRequiredPoint(item, "size");
    SetSize(size.x, size.y);
}

bool MImageSetControl::PaintLook(MDrawer&)
{
    return false;
}

int32_t MImageSetControl::OnEvent(MInputEvent& event)
{
    if (event.type != MInputEvent::LeftDown)
        return MControl::OnEvent(event);
    // A negative ratio, the default, means none was given and the text is converted instead; a
    // ratio of 0 is a real value. The press is consumed even without a target.
    if (target)
        MImageEdit::SetNormalized(target, ratio >= 0 ? ratio : target->TextToNormalized(valueText));
    return 1;
}

int32_t MImageSetControl::GetCursor(MPoint, MCursorImage**)
{
    return CursorLink;
}
