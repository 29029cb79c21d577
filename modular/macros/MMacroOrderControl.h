#pragma once

// MMacroOrderControl: an order control of a macro's editor, filled from the macro's "Info"
// text (MMacroEditorOps::ParseOrderInfo gives the items).
// The controls themselves belong to the GUI; the editor builds and keeps them, and a macro
// holds pointers to them only until MMultiParameter::ClearEditorObjects.

#include "core/text/MString.h"

#include <cstdint>

class MParameter;
struct MMacroOrderItem;

class MMacroOrderControl
{
public:
    virtual ~MMacroOrderControl() = default;
    virtual void SetItemCount(int32_t count) = 0;
    // The control turns the item's colour text (a category name or hexadecimal digits) or,
    // without one, its hue into a colour.
    virtual void AddItem(const MMacroOrderItem& item) = 0;
    // The value parameter of the referenced macro, or null for an empty entry; the control
    // connects its refresh to the parameter's change event once.
    virtual void AddLinkedValue(MParameter* value) = 0;
    virtual void SetHelp(const MString& help) = 0;
    virtual void UpdateFromValue() = 0;
};
