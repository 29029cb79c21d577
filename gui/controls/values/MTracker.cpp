/*
 * Turns mouse, wheel and key input on a horizontal track into edits of one value, or of a bottom
 * and a top value. OnEvent passes left, middle, wheel and move input to m_gesture, which calls
 * back through the Knob methods; Alt taps, keys and right presses on an interval are handled in
 * OnEvent itself. Both routes share trackerDrag, whose bits choose between vertical steps from
 * m_reference and following the pointer. Painting, hit tests and pointer positions hand the style
 * the same ValueTextWidth, so that they agree on where the track ends.
 */
#include "gui/controls/values/MTracker.h"

#include "gui/controls/lists/MListItem.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/styles/MTexturedStyle.h"
#include "params/values/MValue.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint8_t kModifiers = MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift;

bool Held(const MInputEvent& e, uint8_t m)
{
    return (e.state & m) != 0;
}
} // namespace

MTracker::MTracker(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue,
                   MTypedValue* topValue, bool ownsTopValue)
    : MValueControl(parent, id, value, ownsValue, topValue, ownsTopValue)
{
    controlType = kType;
    SetFlag(ShowsHover, true);
    layoutRatioY = 0;
    valueTextAlphaMetric = MStyle::UnitAlphaTracker;
    valueTextColouriseMetric = MStyle::UnitColorizeTracker;
}

// Returns a running maximum kept in m_valueTextWidth, so painting one long text widens the area
// for the rest of the control's life. A missing caption or a zero width leaves the last maximum in
// force.
int32_t MTracker::ValueTextWidth(MTexturedStyle& style)
{
    if (!(valueFlags & ValueTextBeside))
        return 0;
    MCaptionRef caption = GetCaptionRef();
    if (caption.Get())
    {
        // Measured as PaintValueTextIn paints it.
        const bool upper = Is(UpperCase);
        SetFlag(UpperCase, false);
        const int32_t width = MMeasureCaptionSize(this, caption).width;
        SetFlag(UpperCase, upper);
        if (width > 0)
            m_valueTextWidth = std::max(m_valueTextWidth, width + style.ScaleX(8));
    }
    return m_valueTextWidth;
}

bool MTracker::IsOnTextArea(MPoint point)
{
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    if (!style)
        return false;
    // The same rectangle that PaintContent paints into, so a click counts as a text click exactly
    // where the text is drawn.
    const MRect r =
        style->GetTrackerValueButtonRect(this, (valueFlags & ValueTextBeside) != 0, ValueTextWidth(*style));
    return !r.IsEmpty() && MRectContainsPoint(r, point);
}

bool MTracker::PaintLook(MDrawer& drawer)
{
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    // A control whose controlType was changed from kType is painted by the base look, as is one
    // without a textured style.
    if (!style || controlType != kType)
        return MValueControl::PaintLook(drawer);
    constexpr double kNone = 1.7e308; // no position
    const MTypedValue* bottom = GetValue();
    const MTypedValue* top = GetTopValue();
    // With a top value the top is the main position and the bottom the second one. For bottom 0.2
    // and top 0.7 the style gets 0.7 and 0.2; a single value of 0.4 gives 0.4 and kNone.
    const double value = top ? top->GetNormalized() : bottom ? bottom->GetNormalized() : kNone;
    const double second = top && bottom ? bottom->GetNormalized() : kNone;
    return style->PaintTrackerLook(this, drawer, value, second, (valueFlags & ValueTextBeside) != 0,
                                   ValueTextWidth(*style));
}

void MTracker::PaintContent(MDrawer& drawer)
{
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    // Rectangle edges are inclusive, so a right edge of -1 marks an empty area, which sends
    // painting to the base below.
    const MRect area = style && (valueFlags & ValueTextBeside)
                           ? style->GetTrackerValueButtonRect(this, true, ValueTextWidth(*style))
                           : MRect{0, 0, -1, -1};
    if (area.IsEmpty())
        MValueControl::PaintContent(drawer);
    else
        PaintValueTextIn(drawer, area);
}

