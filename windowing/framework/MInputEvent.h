#pragma once

// The input event record that the window system fills for the control framework. Positions
// are pixels of the native window's client area; every field an event does not use is 0.

#include <cstdint>

class MControlBase;

struct MInputEvent
{
    enum Type : int32_t
    {
        LeftDown = 0,
        RightDown = 1,
        MiddleDown = 2,
        LeftUp = 3,
        RightUp = 4,
        MiddleUp = 5,
        LeftDoubleClick = 6,
        RightDoubleClick = 7,
        MiddleDoubleClick = 8,
        Move = 9,
        Wheel = 10,
        CaptureLost = 12,
        KeyDown = 13,
        KeyUp = 14,
        Character = 15,
        Activation = 18,
    };
    // The button-and-modifier byte, the same layout everywhere.
    enum State : uint8_t
    {
        LeftButton = 0x01,
        MiddleButton = 0x02,
        RightButton = 0x04,
        Ctrl = 0x10,
        Alt = 0x20,
        Shift = 0x40,
    };

    MControlBase* target = nullptr;
    int32_t type = 0;
    int32_t x = 0, y = 0;
    uint8_t state = 0;
    int32_t key = 0;        // virtual-key code (key down and up)
    uint16_t character = 0; // UTF-16 code unit
    int32_t delta = 0;      // wheel movement, 120 per notch, positive away from the user
    int32_t contact = 0;    // touch contact number 1 to 15
    bool activated = false;
    MControlBase* other = nullptr;
};

// Virtual-key codes of the keys the framework names (the codes the control framework matches).
namespace MVirtualKey
{
enum : int32_t
{
    Back = 0x08,
    Tab = 0x09,
    Return = 0x0D,
    Shift = 0x10,
    Control = 0x11,
    Menu = 0x12,
    Pause = 0x13,
    Capital = 0x14,
    Escape = 0x1B,
    Space = 0x20,
    Prior = 0x21,
    Next = 0x22,
    End = 0x23,
    Home = 0x24,
    Left = 0x25,
    Up = 0x26,
    Right = 0x27,
    Down = 0x28,
    Insert = 0x2D,
    Delete = 0x2E,
    Numpad0 = 0x60,
    Multiply = 0x6A,
    Add = 0x6B,
    Separator = 0x6C,
    Subtract = 0x6D,
    Decimal = 0x6E,
    Divide = 0x6F,
    F1 = 0x70,
    NumLock = 0x90,
    Scroll = 0x91,
};
} // namespace MVirtualKey
