/*
 * Carries out window requests for controls: it finds the control's MWindowRecord, checks that it
 * has a native handle and calls the Native functions that do the system's part. The record sits in
 * the control's tag table and m_controls maps the handle back to the control; CreateWindow fills
 * both and DestroyNativeWindow clears both. Many requests hold an MMessageLoopCounter meanwhile,
 * which makes the calling thread the recorded loop owner. Windows opened from an editor inside a
 * host's window also remember the host's main window, so that they hide, show and stack with it.
 */
#include "windowing/system/MNativeWindowSystem.h"

#include "core/errors/MException.h"
#include "core/text/MStringArray.h"
#include "platform/MPlatformClock.h"
#include "platform/MPlatformProcess.h"
#include "platform/MPlatformTimers.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"
#include "windowing/framework/MControlBase.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/manager/MWindows.h"
#include "windowing/styles/MStyleBase.h"
#include "windowing/system/MCursorImage.h"
#include "windowing/system/MWindowRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

std::atomic<int32_t> MessagePumpPermission{1};
MControlBase* MNativeWindowSystem::MessageFilterWindow = nullptr;

uint64_t MNativeWindowSystem::Now()
{
    return uint64_t(MPlatformMilliseconds());
}

namespace
{
void ShowOutOfResources()
{
    MModule::ShowWarning(MString("Sorry, your system is out of resources.\n\nInformation: Could not create a window."));
}

// Catches at a handler's edge: an MException quietly, anything else to the trace hook.
template <typename Body> void Guarded(const char* where, Body&& body)
{
    try
    {
        body();
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException(where);
    }
}
} // namespace

// ---- message-loop counter ----

MNativeWindowSystem::MMessageLoopCounter::MMessageLoopCounter(MNativeWindowSystem& system, bool checkOnly)
    : m_system(system), m_checkOnly(checkOnly)
{
    // Counting instances nest, and the thread that entered last is the owner. A check-only
    // instance changes nothing and throws when another thread owns a running loop; on the owner's
    // thread, or with the count at 0, it passes.
    const uint64_t thread = MPlatformThreadId();
    MLockGuard lock(system.m_loopLock);
    if (!checkOnly)
    {
        ++system.m_loopCount;
        system.m_loopOwner = thread;
    }
    else if (system.m_loopOwner != thread && system.m_loopCount > 0)
        throw MException(MString(), MString("MessageLoopCounter not available."));
}

MNativeWindowSystem::MMessageLoopCounter::~MMessageLoopCounter()
{
    // A check-only instance did not raise the count, so it must not lower it. The owner stays
    // recorded when the count falls back to 0, which is why the constructor's check tests the
    // count as well.
    if (m_checkOnly)
        return;
    MLockGuard lock(m_system.m_loopLock);
    --m_system.m_loopCount;
}

// ---- construction ----

MNativeWindowSystem::MNativeWindowSystem() = default;

MNativeWindowSystem::~MNativeWindowSystem()
{
    // The cursors are not deleted here, only cut loose: one that outlives this object no longer
    // points back at it.
    for (MSystemCursor* cursor : m_cursors)
        cursor->owner = nullptr;
    if (m_overflowCursor)
        m_overflowCursor->owner = nullptr;
}

void MNativeWindowSystem::GetClassInfo(MWindowSystemInfo& info)
{
    info.description = "Native window-system";
}

void MNativeWindowSystem::Init(MWindows* manager)
{
    m_manager = manager;
    // The thread that calls Init becomes the GUI thread. OnGUIThread compares with it, and Show
    // posts a message instead of acting when it runs on another one.
    m_guiThread = MPlatformThreadId();
    m_initialised = true;
    if (!MGUIOptions::hdpi.load())
        return;
    const double dpi = NativeScreenDPI(nullptr);
    // 96 DPI is scale 1, and lower values do not shrink anything: 144 gives 1.5, 72 gives 1.0.
    // With the hdpi option off, or without an answer from the screen, m_systemScale keeps the
    // value it had.
    if (dpi > 0.0)
        m_systemScale = std::max(1.0, dpi / 96.0);
}

bool MNativeWindowSystem::OnGUIThread() const
{
    return MPlatformThreadId() == m_guiThread;
}

