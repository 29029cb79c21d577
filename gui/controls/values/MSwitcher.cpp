#include "gui/controls/values/MSwitcher.h"

#include "gui/controls/buttons/MRepeaterButton.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/styles/MStyle.h"
#include "params/values/MValue.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <memory>

namespace
{
MRepeaterButton* ArrowButton(MSwitcher* switcher, const char* id, int32_t icon,
                             void (MSwitcher::*handler)(MPointEventPayload*))
{
    auto* button = new MRepeaterButton(switcher, MString::FromCString(id), MCaptionRef::FromIcon(icon, 0));
    button->controlType = MControl::TypeNoBackground;
    button->SetFlag(MControl::UseParentHelp, true);
    button->onClick.Connect(switcher, handler);
    auto layout = std::make_unique<MSideLayout>(switcher, MSideLayout::Right);
    layout->Add(button);
    switcher->AddLayout(std::move(layout));
    return button;
}

} // namespace

MSwitcher::MSwitcher(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue,
                     bool withButtons)
    : MValueControl(parent, id, value, ownsValue)
{
    controlType = kType;
    SetFlag(TabStop, true);
    layoutRatioY = 0;
    valueTextAlphaMetric = MStyle::UnitAlphaSwitcher;
    valueTextColouriseMetric = MStyle::UnitColorizeSwitcher;
    if (!withButtons)
        return;
    m_right = ArrowButton(this, "Right", 8, &MSwitcher::OnRightButton);
    m_left = ArrowButton(this, "Left", 9, &MSwitcher::OnLeftButton);
}

void MSwitcher::StepCoarse(int32_t n)
{
    MTypedValue* value = GetValue();
    if (!value || n == 0)
        return;
    if (value->StepCoarse(n, 0))
    {
        Actualise();
        ExecuteOnChange();
    }
}

void MSwitcher::OnRightButton(MPointEventPayload*)
{
    StepCoarse(+1);
}

void MSwitcher::OnLeftButton(MPointEventPayload*)
{
    StepCoarse(-1);
}

int32_t MSwitcher::OnEvent(MInputEvent& event)
{
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    const bool inside = MRectContainsPoint(GetPaintContentRect(), p);
    MTypedValue* value = GetValue();
    const bool menuOwner = value || !m_right || !m_right->Is(Visible);
    const uint8_t modifiers = event.state & (MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift);
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    case MInputEvent::LeftDoubleClick:
        if (inside && menuOwner)
            return 1;
        break;
    case MInputEvent::LeftUp:
        if (inside && menuOwner)
        {
            ShowValueMenu();
            return 1;
        }
        break;
    case MInputEvent::RightUp:
        if (inside && value)
        {
            HandleRightButton(&event);
            return 1;
        }
        break;
    case MInputEvent::Wheel: {
        if (modifiers || !value)
            break;
        const int32_t d = event.delta;
        const int32_t notches = WheelNotches(d);
        if (notches != 0 && value->StepFine(notches))
        {
            Actualise();
            ExecuteOnChange();
        }
        return 1;
    }
    case MInputEvent::KeyDown:
        if (!value)
            break;
        if (event.key == MVirtualKey::Return)
        {
            ShowValueMenu();
            return 1;
        }
        if (event.key == MVirtualKey::Up || event.key == MVirtualKey::Down)
        {
            StepCoarse(event.key == MVirtualKey::Up ? 1 : -1);
            return 1;
        }
        break;
    case MInputEvent::KeyUp:
        if (event.key == MVirtualKey::Up || event.key == MVirtualKey::Down ||
            (event.key == MVirtualKey::Return && value))
            return 1;
        break;
    default:
        break;
    }
    return MValueControl::OnEvent(event);
}

int32_t MSwitcher::GetCursor(MPoint point, MCursorImage** image)
{
    return GetValue() ? CursorLink : MValueControl::GetCursor(point, image);
}

bool MSwitcher::GetHelp(MXMLItem& node)
{
    const bool result = MValueControl::GetHelp(node);
    MControl::SetHelpKind(node, "Switcher",
                          "Switcher is an alternative to a tracker or knob control, but it has a limited set "
                          "of values.");
    for (const char* line :
         {"<control>Left mouse button</control> shows a menu with list of all possible values. This function "
          "might "
          "be unavailable in certain cases when the number of possible values is too high.",
          "<control>Right mouse button</control> shows a menu with additional options. Hold "
          "<control>ctrl/cmd</control> to select the default value.",
          "<control>Up</control> and <control>Down</control> arrow keys, <control>buttons</control> in the "
          "control "
          "and <control>mouse-wheel</control> increase or decrease the value."})
        AddHelpItem(node, line);
    return result;
}
