#include "gui/controls/dialogs/MDialogButtons.h"

#include "gui/controls/buttons/MButton.h"

MControl* MMakeDialogButton(MControl* parent, const MString& caption, int32_t result, bool isDefault)
{
    auto* button = new MButton(parent, MString(), MCaptionRef(caption, 24));
    button->modalValue = result;
    if (isDefault)
        button->SetDefault();
    return button;
}