bool MNativeWindowSystem::PerWindowScaling() const
{
    // Every X11 client sees the desktop's scale, so the process counts as DPI aware.
    return MGUIOptions::hdpi.load();
}

MRect MNativeWindowSystem::GetWorkAreaAt(const MPoint* point)
{
    return NativeWorkArea(point);
}

MRect MNativeWindowSystem::GetWorkArea(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return NativeWorkArea(nullptr);
    const MRect r = NativeGetRect(record->handle);
    // The window's centre decides its monitor, so one that straddles two counts for the side with
    // its middle: from 1800 to 2199 the centre is 1999. The sum is formed in 64 bits because two
    // int32 edges may exceed 32.
    const MPoint centre{int32_t((int64_t(r.left) + r.right) / 2), int32_t((int64_t(r.top) + r.bottom) / 2)};
    return NativeWorkArea(&centre);
}

MSize MNativeWindowSystem::GetHostFrame(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    return record && record->handle ? NativeHostFrame(record->handle) : MSize{0, 0};
}

MSize MNativeWindowSystem::GetHostWindowSize(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    return record && record->handle ? NativeHostWindowSize(record->handle) : MSize{0, 0};
}

void MNativeWindowSystem::EnableInput(bool mouse, bool keyboard)
{
    m_mouseInput = mouse;
    m_keyboardInput = keyboard;
}

// ---- DPI ----

double MNativeWindowSystem::GetDPIScale(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    // The record's own scale counts only while per-window scaling is on; otherwise, or without a
    // record, the answer is the system scale.
    return PerWindowScaling() && record ? record->dpiScale : m_systemScale;
}

void MNativeWindowSystem::CheckDPI(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!PerWindowScaling() || !record || !record->handle)
        return;
    double scale = m_systemScale;
    const double windowDPI = NativeWindowDPI(record->handle);
    // The window's own DPI is taken as it is, so 72 gives 0.75, while the screen's value below is
    // held at 1.0 or more. When neither is known, the system scale remains.
    if (windowDPI > 0.0)
        scale = windowDPI / 96.0;
    else
    {
        const MRect r = NativeGetRect(record->handle);
        const MPoint centre{int32_t((int64_t(r.left) + r.right) / 2), int32_t((int64_t(r.top) + r.bottom) / 2)};
        // An empty rectangle has no meaningful centre, so the screen is then asked without a
        // point, as in Init.
        const double dpi = NativeScreenDPI(r.IsEmpty() ? nullptr : &centre);
        if (dpi > 0.0)
            scale = std::max(1.0, dpi / 96.0);
    }
    const double old = record->dpiScale;
    // Differences of mere rounding raise no event. The record is updated before OnDPIChanged, so a
    // handler that asks GetDPIScale gets the new value, and one that moves or sizes the window,
    // which leads back here, does not set off the same change again.
    if (std::fabs(scale - old) >= 1e-10)
    {
        record->dpiScale = scale;
        win->OnDPIChanged(old, scale);
    }
}

// ---- creation and destruction ----