double MTracker::PositionAt(int32_t x)
{
    // The style knows how much of the control its track takes up; the plain formula below treats
    // the whole width as travel.
    if (auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance()))
        return style->GetTrackerValue(this, x, (valueFlags & ValueTextBeside) != 0, ValueTextWidth(*style));
    const int32_t width = GetEffectiveSize().width;
    // The last pixel is width - 1, so with a width of 101, x = 50 gives 0.5 and x = 100 gives 1.0.
    // A width of 1 or less gives 0 instead of dividing by zero.
    return width > 1 ? double(x) / (width - 1) : 0.0;
}

void MTracker::FollowPointer(MPoint p, bool topValue)
{
    // PositionAt may lie outside 0..1 when the pointer leaves the track during a drag, hence the
    // clamped setter.
    SetPositionClamped(PositionAt(p.x), topValue);
}

// Works on the movement since m_reference, not since the press, so m_reference has to be renewed
// after each movement or the same distance would be counted again.
void MTracker::FineStep(const MInputEvent& event, MPoint p)
{
    double scale = 1.0;
    MWindowSystem* system = MControlSystem();
    MControl* win = GetWindowControl();
    if (system && win && win->IsNative())
        scale = system->GetDPIScale(win);
    // Written as a negated comparison so that NaN is caught too; the scale is a divisor below.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1.0;
    // Alt is read at each step, so pressing it in the middle of a fine drag moves the top value
    // from then on.
    const bool top = Held(event, MInputEvent::Alt) && GetTopValue();
    // Four steps per unscaled pixel, upwards positive. At scale 2, moving from y = 100 to y = 97
    // gives 3 * 4 / 2 = 6 steps.
    const int32_t n = int32_t(std::nearbyint((m_reference.y - p.y) * 4 / scale));
    if (n != 0)
        StepValue(n, top);
    if (p.x == m_reference.x && p.y == m_reference.y)
        return;
    // With touch contact, in tablet mode or outside a native window the reference simply moves to
    // the pointer. Otherwise SetMousePosition gets the old reference and the pointer, and its
    // result is the next reference.
    if (event.contact != 0 || MGUIOptions::tabletMode.load() || !win || !win->IsNative())
        m_reference = p;
    else
        m_reference = SetMousePosition(m_reference, p, false);
}

bool MTracker::KnobAsksText(const MInputEvent& event, MPoint p)
{
    // Ctrl drags finely even with Shift.
    return (valueFlags & TextEntryAllowed) && !Held(event, MInputEvent::Ctrl) &&
           (Held(event, MInputEvent::Shift) || IsOnTextArea(p));
}

void MTracker::KnobDragBegin(const MInputEvent&, MPoint p, bool fine)
{
    // Read before FollowPointer can change the value, so it holds the bottom value's position at
    // the press.
    m_savedPosition = GetValue() ? GetValue()->GetNormalized() : 0;
    if (fine)
    {
        trackerDrag |= FineDrag;
        // A fine drag only notes its starting point; the value stays put until the pointer moves.
        m_reference = p;
        BeginGesture();
        return;
    }
    trackerDrag |= PositionDrag;
    // The gesture begins before the first edit, so that a listener to gestureEvent sees the jump
    // to the pointer inside the gesture.
    BeginGesture();
    FollowPointer(p, false);
}

void MTracker::KnobDragStep(const MInputEvent& event, MPoint p, bool)
{
    // The fine flag goes first, whichever button is down. The right branch serves the drag that
    // OnEvent starts by setting PositionDrag itself.
    if (trackerDrag & FineDrag)
        FineStep(event, p);
    else if (Is(LeftPressed))
        FollowPointer(p, false);
    else if (Is(RightPressed) && GetTopValue())
        FollowPointer(p, true);
}

void MTracker::KnobDragEnd(const MInputEvent&, MPoint)
{
    // The flags are cleared before the end event goes out, so its handlers already find
    // KnobDragging false.
    trackerDrag &= uint8_t(~(PositionDrag | FineDrag));
    EndGesture();
}

bool MTracker::KnobWheel(const MInputEvent& event, MPoint, bool)
{
    // Any of the three modifiers makes the wheel decline the event rather than edit.
    if (event.state & kModifiers)
        return false;
    // Four steps a notch: a delta of 240 is two notches and makes 8 steps, always on the bottom
    // value.
    StepValue(WheelNotches(event.delta) * 4, false);
    return true;
}

