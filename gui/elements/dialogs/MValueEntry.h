#pragma once
// The value-entry dialog of every value control: the text entry dialog "ValueByText" with the
// value's character filter and its entry panel (the note, note-to-frequency or tempo panel),
// placed next to the control and shown modeless. The caller owns the dialog and connects its
// textEntered event; a confirmed text is the caller's to parse.

#include "core/text/MString.h"

class MControl;
class MEditDialog;
class MTypedValue;
class MValueControl;

// value: the value that is edited (its filter and entry panel), may be null for any text.
MEditDialog* MOpenValueEntry(MControl* owner, const MString& title, const MString& text, MTypedValue* value);

// The value controls' text entry (MValueControl::textEntryMaker): "Enter new value" opens the
// value-entry dialog, "Enter new maximum value" the plain modeless entry of the top value; both
// end in the control's ApplyEnteredText.
MControl* MMakeValueControlEntry(MValueControl* control, const MString& title, const MString& text,
                                 bool topValue);
// An entry (MEditDialog) whose field still holds was shows now; one the user typed into keeps
// the user's text.
void MFollowValueEntry(MControl* entry, const MString& was, const MString& now);