void MNativeWindowSystem::CreateWindow(MControlBase* win, const MString& title, bool taskbar,
                                       const MPoint& position, const MSize& size, bool embedded)
{
    auto* record = new MWindowRecord();
    // Once inserted, the record is owned by the control's tag table and must not be deleted by
    // hand; DestroyNativeWindow removes it through the table.
    if (win->tags.InsertOwned(MWindowRecord::kTag, record) < 0)
    {
        // Every entry of the control's table is taken: no window rather than a lost record.
        delete record;
        ShowOutOfResources();
        return;
    }
    record->embedded = embedded;
    record->dpiScale = m_systemScale;
    const MPoint origin = embedded ? MPoint{} : position;
    // Right and bottom are inclusive: a width of 200 at x = 10 gives right 209. An embedded window
    // ignores the position and starts at (0, 0).
    const MRect bounds{origin.x, origin.y, origin.x + size.width - 1, origin.y + size.height - 1};
    const MNativeHandle handle = NativeCreate(bounds, taskbar, title);
    // On failure the record stays in the table with a zero handle, which the other methods take as
    // having no window.
    if (!handle)
    {
        ShowOutOfResources();
        return;
    }
    record->handle = handle;
    m_controls[handle] = win;
    if (win->Has(MControlBase::MenuWindow))
    {
        // Before it is first placed: a window manager would otherwise handle its moves.
        NativeSetMenu(handle);
        record->menu = true;
    }
    // Only a top-level window with a caption gets here, and only where the desktop draws frames.
    // One that draws its own caption passes false for the decoration, so that it does not get a
    // second one.
    if (!embedded && (win->Has(MControlBase::DrawnCaption) || win->Has(MControlBase::DesktopCaption)) &&
        NativeDesktopDecorates())
        NativeSetDecorated(handle, win->Has(MControlBase::DesktopCaption),
                           win->Has(MControlBase::HResizable) || win->Has(MControlBase::VResizable));
    ApplySizeLimits(win, record, size);
    if (MGUIOptions::enable.load() == 0)
        return;
    if (MWindowRendererFactory factory = MGetWindowRendererFactory())
    {
        MString error;
        record->renderer.reset(factory(*this, handle, error));
        // Null without a reason: the factory chose the software drawer for this window.
        if (!record->renderer && !error.IsEmpty())
        {
            // The option is shared by all windows: those created later return before the factory
            // is asked, so the warning is not repeated for each. This window stays usable without
            // a renderer.
            MGUIOptions::enable = 0;
            MString text("Sorry, your system is out of GPU resources. The software will switch to CPU emulated "
                         "mode. Please consider buying a modern graphics card. If this occurs commonly, use "
                         "software settings to disable GPU acceleration permanently.\n\nInformation: ");
            text.Append(error);
            MModule::ShowWarning(text);
        }
    }
}

void MNativeWindowSystem::DestroyNativeWindow(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record)
        return;
    // The order counts. The renderer was made for the native handle and goes while that still
    // exists; the map entry goes before NativeDestroy, so that a lookup during destruction finds
    // no control; the record goes last, as the rest is reached through it.
    record->renderer.reset();
    const MNativeHandle handle = record->handle;
    if (handle)
    {
        m_controls.erase(handle);
        // Press state must not keep a dead handle, which would match a later window given the same
        // number.
        if (m_pressWindow == handle)
            m_pressWindow = 0;
        for (MNativeHandle& pressed : m_pressedIn)
            if (pressed == handle)
                pressed = 0;
        MMessageLoopCounter scope(*this, false);
        NativeDestroy(handle);
    }
    win->tags.Remove(MWindowRecord::kTag);
}

MControlBase* MNativeWindowSystem::FindControl(MNativeHandle handle) const
{
    auto it = m_controls.find(handle);
    return it == m_controls.end() ? nullptr : it->second;
}

// ---- owner, host and geometry ----

void MNativeWindowSystem::SetOwnerWindow(MControlBase* win, MControlBase* owner, bool nativeChild)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    // An owner that is not native counts as none, and both branches below then pass 0 as the
    // handle.
    MWindowRecord* ownerRecord = owner && owner->IsNative() ? MWindowRecord::Find(owner) : nullptr;
    if (!nativeChild)
    {
        // A dialog of the owner's top-level window: for an editor in a host's window that is
        // the host's window, so the desktop keeps the box above it.
        MNativeHandle top = 0;
        // Links from an earlier owner are cleared first, so that a new owner without a host, or no
        // owner at all, leaves none of them behind.
        record->followsHost = 0;
        record->followsThrough = 0;
        record->dialogOfHost = false;
        if (ownerRecord && ownerRecord->handle)
        {
            top = ownerRecord->handle;
            if (ownerRecord->hostWindow)
            {
                // Asked afresh for each new window: the host may have moved its window since.
                RefreshHost(*ownerRecord);
                // True only for a window attached directly to the host's window, which RefreshHost
                // must attach anew when that changes. A dialog of such a dialog has its owner's
                // handle as top and keeps false here, though it inherits followsHost below. While
                // no host window is known, top stays the editor's own handle.
                record->dialogOfHost = ownerRecord->followsHost != 0;
                if (record->dialogOfHost)
                    top = ownerRecord->followsHost;
            }
            // A dialog of a dialog belongs to the same host window.
            record->followsHost = ownerRecord->followsHost;
            record->followsThrough = ownerRecord->followsThrough;
        }
        NativeSetTransientFor(record->handle, top);
        return;
    }
    NativeSetParent(record->handle, ownerRecord ? ownerRecord->handle : 0);
    CheckDPI(win);
}

