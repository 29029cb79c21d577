/*
 * Turns clicks into normalised positions of the bound value. OnEvent splits by frame count: with
 * more than one frame a press picks or steps to a position and a right release may step back;
 * otherwise a press toggles between 0 and 1. The new position goes through Apply, which writes the
 * value before it notifies, and presses that do not count go through PassBelow. Unhandled events
 * go straight to MControl, which bypasses the knob's dragging.
 */
#include "gui/controls/image/MImageSwitch.h"

#include "params/values/MValue.h"
#include "windowing/framework/MInputEvent.h"

namespace
{
bool CtrlAlone(const MInputEvent& e)
{
    // Other bits of the state are masked out; Ctrl together with Shift or Alt does not count.
    return (e.state & (MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift)) == MInputEvent::Ctrl;
}
} // namespace

MImageSwitch::MImageSwitch(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue)
    : MImageKnob(parent, id, value, ownsValue)
{
    // A strip without "count" or "height" is two frames, not square ones.
    look.squareFrames = 0;
}

void MImageSwitch::ReadLook(MXMLItem& item, MImageSource source)
{
    // The knob's reader has to fill look and the size first, as the switch look reads on from
    // both.
    MImageKnob::ReadLook(item, source);
    MSize read = size;
    switchLook.Read(item, look, read);
    SetSize(read.width, read.height);
}

bool MImageSwitch::PaintLook(MDrawer& drawer)
{
    if (!switchLook.rectEnable)
        return MImageKnob::PaintLook(drawer);
    const MTypedValue* value = GetValue();
    // With no value, or with pressedState set, the pressed visual state decides: 1.0 while
    // pressed, else 0.0.
    const double c = value && !pressedState              ? value->GetNormalizedQuantized()
                     : (GetVisualState() & StatePressed) ? 1.0
                                                         : 0.0;
    switchLook.PaintRects(drawer, look.frameCount, GetEffectiveSize(), c, scale.x);
    return false;
}

bool MImageSwitch::HitTest(MPoint point)
{
    return switchLook.HitTest(look, point, GetEffectiveSize());
}

void MImageSwitch::Apply(double f, bool raiseOn)
{
    if (MTypedValue* value = GetValue())
        value->SetNormalized(f);
    Actualise();
    ExecuteOnChange();
    if (raiseOn)
        onEvent.Post(nullptr, MEventPayload{nullptr, this});
}

void MImageSwitch::ResetToDefaultValue()
{
    if (MTypedValue* value = GetValue())
        value->Reset();
    Actualise();
    ExecuteOnChange();
}

int32_t MImageSwitch::PassBelow(MInputEvent& event)
{
    if (MControl* below = FindSiblingBelow(MPoint{event.x, event.y}, true))
        return ForwardEvent(below, event);
    return MControl::OnEvent(event);
}

int32_t MImageSwitch::OnEvent(MInputEvent& event)
{
    MTypedValue* value = GetValue();
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    const int32_t n = look.frameCount;
    if (!value)
    {
        if (event.type == MInputEvent::LeftDown || event.type == MInputEvent::RightDown)
            return 1;
        return MControl::OnEvent(event);
    }
    const double v = value->GetNormalized();
    if (n > 1)
    {
        if (event.type == MInputEvent::RightUp)
        {
            if (switchLook.arrows || !switchLook.clickSwitch || switchLook.items.GetCount() > 0)
            {
                if (!CtrlAlone(event))
                    return MControl::OnEvent(event);
                ResetToDefaultValue();
                return 1;
            }
            // In a cycle of n positions, n - 1 steps forward are one step back: with 4 frames, 3
            // on.
            Apply(MImageSwitchLook::Step(v, n, n - 1), false);
            return 1;
        }
        if (event.type != MInputEvent::LeftDown)
            return MControl::OnEvent(event);
        double f = 0;
        if (switchLook.items.GetCount() > 0)
        {
            // An item's value counts positions from 0: with 5 frames, a value of 4 gives 4 / 4 =
            // 1.0, the last one.
            const int32_t hit = switchLook.FindItem(p, scale.x, scale.y);
            // Outside every item: below the minimum, which the value clamps.
            f = hit >= 0 ? switchLook.items[hit].value / std::max(n - 1, 1) : -1.0;
        }
        else if (switchLook.clickSwitch || switchLook.arrows)
        {
            // The left half of an arrow switch goes back: at width 41 the border is 20, so x 19
            // steps back and x 20 forward.
            const int32_t step = switchLook.arrows && p.x < GetEffectiveSize().width / 2 ? n - 1 : 1;
            if (switchLook.clickSwitch && !switchLook.arrows && !HitTest(p))
                return PassBelow(event);
            f = MImageSwitchLook::Step(v, n, step);
        }
        else
            f = switchLook.Under(p, GetEffectiveSize(), n);
        Apply(f, f > 0.5);
        return 1;
    }
    switch (event.type)
    {
    case MInputEvent::LeftDown: {
        if (!HitTest(p))
            return PassBelow(event);
        // From 0.5 up the switch counts as on and goes to 0.0. Both results are exact literals, so
        // the comparison with 1.0 below holds.
        const double f = v >= 0.5 ? 0.0 : 1.0;
        Apply(f, f == 1.0);
        return 1;
    }
    case MInputEvent::LeftUp:
        return 1;
    case MInputEvent::RightDown:
        if (CtrlAlone(event))
            ResetToDefaultValue();
        return 1;
    default:
        return MControl::OnEvent(event);
    }
}

int32_t MImageSwitch::GetCursor(MPoint point, MCursorImage** image)
{
    if (!HitTest(point))
        return -1;
    if (switchLook.items.GetCount() == 0)
        return CursorLink;
    return switchLook.FindItem(point, scale.x, scale.y) >= 0 ? CursorLink : MControl::GetCursor(point, image);
}
