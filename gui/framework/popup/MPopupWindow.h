#pragma once

// A captionless window that belongs to the window of the control that opened it, opens at the
// pointer, is shown modally and ends with result 2 when the user clicks elsewhere.

#include "gui/framework/control/MControl.h"

class MPopupWindow : public MControl
{
public:
    MPopupWindow(MControl* owner, const MString& id);
    // Sizes the popup to its content and places it at the pointer inside the work area.
    void PlaceAtCursor();
    // Places the popup (made with new) at the pointer and shows it modally; returns at once,
    // done gets the result, then the popup deletes itself.
    void ShowAtCursor(std::function<void(int32_t result)> done);
    // The place at the pointer: shifted left and up so that the whole window shows, never
    // before the work area's left and top edges.
    static MPoint PlaceAtPointer(MControl* window);
};

// The GUI root of a module as a control (made on first use): the parent of popups and dialogs.
MControl* MGuiRoot(MWindowsModule* module);