void MNativeWindowSystem::SetHostWindow(MControlBase* win, MNativeHandle host)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    // The parent is set before the search below, which gets only this window's handle to start
    // from and so needs it to sit inside the host already.
    NativeSetParent(record->handle, host);
    record->hostWindow = host;
    // Watched from now on: the editor's own windows hide and show with the host's window.
    record->followsHost = host ? NativeFindHostMainWindow(record->handle) : 0;
    // The editor names itself here. Windows opened from it copy this handle, and by it Show and
    // RefreshHost trace them back to the editor. A zero host clears both links.
    record->followsThrough = host ? record->handle : 0;
    CheckDPI(win);
}

MNativeHandle MNativeWindowSystem::GetNativeHandle(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    return record ? record->handle : 0;
}

bool MNativeWindowSystem::IsVisible(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    return record && record->handle && NativeIsVisible(record->handle);
}

void MNativeWindowSystem::UpdateTitle(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (record && record->handle)
        NativeSetTitle(record->handle, win->caption);
}

void MNativeWindowSystem::SetPosition(MControlBase* win, const MPoint& position)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    NativeMove(record->handle, position);
    win->position = position;
    // The move may have taken the window to a monitor with another DPI.
    CheckDPI(win);
}

void MNativeWindowSystem::SetBounds(MControlBase* win, const MRect& bounds)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle || bounds.IsEmpty())
        return;
    // In a direction the user cannot size, the limits still hold the previous size, so they are
    // renewed before the resize. An embedded window is resized but not moved.
    ApplySizeLimits(win, record, MSize{int32_t(bounds.Width()), int32_t(bounds.Height())});
    NativeSetBounds(record->handle, bounds, !record->embedded);
    CheckDPI(win);
}

void MNativeWindowSystem::NativeSetBounds(MNativeHandle window, const MRect& bounds, bool move)
{
    if (move)
        NativeMove(window, MPoint{bounds.left, bounds.top});
    NativeResize(window, MSize{int32_t(bounds.Width()), int32_t(bounds.Height())});
}

MRect MNativeWindowSystem::GetBounds(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    return record && record->handle ? NativeGetRect(record->handle) : MRect{};
}

void MNativeWindowSystem::ConstrainSizing(MControlBase* win, MRect& proposed)
{
    const int32_t minW = win->minimalSize.width;
    const int32_t minH = win->minimalSize.height;
    // Where the window is not resizable the maximum equals the minimum, so the proposed size is
    // overridden. Raising the maximum to at least the minimum keeps the bounds in the order
    // std::clamp requires.
    const int32_t maxW = win->Has(MControlBase::HResizable) ? std::max(minW, win->maximalSize.width) : minW;
    const int32_t maxH = win->Has(MControlBase::VResizable) ? std::max(minH, win->maximalSize.height) : minH;
    const int64_t width = std::clamp(proposed.Width(), int64_t(minW), int64_t(maxW));
    const int64_t height = std::clamp(proposed.Height(), int64_t(minH), int64_t(maxH));
    // Left and top stay put and the far edges give way: with left 10 and a width clamped to 200,
    // right becomes 209.
    proposed.right = int32_t(proposed.left + width - 1);
    proposed.bottom = int32_t(proposed.top + height - 1);
}

void MNativeWindowSystem::ApplySizeLimits(MControlBase* win, MWindowRecord* record, MSize size)
{
    if (record->embedded || !record->handle)
        return;
    // The limits are found by passing a rectangle of 1 pixel and one of 32767 pixels a side
    // through ConstrainSizing, so the desktop is told the same limits that ConstrainSizing
    // applies. A resizable width with minimum 300 and maximum 800 yields just those two.
    MRect smallest{0, 0, 0, 0};
    MRect largest{0, 0, 32766, 32766};
    ConstrainSizing(win, smallest);
    ConstrainSizing(win, largest);
    MSize minimum{int32_t(smallest.Width()), int32_t(smallest.Height())};
    MSize maximum{int32_t(largest.Width()), int32_t(largest.Height())};
    // A direction the user cannot size keeps the size the window has: the desktop lays the
    // window out by these limits (a box wider than its minimum would be cut to it).
    if (!win->Has(MControlBase::HResizable) && size.width > 0)
        minimum.width = maximum.width = size.width;
    if (!win->Has(MControlBase::VResizable) && size.height > 0)
        minimum.height = maximum.height = size.height;
    NativeSetSizeLimits(record->handle, minimum, maximum);
}

