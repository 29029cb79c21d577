/*
 * Registers a maker function for each image control type and creates controls through that
 * registry. Install has to run before Create, which otherwise finds no maker for these types. A
 * maker builds the control on the target parameter's value object and, where the control edits a
 * parameter, ties the two together; LookOf then gives the caller access to the new control's look
 * reader.
 */
#include "gui/controls/image/MImageControls.h"

#include "gui/controls/image/MImageButton.h"
#include "gui/controls/image/MImageControl.h"
#include "gui/controls/image/MImageKnob.h"
#include "gui/controls/image/MImageMenu.h"
#include "gui/controls/image/MImageOrderControl.h"
#include "gui/controls/image/MImageSetControl.h"
#include "gui/controls/image/MImageShape.h"
#include "gui/controls/image/MImageSlider.h"
#include "gui/controls/image/MImageSwitch.h"
#include "gui/controls/image/MImageText.h"
#include "gui/controls/image/MImageTextButton.h"
#include "gui/controls/image/MImageXYPad.h"
#include "gui/controls/values/MParameterBinding.h"
#include "params/MParameter.h"

namespace
{
// Passes a missing target on as a null value, so the makers need no check of their own.
MTypedValue* ValueOf(MParameter* parameter)
{
    return parameter ? parameter->GetValueObject() : nullptr;
}

// A value control on its target parameter: edits through the parameter, one edit pair per
// gesture for the host.
template <class C> MControl* Bound(C* control, MParameter* target)
{
    if (target)
        MParameterBinding::Attach(control, target);
    return control;
}

// Knobs and their kin also show the parameter's display text.
template <class C> MControl* Knob(C* control, MParameter* target)
{
    // Called for a null target too; SetParameter then attaches nothing.
    control->SetParameter(target);
    return control;
}
} // namespace

namespace MImageControls
{
MControl* Create(MTextRef type, const Args& args)
{
    const MControlTypeRegistry::ItemMaker maker = MControlTypeRegistry::Get().FindItemMaker(type);
    return maker ? maker(args) : nullptr;
}

MImageLookTarget* LookOf(MControl* control)
{
    // A cross cast: MImageLookTarget is a separate base beside MControl, so only the object's
    // runtime type can tell. A null control gives null.
    return dynamic_cast<MImageLookTarget*>(control);
}

void Install()
{
    const auto SetMaker = &MControlTypeRegistry::SetItemMaker;
    // Each maker has to return MControl*. Knob and Bound already do; the lambdas that return a new
    // control directly spell the type out.
    SetMaker("",
             [](const Args& a) { return Knob(new MImageKnob(a.parent, a.id, ValueOf(a.target)), a.target); });
    // Takes the parameter itself and attaches in its own constructor, so it must not go through
    // Bound, which would attach again.
    SetMaker("units", [](const Args& a) -> MControl* { return new MImageButton(a.parent, a.id, a.target); });
    SetMaker("switch", [](const Args& a) {
        return Knob(new MImageSwitch(a.parent, a.id, ValueOf(a.target)), a.target);
    });
    SetMaker("textbutton", [](const Args& a) {
        return Knob(new MImageTextButton(a.parent, a.id, ValueOf(a.target)), a.target);
    });
    SetMaker("slider", [](const Args& a) {
        return Bound(new MImageSlider(a.parent, a.id, ValueOf(a.target)), a.target);
    });
    SetMaker("menu", [](const Args& a) {
        return Bound(new MImageMenu(a.parent, a.id, ValueOf(a.target)), a.target);
    });
    SetMaker("order", [](const Args& a) -> MControl* {
        return new MImageOrderControl(a.parent, a.id, ValueOf(a.target), a.target);
    });
    SetMaker("xypad", [](const Args& a) -> MControl* {
        // The only type here that uses target2; each axis may lack its parameter.
        auto* pad = new MImageXYPad(a.parent, a.id, ValueOf(a.target), ValueOf(a.target2));
        pad->SetParameters(a.target, a.target2);
        return pad;
    });
    SetMaker("image", [](const Args& a) -> MControl* { return new MImageControl(a.parent, a.id); });
    SetMaker("text", [](const Args& a) -> MControl* { return new MImageText(a.parent, a.id); });
    SetMaker("set",
             [](const Args& a) -> MControl* { return new MImageSetControl(a.parent, a.id, a.target); });
    // Receives just the value object; no parameter binding is made here.
    SetMaker("needle",
             [](const Args& a) -> MControl* { return new MImageShape(a.parent, a.id, ValueOf(a.target)); });
}
} // namespace MImageControls
