/*
 * Turns mouse, wheel and key input on a drop-down selector into steps through the bound list
 * value. OnEvent picks the route: Step stops at the ends of the list, while SetItemWrapped runs
 * round them for click-switch menus. Step only writes the value, so its callers follow with
 * Actualise and ExecuteOnChange; SetItemWrapped does both itself. Painting, arrow zones and the
 * cursor go by the same effective size and zoom.
 */
#include "gui/controls/image/MImageMenu.h"

#include "params/values/MValue.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr uint8_t kModifiers = MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift;

int32_t ItemCount(const MTypedValue& value)
{
    // At least 1, because SetItemWrapped takes a remainder by this count and 0 would divide by
    // zero.
    return std::max(1, value.GetStepCount());
}
} // namespace

MImageMenu::MImageMenu(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue)
    : MValueControl(parent, id, value, ownsValue)
{}

void MImageMenu::ReadLook(MXMLItem& item, MImageSource source)
{
    MSize read = size;
    look.Read(item, source, read);
    SetSize(read.width, read.height);
}

bool MImageMenu::PaintLook(MDrawer& drawer)
{
    MImageMenuLook::State s;
    s.size = GetEffectiveSize();
    const MTypedValue* value = GetValue();
    s.text = value ? value->ValueToText() : MString();
    s.enabled = IsEnabledInTree();
    s.visible = IsVisibleInTree();
    s.scaleX = scale.x;
    s.scaleY = scale.y;
    look.Paint(drawer, s);
    return false;
}

int32_t MImageMenu::WheelSteps(int32_t delta)
{
    // A full notch is 120, so 240 gives 2 and -120 gives -1. Smaller deltas still move one item
    // instead of being cut to 0.
    if (std::abs(delta) >= 120)
        return delta / 120;
    return delta > 0 ? 1 : delta < 0 ? -1 : 0;
}

bool MImageMenu::Step(int32_t d)
{
    MTypedValue* value = GetValue();
    if (!value || d == 0)
        return false;
    const int32_t n = value->GetStepCount();
    if (n < 2)
        return false;
    // The result stops at the ends: at item 4 of 5, a step of 1 clamps back to 4 and the method
    // returns false without writing.
    const int32_t to = std::clamp(CurrentItem(*value) + d, 0, n - 1);
    return to != CurrentItem(*value) && value->SetStep(to);
}

void MImageMenu::SetItemWrapped(int32_t i)
{
    MTypedValue* value = GetValue();
    if (!value)
        return;
    const int32_t n = ItemCount(*value);
    // C++ remainders keep the sign, so n is added before the second one: with 4 items, -1 becomes
    // -1 + 4 = 3 and 4 becomes 0.
    value->SetStep(((i % n) + n) % n);
    Actualise();
    ExecuteOnChange();
}

int32_t MImageMenu::OnEvent(MInputEvent& event)
{
    MTypedValue* value = GetValue();
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    const auto stepped = [&](int32_t d) {
        if (Step(d))
            Actualise();
        ExecuteOnChange();
    };
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    case MInputEvent::LeftDoubleClick:
        if (event.state & kModifiers)
            return MControl::OnEvent(event);
        if (look.clickSwitch)
        {
            if (value)
                SetItemWrapped(CurrentItem(*value) + 1);
            return 1;
        }
        // A non-zero zone is itself the step to take; 0 means the press missed the arrows and
        // opens the menu.
        if (const int32_t zone = look.Zone(p, GetEffectiveSize(), scale.x, scale.y))
            stepped(zone);
        else
            ShowValueMenu();
        return 1;
    case MInputEvent::RightDown:
        if (look.clickSwitch)
        {
            if (value)
                SetItemWrapped(CurrentItem(*value) - 1);
            return 1;
        }
        HandleRightButton(&event);
        return 1;
    case MInputEvent::RightUp:
        return 1;
    case MInputEvent::Wheel:
        if (event.state & kModifiers)
            return MControl::OnEvent(event);
        if (Step(WheelSteps(event.delta)))
        {
            Actualise();
            ExecuteOnChange();
        }
        return 1;
    case MInputEvent::KeyDown:
    case MInputEvent::KeyUp: {
        const bool down = event.type == MInputEvent::KeyDown;
        if (event.key == MVirtualKey::Return && value && !GetTopValue() && (valueFlags & MenuAllowed))
        {
            if (down)
                ShowValueMenu();
            return 1;
        }
        if (event.key == MVirtualKey::Down || event.key == MVirtualKey::Up)
        {
            if (down && Step(event.key == MVirtualKey::Up ? 1 : -1))
            {
                Actualise();
                ExecuteOnChange();
            }
            return 1;
        }
        return MControl::OnEvent(event);
    }
    default:
        return MControl::OnEvent(event);
    }
}

int32_t MImageMenu::GetCursor(MPoint point, MCursorImage**)
{
    return look.Cursor(point, GetEffectiveSize(), scale.x, scale.y);
}
