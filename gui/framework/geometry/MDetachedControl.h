#pragma once

// A control moved out of its parent into a window of its own and back (tab sets detach their
// pages this way). The record remembers where the control came from and, after a restore, the
// window rectangle, so the next detach reopens the window where the user left it.

#include "core/text/MString.h"
#include "graphics/raster/MRect.h"

#include <cstdint>

class MControl;
class MLayout;

class MDetachedControl
{
public:
    // Moves the control into a new window owned by owner (title empty: the control's caption).
    // An MException of a step ends the call where it got to.
    void Detach(MControl* control, MControl* owner, const MString& title);
    // Puts the control back at its place in its former parent; nothing when none is detached.
    void Restore();
    MControl* GetControl() const { return m_control; }
    bool HasRememberedRect() const { return m_hasRect; }
    const MRect& GetRememberedRect() const { return m_rect; }

private:
    MControl* m_control = nullptr;
    MControl* m_parent = nullptr;
    MLayout* m_parentLayout = nullptr;
    int32_t m_layoutIndex = -1;
    bool m_wasClient = false;
    bool m_wasVisible = false;
    int32_t m_controlType = 0; // the empty kind
    int32_t m_captionType = 0;
    bool m_hasRect = false;
    MRect m_rect;
};
