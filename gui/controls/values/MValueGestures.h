#pragma once

// What a mouse gesture means on a value control, the same on every knob, slider and value
// button (the one knob handler, MKnobGesture, and the controls' own input ask here):
//   Shift + left click, or a left double click    the value as text (where text entry is allowed)
//   Ctrl while dragging                           fine steps
//   Ctrl + right click                            back to the default value
//   any other right click                         the context menu
//   Alt                                           the top value, or a tapped time
// A new value control asks these too.

#include "windowing/framework/MInputEvent.h"

#include <cstdint>

namespace MValueGestures
{
constexpr uint8_t kModifiers = MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift;

inline bool Held(const MInputEvent& event, uint8_t modifier)
{
    return (event.state & modifier) != 0;
}
// Of Ctrl, Alt and Shift only this one.
inline bool Alone(const MInputEvent& event, uint8_t modifier)
{
    return (event.state & kModifiers) == modifier;
}
// A left press or release that asks for the text entry (the release opens it).
inline bool AsksText(const MInputEvent& event)
{
    return Held(event, MInputEvent::Shift);
}
inline bool IsFine(const MInputEvent& event)
{
    return Held(event, MInputEvent::Ctrl);
}
// A right release that resets the value instead of opening the context menu.
inline bool ResetsToDefault(const MInputEvent& event)
{
    return Alone(event, MInputEvent::Ctrl);
}
} // namespace MValueGestures
