#pragma once

// The context menu of a control that holds a value (check boxes, value controls): "Default
// value" and, for a control with a help text, "Help", shown modally at the pointer. The call
// returns at once; Help is asked of the GUI module here, onDefault runs when "Default value"
// is chosen (not when the control went in between).

#include <cstdint>
#include <functional>

class MControl;

namespace MDefaultValueMenu
{
enum : int32_t
{
    None = 0,
    Default = 1,
    Help = 2,
};
// False when there is no GUI to show a menu on.
bool Show(MControl* control, std::function<void()> onDefault);
} // namespace MDefaultValueMenu
