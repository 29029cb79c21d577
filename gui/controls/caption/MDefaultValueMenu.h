#pragma once

// The context menu of a control that holds a value (check boxes, value controls): "Default
// value" and, for a control with a help text, "Help", shown modally at the pointer. Help is
// asked of the GUI module here; the caller resets on a chosen default.

#include <cstdint>

class MControl;

namespace MDefaultValueMenu
{
enum : int32_t
{
    None = 0,
    Default = 1,
    Help = 2,
};
int32_t Show(MControl* control);
} // namespace MDefaultValueMenu
