#include "gui/framework/painting/MWindowPainter.h"

#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "windowing/manager/MWindows.h"
#include "windowing/styles/MStyleBase.h"
#include "windowing/system/MWindowSystem.h"

bool MWindowPainter::AddDirtyRect(MControl* control, const MRect& rect)
{
    if (MRectContains(control->dirtyArea, rect))
        return false;
    control->dirtyArea = MUnionRect(control->dirtyArea, rect);
    control->dirtyFlag = true;
    if (!trackWindowRects)
        return true;
    MControl* win = control->GetWindowControl();
    const MRect inWindow = MIntersectRect(
        MOffsetRect(rect, control->windowPosition.x, control->windowPosition.y), win->visibleRect);
    if (inWindow.IsEmpty() || MRectContains(win->dirtyArea, inWindow))
        return true;
    win->dirtyArea = MUnionRect(win->dirtyArea, inWindow);
    win->dirtyFlag = true;
    return true;
}

MDrawer* MWindowPainter::GetWindowDrawer(MControl* window)
{
    MWindows* manager = MWindows::Instance.load();
    if (!window->IsNative() || !manager || !manager->windowSystem)
        return nullptr;
    return manager->windowSystem->GetDrawer(window);
}

void MWindowPainter::PaintControl(MControl* control, const MRect& rect)
{
    if (control->controlType == MControl::TypeEmpty)
        return;
    MControl* win = control->GetWindowControl();
    MDrawer* target = GetWindowDrawer(win);
    if (!target)
        return;
    const MPoint origin = control->windowPosition;
    // Text shadows where the control asks for them, as strong as the style makes them for its type.
    MStyleBase* style = control->Is(MControl::TextShadow) ? control->GetStyleInstance() : nullptr;
    const uint8_t shadow = style ? style->GetTextShadowAlpha(control) : 0;
    MControlDrawer drawer(target, origin, control->GetEffectiveSize(), control, control->GetVisualState(),
                          shadow);
    target->SetClipRect(MOffsetRect(rect, origin.x, origin.y));
    try
    {
        if (control->PaintLook(drawer) && !control->IsCollapsed())
            control->PaintContent(drawer);
    }
    catch (const MException& e)
    {
        // One control's failure (a skin image that does not decode) ends its own paint only:
        // the rest of the window is painted, and the failure is traced where it arose.
        MTrace(e.GetMessage());
    }
}
