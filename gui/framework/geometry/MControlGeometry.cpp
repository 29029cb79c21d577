// Window geometry: handing position and size to the native window and taking them back,
// keeping windows inside the work area, placing popups, maximise and minimise, and the frame
// drags that move and resize a window.

#include "gui/framework/control/MControl.h"
#include "gui/framework/control/MControlSystem.h"

#include "windowing/styles/MStyleBase.h"

#include <algorithm>

namespace
{
// Distance from the grab point to the window's far edges; one drag runs at a time.
MPoint g_dragOffset;

// Rounds up to a multiple of grid; a grid below 2 changes nothing. With grid 8, 101 becomes 108 -
// 108 % 8 = 104, and 104 stays 104.
int32_t RoundUpToGrid(int32_t value, int32_t grid)
{
    return grid >= 2 ? value + grid - 1 - (value + grid - 1) % grid : value;
}

// An empty result means no limit is known, and the callers then skip their fitting. A window that
// is not native, or has no area of its own, gets the area the system reports for no particular
// point.
MRect WorkAreaOf(MControl* win)
{
    MWindowSystem* system = MControlSystem();
    if (!system)
        return MRect{};
    const MRect area = win && win->IsNative() ? system->GetWorkArea(win) : MRect{};
    return area.IsEmpty() ? system->GetWorkAreaAt(nullptr) : area;
}

// Shifts a span of the given length left (or up) until it ends inside [low, high], then right
// (or down) until it starts at low at the earliest.
int32_t FitSpan(int32_t start, int32_t length, int32_t low, int32_t high)
{
    // Both ends are inclusive. In 0..1023 a span of 300 at 900 moves to 724; a span of 1200 first
    // gets -176 and is then put at 0, so one that is too long sticks out at the far end.
    if (start + length - 1 > high)
        start = high - length + 1;
    return std::max(start, low);
}

// Releases the geometry busy flag on every way out.
struct BusyRelease
{
    std::atomic<int32_t>& flag;
    ~BusyRelease() { flag.store(0); }
};
} // namespace

// Pushes position and size to the native window, and writes back to both fields whatever the work
// area and the size grid made of them.
void MControl::ApplyNativeGeometry()
{
    MWindowSystem* system = MControlSystem();
    if (!IsNative() || !system)
        return;
    int32_t expected = 0;
    // A call that arrives while another is at work returns at once. The flag is held to the end of
    // the method, so OnResize and UpdateLayout below cannot start a second round through here.
    if (!m_geometryBusy.compare_exchange_strong(expected, 1))
        return;
    // Created only after the flag was won; any earlier, a refused call would clear the flag of the
    // call still running.
    BusyRelease release{m_geometryBusy};
    const MSize start = size;
    const MSize current = GetEffectiveSize();
    // Right and bottom are inclusive: x 10 with width 200 ends at 209. Hence the - 1 here and the
    // + 1 when a size is taken back.
    MRect rect{position.x, position.y, position.x + current.width - 1, position.y + current.height - 1};
    // A window inside a host's window is placed and clipped by the host: cut to the monitor,
    // a zoomed editor would show cropped in a host window that took its whole size.
    const MRect work = IsInHostWindow() ? MRect{} : WorkAreaOf(this);
    // Only a window larger than the work area is cut. One that fits but lies partly outside keeps
    // its place.
    if (!work.IsEmpty() && (current.width > work.Width() || current.height > work.Height()))
    {
        const int32_t left = FitSpan(rect.left, current.width, work.left, work.right);
        const int32_t top = FitSpan(rect.top, current.height, work.top, work.bottom);
        rect = MRect{left, top, std::min(left + current.width - 1, work.right),
                     std::min(top + current.height - 1, work.bottom)};
    }
    MWindows* manager = MControlManager();
    const int32_t grid = manager ? manager->sizeStep : 1;
    const MSize fitted{RoundUpToGrid(rect.right - rect.left + 1, grid),
                       RoundUpToGrid(rect.bottom - rect.top + 1, grid)};
    // A collapsed window is shown at its effective size, while size keeps its stored value and is
    // not overwritten.
    if (!collapsed && (fitted.width != size.width || fitted.height != size.height))
        size = fitted;
    position = MPoint{rect.left, rect.top};
    system->SetBounds(this,
                      MRect{rect.left, rect.top, rect.left + fitted.width - 1, rect.top + fitted.height - 1});
    OnResize(size);
    // Compared with the size on entry, so a call that merely moves the window causes no new
    // layout.
    if ((size.width != start.width || size.height != start.height) && Is(LaidOut))
        UpdateLayout();
}

