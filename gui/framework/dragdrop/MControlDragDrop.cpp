// Drag and drop: text dragged between controls of this process (the window manager keeps the
// one drag that can run) and files dropped on a window from outside.

#include "gui/framework/control/MControl.h"
#include "gui/framework/control/MControlSystem.h"

#include "core/errors/MException.h"
#include "core/text/MStringArray.h"

MControl* MControl::GetDragSource()
{
    MWindows* manager = MControlManager();
    return manager ? static_cast<MControl*>(manager->dragSource) : nullptr;
}

// The default hands the question up the parent chain until an override answers, and a control
// without a parent gives false. The point goes up unchanged, so an ancestor receives it relative
// to the control where the climb began.
bool MControl::DragOver(MControl* source, const MString& payload, MPoint point)
{
    return m_parent ? m_parent->DragOver(source, payload, point) : false;
}

bool MControl::Drop(MControl* source, const MString& payload, MPoint point)
{
    return m_parent ? m_parent->Drop(source, payload, point) : false;
}

void MControl::DragFinished(MControl*, const MString&, MPoint, bool)
{}

bool MControl::AcceptFiles(const MStringArray& files)
{
    return m_parent ? m_parent->AcceptFiles(files) : false;
}

void MControl::StartDragDrop(const MString& payload)
{
    try
    {
        MWindows* manager = MControlManager();
        if (!manager)
            return;
        manager->dragText = payload;
        manager->dragSource = this;
        ReleaseMouseCapture();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MControl::StartDragDrop");
    }
}

void MControl::FinishDragDrop(MInputEvent& event)
{
    try
    {
        MWindows* manager = MControlManager();
        MControl* source = GetDragSource();
        // Cleared first, so the drop happens once whatever the handlers do.
        if (manager)
            manager->dragSource = nullptr;
        if (source)
        {
            // A copy, because a handler that starts another drag overwrites dragText while this
            // drop is still being reported.
            const MString payload = manager->dragText;
            // Window coordinates become control coordinates: an event at (150, 90) over a control
            // at (100, 60) gives (50, 30).
            const MPoint point{event.x - windowPosition.x, event.y - windowPosition.y};
            const bool accepted = Drop(source, payload, point);
            source->DragFinished(this, payload, point, accepted);
            source->SetFlag(LeftPressed, false);
            source->ReleaseMouseCapture();
            source->Invalidate();
        }
        // Runs without a drag as well, so this control ends its own press either way.
        SetFlag(LeftPressed, false);
        ReleaseMouseCapture();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MControl::FinishDragDrop");
    }
}

bool MControl::DropFiles(const MStringArray& files)
{
    MControl* win = m_window;
    if (!win->IsInputAllowed())
        return false;
    const MPoint point = win->GetMousePositionInWindow();
    MControl* at = win;
    // Goes down to the deepest control under the pointer; the point stays window-relative at every
    // level.
    while (MControl* child = at->FindChildAt(point, true))
        at = child;
    // Climbs back from there to the nearest control flagged for files. The window needs no flag,
    // which makes it the fallback.
    for (MControl* c = at; c; c = c->m_parent)
        if (c->Is(AcceptsDroppedFiles) || c == win)
            return c->AcceptFiles(files);
    return false;
}
