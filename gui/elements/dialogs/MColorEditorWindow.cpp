/*
 * Turns a colour editor the caller already has into a dialog window, adding the button row before
 * the window is created.
 */
#include "gui/elements/dialogs/MColorEditorWindow.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/elements/editors/MColorEditor.h"
#include "gui/framework/layout/MSideLayouts.h"

#include <memory>

void MMakeColorEditorWindow(MColorEditor& editor, MControl* owner)
{
    // The dialog's row goes before the editor's layouts, so it gets the bottom strip.
    auto buttons = std::make_unique<MSideLayout>(&editor, MSideLayout::Bottom);
    MButton* ok = MButton::CreateStandard(&editor, MString("Ok"), MButton::Ok);
    ok->SetDefault();
    // Fill the layout before it is moved into the editor; after the move this pointer must not be
    // used.
    buttons->Add(ok);
    buttons->Add(MButton::CreateStandard(&editor, MString("Cancel"), MButton::Cancel));
    editor.InsertLayout(0, std::move(buttons));
    editor.CreateWindow(owner->GetWindowControl(), MString("Select a color"), 1, MPoint{}, MSize{1, 1},
                        false);
    editor.SetFlag(MControl::CloseOnEscape, true);
}