// Stores a new size and refreshes the layout without calling the native window;
// ApplyNativeGeometry does that part. If either side is below 1, the whole size is replaced by the
// minimal size.
void MControl::ApplyNativeSize(MSize newSize)
{
    if (newSize.width < 1 || newSize.height < 1)
        newSize = minimalSize;
    if (newSize.width == size.width && newSize.height == size.height)
        return;
    if (!collapsed)
    {
        const bool laidOut = m_window->Is(LaidOut);
        m_window->SetFlag(LaidOut, false);
        size =
            MSize{std::max(newSize.width, minimalSize.width), std::max(newSize.height, minimalSize.height)};
        // Puts back the earlier state instead of setting the flag, because the test below must
        // still recognise a window that was never laid out.
        m_window->SetFlag(LaidOut, laidOut);
    }
    if (!m_window->Is(LaidOut))
        return;
    // A window lays itself out now, a visible child only marks itself and its layout as out of
    // date, and a hidden child does neither.
    if (IsWindow())
        UpdateLayout();
    else if (IsVisibleInTree())
    {
        Invalidate();
        InvalidateLayout();
    }
}

// Takes the size from the native side. It goes through ApplyNativeSize alone, so the new bounds
// are not sent straight back to the system.
void MControl::OnNativeResize(int32_t width, int32_t height)
{
    ApplyNativeSize(MSize{width, height});
}

// The work area is the one at the requested point, not the one the window is on now. Only the
// native window is moved here; the position field is not assigned.
void MControl::FitPositionToMonitor(MPoint point)
{
    MWindowSystem* system = MControlSystem();
    if (!system)
        return;
    const MRect work = system->GetWorkAreaAt(&point);
    const MSize current = GetEffectiveSize();
    MPoint at = point;
    if (!work.IsEmpty())
        at = MPoint{FitSpan(point.x, current.width, work.left, work.right),
                    FitSpan(point.y, current.height, work.top, work.bottom)};
    if (IsNative())
        system->SetPosition(this, at);
}

void MControl::PlaceNextTo(MControl* anchor, bool below)
{
    SetFlag(MoveToScreenCentre, false);
    SetFlag(SaveWindowPosition, false);
    // The minimal size has to be current before mine is computed from it below.
    UpdateMinimalSize();
    SetFlag(MinimalSizeValid, true);
    MControl* anchorWindow = anchor->m_window;
    MPoint origin{};
    if (anchorWindow->IsNative())
    {
        const MPoint screen = anchor->GetMouseScreenPosition();
        const MPoint inWindow = anchorWindow->GetMousePositionInWindow();
        // The same pointer position in screen and window coordinates gives the window's origin:
        // (500, 400) on screen and (120, 80) in the window put it at (380, 320). For a window that
        // is not native the origin stays (0, 0).
        origin = MPoint{screen.x - inWindow.x, screen.y - inWindow.y};
    }
    const MSize mine{std::max(size.width, minimalSize.width), std::max(size.height, minimalSize.height)};
    const MSize theirs = anchor->GetEffectiveSize();
    // Centred on the anchor: with origin 0, an anchor at x 100 of width 80 and a popup of width
    // 200 give 100 + 40 - 100 = 40. When below is false the tops line up, so the popup covers the
    // anchor.
    int32_t x = origin.x + anchor->windowPosition.x + theirs.width / 2 - mine.width / 2;
    int32_t y = origin.y + anchor->windowPosition.y + (below ? theirs.height : 0);
    const MRect work = WorkAreaOf(anchorWindow);
    // Near the lower edge the popup is shifted up until it fits, even if it then overlaps the
    // anchor.
    if (!work.IsEmpty())
    {
        x = FitSpan(x, mine.width, work.left, work.right);
        y = FitSpan(y, mine.height, work.top, work.bottom);
    }
    position = MPoint{x, y};
    // The size is stored first, because ApplyNativeGeometry reads it when it sends the bounds.
    ApplyNativeSize(mine);
    ApplyNativeGeometry();
}

bool MControl::IsInHostWindow() const
{
    return Is(EmbeddedWindow) || Has(Embedded);
}

