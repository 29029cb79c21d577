#pragma once

// The painter of a window with a native window: gathers the dirty rectangles of its controls
// and paints one control into the window's drawer. Tests and other drawing back ends derive
// from it to record or redirect what is painted.

#include "graphics/raster/MRect.h"

#include <cstdint>

class MControl;
class MDrawer;

class MWindowPainter
{
public:
    virtual ~MWindowPainter() = default;

    void SetContext(void* context) { m_context = context; }
    void* GetContext() const { return m_context; }
    virtual void ControlUpdated(MControl* control) { (void)control; }
    // Merges the rectangle (control coordinates) into the control's dirty area and, when window
    // rectangles are tracked, into the window's; false when the control's area did not grow.
    virtual bool AddDirtyRect(MControl* control, const MRect& rect);
    // Paints the look and, unless collapsed, the content of the control, clipped to the
    // rectangle (control coordinates).
    virtual void PaintControl(MControl* control, const MRect& rect);
    virtual void ControlHidden(MControl* control) { (void)control; }
    virtual void ForgetControl(MControl* control) { (void)control; }

    bool trackWindowRects = true;

protected:
    // The drawer of the control's window: the window system's back bitmap.
    virtual MDrawer* GetWindowDrawer(MControl* window);

private:
    void* m_context = nullptr;
};