bool MTracker::KnobReset(const MInputEvent& event, MPoint)
{
    HandleRightButton(&event);
    return true;
}

int32_t MTracker::OnEvent(MInputEvent& event)
{
    // Events carry window coordinates; the handlers and the style's rectangles work relative to
    // the control.
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    const bool textEntry = (valueFlags & TextEntryAllowed) != 0;
    const bool textGesture = textEntry && (Held(event, MInputEvent::Shift) || IsOnTextArea(p));
    const bool alt = Held(event, MInputEvent::Alt), ctrl = Held(event, MInputEvent::Ctrl);
    // Exactly Alt: with Ctrl+Alt held, alt is true but altAlone is false.
    const bool altAlone = (event.state & kModifiers) == MInputEvent::Alt;
    const bool top = alt && GetTopValue();
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    case MInputEvent::LeftDoubleClick:
        if (alt)
        {
            // A drag still running is ended first, so that the tap does not start inside it.
            // Double-clicks share this case, which lets quick repeated taps count.
            m_gesture.EndDrag(event, p, *this);
            Tap(true, false);
            return 1;
        }
        return m_gesture.OnEvent(event, p, *this);
    case MInputEvent::MiddleDown:
        return m_gesture.OnEvent(event, p, *this);
    case MInputEvent::RightDown:
        trackerDrag &= uint8_t(~FineDrag);
        if (altAlone)
        {
            Tap(true, true);
            return 1;
        }
        // The press is swallowed here and the release opens the text entry, so no drag begins
        // under it.
        if (textGesture)
            return 1;
        if (GetTopValue())
        {
            trackerDrag |= PositionDrag;
            BeginGesture();
            FollowPointer(p, true);
            return 1;
        }
        return 1; // the release opens the menu or resets
    case MInputEvent::LeftUp:
        if (!Is(LeftPressed))
            return 1;
        // The gesture handler sees the release first; the tap is finished only when it declines
        // and Alt is still held.
        if (!m_gesture.OnEvent(event, p, *this) && alt)
            Tap(false, false);
        // Does nothing when KnobDragEnd has already ended the gesture, since EndGesture checks its
        // own flag.
        EndGesture();
        return 1;
    case MInputEvent::RightUp:
        if (!Is(RightPressed))
            return 1;
        if (!GetTopValue())
        {
            if (!m_gesture.OnEvent(event, p, *this))
                HandleRightButton(&event);
            return 1;
        }
        trackerDrag &= uint8_t(~FineDrag);
        // A release that ends a drag does just that, even with Alt or Shift now held; the tap and
        // the text entry are tried only when no position drag ran.
        if (trackerDrag & PositionDrag)
            trackerDrag &= uint8_t(~PositionDrag);
        else if (altAlone)
            Tap(false, true);
        else if (textGesture)
            EnterValueAsText(true);
        EndGesture();
        return 1;
    case MInputEvent::MiddleUp:
        m_gesture.OnEvent(event, p, *this);
        EndGesture();
        return 1;
    case MInputEvent::RightDoubleClick:
        trackerDrag &= uint8_t(~FineDrag);
        if (altAlone)
        {
            Tap(true, true);
            return 1;
        }
        if (textEntry)
        {
            EnterValueAsText(true);
            return 1;
        }
        // Without text entry the second click counts as another press. The type is rewritten
        // first, so the nested call takes the RightDown case and recurses no further.
        event.type = MInputEvent::RightDown;
        return OnEvent(event);
    case MInputEvent::Move:
    case MInputEvent::Wheel:
        if (m_gesture.OnEvent(event, p, *this))
            return 1;
        break;
    case MInputEvent::KeyDown: {
        const bool dragging = (trackerDrag & (FineDrag | PositionDrag)) != 0;
        const int32_t step = ctrl ? 1 : 10;
        switch (event.key)
        {
        case MVirtualKey::Escape:
        case MVirtualKey::Back:
            // Outside a drag these two keys are left to the base control.
            if (!dragging)
                break;
            if (MTypedValue* target = MValueControl::Target(top))
            {
                target->SetNormalized(m_savedPosition);
                ExecuteOnChange();
                Actualise();
            }
            return 1;
        case MVirtualKey::End:
            SetPositionClamped(1.0, top);
            return 1;
        case MVirtualKey::Home:
            SetPositionClamped(0.0, top);
            return 1;
        case MVirtualKey::Left:
        case MVirtualKey::Down:
            StepValue(-step, top);
            return 1;
        case MVirtualKey::Right:
        case MVirtualKey::Up:
            StepValue(step, top);
            return 1;
        default:
            break;
        }
        break;
    }
    case MInputEvent::KeyUp:
        if (ConsumesKeyUp(event.key, (trackerDrag & FineDrag) != 0))
            return 1;
        break;
    case MInputEvent::FocusLost:
    case MInputEvent::PointerLeft:
        // Losing the focus or the pointer closes an open gesture, and the event still goes on to
        // the base handler.
        m_gesture.OnEvent(event, p, *this);
        EndGesture();
        break;
    default:
        break;
    }
    return MValueControl::OnEvent(event);
}

