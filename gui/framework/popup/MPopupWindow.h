#pragma once

// A captionless window that belongs to the window of the control that opened it, opens at the
// pointer, runs modally and ends with result 2 when the user clicks elsewhere.

#include "gui/framework/control/MControl.h"

class MPopupWindow : public MControl
{
public:
    MPopupWindow(MControl* owner, const MString& id);
    // Places the popup at the pointer inside the work area and shows it modally.
    int32_t ShowAtCursor();
    // The place at the pointer: shifted left and up so that the whole window shows, never
    // before the work area's left and top edges.
    static MPoint PlaceAtPointer(MControl* window);
    // Shows a control's default context menu. Menus are standard controls, a layer above this
    // one, which installs it; without it a control has no context menu.
    static void (*contextMenu)(MControl* control);
};

// The GUI root of a module as a control (made on first use): the parent of popups and dialogs.
MControl* MGuiRoot(MWindowsModule* module);