bool MControl::IsResizable(bool both) const
{
    if (collapsed)
        return false;
    return both ? Is(ResizableX) && Is(ResizableY) : Is(ResizableX) || Is(ResizableY);
}

bool MControl::IsMaximized()
{
    MWindowSystem* system = MControlSystem();
    return IsNative() && system && system->IsMaximized(this);
}

namespace
{
void SetMaximized(MControl* win, bool maximize)
{
    MWindowSystem* system = MControlSystem();
    if (!win->IsNative() || !system || !win->IsResizable(false))
        return;
    system->CaptureMouse(win, false);
    if (maximize)
        system->Maximize(win);
    else
        system->Restore(win);
    // Ends a drag in progress: with no mode and no Moving flag, TrackFrameDrag ignores later mouse
    // moves instead of resizing the window that has just changed state.
    win->resizeMode = 0;
    win->SetFlag(MControl::Moving, false);
}
} // namespace

void MControl::MaximizeWindow()
{
    SetMaximized(this, true);
}

void MControl::RestoreWindow()
{
    SetMaximized(this, false);
}

// Follows the owners for as long as the window at hand is shown as a window of its own. One
// embedded window on that path rules out minimising.
bool MControl::CanMinimize()
{
    for (MControl* w = m_window; w; w = w->Is(ShownAsWindow) ? w->m_owner : nullptr)
        if (w->Is(EmbeddedWindow))
            return false;
    return true;
}

MSize MControl::ConstrainSize(MSize proposed)
{
    // The upper bound is raised to the minimum because std::clamp requires low <= high. The
    // minimum wins a conflict: minimal 300 with maximal 200 gives 300.
    return MSize{
        std::clamp(proposed.width, minimalSize.width, std::max(minimalSize.width, maximalSize.width)),
        std::clamp(proposed.height, minimalSize.height, std::max(minimalSize.height, maximalSize.height))};
}

// ---- frame drags ----

uint8_t MControl::HitTestFrame(MPoint point)
{
    // Returns the edges under the point as a mask, two of them in a corner and 0 for none.
    if (collapsed || !IsResizable(false) || IsMaximized())
        return 0;
    MStyleBase* own = GetStyle();
    const int32_t b = own ? own->Scale(GetResizeBorder()) : GetResizeBorder();
    const MSize current = GetEffectiveSize();
    const int32_t dx = std::min(point.x, current.width - point.x);
    const int32_t dy = std::min(point.y, current.height - point.y);
    // The full border counts only near a corner; along an edge a quarter of it does. With b = 8 in
    // a 400 x 400 window, (5, 6) hits left and top, while (5, 200) hits nothing because the border
    // there is 2.
    const int32_t border = dx <= b && dy <= b ? b : b / 4;
    // An embedded window offers only its right and bottom edges, in line with ApplyFrameResize,
    // which leaves its position alone.
    const bool embedded = Is(EmbeddedWindow);
    uint8_t mode = 0;
    if (Is(ResizableX))
    {
        if (point.x > current.width - border)
            mode |= FrameRight;
        else if (!embedded && point.x < border)
            mode |= FrameLeft;
    }
    if (Is(ResizableY))
    {
        if (point.y > current.height - border)
            mode |= FrameBottom;
        else if (!embedded && point.y < border)
            mode |= FrameTop;
    }
    // A child under the point takes precedence over the frame.
    if (mode != 0 && FindChildAt(point, true))
        return 0;
    return mode;
}

void MControl::BeginFrameDrag(MPoint point, uint8_t mode)
{
    ReleaseMouseCapture();
    if (m_hover)
        m_hover->ClearHover();
    const MSize current = GetEffectiveSize();
    // Keeps the grabbed edge at a fixed distance from the pointer: grabbed at 396 of width 400 the
    // offset is 4, and a pointer at 450 then gives width 454.
    g_dragOffset = MPoint{(mode & (FrameLeft | FrameRight)) ? current.width - point.x : 0,
                          (mode & (FrameTop | FrameBottom)) ? current.height - point.y : 0};
    if (IsMaximized())
        return;
    MWindowSystem* system = MControlSystem();
    if (system && IsNative())
    {
        // TrackFrameDrag moves the native window without storing the position, so it is read back
        // before the resize computes from it.
        const MRect bounds = system->GetBounds(this);
        if (!bounds.IsEmpty())
            position = MPoint{bounds.left, bounds.top};
    }
    resizeMode = mode;
    ComputeFrameResize(point);
    if (system && !(system->GetCapabilities() & MWindowSystem::LiveFrameResize))
    {
        frameDragSize = ConstrainSize(frameDragSize);
        system->DrawDragFrame(this, frameDragPoint.x, frameDragPoint.y, frameDragSize.width,
                              frameDragSize.height, true);
    }
    SetFlag(FrameDrag, true);
    SetMouseCapture();
}

