// Pointer dispatch: hover tracking, mouse capture, the cursor and the pointer position.

#include "gui/framework/control/MControl.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/input/MControlInputGeometry.h"

#include "storage/settings/MGUIOptions.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>

using namespace MControlInputGeometry;

namespace
{
// Translates frame bits to a cursor: FrameLeft with FrameTop gives CursorSize, FrameLeft alone
// CursorArrowLR, and 0 the plain arrow.
int32_t FrameCursor(uint8_t mode)
{
    const bool horizontal = (mode & (MControl::FrameLeft | MControl::FrameRight)) != 0;
    const bool vertical = (mode & (MControl::FrameTop | MControl::FrameBottom)) != 0;
    if (horizontal && vertical)
        return MControl::CursorSize;
    if (vertical)
        return MControl::CursorArrowUD;
    return horizontal ? MControl::CursorArrowLR : MControl::CursorArrow;
}
} // namespace

// ---- hover and capture ----

void MControl::UpdateHover(MPoint point, MControl* child)
{
    // While the mouse is captured or the frame is dragged, hover stays frozen, so controls the
    // pointer crosses do not light up.
    if (m_capturePath || (IsWindow() && Is(FrameDrag)) || (m_parent && m_parent->m_capturePath == this))
        return;
    if (!child)
        child = FindChildAt(point, true);
    if (m_hover != child)
    {
        // The old child is told first. The new one gets its PointerEntered when the event reaches
        // it and it runs its own UpdateHover.
        if (m_hover)
            m_hover->ClearHover();
        m_hover = child;
    }
    MWindowSystem* system = MControlSystem();
    const int32_t capabilities = system ? system->GetCapabilities() : 0;
    // A system that reports the pointer leaving needs no position test here. Otherwise leaving is
    // worked out from the pointer lying outside visibleRect.
    if (capabilities & MWindowSystem::ReportsPointerLeave)
    {
        if (!Is(Hovered))
            BeginHover();
    }
    else if (Inside(visibleRect, Minus(point, windowPosition)))
    {
        if (!Is(Hovered))
            BeginHover();
    }
    else if (Is(Hovered))
        ClearHover();
}

// Dispatches a made-up event at the current pointer position to this control alone, as
// DispatchEvent does not pass entered and left on to children. The position is returned for reuse.
MPoint MControl::SendPointerRecord(int32_t type)
{
    MInputEvent record;
    record.target = m_window;
    record.type = type;
    const MPoint at = GetMousePositionInWindow();
    record.x = at.x;
    record.y = at.y;
    record.state = GetKeyState();
    DispatchEvent(record);
    return at;
}

void MControl::BeginHover()
{
    // Set before the event goes out, so a nested UpdateHover finds the flag and does not begin the
    // hover a second time.
    SetFlag(Hovered, true);
    if (m_parent)
        m_parent->m_hover = this;
    SendPointerRecord(MInputEvent::PointerEntered);
    if (IsWindow() && IsNative())
        if (MWindowSystem* system = MControlSystem())
            system->TrackMouseLeave(this, true);
}

void MControl::ClearHover()
{
    if (IsWindow() && IsNative())
        if (MWindowSystem* system = MControlSystem())
            system->TrackMouseLeave(this, false);
    // Children are cleared first, so PointerLeft arrives from the innermost control outwards. The
    // link is cut before the recursion.
    if (MControl* hover = m_hover)
    {
        m_hover = nullptr;
        hover->ClearHover();
    }
    SetFlag(Hovered, false);
    m_capturePath = nullptr;
    if (m_parent && m_parent->m_hover == this)
        m_parent->m_hover = nullptr;
    SendPointerRecord(MInputEvent::PointerLeft);
}

// Unwinds the capture path from its innermost control outwards, then finds out afresh what the
// pointer is over.
void MControl::OnCaptureLost()
{
    if (m_capturePath)
        m_capturePath->OnCaptureLost();
    SetFlag(Hovered, false);
    m_capturePath = nullptr;
    // The controls further down the hover chain lose their flags silently; this control alone gets
    // the PointerLeft below.
    for (MControl* c = this; c->m_hover;)
    {
        MControl* next = c->m_hover;
        c->m_hover = nullptr;
        next->SetFlag(Hovered, false);
        c = next;
    }
    const MPoint at = SendPointerRecord(MInputEvent::PointerLeft);
    // Works once the capture link is gone, as UpdateHover returns early during capture. At inner
    // levels the parent's link still stands, so it does nothing there.
    UpdateHover(at, nullptr);
}

