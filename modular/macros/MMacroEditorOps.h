#pragma once

// The arithmetic and text parsing behind a macro control's editor controls: the quantized knob
// position, the index a bank display shows, the value a bank selection or a button click gives,
// and the items of an order control read from the macro's "Info" text; and what the macro's
// editor operations (MMultiParameter::UpdateControls and the rest) ask of the editor side.
// The controls themselves belong to the GUI; the editor builds and keeps them, and a macro
// holds pointers to them only until ClearEditorObjects.
//
// GUARDS. A bank display of one bank without cyclic mode, a bank count of 0 and a display with
// one item leave nothing to divide by: the index is 0 and a selection gives value 0.

#include "core/text/MString.h"

#include <cstdint>
#include <vector>

class MParameter;

struct MOrderItem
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
    static bool ParseOrderInfo(const MString& info, std::vector<MOrderItem>& items, MString& help);
};

// The bank display: an integer-valued control showing the selected bank or step.
class MMacroBankDisplay
{
public:
    virtual ~MMacroBankDisplay() = default;
    virtual int32_t GetInteger() const = 0;
    // Sets and refreshes.
    virtual void SetInteger(int32_t index) = 0;
};

// An order control filled from a macro's "Info" text.
class MMacroOrderControl
{
public:
    virtual ~MMacroOrderControl() = default;
    virtual void SetItemCount(int32_t count) = 0;
    // The control turns the item's colour text (a category name or hexadecimal digits) or,
    // without one, its hue into a colour.
    virtual void AddItem(const MOrderItem& item) = 0;
    // The value parameter of the referenced macro, or null for an empty entry; the control
    // connects its refresh to the parameter's change event once.
    virtual void AddLinkedValue(MParameter* value) = 0;
    virtual void SetHelp(const MString& help) = 0;
    virtual void UpdateFromValue() = 0;
};

// What the macro's editor operations ask of the plug-in and its editor.
class MMacroEditorHost
{
public:
    virtual ~MMacroEditorHost() = default;
    // The plug-in's option that shows "GUIAdvanced" macros.
    virtual bool ShowsAdvanced() const = 0;
    virtual bool IsBypassed() const = 0;
    // A control of the macro changed visibility: its panel's minimal size and the editor's
    // layout are recomputed.
    virtual void RelayoutEditor() = 0;
    virtual void ProcessPendingUpdates() = 0;
    // The pulse of a randomizer click runs between these: the plug-in's locks held, an undo
    // step stored and the busy counter raised; the end runs the pending events and undoes
    // the rest.
    virtual void BeginPulse() = 0;
    virtual void EndPulse() = 0;
};
