/*
 * Paints a parameter's current value with the skin's look, while the base class turns drags into
 * changes of the parameter's value object. ReadLook fills the look and sizes the control;
 * PaintLook then packs value, text and scale into a state for it.
 */
#include "gui/controls/image/MImageButton.h"

#include "gui/controls/values/MParameterBinding.h"
#include "params/MParameter.h"
#include "params/values/MValue.h"

MImageButton::MImageButton(MControl* parent, const MString& id, MParameter* target)
    : MDragValueControl(parent, id, target ? target->GetValueObject() : nullptr, false), parameter(target)
{
    controlType = MControl::TypeNoBackground;
    if (target)
        MParameterBinding::Attach(this, target);
}

void MImageButton::ReadLook(MXMLItem& item, MImageSource source)
{
    MSize read = size;
    look.Read(item, source, read);
    SetSize(read.width, read.height);
}

bool MImageButton::PaintLook(MDrawer& drawer)
{
    MImageButtonLook::State s;
    s.size = GetEffectiveSize();
    const MTypedValue* value = GetValue();
    // The parameter's text wins over the bare value's; with neither it is empty.
    s.text = parameter ? parameter->GetValueText() : value ? value->ValueToText() : MString();
    s.hasValue = value != nullptr;
    if (value)
    {
        s.centre = value->GetCentreNormalized();
        s.value = value->GetNormalizedQuantized();
    }
    s.enabled = IsEnabledInTree();
    s.scaleX = scale.x;
    s.scaleY = scale.y;
    look.Paint(drawer, s);
    return false;
}