// Links each ancestor to the next control towards this one, so DispatchEvent can follow
// m_capturePath from the window down. In window, panel, button the window points to the panel and
// the panel to the button.
void MControl::SetMouseCapture()
{
    m_capturePath = nullptr;
    for (MControl* c = this; c->m_parent; c = c->m_parent)
    {
        MControl* parent = c->m_parent;
        parent->m_capturePath = c;
        // The hover chain is made to match the capture path, because UpdateHover will not correct
        // it while the capture lasts.
        if (parent->m_hover != c)
        {
            if (parent->m_hover)
                parent->m_hover->ClearHover();
            parent->m_hover = c;
        }
    }
    if (m_window->IsNative())
        if (MWindowSystem* system = MControlSystem())
            system->CaptureMouse(m_window, true);
}

// Clears the links from this control up to the root; links below it stay as they are.
void MControl::ReleaseMouseCapture()
{
    for (MControl* c = this; c; c = c->m_parent)
        c->m_capturePath = nullptr;
    if (m_window->IsNative())
        if (MWindowSystem* system = MControlSystem())
            system->CaptureMouse(m_window, false);
}

// ---- the cursor ----

int32_t MControl::GetCursor(MPoint point, MCursorImage**)
{
    if (IsWindow())
        return FrameCursor(HitTestFrame(point));
    if (Is(Clickable))
        return CursorLink;
    // A sub-element shows its parent's cursor, with the point moved to the parent's coordinates:
    // local x 5 in an element at 130 is 35 in a parent at 100.
    if (Is(SubElement) && m_parent)
        return m_parent->GetCursor(Minus(Plus(point, windowPosition), m_parent->windowPosition), nullptr);
    return CursorArrow;
}

void MControl::SetCursorAt(MPoint point)
{
    MControl* win = m_window;
    MWindowSystem* system = MControlSystem();
    MWindows* manager = MControlManager();
    if (!win->IsNative() || !system)
        return;
    // The cases go by priority: drag feedback, a forced cursor, the arrow of an inactive window,
    // and last what the controls ask for.
    if (MControl* source = GetDragSource())
    {
        const bool accepted = DragOver(source, manager->dragText, point);
        system->SetWindowCursor(win, nullptr, accepted ? CursorDropAccepted : CursorDropRefused);
        return;
    }
    if (manager->forcedCursor != -1)
    {
        system->SetWindowCursor(win, nullptr, manager->forcedCursor);
        return;
    }
    // A plug-in window with plug-in keyboard input switched off counts as active, so its controls
    // still show their own cursors.
    const bool active = win->Is(ActiveWindow) || win->Has(Activated) ||
                        (win->Is(PluginWindow) && !MGUIOptions::enablePluginKeyboardInput.load());
    if (!active)
    {
        system->SetWindowCursor(win, nullptr, CursorArrow);
        return;
    }
    MControl* at = this;
    MPoint local = point;
    MCursorImage* image = nullptr;
    int32_t kind = CursorArrow;
    for (;;)
    {
        // A kind of -1 with an image means a custom cursor. A kind of -1 without one passes the
        // question to the sibling behind, until none is left and the arrow stands.
        image = nullptr;
        kind = at->GetCursor(local, &image);
        if (kind != -1)
            break;
        if (image)
        {
            kind = CursorArrow;
            break;
        }
        const MPoint inWindow = Plus(local, at->windowPosition);
        MControl* below = at->FindSiblingBelow(inWindow, true);
        if (!below)
        {
            kind = CursorArrow;
            break;
        }
        at = below;
        local = Minus(inWindow, below->windowPosition);
    }
    system->SetWindowCursor(win, image, kind);
}

void MControl::UpdateMouseCursor()
{
    const MPoint point = GetMousePositionInWindow();
    if (Inside(visibleRect, Minus(point, windowPosition)))
    {
        MControl* at = this;
        while (MControl* child = at->FindChildAt(point, true))
            at = child;
        at->SetCursorAt(Minus(point, at->windowPosition));
        return;
    }
    // During a resize the pointer may run ahead of the window, so the cursor of the dragged edge
    // is kept outside it.
    MControl* win = m_window;
    MWindowSystem* system = MControlSystem();
    if (win->resizeMode != 0 && win->IsNative() && system)
        system->SetWindowCursor(win, nullptr, FrameCursor(win->resizeMode));
}

// ---- pointer position ----

MPoint MControl::GetMousePosition()
{
    return Minus(GetMousePositionInWindow(), windowPosition);
}

MPoint MControl::GetMouseScreenPosition()
{
    MWindowSystem* system = MControlSystem();
    return system && m_window->IsNative() ? system->GetPointerPos() : MPoint{};
}

// Takes and returns control coordinates; the system gets window coordinates. The fallback comes
// back whenever the pointer was not moved.
MPoint MControl::SetMousePosition(MPoint point, MPoint fallback, bool force)
{
    if (MGUIOptions::tabletMode.load() || force)
        return fallback;
    MWindowSystem* system = MControlSystem();
    if (!system || !m_window->IsNative())
        return fallback;
    return system->SetPointerPos(m_window, Plus(point, windowPosition)) ? point : fallback;
}
