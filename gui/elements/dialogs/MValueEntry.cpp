#include "gui/elements/dialogs/MValueEntry.h"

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
