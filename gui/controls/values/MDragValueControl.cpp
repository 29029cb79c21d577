#include "gui/controls/values/MDragValueControl.h"

#include "gui/controls/values/MValueGestures.h"
#include "gui/framework/control/MControlSystem.h"
#include "params/values/MValue.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <cmath>

namespace
{
using MValueGestures::Alone;
using MValueGestures::Held;
using MValueGestures::kModifiers;

int32_t DivisorFor(const MTypedValue* value)
{
    const int32_t n = value ? value->GetStepCount() : 0;
    return n <= 0 || 1000 / n < 2 ? 1 : 1000 / n;
}
} // namespace

MDragValueControl::MDragValueControl(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue)
    : MValueControl(parent, id, value, ownsValue)
{
    dragStepDivisor = DivisorFor(value);
}

bool MDragValueControl::IsOnTextArea(MPoint)
{
    return false;
}

void MDragValueControl::StartDrag(MPoint point)
{
    dragState |= Dragging;
    m_lastPoint = point;
    m_dragRemainder = 0;
    if (MTypedValue* value = GetValue())
        m_startPosition = value->GetNormalized();
    BeginGesture();
}

void MDragValueControl::EndDrag(const MInputEvent*)
{
    dragState &= uint8_t(~Dragging);
    EndGesture();
}

void MDragValueControl::TextGesture()
{
    MTypedValue* value = GetValue();
    if (dragStepDivisor >= 2 && value && !GetTopValue() && (valueFlags & MenuAllowed) && IsList(value))
        ShowValueMenu();
    else
        EnterValueAsText(false);
}

