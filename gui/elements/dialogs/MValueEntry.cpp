/*
 * Opens the text dialogs in which the number of a value control is typed. MMakeValueControlEntry
 * picks the dialog for the top value or the ordinary one and connects the entered text to the
 * matching handler of the control. MFollowValueEntry can refresh an open dialog when the value
 * moves meanwhile.
 */
#include "gui/elements/dialogs/MValueEntry.h"

#include "gui/controls/edit/MEdit.h"
#include "gui/controls/values/MValueControl.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MEntryPanels.h"
#include "params/values/MValue.h"

#include <memory>

MEditDialog* MOpenValueEntry(MControl* owner, const MString& title, const MString& text, MTypedValue* value)
{
    auto dialog = std::make_unique<MEditDialog>(owner, MString("ValueByText"), title, text, true,
                                                value ? &value->GetCharacterFilter() : nullptr, false,
                                                MEditDialog::SingleLine, false);
    if (value)
        MCreateEntryPanel(*dialog, *value);
    dialog->PlaceNextTo(owner, true);
    dialog->Show();
    return dialog.release();
}

void MFollowValueEntry(MControl* entry, const MString& was, const MString& now)
{
    auto* dialog = dynamic_cast<MEditDialog*>(entry);
    MEdit* field = dialog ? dialog->GetEditor() : nullptr;
    // A null entry, or a control that is not an MEditDialog, leaves field null and is ignored.
    if (!field || !(field->GetText() == was))
        return;
    // Selected as it opened (typing replaces it) when it was.
    const bool selected = field->HasSelection();
    // Whether text was selected is read before this call, and the selection is rebuilt to the new
    // length: going from "5" to "12.5" selects 0 to 4.
    field->SetText(now);
    if (selected)
        field->SetSelection(0, now.Length());
}

MControl* MMakeValueControlEntry(MValueControl* control, const MString& title, const MString& text,
                                 bool topValue)
{
    MEditDialog* dialog = nullptr;
    if (topValue)
    {
        MTypedValue* top = control->GetTopValue();
        dialog = MEditDialog::Create(control, title, text, control, &MValueControl::OnTopValueTextEntered,
                                     true, top ? &top->GetCharacterFilter() : nullptr);
    }
    else
    {
        dialog = MOpenValueEntry(control, title, text, control->GetValue());
        dialog->textEntered.Connect(control, &MValueControl::OnValueTextEntered);
    }
    return dialog;
}