void MControl::BeginWindowMove(MPoint point)
{
    if (IsMaximized())
        return;
    if (MWindowSystem* system = MControlSystem(); system && IsNative())
    {
        const MRect bounds = system->GetBounds(this);
        if (!bounds.IsEmpty())
            position = MPoint{bounds.left, bounds.top};
    }
    // During a move this field holds the grab point inside the window; during a resize it holds
    // the proposed top left corner.
    frameDragPoint = point;
    SetFlag(Moving, true);
    SetFlag(FrameDrag, true);
    SetMouseCapture();
}

// Only computes a proposal from position, size and resizeMode, which must be set beforehand;
// ApplyFrameResize puts it into effect.
void MControl::ComputeFrameResize(MPoint point)
{
    MPoint topLeft = position;
    MSize proposed = size;
    // An axis that cannot be resized gets its minimum as maximum too, which pins it to the minimal
    // size.
    const int32_t maxWidth = Is(ResizableX) ? maximalSize.width : minimalSize.width;
    const int32_t maxHeight = Is(ResizableY) ? maximalSize.height : minimalSize.height;
    if (resizeMode & FrameLeft)
    {
        topLeft.x = position.x + point.x;
        proposed.width = size.width - point.x;
        if (proposed.width < minimalSize.width)
        {
            // At the minimum the right edge stays put. With x 100, width 400 and minimum 380, a
            // pointer at 30 asks for width 370 and gets x 120 with width 380.
            topLeft.x = position.x + size.width - minimalSize.width;
            proposed.width = minimalSize.width;
        }
    }
    else if (resizeMode & FrameRight)
        proposed.width = g_dragOffset.x + point.x;
    proposed.width = std::clamp(proposed.width, minimalSize.width, std::max(minimalSize.width, maxWidth));
    if (resizeMode & FrameTop)
    {
        topLeft.y = position.y + point.y;
        proposed.height = size.height - point.y;
        if (proposed.height < minimalSize.height)
        {
            topLeft.y = position.y + size.height - minimalSize.height;
            proposed.height = minimalSize.height;
        }
    }
    else if (resizeMode & FrameBottom)
        proposed.height = g_dragOffset.y + point.y;
    proposed.height =
        std::clamp(proposed.height, minimalSize.height, std::max(minimalSize.height, maxHeight));
    frameDragPoint = topLeft;
    frameDragSize = proposed;
}

void MControl::ApplyFrameResize(MPoint point)
{
    ComputeFrameResize(point);
    frameDragSize = ConstrainSize(frameDragSize);
    if (!Is(EmbeddedWindow))
        position = frameDragPoint;
    // Position and size are stored at each step because the next point is measured from the
    // window's new corner.
    ApplyNativeSize(frameDragSize);
    ApplyNativeGeometry();
}

bool MControl::TrackFrameDrag(MPoint point)
{
    if (Is(Moving))
    {
        // Uses the screen position, since a window-relative point shifts along with the window
        // being moved. Pointer (700, 300) and grab point (40, 10) put the window at (660, 290).
        const MPoint screen = GetMouseScreenPosition();
        if (MWindowSystem* system = MControlSystem(); system && IsNative())
            system->SetPosition(this, MPoint{screen.x - frameDragPoint.x, screen.y - frameDragPoint.y});
        return true;
    }
    if (resizeMode != 0)
    {
        ApplyFrameResize(point);
        return true;
    }
    return false;
}

bool MControl::EndFrameDrag(MPoint point)
{
    bool result = false;
    if (Is(Moving))
    {
        SetFlag(Moving, false);
        SetFlag(FrameDrag, false);
        ReleaseMouseCapture();
        result = true;
    }
    if (resizeMode == 0)
        return result;
    // The last step is applied before resizeMode is cleared, because the computation reads the
    // mode to know which edges move.
    ApplyFrameResize(point);
    Invalidate();
    if (Is(LaidOut) && IsNative())
        FlushInvalidation();
    resizeMode = 0;
    SetFlag(FrameDrag, false);
    ReleaseMouseCapture();
    return true;
}
