#include "gui/controls/caption/MDefaultValueMenu.h"

#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/framework/control/MControlSystem.h"

int32_t MDefaultValueMenu::Show(MControl* control)
{
    // Without a running GUI there is nothing to show a menu on.
    if (!control->guiModule || !MControlSystem())
        return None;
    MPopupMenuList menu(control, MString());
    menu.AddItem(new MListItem(MString("Default value"),
                               MString("Resets the parameter to its default value."), 116, Default));
    if (!control->GetHelpText().IsEmpty())
        menu.AddItem(
            new MListItem(MString("Help"), MString("Displays information about the parameter."), 30, Help));
    menu.ShowModal();
    const int64_t chosen = menu.GetChosenValue();
    if (chosen == Help)
        control->ShowHelpWindow(0, control);
    return chosen == Default || chosen == Help ? int32_t(chosen) : None;
}
