/*
 * Stands in for a desktop with two maps, one of windows and one of cursors, and a few fields for
 * focus, capture, foreground and pointer. The Native calls change this state at once and post the
 * messages a desktop would send, while the Inject calls build input messages and post them.
 * Nothing posted reaches a control until Pump fetches and dispatches it, so a test injects first,
 * pumps next and then checks. Advance ties this to time: it steps the fake clock and pumps after
 * each step. Window bounds are relative to the parent, and ScreenRect turns them into screen
 * pixels wherever input needs them.
 */
#include "windowing/headless/MWindowSystemHeadless.h"

#include "core/errors/MException.h"
#include "platform/MPlatformClock.h"
#include "platform/MPlatformTimers.h"
#include "windowing/framework/MControlBase.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/manager/MTimer.h"
#include "windowing/system/MWindowRecord.h"

#include <algorithm>
#include <atomic>

namespace
{
// Shared by the whole process rather than kept per window system, since FakeClock is installed as
// a plain function and has no object to read from.
std::atomic<int64_t> g_fakeNow{0};

int64_t FakeClock()
{
    return g_fakeNow.load();
}

// Moves both corners by the same amount, so the size is unchanged.
MRect Offset(const MRect& r, int32_t dx, int32_t dy)
{
    return MRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
} // namespace

MWindowSystemHeadless::MWindowSystemHeadless() = default;
MWindowSystemHeadless::~MWindowSystemHeadless() = default;

// ---- the fake clock ----

void MWindowSystemHeadless::UseFakeClock(int64_t start)
{
    // The start time is set before the clock is installed, so the first reading through it already
    // gives start.
    g_fakeNow = start;
    MSetMillisecondClock(&FakeClock);
}

// Only the installed clock changes: FakeNow still returns the last fake time afterwards.
void MWindowSystemHeadless::UseSystemClock()
{
    MSetMillisecondClock(nullptr);
}

// Jumps to the time without pumping, so whatever falls due waits for the next Pump or Advance.
void MWindowSystemHeadless::SetTime(int64_t now)
{
    g_fakeNow = now;
}

int64_t MWindowSystemHeadless::FakeNow()
{
    return g_fakeNow.load();
}

// The first Pump delivers what was already waiting at the old time, so Advance(0) equals one Pump
// and Advance(3) pumps four times. Because the clock moves by single milliseconds, a handler reads
// the time of its own step and not the final time.
void MWindowSystemHeadless::Advance(int64_t milliseconds)
{
    Pump();
    for (int64_t i = 0; i < milliseconds; ++i)
    {
        ++g_fakeNow;
        Pump();
    }
}

int32_t MWindowSystemHeadless::Pump()
{
    int32_t count = 0;
    MNativeMessage message;
    while (GetMessage(message, false))
    {
        if (message.type == MNativeMessage::Quit)
        {
            // Quit goes back into the queue for the message loop it is meant for, and pumping
            // stops here; going on would fetch the same Quit again without end. It is not counted.
            Post(message);
            break;
        }
        Dispatch(message);
        ++count;
    }
    return count;
}

// ---- the desktop ----

MWindowSystemHeadless::Window* MWindowSystemHeadless::FindWindow(MNativeHandle handle)
{
    // The pointer stays valid while other windows come and go, as map nodes don't move, but not
    // beyond the erasing of its own entry. Handle 0 finds nothing, because handles are numbered
    // from 0x100 upwards.
    auto it = windows.find(handle);
    return it == windows.end() ? nullptr : &it->second;
}

MWindowSystemHeadless::Window* MWindowSystemHeadless::FindWindow(MControlBase* win)
{
    // Goes through the control's window record, so the result is null for a control without a
    // record as well as for one whose handle is not in the map.
    MWindowRecord* record = MWindowRecord::Find(win);
    return record ? FindWindow(record->handle) : nullptr;
}

MNativeHandle MWindowSystemHeadless::CreateForeignWindow(const MRect& bounds, MNativeHandle parent, bool visible)
{
    const MNativeHandle handle = NewHandle();
    Window& window = windows[handle];
    window.parent = parent;
    window.bounds = bounds;
    window.foreign = true;
    window.visible = visible;
    return handle;
}

// Takes every child along, our own windows included, and posts ForeignDestroyed for each window
// erased, children before their parent.
void MWindowSystemHeadless::DestroyForeignWindow(MNativeHandle handle)
{
    // Children are gathered before any is destroyed: the recursion erases from the map, which
    // would invalidate the iterator of a loop still running over it.
    std::vector<MNativeHandle> children;
    for (const auto& [child, window] : windows)
        if (window.parent == handle)
            children.push_back(child);
    for (MNativeHandle child : children)
        DestroyForeignWindow(child);
    // An unknown handle posts nothing, so destroying a window twice reports it once.
    if (!windows.erase(handle))
        return;
    // Focus, capture and foreground must not keep a handle that is gone. They are simply cleared,
    // without KillFocus or CaptureChanged for the dead window.
    if (m_focus == handle)
        m_focus = 0;
    if (m_capture == handle)
        m_capture = 0;
    if (m_foreground == handle)
        m_foreground = 0;
    MNativeMessage gone;
    gone.type = MNativeMessage::ForeignDestroyed;
    gone.window = handle;
    Post(gone);
}

MRect MWindowSystemHeadless::ScreenRect(MNativeHandle handle)
{
    Window* window = FindWindow(handle);
    if (!window)
        return MRect{};
    MRect r = window->bounds;
    // Adds the origin of each ancestor up to the top-level window. A child at left 10 in a parent
    // at left 100 comes out at left 110, its width unchanged.
    for (Window* parent = FindWindow(window->parent); parent; parent = FindWindow(parent->parent))
        r = Offset(r, parent->bounds.left, parent->bounds.top);
    return r;
}

MNativeHandle MWindowSystemHeadless::NativeCreate(const MRect& bounds, bool taskbar, const MString& title)
{
    const MNativeHandle handle = NewHandle();
    Window& window = windows[handle];
    window.bounds = bounds;
    window.taskbar = taskbar;
    window.title = title;
    return handle;
}

// Unlike DestroyForeignWindow, this posts no message about the windows it removes.
void MWindowSystemHeadless::NativeDestroy(MNativeHandle handle)
{
    // Our own children go with it, as on a desktop.
    std::vector<MNativeHandle> children;
    // Collected first, as the recursion changes the map.
    for (const auto& [child, window] : windows)
        if (window.parent == handle && !window.foreign)
            children.push_back(child);
    for (MNativeHandle child : children)
        NativeDestroy(child);
    windows.erase(handle);
    if (m_focus == handle)
        m_focus = 0;
    if (m_capture == handle)
        m_capture = 0;
    if (m_foreground == handle)
        m_foreground = 0;
}

void MWindowSystemHeadless::NativeSetTransientFor(MNativeHandle handle, MNativeHandle owner)
{
    if (Window* window = FindWindow(handle))
        window->transientFor = owner;
}

void MWindowSystemHeadless::NativeSetDecorated(MNativeHandle handle, bool desktopFrame, bool)
{
    if (Window* window = FindWindow(handle))
        window->decorated = desktopFrame ? 1 : 0;
}

// Parent 0 makes the window top-level. The bounds are left as they are, so the same numbers are
// from then on measured from the new parent's origin.
bool MWindowSystemHeadless::NativeSetParent(MNativeHandle handle, MNativeHandle parent)
{
    Window* window = FindWindow(handle);
    if (!window || (parent && !FindWindow(parent)))
        return false;
    window->parent = parent;
    return true;
}

void MWindowSystemHeadless::NativeSetTitle(MNativeHandle handle, const MString& title)
{
    if (Window* window = FindWindow(handle))
        window->title = title;
}

void MWindowSystemHeadless::NativeMove(MNativeHandle handle, MPoint position)
{
    Window* window = FindWindow(handle);
    if (!window)
        return;
    // Shifts by the difference to the old corner, which keeps the size: from left 10 to position
    // 50 is a shift of 40. The position is in the parent's coordinates, as is the one in the Move
    // message.
    window->bounds = Offset(window->bounds, position.x - window->bounds.left, position.y - window->bounds.top);
    MNativeMessage moved;
    moved.type = MNativeMessage::Move;
    moved.window = handle;
    moved.x = position.x;
    moved.y = position.y;
    Post(moved);
}

void MWindowSystemHeadless::NativeResize(MNativeHandle handle, MSize size)
{
    Window* window = FindWindow(handle);
    if (!window || size.width <= 0 || size.height <= 0)
        return;
    // An unchanged size posts nothing; otherwise a Size handler that asks for the size it already
    // has would keep the queue filled for ever and Pump would not return.
    if (window->bounds.Width() == size.width && window->bounds.Height() == size.height)
        return;
    // Right and bottom are inclusive, hence the minus one: left 10 with width 100 gives right 109.
    window->bounds.right = window->bounds.left + size.width - 1;
    window->bounds.bottom = window->bounds.top + size.height - 1;
    MNativeMessage sized;
    sized.type = MNativeMessage::Size;
    sized.window = handle;
    sized.x = size.width;
    sized.y = size.height;
    Post(sized);
}

void MWindowSystemHeadless::NativeSetSizeLimits(MNativeHandle handle, MSize minimum, MSize maximum)
{
    if (Window* window = FindWindow(handle))
    {
        window->minimum = minimum;
        window->maximum = maximum;
    }
}

MRect MWindowSystemHeadless::NativeGetRect(MNativeHandle handle)
{
    return ScreenRect(handle);
}

// The size of the direct parent, or 0 by 0 when the window is top-level or unknown.
MSize MWindowSystemHeadless::NativeHostWindowSize(MNativeHandle handle)
{
    const Window* window = FindWindow(handle);
    const Window* parent = window && window->parent ? FindWindow(window->parent) : nullptr;
    return parent ? MSize{int32_t(parent->bounds.Width()), int32_t(parent->bounds.Height())} : MSize{0, 0};
}

void MWindowSystemHeadless::NativeSetVisible(MNativeHandle handle, bool visible)
{
    if (Window* window = FindWindow(handle))
        window->visible = visible;
}

bool MWindowSystemHeadless::NativeIsVisible(MNativeHandle handle)
{
    Window* window = FindWindow(handle);
    return window && window->visible;
}

void MWindowSystemHeadless::NativeSetMinimized(MNativeHandle handle, bool minimized)
{
    if (Window* window = FindWindow(handle))
        window->minimized = minimized;
}

bool MWindowSystemHeadless::NativeIsMinimized(MNativeHandle handle)
{
    Window* window = FindWindow(handle);
    return window && window->minimized;
}

void MWindowSystemHeadless::NativeRaise(MNativeHandle handle)
{
    // Climbs to the top-level ancestor, so raising a child brings its whole top-level window to
    // the foreground.
    MNativeHandle top = handle;
    for (Window* window = FindWindow(top); window && window->parent; window = FindWindow(top))
        top = window->parent;
    m_foreground = top;
}

void MWindowSystemHeadless::NativeFocus(MNativeHandle handle)
{
    // Focusing the focused window again is silent. An unknown handle, 0 included, is ignored too,
    // so focus can't be taken away through this call, only moved.
    if (m_focus == handle || !FindWindow(handle))
        return;
    const MNativeHandle old = m_focus;
    // Changed before the messages are posted, so handlers of both already find the new focus.
    // KillFocus is queued ahead of SetFocus and names the gaining window in other.
    m_focus = handle;
    if (old)
    {
        MNativeMessage lost;
        lost.type = MNativeMessage::KillFocus;
        lost.window = old;
        lost.other = handle;
        Post(lost);
    }
    MNativeMessage got;
    got.type = MNativeMessage::SetFocus;
    got.window = handle;
    Post(got);
}

MNativeHandle MWindowSystemHeadless::NativeForeground()
{
    return m_foreground;
}

// Handle 0 releases the capture. The window that loses it is told by CaptureChanged in either
// case, provided it still exists.
void MWindowSystemHeadless::NativeCapture(MNativeHandle handle)
{
    if (m_capture == handle)
        return;
    const MNativeHandle old = m_capture;
    m_capture = handle;
    if (old && FindWindow(old))
    {
        MNativeMessage lost;
        lost.type = MNativeMessage::CaptureChanged;
        lost.window = old;
        Post(lost);
    }
}

void MWindowSystemHeadless::NativePresent(MNativeHandle handle, const MBitmap& bitmap, const MRect& area)
{
    Window* window = FindWindow(handle);
    if (!window)
        return;
    const MSize size{int32_t(window->bounds.Width()), int32_t(window->bounds.Height())};
    // The front bitmap is resized only when a present finds it differing from the bounds, so after
    // a NativeResize it keeps the old size until then.
    if (window->front.GetWidth() != size.width || window->front.GetHeight() != size.height)
        window->front.SetSize(size);
    MRect dest = area;
    // Source and destination use the same coordinates: bitmap holds the whole window's picture and
    // only area is taken from it.
    window->front.CopyRect(dest, bitmap, MPoint{area.left, area.top});
    ++window->presents;
    window->lastPresent = area;
}

void MWindowSystemHeadless::NativeWarpPointer(MPoint screen)
{
    m_pointer = screen;
}

void MWindowSystemHeadless::NativeSetCursor(MNativeHandle handle, int32_t kind)
{
    if (Window* window = FindWindow(handle))
    {
        // A window has either a cursor kind or a cursor handle. Setting one resets the other, here
        // to 0 and in NativeSetCursorHandle to -1, so a test can tell which was set last.
        window->cursorKind = kind;
        window->cursorHandle = 0;
    }
}

uintptr_t MWindowSystemHeadless::NativeCreateCursor(int32_t width, int32_t height,
                                                    const std::vector<uint32_t>& colours,
                                                    const std::vector<uint8_t>& transparent, MPoint hotspot)
{
    // Numbering starts at 1, which leaves 0 to mean no cursor handle in a window.
    const uintptr_t handle = m_nextCursor++;
    cursors[handle] = Cursor{width, height, colours, transparent, hotspot};
    return handle;
}

void MWindowSystemHeadless::NativeDestroyCursor(uintptr_t cursor)
{
    cursors.erase(cursor);
}

void MWindowSystemHeadless::NativeSetCursorHandle(MNativeHandle handle, uintptr_t cursor)
{
    if (Window* window = FindWindow(handle))
    {
        window->cursorKind = -1;
        window->cursorHandle = cursor;
    }
}

MRect MWindowSystemHeadless::NativeWorkArea(const MPoint* point)
{
    return MMonitorWorkArea(monitors, point, workArea);
}

double MWindowSystemHeadless::NativeScreenDPI(const MPoint*)
{
    return screenDPI;
}

double MWindowSystemHeadless::NativeWindowDPI(MNativeHandle handle)
{
    Window* window = FindWindow(handle);
    return window ? window->dpi : 0.0;
}

// Never blocks and ignores the timeout. Messages here are posted straight to the queue, so there
// is nothing to fetch from outside; when asked to wait, it runs the idle hook once and lets the
// caller look again.
bool MWindowSystemHeadless::NativeFetch(bool wait, int64_t)
{
    if (!wait)
        return true;
    if (!idle)
        throw MException(MString(), MString("The headless message loop has nothing to wait for."));
    idle();
    return true;
}

MNativeHandle MWindowSystemHeadless::NativeFindHostMainWindow(MNativeHandle)
{
    // The tallest visible top-level window of the host; the first one among equals.
    MNativeHandle best = 0;
    int64_t bestHeight = 0;
    // The map runs in handle order and the comparison is strict, so among equals the window made
    // first wins: heights 600, 800, 800 give the second. Children and hidden windows don't count.
    for (const auto& [handle, window] : windows)
        if (window.foreign && !window.parent && window.visible && window.bounds.Height() > bestHeight)
        {
            best = handle;
            bestHeight = window.bounds.Height();
        }
    return best;
}

void MWindowSystemHeadless::NativeForwardKey(MNativeHandle target, const MNativeMessage& message)
{
    forwardedKeys.emplace_back(target, message);
}

void MWindowSystemHeadless::NativeAcceptFiles(MNativeHandle handle, bool accept)
{
    if (Window* window = FindWindow(handle))
        window->acceptsFiles = accept;
}

// ---- injected input ----

void MWindowSystemHeadless::PostInput(MNativeMessage message, MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    const MRect r = ScreenRect(record->handle);
    const MPoint screen{r.left + message.x, r.top + message.y};
    // The wheel is left out because InjectWheel gives no position: its 0, 0 would throw the
    // pointer into the window's corner.
    if (message.type == MNativeMessage::Mouse && message.kind != MInputEvent::Wheel)
        m_pointer = screen;
    message.window = record->handle;
    // A captured pointer talks to the capturing window.
    if (m_capture && m_capture != record->handle && message.type == MNativeMessage::Mouse)
    {
        // The position is converted by way of the screen. With win at left 100 and x 5 the screen
        // x is 105; a capturing window at left 40 then receives x 65.
        const MRect c = ScreenRect(m_capture);
        message.window = m_capture;
        message.x = screen.x - c.left;
        message.y = screen.y - c.top;
    }
    message.state = uint8_t(m_buttons | m_modifiers);
    Post(message);
}

void MWindowSystemHeadless::InjectMove(MControlBase* win, int32_t x, int32_t y)
{
    MNativeMessage message;
    message.type = MNativeMessage::Mouse;
    message.kind = MInputEvent::Move;
    message.x = x;
    message.y = y;
    PostInput(message, win);
}

// button is 0 for left, 1 for right and 2 for middle; it indexes the table below and must stay in
// that range.
void MWindowSystemHeadless::InjectButton(MControlBase* win, int32_t button, bool down, int32_t x, int32_t y)
{
    static const uint8_t kBits[3] = {MInputEvent::LeftButton, MInputEvent::RightButton, MInputEvent::MiddleButton};
    // The held buttons are updated before PostInput copies them into the message, so a press
    // reports its own button as down and a release reports it as up.
    if (down)
        m_buttons |= kBits[button];
    else
        m_buttons &= uint8_t(~kBits[button]);
    MNativeMessage message;
    message.type = MNativeMessage::Mouse;
    // A press uses the button number itself as the kind, a release counts on from LeftUp, so
    // button 1 sends LeftUp + 1.
    message.kind = down ? button : MInputEvent::LeftUp + button;
    message.x = x;
    message.y = y;
    PostInput(message, win);
}

void MWindowSystemHeadless::InjectWheel(MControlBase* win, int32_t delta)
{
    MNativeMessage message;
    message.type = MNativeMessage::Mouse;
    message.kind = MInputEvent::Wheel;
    message.delta = delta;
    PostInput(message, win);
}

// Keys go to the focused window whatever the pointer or the capture does, and are dropped when
// nothing has the focus.
void MWindowSystemHeadless::InjectKey(int32_t key, bool down)
{
    if (!m_focus)
        return;
    MNativeMessage message;
    message.type = down ? MNativeMessage::KeyDown : MNativeMessage::KeyUp;
    message.window = m_focus;
    message.key = key;
    message.state = uint8_t(m_buttons | m_modifiers);
    Post(message);
}

void MWindowSystemHeadless::InjectChar(char16_t character)
{
    if (!m_focus)
        return;
    MNativeMessage message;
    message.type = MNativeMessage::Char;
    message.window = m_focus;
    message.character = character;
    Post(message);
}

void MWindowSystemHeadless::InjectTouch(MControlBase* win, int32_t kind, int64_t id, int32_t x, int32_t y,
                                        uint32_t flags)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record)
        return;
    const MRect r = ScreenRect(record->handle);
    MNativeMessage message;
    message.type = MNativeMessage::Touch;
    message.window = record->handle;
    message.kind = kind;
    message.pointerId = id;
    message.pointerFlags = flags;
    // Touch messages carry screen pixels, unlike mouse messages with their client pixels. They
    // bypass PostInput, so neither the capture nor the pointer position plays a part.
    message.x = r.left + x;
    message.y = r.top + y;
    Post(message);
}