int32_t MTracker::GetCursor(MPoint point, MCursorImage** image)
{
    // No event is at hand here, so Shift is asked for directly. The text cursor takes precedence
    // over both drag cursors.
    if ((valueFlags & TextEntryAllowed) && (ShiftHeldNow() || IsOnTextArea(point)))
        return CursorLink;
    if (trackerDrag & FineDrag)
        return CursorHollow;
    if (trackerDrag & PositionDrag)
        return CursorArrow;
    return MValueControl::GetCursor(point, image);
}

bool MTracker::GetHelp(MXMLItem& node)
{
    const bool result = MControl::GetHelp(node);
    const bool textEntry = (valueFlags & TextEntryAllowed) != 0;
    SetHelpKind(node, GetTopValue() ? "Interval tracker" : "Tracker",
                "Slider is an alternative to knob control, which is used by dragging the handle "
                "horizontally. This way it is quicker to set the value roughly, but fine tuning is "
                "needed to get higher accuracy.");
    const auto line = [&node](const char* text) { AddHelpItem(node, text); };
    // An interval needs its own wording, because the buttons are split between bottom and top; the
    // shared lines further down describe a single value.
    if (GetTopValue())
    {
        line("<control>Click and drag using the left mouse button</control> to change the bottom limit.");
        if (textEntry)
            line("<control>Shift + left mouse button or double-click</control> lets you edit the bottom "
                 "value as "
                 "text. You can use the virtual keyboard or type on your computer keyboard.");
        line("<control>Click and drag using the right mouse button</control> to change the top limit.");
        if (textEntry)
            line("<control>Shift + right mouse button or double-click</control> lets you edit the top value "
                 "as text. "
                 "You can use the virtual keyboard or type on your computer keyboard.");
        line("<control>Mouse wheel</control>, <control>arrow keys</control> and vertical drag using "
             "<control>middle "
             "mouse button</control> or using <control>left mouse button while holding Ctrl</control> "
             "modifies the "
             "bottom limit more precisely.");
        line("<control>Esc or Backspace keys</control> restore the original value when either one is pressed "
             "during "
             "dragging.");
        line("<control>Home key</control> configures the minimal possible value, conversely <control>End "
             "key</control> sets the maximal one to the bottom limit. Hold <control>Alt key</control> to "
             "apply "
             "remarked tasks to the top limit.");
        line("<control>Alt + press then release</control> measures the time between the press and the "
             "release and "
             "applies it as time/frequency tap. Usable only for certain values of course.");
        return result;
    }
    for (HelpLine item : {HelpDrag, HelpRightButton, HelpFine, HelpHomeEnd, HelpRestore})
        AddHelpLine(node, item);
    if (textEntry)
        line("<control>Shift + left mouse button or double-click</control> lets you edit the value as text. "
             "You can "
             "use the virtual keyboard or type on your computer keyboard.");
    line("<control>Alt + press then release</control> measures the time between the press and the release "
         "and applies "
         "it as a time/frequency tap. Usable only for certain values of course.");
    return result;
}