void MNativeWindowSystem::Maximize(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle || record->maximized)
        return;
    record->maximized = true;
    // Taken before the move, for Restore to go back to. The early return for a window already
    // maximized keeps a second call from overwriting it with the maximized bounds.
    record->savedRect = NativeGetRect(record->handle);
    // The work area is looked up by where the window stands now, so this too must come before the
    // move.
    const MRect area = GetWorkArea(win->GetWindow());
    NativeMove(record->handle, MPoint{area.left, area.top});
    NativeResize(record->handle, MSize{int32_t(area.Width()), int32_t(area.Height())});
}

void MNativeWindowSystem::Restore(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    if (NativeIsMinimized(record->handle))
    {
        NativeSetMinimized(record->handle, false);
        record->maximized = false;
    }
    else if (record->maximized)
    {
        record->maximized = false;
        const MRect saved = record->savedRect;
        if (!saved.IsEmpty())
        {
            NativeMove(record->handle, MPoint{saved.left, saved.top});
            NativeResize(record->handle, MSize{int32_t(saved.Width()), int32_t(saved.Height())});
        }
    }
}

void MNativeWindowSystem::Minimize(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (record && record->handle)
        NativeSetMinimized(record->handle, true);
}

bool MNativeWindowSystem::IsMaximized(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    return record && record->handle && record->maximized;
}

bool MNativeWindowSystem::IsMinimized(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    return record && record->handle && NativeIsMinimized(record->handle);
}

// ---- showing and focus ----

void MNativeWindowSystem::Show(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    // Off the GUI thread the call only posts the handle and returns, so the window may still be
    // hidden when the caller goes on.
    if (!OnGUIThread())
    {
        MNativeMessage message;
        message.type = MNativeMessage::ShowWindow;
        message.window = record->handle;
        Post(message);
        return;
    }
    MMessageLoopCounter scope(*this, false);
    if (!NativeIsVisible(record->handle))
    {
        // Only a window about to appear takes this snapshot of held keys; Show on a visible one
        // leaves its key state alone.
        TakeKeyTail(*record);
        if (win->Has(MControlBase::MenuWindow) && !record->menu)
        {
            NativeSetMenu(record->handle);
            record->menu = true;
        }
    }
    // The host's window is looked up again as a window opens; hidden, the window shows when
    // it does.
    if (record->followsThrough && record->followsThrough != record->handle)
        if (MWindowRecord* embedded = MWindowRecord::Find(FindControl(record->followsThrough)))
            RefreshHost(*embedded);
    // While the host is in m_hiddenHosts only this flag is set, and FollowHost shows the window
    // when the host returns. It is worked out after RefreshHost, which can change both followsHost
    // and the list.
    record->hiddenWithHost = record->followsHost && !record->embedded &&
                             std::find(m_hiddenHosts.begin(), m_hiddenHosts.end(), record->followsHost) !=
                                 m_hiddenHosts.end();
    if (!record->hiddenWithHost)
        NativeSetVisible(record->handle, true);
}