double MDragValueControl::DisplayScale()
{
    MWindowSystem* system = MControlSystem();
    MControl* win = GetWindowControl();
    if (!system || !win || !win->IsNative())
        return 1.0;
    const double scale = system->GetDPIScale(win);
    return scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

void MDragValueControl::DragStep(const MInputEvent& event, MPoint p, bool fine)
{
    const int64_t moved =
        (dragState & HorizontalDrag) ? int64_t(p.x) - m_lastPoint.x : int64_t(m_lastPoint.y) - p.y;
    const double quarters = double(moved * 4) / DisplayScale();
    const int64_t m = int64_t(std::nearbyint(quarters)) + m_dragRemainder;
    const int64_t divisor = dragStepDivisor > 0 ? dragStepDivisor : 1;
    m_dragRemainder = int32_t(m % divisor);
    int64_t steps = m / divisor;
    if (!fine && divisor <= 1)
        steps *= (dragState & HalfSpeed) ? 2 : 4;
    if (steps != 0)
        if (MTypedValue* value = GetValue())
        {
            const int32_t n = int32_t(std::clamp<int64_t>(steps, INT32_MIN, INT32_MAX));
            Refresh(value->StepFine(n));
        }
    if (p.x == m_lastPoint.x && p.y == m_lastPoint.y)
        return;
    MControl* win = GetWindowControl();
    if (event.contact != 0 || MGUIOptions::tabletMode.load() || !win || !win->IsNative())
        m_lastPoint = p;
    else
        // The pointer goes back where the drag measures from; where that fails, it measures on.
        m_lastPoint = SetMousePosition(m_lastPoint, p, false);
}

bool MDragValueControl::KnobAsksText(const MInputEvent& event, MPoint p)
{
    return (valueFlags & TextEntryAllowed) && (MValueGestures::AsksText(event) || IsOnTextArea(p));
}

bool MDragValueControl::KnobWheel(const MInputEvent& event, MPoint, bool)
{
    // A modified wheel is not the value's (the window scrolls or zooms).
    if (event.state & kModifiers)
        return false;
    StepValue(WheelNotches(event.delta) * 4, false);
    return true;
}

int32_t MDragValueControl::OnEvent(MInputEvent& event)
{
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    switch (event.type)
    {
    case MInputEvent::LeftDown:
        if (Held(event, MInputEvent::Alt) || (dragState & (ClickOpensMenu | ClickStepsItem)))
        {
            m_gesture.EndDrag(event, p, *this);
            if (Held(event, MInputEvent::Alt))
                Tap(true, false);
            return 1;
        }
        return m_gesture.OnEvent(event, p, *this);
    case MInputEvent::RightDown:
    case MInputEvent::RightDoubleClick:
        m_gesture.OnEvent(event, p, *this);
        if (Alone(event, MInputEvent::Alt))
        {
            if (GetTopValue())
                Tap(true, true);
            return 1;
        }
        if (Alone(event, MInputEvent::Ctrl) && (dragState & ClickStepsItem))
        {
            StepItem(-1);
            return 1;
        }
        break;
    case MInputEvent::MiddleDown:
    case MInputEvent::MiddleUp:
        m_gesture.OnEvent(event, p, *this);
        return 1;
    case MInputEvent::LeftUp:
        if (!Is(LeftPressed))
            return 1;
        if (IsDragging())
            m_gesture.OnEvent(event, p, *this);
        else if (Held(event, MInputEvent::Alt))
            Tap(false, false);
        else if ((dragState & ClickStepsItem) && !Held(event, MInputEvent::Ctrl))
            StepItem(+1);
        else if (dragState & ClickOpensMenu)
        {
            if (GetValue() && !GetTopValue() && IsList(GetValue()))
                ShowValueMenu();
        }
        else
            m_gesture.OnEvent(event, p, *this); // the text entry a press asked for
        return 1;
    case MInputEvent::RightUp:
        if (Held(event, MInputEvent::Alt))
        {
            if (GetTopValue())
                Tap(false, true);
            return 1;
        }
        if (!m_gesture.OnEvent(event, p, *this))
            HandleRightButton(&event);
        return 1;
    case MInputEvent::LeftDoubleClick:
        if (Held(event, MInputEvent::Alt) || (dragState & ClickOpensMenu))
        {
            m_gesture.EndDrag(event, p, *this);
            if (Held(event, MInputEvent::Alt))
                Tap(true, false);
            return 1;
        }
        return m_gesture.OnEvent(event, p, *this);
    case MInputEvent::Move:
    case MInputEvent::Wheel:
        if (m_gesture.OnEvent(event, p, *this))
            return 1;
        break;
    case MInputEvent::PointerLeft:
    case MInputEvent::FocusLost:
        m_gesture.OnEvent(event, p, *this);
        break;
    case MInputEvent::KeyDown:
        switch (event.key)
        {
        case MVirtualKey::Escape:
        case MVirtualKey::Back:
            if (!IsDragging())
                break;
            if (MTypedValue* value = GetValue())
            {
                value->SetNormalized(m_startPosition);
                ExecuteOnChange();
                Actualise();
            }
            return 1;
        case MVirtualKey::End:
            SetPositionClamped(1.0, false);
            return 1;
        case MVirtualKey::Home:
            SetPositionClamped(0.0, false);
            return 1;
        case MVirtualKey::Left:
        case MVirtualKey::Down:
            StepValue(Held(event, MInputEvent::Ctrl) ? -1 : -10, false);
            return 1;
        case MVirtualKey::Right:
        case MVirtualKey::Up:
            StepValue(Held(event, MInputEvent::Ctrl) ? 1 : 10, false);
            return 1;
        default:
            break;
        }
        break;
    case MInputEvent::KeyUp:
        if (ConsumesKeyUp(event.key, IsDragging()))
            return 1;
        break;
    default:
        break;
    }
    return MValueControl::OnEvent(event);
}

int32_t MDragValueControl::GetCursor(MPoint point, MCursorImage**)
{
    if (dragState & (ClickOpensMenu | ClickStepsItem))
        return CursorLink;
    if ((valueFlags & TextEntryAllowed) && (ShiftHeldNow() || IsOnTextArea(point)))
        return CursorLink;
    if (IsDragging())
        return CursorHollow;
    return (dragState & HorizontalDrag) ? CursorArrowLR : CursorArrowUD;
}

bool MDragValueControl::GetHelp(MXMLItem& node)
{
    const bool result = MValueControl::GetHelp(node);
    for (HelpLine line : {HelpDrag, HelpRightButton, HelpFine, HelpHomeEnd, HelpRestore})
        AddHelpLine(node, line);
    if (valueFlags & TextEntryAllowed)
        AddHelpItem(
            node, "<control>Shift + left mouse button</control> or <control>double-click using left mouse "
                  "button</control> lets you edit the value as text. You can use the virtual keyboard or "
                  "type on your computer keyboard. In some cases this shows a menu with all possible values "
                  "instead.");
    AddHelpItem(node,
                "<control>Alt + press then release</control> measures the time between the press and the "
                "release and applies it as time/frequency tap. Usable only for certain values of course.");
    return result;
}
