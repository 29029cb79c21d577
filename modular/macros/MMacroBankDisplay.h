#pragma once

// MMacroBankDisplay: the bank display of a macro's editor, an integer-valued control showing
// the selected bank or step (MMacroEditorOps::BankDisplayIndex gives the index).
// The controls themselves belong to the GUI; the editor builds and keeps them, and a macro
// holds pointers to them only until MMultiParameter::ClearEditorObjects.

#include <cstdint>

class MMacroBankDisplay
{
public:
    virtual ~MMacroBankDisplay() = default;
    virtual int32_t GetInteger() const = 0;
    // Sets and refreshes.
    virtual void SetInteger(int32_t index) = 0;
};