void MNativeWindowSystem::FollowHost(MNativeHandle host, bool shown)
{
    // Removed in either case before it may be added, so repeated hide notices leave a single
    // entry.
    std::erase(m_hiddenHosts, host);
    if (!shown)
        m_hiddenHosts.push_back(host);
    std::vector<MNativeHandle> back;
    for (const auto& [handle, control] : m_controls)
    {
        MWindowRecord* record = MWindowRecord::Find(control);
        if (!record || record->followsHost != host || record->embedded)
            continue;
        // Only windows that were held back with the host return. One closed through Hide has its
        // flag cleared and stays hidden.
        if (shown && record->hiddenWithHost)
        {
            record->hiddenWithHost = false;
            NativeSetVisible(handle, true);
            back.push_back(handle);
        }
        else if (!shown && NativeIsVisible(handle))
        {
            if (control->Has(MControlBase::MenuWindow))
            {
                // A menu closes, as when a click goes elsewhere; a question waits for the host.
                MNativeMessage close;
                close.type = MNativeMessage::Close;
                close.window = handle;
                // Posted rather than done here, because destroying the window would erase its
                // entry from m_controls while the loop walks over it.
                Post(close);
                continue;
            }
            record->hiddenWithHost = true;
            NativeSetVisible(handle, false);
        }
    }
    // A host that shows its window again raises it too: ours go back above it as they were.
    if (!back.empty())
        NativeRestack(back);
}

void MNativeWindowSystem::RefreshHost(MWindowRecord& embedded)
{
    if (!embedded.hostWindow || !embedded.handle)
        return;
    const MNativeHandle found = NativeFindHostMainWindow(embedded.handle);
    // A search that finds nothing keeps the host known so far, and an unchanged host needs no
    // work.
    if (!found || found == embedded.followsHost)
        return;
    // Keys the editor leaves go to the host's window found next.
    m_hostMainWindow = 0;
    for (const auto& [handle, control] : m_controls)
    {
        MWindowRecord* record = MWindowRecord::Find(control);
        if (!record || record->followsThrough != embedded.handle)
            continue;
        // The loop reaches the editor too, since its followsThrough is its own handle. Nested
        // dialogs get the new host but no new transient link, as they hang on their owner's
        // window.
        record->followsHost = found;
        if (record->dialogOfHost)
            NativeSetTransientFor(handle, found);
    }
    // Brings the windows in line with the new host's present state at once: hidden if it is
    // hidden, otherwise those held back are shown. FollowHost selects by followsHost, so the loop
    // above must have run.
    FollowHost(found, NativeIsForeignShown(found));
}

void MNativeWindowSystem::Hide(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    // Cleared so that the host's return does not bring back a window hidden by request.
    record->hiddenWithHost = false;
    NativeSetVisible(record->handle, false);
    if (m_manager)
    {
        // Sets the manager's input block to the next 100 ms: hidden at 5000, it runs from 5000 to
        // 5100. A later Hide replaces the span.
        const uint64_t now = Now();
        m_manager->inputBlockStart = now;
        m_manager->inputBlockEnd = now + 100;
    }
}

void MNativeWindowSystem::TakeKeyTail(MWindowRecord& record)
{
    // Copies the keys down at this moment and forgets earlier releases, so the record can tell
    // keys held over from before from those pressed later. Show uses it for a window about to
    // appear, ReturnInput for one that is given input again.
    record.keysHeldAtShow = m_keysDown;
    record.keysReleasedSinceShow.clear();
}

void MNativeWindowSystem::ReturnInput(MControlBase* win)
{
    if (MWindowRecord* record = MWindowRecord::Find(win))
        TakeKeyTail(*record);
}

void MNativeWindowSystem::Activate(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    NativeCapture(0);
    // For an editor inside a host, the window raised is the one handed to SetHostWindow, not the
    // editor's own.
    NativeRaise(record->hostWindow ? record->hostWindow : record->handle);
    // An embedded window takes the focus only when plugin keyboard input is enabled; otherwise it
    // is raised and the focus is left where it was. Other windows take it regardless of that
    // option.
    if (!(win->Has(MControlBase::Embedded) && !MGUIOptions::enablePluginKeyboardInput.load()))
        NativeFocus(record->handle);
}

MControlBase* MNativeWindowSystem::GetForegroundControl()
{
    // Null when the foreground window is not one of ours, since its handle is not in m_controls.
    return FindControl(NativeForeground());
}

void MNativeWindowSystem::CaptureMouse(MControlBase* win, bool capture)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    // Capturing needs a live handle and otherwise changes nothing. Releasing needs none and does
    // not ask which window holds the capture, so it also works for a control whose window is
    // already gone.
    if (capture)
    {
        if (record && record->handle)
            NativeCapture(record->handle);
    }
    else
        NativeCapture(0);
}
