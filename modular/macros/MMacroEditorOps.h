#pragma once

// MMacroEditorOps: the arithmetic and text parsing behind a macro control's editor controls:
// the quantized knob position, the index a bank display shows, the value a bank selection or a
// button click gives, and the items (MMacroOrderItem) of an order control read from the macro's
// "Info" text. What the macro's editor operations ask of the editor side is in
// MMacroBankDisplay.h, MMacroOrderControl.h and MMacroEditorHost.h.
//
// GUARDS. A bank display of one bank without cyclic mode, a bank count of 0 and a display with
// one item leave nothing to divide by: the index is 0 and a selection gives value 0.

#include "core/text/MString.h"

#include <cstdint>
#include <vector>

struct MMacroOrderItem
{
    MString caption;
    MString colour;        // the text after "#" (a category name or hexadecimal digits); empty: hue
    int32_t hue = 0;       // ((index x 47) xor 255) mod 256, used without "#"
    bool linked = false;   // an entry in the control's list of linked values
    int32_t reference = 0; // 1-based macro number after "*", 0 when none
};

class MMacroEditorOps
{
public:
    // position rounded to the value's steps when it has 3 or more; 0 when max equals min.
    static double QuantizedPosition(double position, double min, double max, int32_t steps);
    // The index a bank display shows (see GUARDS).
    static int32_t BankDisplayIndex(bool banksMode, int32_t bankCount, bool cyclic, double value,
                                    int32_t displayItems, double quantized);
    // The value selecting display index a gives, limited to min and max (see GUARDS).
    static double BankSelectionValue(bool banksMode, int32_t bankCount, bool cyclic, int32_t a,
                                     int32_t displayItems, double min, double max);
    // A click: 1 for a trigger, else the value toggled around 0.5.
    static double ClickValue(bool trigger, double value) { return trigger || value < 0.5 ? 1.0 : 0.0; }
    // Splits "Info" into items and the help text (from the first "<"); false when it is empty.
    static bool ParseOrderInfo(const MString& info, std::vector<MMacroOrderItem>& items, MString& help);
};