void MWindowSystemHeadless::InjectClose(MControlBase* win)
{
    MNativeMessage message;
    message.type = MNativeMessage::Close;
    PostInput(message, win);
}

void MWindowSystemHeadless::InjectFocus(MNativeHandle handle)
{
    NativeFocus(handle);
}

void MWindowSystemHeadless::InjectDropFiles(MControlBase* win, std::vector<MString> names)
{
    MNativeMessage message;
    message.type = MNativeMessage::DropFiles;
    message.files = std::make_shared<std::vector<MString>>(std::move(names));
    PostInput(message, win);
}

MRect MWindowSystemHeadless::InjectSizing(MControlBase* win, MRect proposed)
{
    ConstrainSizing(win, proposed);
    MWindowRecord* record = MWindowRecord::Find(win);
    // Only the size is applied. A drag of the left or top edge changes the returned rectangle's
    // origin but doesn't move the window.
    if (record)
        NativeResize(record->handle, MSize{int32_t(proposed.Width()), int32_t(proposed.Height())});
    return proposed;
}

void MWindowSystemHeadless::SetWindowDPI(MControlBase* win, double dpi)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    Window* window = record ? FindWindow(record->handle) : nullptr;
    if (!window)
        return;
    // Stored before the message is posted, so a DPIChanged handler that asks NativeWindowDPI gets
    // the new value.
    window->dpi = dpi;
    MNativeMessage message;
    message.type = MNativeMessage::DPIChanged;
    message.window = record->handle;
    Post(message);
}
