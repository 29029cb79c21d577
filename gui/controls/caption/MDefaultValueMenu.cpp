/*
 * Builds a small popup menu for a control and, once it closes, turns the chosen entry into a reset
 * callback or a help window. Show returns before the choice is made, so the work happens in the
 * completion callback.
 */
#include "gui/controls/caption/MDefaultValueMenu.h"

#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/framework/control/MControlSystem.h"

bool MDefaultValueMenu::Show(MControl* control, std::function<void()> onDefault)
{
    // Without a running GUI there is nothing to show a menu on.
    if (!control->guiModule || !MControlSystem())
        return false;
    auto* menu = new MPopupMenuList(control, MString());
    menu->AddItem(new MListItem(MString("Default value"), MString("Resets the parameter to its default value."),
                                116, Default));
    if (!control->GetHelpText().IsEmpty())
        menu->AddItem(
            new MListItem(MString("Help"), MString("Displays information about the parameter."), 30, Help));
    // The control may be destroyed while the menu is open; the watch then gives null, and neither
    // Help nor onDefault runs, which protects callbacks that captured the control.
    const MControlWatch watch = control->Watch();
    menu->ShowAsync(
        [menu, watch, onDefault = std::move(onDefault)](int32_t) {
            MControl* at = watch.Get();
            if (!at)
                return;
            const int64_t chosen = menu->GetChosenValue();
            if (chosen == Help)
                at->ShowHelpWindow(0, at);
            else if (chosen == Default && onDefault)
                onDefault();
        },
        true);
    return true;
}
