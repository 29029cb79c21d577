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

namespace
{
uint64_t Now()
{
    return uint64_t(MPlatformMilliseconds());
}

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
    if (m_checkOnly)
        return;
    MLockGuard lock(m_system.m_loopLock);
    --m_system.m_loopCount;
}

// ---- construction ----

MNativeWindowSystem::MNativeWindowSystem() = default;

MNativeWindowSystem::~MNativeWindowSystem()
{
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
    m_guiThread = MPlatformThreadId();
    m_initialised = true;
    if (!MGUIOptions::hdpi.load())
        return;
    const double dpi = NativeScreenDPI(nullptr);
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
    const MPoint centre{int32_t((int64_t(r.left) + r.right) / 2), int32_t((int64_t(r.top) + r.bottom) / 2)};
    return NativeWorkArea(&centre);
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
    return PerWindowScaling() && record ? record->dpiScale : m_systemScale;
}

void MNativeWindowSystem::CheckDPI(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!PerWindowScaling() || !record || !record->handle)
        return;
    double scale = m_systemScale;
    const double windowDPI = NativeWindowDPI(record->handle);
    if (windowDPI > 0.0)
        scale = windowDPI / 96.0;
    else
    {
        const MRect r = NativeGetRect(record->handle);
        const MPoint centre{int32_t((int64_t(r.left) + r.right) / 2), int32_t((int64_t(r.top) + r.bottom) / 2)};
        const double dpi = NativeScreenDPI(r.IsEmpty() ? nullptr : &centre);
        if (dpi > 0.0)
            scale = std::max(1.0, dpi / 96.0);
    }
    const double old = record->dpiScale;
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
    const MRect bounds{origin.x, origin.y, origin.x + size.width - 1, origin.y + size.height - 1};
    const MNativeHandle handle = NativeCreate(bounds, taskbar, title);
    if (!handle)
    {
        ShowOutOfResources();
        return;
    }
    record->handle = handle;
    m_controls[handle] = win;
    ApplySizeLimits(win, record);
    if (MGUIOptions::enable.load() == 0)
        return;
    if (MWindowRendererFactory factory = MGetWindowRendererFactory())
    {
        MString error;
        record->renderer.reset(factory(*this, handle, error));
        // Null without a reason: the factory chose the software drawer for this window.
        if (!record->renderer && !error.IsEmpty())
        {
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
    record->renderer.reset();
    const MNativeHandle handle = record->handle;
    if (handle)
    {
        m_controls.erase(handle);
        if (m_pressWindow == handle)
            m_pressWindow = 0;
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
    if (!nativeChild)
        return;
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    MWindowRecord* ownerRecord = owner && owner->IsNative() ? MWindowRecord::Find(owner) : nullptr;
    NativeSetParent(record->handle, ownerRecord ? ownerRecord->handle : 0);
    CheckDPI(win);
}

void MNativeWindowSystem::SetHostWindow(MControlBase* win, MNativeHandle host)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    NativeSetParent(record->handle, host);
    record->hostWindow = host;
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
    CheckDPI(win);
}

void MNativeWindowSystem::SetBounds(MControlBase* win, const MRect& bounds)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle || bounds.IsEmpty())
        return;
    ApplySizeLimits(win, record);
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
    const int32_t maxW = win->Has(MControlBase::HResizable) ? std::max(minW, win->maximalSize.width) : minW;
    const int32_t maxH = win->Has(MControlBase::VResizable) ? std::max(minH, win->maximalSize.height) : minH;
    const int64_t width = std::clamp(proposed.Width(), int64_t(minW), int64_t(maxW));
    const int64_t height = std::clamp(proposed.Height(), int64_t(minH), int64_t(maxH));
    proposed.right = int32_t(proposed.left + width - 1);
    proposed.bottom = int32_t(proposed.top + height - 1);
}

void MNativeWindowSystem::ApplySizeLimits(MControlBase* win, MWindowRecord* record)
{
    if (record->embedded || !record->handle)
        return;
    MRect smallest{0, 0, 0, 0};
    MRect largest{0, 0, 32766, 32766};
    ConstrainSizing(win, smallest);
    ConstrainSizing(win, largest);
    NativeSetSizeLimits(record->handle, MSize{int32_t(smallest.Width()), int32_t(smallest.Height())},
                        MSize{int32_t(largest.Width()), int32_t(largest.Height())});
}

void MNativeWindowSystem::Maximize(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle || record->maximized)
        return;
    record->maximized = true;
    record->savedRect = NativeGetRect(record->handle);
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
    if (!OnGUIThread())
    {
        MNativeMessage message;
        message.type = MNativeMessage::ShowWindow;
        message.window = record->handle;
        Post(message);
        return;
    }
    MMessageLoopCounter scope(*this, false);
    NativeSetVisible(record->handle, true);
}

void MNativeWindowSystem::Hide(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    NativeSetVisible(record->handle, false);
    if (m_manager)
    {
        const uint64_t now = Now();
        m_manager->inputBlockStart = now;
        m_manager->inputBlockEnd = now + 100;
    }
}

void MNativeWindowSystem::Activate(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    NativeCapture(0);
    NativeRaise(record->hostWindow ? record->hostWindow : record->handle);
    if (!(win->Has(MControlBase::Embedded) && !MGUIOptions::enablePluginKeyboardInput.load()))
        NativeFocus(record->handle);
}

MControlBase* MNativeWindowSystem::GetForegroundControl()
{
    return FindControl(NativeForeground());
}

void MNativeWindowSystem::CaptureMouse(MControlBase* win, bool capture)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (capture)
    {
        if (record && record->handle)
            NativeCapture(record->handle);
    }
    else
        NativeCapture(0);
}

// ---- the queue ----

void MNativeWindowSystem::Post(const MNativeMessage& message)
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.push_back(message);
        if (!m_queue.back().time)
            m_queue.back().time = Now();
    }
    NativeWake();
}

bool MNativeWindowSystem::TakeQueued(MNativeMessage& message)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_queue.empty())
        return false;
    message = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

bool MNativeWindowSystem::MakePaintMessage(MNativeMessage& message)
{
    for (const auto& [handle, control] : m_controls)
    {
        // A window held back by the message filter keeps its area for later: its paint would
        // be dropped, and made again and again ahead of the filter window's own.
        if (MessageFilterWindow && MessageFilterWindow != control)
            continue;
        MWindowRecord* record = MWindowRecord::Find(control);
        if (record && !record->updateRect.IsEmpty() && NativeIsVisible(handle))
        {
            message = MNativeMessage{};
            message.type = MNativeMessage::Paint;
            message.window = handle;
            message.time = Now();
            return true;
        }
    }
    return false;
}

bool MNativeWindowSystem::GetMessage(MNativeMessage& message, bool wait)
{
    for (;;)
    {
        if (TakeQueued(message))
            return true;
        NativeFetch(false, 0);
        if (TakeQueued(message))
            return true;
        if (MakePaintMessage(message))
            return true;
        if (MPlatformTimers* timers = MTimer::GetQueue(); timers && timers->TimeToNext() == 0)
        {
            message = MNativeMessage{};
            message.type = MNativeMessage::Timer;
            message.time = Now();
            return true;
        }
        if (!wait)
            return false;
        MPlatformTimers* timers = MTimer::GetQueue();
        if (!NativeFetch(true, timers ? timers->TimeToNext() : -1))
            return false;
    }
}

void MNativeWindowSystem::Dispatch(const MNativeMessage& message)
{
    if (message.type == MNativeMessage::Timer)
    {
        MTimer::DispatchAll();
        return;
    }
    if (message.type == MNativeMessage::ForeignDestroyed)
    {
        // The host's main window went: its number may soon name another window.
        if (message.window == m_hostMainWindow)
            m_hostMainWindow = 0;
        return;
    }
    if (message.window)
        WindowProc(message);
}

int32_t MNativeWindowSystem::ProcessPendingMessages()
{
    if (MessagePumpPermission.load() == 0)
        return 0;
    MMessageLoopCounter scope(*this, false);
    int32_t count = 0;
    int32_t run = 0;
    MNativeMessage message;
    while (count < 1024 && GetMessage(message, false))
    {
        if (message.type == MNativeMessage::Quit)
        {
            // Left for the loop that owns it.
            Post(message);
            break;
        }
        Dispatch(message);
        ++count;
        if (message.type == MNativeMessage::Paint || message.type == MNativeMessage::Timer)
        {
            if (run == 10)
                break;
            ++run;
        }
        else
            run = 0;
    }
    return count;
}

void MNativeWindowSystem::RunModalLoop(MControlBase* win)
{
    m_modalLoopStart = Now();
    {
        // An earlier run that ended on its result left its wake-up behind; it must not end
        // this one.
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                     [win](const MNativeMessage& m) {
                                         return m.type == MNativeMessage::EndModal && m.control == win;
                                     }),
                      m_queue.end());
    }
    MNativeMessage message;
    while (win->modalResult == 0)
    {
        if (!GetMessage(message, true))
            break;
        if (message.type == MNativeMessage::Quit)
        {
            // The quit belongs to the loop outside: hand it on.
            Post(message);
            break;
        }
        if (message.type == MNativeMessage::EndModal && message.control == win)
            break;
        Dispatch(message);
    }
}

void MNativeWindowSystem::EndModalLoop(MControlBase* win, int32_t result)
{
    if (win->modalResult != 0)
        return;
    win->modalResult = result;
    MWindowRecord* record = MWindowRecord::Find(win);
    MNativeMessage message;
    message.type = MNativeMessage::EndModal;
    message.window = record ? record->handle : 0;
    message.control = win;
    Post(message);
}

void MNativeWindowSystem::RunMessageLoop()
{
    MMessageLoopCounter scope(*this, false);
    MNativeMessage message;
    while (GetMessage(message, true) && message.type != MNativeMessage::Quit)
        Dispatch(message);
}

void MNativeWindowSystem::QuitMessageLoop()
{
    MNativeMessage message;
    message.type = MNativeMessage::Quit;
    Post(message);
}

// ---- painting ----

void MNativeWindowSystem::InvalidateWindowRect(MControlBase* control, const MRect* rect)
{
    MControlBase* win = control->GetWindow();
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    const MSize size = win->GetCurrentSize();
    const MRect whole{0, 0, size.width - 1, size.height - 1};
    const MRect area = rect ? MIntersectRect(*rect, whole) : whole;
    if (!area.IsEmpty())
        record->updateRect = MUnionRect(record->updateRect, MWindows::manualMode != 0 ? whole : area);
}

void MNativeWindowSystem::UpdateNow(MControlBase* control)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(control->GetWindow());
    if (!record || !record->handle || record->updateRect.IsEmpty())
        return;
    MNativeMessage message;
    message.type = MNativeMessage::Paint;
    message.window = record->handle;
    WindowProc(message);
}

void MNativeWindowSystem::Paint(MControlBase* win, MRect paintRect)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || paintRect.IsEmpty())
        return;
    const MSize size = win->GetCurrentSize();
    if (record->renderer)
    {
        record->renderer->BeginFrame(size.width, size.height, 1.0, 1.0);
        // Nothing of the last frame survives (no framebuffer, or a new one): paint everything.
        if (win->Has(MControlBase::WholeRepaint))
        {
            win->InvalidateWindow();
            // Painted now: left pending, it would ask for the next frame and the next.
            win->dirtyRect = MRect{};
        }
        win->PerformPaintDispatch();
        record->renderer->EndFrame();
        return;
    }
    if (record->backBitmap.GetWidth() != size.width || record->backBitmap.GetHeight() != size.height)
    {
        record->backBitmap.SetSize(size);
        win->InvalidateWindow();
        paintRect = MRect{0, 0, size.width - 1, size.height - 1};
    }
    win->PerformPaintDispatch();
    NativePresent(record->handle, record->backBitmap,
                  MIntersectRect(paintRect, MRect{0, 0, size.width - 1, size.height - 1}));
}

void MNativeWindowSystem::PresentBitmap(MNativeHandle window, const MBitmap& bitmap)
{
    NativePresent(window, bitmap, MRect{0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1});
}

MDrawer* MNativeWindowSystem::GetDrawer(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record)
        return nullptr;
    MDrawer* drawer = record->renderer ? record->renderer->GetDrawer() : &record->softwareDrawer;
    drawer->SetClipRect(MRect{0, 0, drawer->GetWidth() - 1, drawer->GetHeight() - 1});
    return drawer;
}

bool MNativeWindowSystem::GetScreenShot(MControlBase* win, MBitmap& out)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record)
        return false;
    win->RepaintNow();
    win->RepaintNow();
    if (record->renderer)
        return record->renderer->GetScreenShot(out);
    out.Assign(record->backBitmap);
    out.SetAlpha(255);
    return true;
}

void MNativeWindowSystem::HandlePaint(const MNativeMessage& message, MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || record->updateRect.IsEmpty())
        return;
    MLockGuard paint(m_paintLock);
    // Taking the area validates it, as the start of a paint does.
    const MRect area = record->updateRect;
    record->updateRect = MRect{};
    Paint(win, area);
    NativeAcceptFiles(message.window, win->Has(MControlBase::AcceptsFiles));
}

// ---- the window procedure ----

int64_t MNativeWindowSystem::WindowProc(const MNativeMessage& message)
{
    MControlBase* win = FindControl(message.window);
    if (!win || (MessageFilterWindow && MessageFilterWindow != win))
        return 0;
    int64_t result = 0;
    try
    {
        MLockGuard gui(MWindows::GUILock());
        MMessageLoopCounter check(*this, true);
        try
        {
            switch (message.type)
            {
            case MNativeMessage::Move:
                win->position = MPoint{message.x, message.y};
                CheckDPI(win);
                break;
            case MNativeMessage::Size:
                if (message.kind == 0)
                    win->OnNativeResize(message.x, message.y);
                else if (message.kind == 2)
                {
                    // A desktop maximize becomes an ordinary window over the work area.
                    const MRect area = GetWorkArea(win->GetWindow());
                    NativeSetVisible(message.window, true);
                    NativeMove(message.window, MPoint{area.left, area.top});
                    NativeResize(message.window, MSize{int32_t(area.Width()), int32_t(area.Height())});
                }
                CheckDPI(win);
                break;
            case MNativeMessage::SetFocus:
                win->OnNativeActivated();
                if (win->AcceptsInput())
                {
                    MInputEvent event;
                    event.target = win;
                    event.type = MInputEvent::Activation;
                    event.activated = true;
                    win->DispatchEvent(event);
                }
                break;
            case MNativeMessage::KillFocus:
            {
                MControlBase* other = FindControl(message.other);
                if (other && m_manager)
                {
                    bool listed = false;
                    for (int32_t i = 0; i < m_manager->windowList.GetCount() && !listed; ++i)
                        listed = m_manager->windowList[i] == other;
                    if (!listed)
                        other = nullptr;
                }
                if (win->Has(MControlBase::Modal) && win->Has(MControlBase::Popup) && Now() < m_modalLoopStart + 100)
                    break;
                win->Set(MControlBase::Activated, false);
                MInputEvent event;
                event.target = win;
                event.type = MInputEvent::Activation;
                event.other = other;
                win->DispatchEvent(event);
                break;
            }
            case MNativeMessage::Paint:
                HandlePaint(message, win);
                break;
            case MNativeMessage::Close:
                if (win->Has(MControlBase::Modal))
                {
                    MNativeMessage end;
                    end.type = MNativeMessage::EndModal;
                    end.window = message.window;
                    end.control = win;
                    Post(end);
                }
                else
                    win->Close();
                break;
            case MNativeMessage::KeyDown:
                result = HandleKey(message, win, MInputEvent::KeyDown, "KeyDown");
                break;
            case MNativeMessage::KeyUp:
                result = HandleKey(message, win, MInputEvent::KeyUp, "KeyUp");
                break;
            case MNativeMessage::Char:
                result = HandleKey(message, win, MInputEvent::Character, "Char");
                break;
            case MNativeMessage::Mouse:
                if (message.kind == MInputEvent::Move)
                    result = HandleMouse(message, win, MInputEvent::Move, false, false);
                else if (message.kind == MInputEvent::Wheel)
                    result = HandleMouse(message, win, MInputEvent::Wheel, true, false);
                else if (message.kind <= MInputEvent::MiddleDown)
                    result = HandleClick(message, win);
                else
                    result = HandleMouse(message, win, message.kind, false, false);
                break;
            case MNativeMessage::Touch:
                HandleTouch(message, win);
                break;
            case MNativeMessage::MouseLeave:
                if (MWindowRecord* record = MWindowRecord::Find(win); record && record->trackLeave)
                {
                    record->trackLeave = false;
                    if (m_mouseInput)
                        win->ClearHover();
                }
                break;
            case MNativeMessage::CaptureChanged:
                win->OnCaptureLost();
                break;
            case MNativeMessage::DropFiles:
                HandleDropFiles(message, win, result);
                break;
            case MNativeMessage::DPIChanged:
                CheckDPI(win);
                break;
            case MNativeMessage::ShowWindow:
                NativeSetVisible(message.window, true);
                break;
            case MNativeMessage::HideWindow:
                NativeSetVisible(message.window, false);
                break;
            default:
                break;
            }
        }
        catch (const MException&)
        {
        }
        catch (...)
        {
            MTraceSystemException("MWindowProc (messages)");
        }
    }
    catch (const MException&)
    {
        // Refused: another thread is inside the window system. A paint is not lost: its area
        // waits for the next round.
        if (message.type == MNativeMessage::Paint)
            InvalidateWindowRect(win, nullptr);
        return 0;
    }
    return result;
}

// ---- mouse ----

bool MNativeWindowSystem::InputBlocked()
{
    if (!m_manager || m_manager->inputBlockEnd == 0)
        return false;
    const uint64_t now = Now();
    if (now < m_manager->inputBlockEnd && m_manager->inputBlockStart <= now)
        return true;
    m_manager->inputBlockEnd = 0;
    return false;
}

int64_t MNativeWindowSystem::HandleClick(const MNativeMessage& message, MControlBase* win)
{
    const int32_t button = message.kind;
    const bool doubled = m_pressWindow == message.window && m_pressButton == button &&
                         message.time - m_pressTime <= uint64_t(kDoubleClickTime) &&
                         std::abs(message.x - m_pressPoint.x) <= kDoubleClickDistance / 2 &&
                         std::abs(message.y - m_pressPoint.y) <= kDoubleClickDistance / 2;
    if (!doubled)
    {
        m_pressWindow = message.window;
        m_pressButton = button;
        m_pressTime = message.time;
        m_pressPoint = MPoint{message.x, message.y};
        return HandleMouse(message, win, button, false, true);
    }
    // A third press starts afresh.
    m_pressWindow = 0;
    const int64_t first = HandleMouse(message, win, MInputEvent::LeftDoubleClick + button, false, true);
    return first ? first : HandleMouse(message, win, button, true, true);
}

int64_t MNativeWindowSystem::HandleMouse(const MNativeMessage& message, MControlBase* win, int32_t type,
                                         bool fromPointer, bool press)
{
    try
    {
        if (!m_mouseInput || !win->AcceptsInput())
        {
            win->UpdateMouseCursor();
            return 0;
        }
        MPoint point{message.x, message.y};
        // An in-process drag crosses into windows that are not active.
        bool goOn = win->Has(MControlBase::Activated) || (m_manager && m_manager->dragSource) ||
                    (!MGUIOptions::enablePluginKeyboardInput.load() && win->Has(MControlBase::Embedded));
        if (!goOn)
        {
            MControlBase* under = win->FindControlAt(point, true);
            if (under && under->Has(MControlBase::InactiveInput))
                goOn = true;
            else if (press || win->Has(MControlBase::ActivateOnHover))
            {
                win->ActivateWindow();
                goOn = true;
            }
        }
        if (!goOn)
        {
            win->UpdateMouseCursor();
            return 0;
        }
        uint8_t state = message.state;
        if (fromPointer)
        {
            point = win->GetMousePositionInWindow();
            state = win->GetKeyState();
        }
        if (type != MInputEvent::Move && InputBlocked())
            return 1;
        MInputEvent event;
        event.target = win;
        event.type = type;
        event.x = point.x;
        event.y = point.y;
        event.state = state;
        event.delta = message.delta;
        return win->DispatchEvent(event);
    }
    catch (const MException&)
    {
        return 0;
    }
    catch (...)
    {
        MTraceSystemException("WndProcMouse");
        return 0;
    }
}

// ---- touch ----

int64_t MNativeWindowSystem::HandleTouch(const MNativeMessage& message, MControlBase* win)
{
    if (InputBlocked())
        return 0;
    const bool down = message.kind == 0;
    const bool up = message.kind == 2;
    if (!up && !(message.pointerFlags & MNativeMessage::InContact))
        return 0;
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record)
        return 0;
    const MRect bounds = NativeGetRect(record->handle);
    const MPoint point{message.x - bounds.left, message.y - bounds.top};
    const int64_t id = message.pointerId & 0xFFFF;
    const int32_t slot = record->FindContact(id, true);
    int32_t held = 0;
    for (int64_t contact : record->contactIds)
        held += contact >= 0 ? 1 : 0;
    const bool single = held < 2;

    MInputEvent event;
    event.target = win;
    event.x = point.x;
    event.y = point.y;
    event.state = win->GetKeyState();
    event.contact = slot + 1;
    const int32_t button = (message.pointerFlags & MNativeMessage::FirstButton)    ? 0
                           : (message.pointerFlags & MNativeMessage::SecondButton) ? 1
                           : (message.pointerFlags & MNativeMessage::ThirdButton)  ? 2
                                                                                    : 0;
    if (down && single)
        win->SetMousePosition(point);
    m_pointerSwitch = false;
    int64_t result = 0;
    if (down)
    {
        try
        {
            MControlBase* target = win->FindControlAt(point, true);
            record->contactTargets[slot] = target;
            record->rightClickMode = false;
            if (target)
            {
                const uint64_t now = Now();
                MStyleBase* style = win->GetStyle();
                if (style)
                    style = style->GetScaledInstance(win);
                const int32_t nearDistance = style ? style->Scale(16) : 16;
                const int32_t farDistance = style ? style->Scale(150) : 150;
                const uint64_t dt = now > record->lastTapTime ? now - record->lastTapTime : record->lastTapTime - now;
                int32_t previous = -1;
                for (int32_t i = 0; i < MWindowRecord::kContacts; ++i)
                    if (record->contactIds[i] == record->lastTapId)
                    {
                        previous = i;
                        break;
                    }
                const double distance = std::hypot(double(point.x - record->lastTapPosition.x),
                                                   double(point.y - record->lastTapPosition.y));
                if (dt <= 399 && distance < nearDistance && previous == -1)
                {
                    event.type = MInputEvent::LeftDoubleClick + button;
                    result = target->HandleEvent(event, single);
                    record->lastTapTime = 0;
                    if (result == 0)
                    {
                        event.type = MInputEvent::LeftDown + button;
                        result = target->HandleEvent(event, single);
                    }
                }
                else if (dt <= 199 && distance < farDistance && previous >= 0)
                {
                    event.x = record->lastTapPosition.x;
                    event.y = record->lastTapPosition.y;
                    event.type = MInputEvent::LeftUp;
                    target->HandleEvent(event, false);
                    record->contactTargets[slot] = nullptr;
                    record->rightClickMode = true;
                    event.type = MInputEvent::RightDown;
                    target->HandleEvent(event, false);
                    record->lastTapTime = 0;
                    result = 1;
                }
                else
                {
                    record->lastTapId = id;
                    record->lastTapPosition = point;
                    record->lastTapTime = now;
                    event.type = MInputEvent::LeftDown + button;
                    result = target->HandleEvent(event, single);
                }
            }
        }
        catch (const MException&)
        {
            result = 0;
        }
        catch (...)
        {
            MTraceSystemException("Touch down");
            result = 0;
        }
    }
    else if (!up)
    {
        try
        {
            if (MControlBase* target = record->contactTargets[slot])
            {
                event.type = MInputEvent::Move;
                result = target->HandleEvent(event, single);
            }
        }
        catch (const MException&)
        {
            result = 0;
        }
        catch (...)
        {
            MTraceSystemException("Touch move");
            result = 0;
        }
    }
    else
    {
        try
        {
            record->contactIds[slot] = -1;
            if (MControlBase* target = record->contactTargets[slot])
            {
                event.type = record->rightClickMode ? MInputEvent::RightUp : MInputEvent::LeftUp + button;
                result = target->HandleEvent(event, single);
                record->contactTargets[slot] = nullptr;
            }
        }
        catch (const MException&)
        {
            result = 0;
        }
        catch (...)
        {
            MTraceSystemException("Touch up");
            result = 0;
        }
    }
    m_pointerSwitch = true;
    return result;
}

// ---- keyboard ----

int64_t MNativeWindowSystem::HandleKey(const MNativeMessage& message, MControlBase* win, int32_t type,
                                       const char* name)
{
    int64_t result = 0;
    if (!m_keyboardInput)
        return 0;
    try
    {
        const MPoint point = win->GetMousePositionInWindow();
        MInputEvent event;
        event.target = win;
        event.type = type;
        event.x = point.x;
        event.y = point.y;
        event.state = win->GetKeyState();
        if (type == MInputEvent::Character)
            event.character = message.character;
        else
            event.key = message.key;
        result = win->DispatchEvent(event);
        if (result == 0 && MGUIOptions::forwardPluginKeyboardInput.load() &&
            !MGUIOptions::keyboardForwardVeto.load())
        {
            if (!m_hostMainWindow)
                m_hostMainWindow = NativeFindHostMainWindow(message.window);
            if (m_hostMainWindow && m_hostMainWindow != message.window)
                NativeForwardKey(m_hostMainWindow, message);
        }
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        const std::string where = std::string("Processing keyboard event ") + name;
        MTraceSystemException(where.c_str());
    }
    return result;
}

// ---- dropped files ----

void MNativeWindowSystem::HandleDropFiles(const MNativeMessage& message, MControlBase* win, int64_t& result)
{
    MStringArray names;
    if (message.files)
        for (const MString& file : *message.files)
        {
            MString name = MFile::GetAbsolutePath(file);
            // A doubled separator becomes one; the search goes on after the one left.
            for (int32_t at = name.Find("//", 0); at >= 0; at = name.Find("//", at + 1))
                name.Replace(at, 2, "/");
            names.Add(name);
        }
    win->DropFiles(names);
    result = 0;
}

// ---- cursors and the pointer ----

void MNativeWindowSystem::SetWindowCursor(MControlBase* win, MCursorImage* image, int32_t kind)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    const MNativeHandle handle = record ? record->handle : 0;
    if (m_initialised && kind >= 0 && kind <= 15)
    {
        NativeSetCursor(handle, kind);
        return;
    }
    if (!image)
        return;
    auto* cursor = static_cast<MSystemCursor*>(static_cast<MTaggedObject*>(image->tags.Find(MSystemCursor::kTag)));
    if (!cursor)
    {
        auto made = std::make_unique<MSystemCursor>(*this, *image);
        cursor = made.get();
        if (image->tags.InsertOwned(MSystemCursor::kTag, cursor) >= 0)
            made.release();
        else
            m_overflowCursor = std::move(made); // a full table: the cursor lives until the next one
    }
    NativeSetCursorHandle(handle, cursor->handle);
}

void MNativeWindowSystem::ForgetCursor(MSystemCursor* cursor)
{
    m_cursors.erase(std::remove(m_cursors.begin(), m_cursors.end(), cursor), m_cursors.end());
}

MSystemCursor::MSystemCursor(MNativeWindowSystem& system, const MCursorImage& image) : owner(&system)
{
    const int32_t width = std::max(image.bitmap.GetWidth(), int32_t(0));
    const int32_t height = std::max(image.bitmap.GetHeight(), int32_t(0));
    std::vector<uint32_t> colours(size_t(width) * size_t(height), 0);
    std::vector<uint8_t> transparent(size_t(width) * size_t(height), 1);
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y)
        {
            const MColor& pixel = image.bitmap.Pixel(x, y);
            const size_t index = size_t(y) * size_t(width) + size_t(x);
            if (pixel.a >= image.alphaThreshold)
            {
                transparent[index] = 0;
                colours[index] = uint32_t(pixel.r) << 16 | uint32_t(pixel.g) << 8 | pixel.b;
            }
        }
    handle = system.NativeCreateCursor(width, height, colours, transparent, MPoint{image.hotspotX, image.hotspotY});
    if (!handle)
        throw MException(MString(), MString("Could not create system cursor."));
    system.m_cursors.push_back(this);
}

MSystemCursor::~MSystemCursor()
{
    if (owner)
    {
        owner->ForgetCursor(this);
        if (handle)
            owner->NativeDestroyCursor(handle);
    }
}

MPoint MNativeWindowSystem::GetPointerPos()
{
    MMessageLoopCounter scope(*this, false);
    return NativePointer();
}

MPoint MNativeWindowSystem::GetPointerPosInWindow(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return MPoint{};
    const MPoint pointer = NativePointer();
    const MRect bounds = NativeGetRect(record->handle);
    return MPoint{pointer.x - bounds.left, pointer.y - bounds.top};
}

bool MNativeWindowSystem::SetPointerPos(MControlBase* win, const MPoint& point)
{
    if (!m_pointerSwitch)
        return false;
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return true;
    const MRect bounds = NativeGetRect(record->handle);
    const MPoint screen{bounds.left + point.x, bounds.top + point.y};
    if (NativePointer() == screen)
        return true;
    NativeWarpPointer(screen);
    // The jump must not arrive as a move.
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [](const MNativeMessage& m) {
                                     return m.type == MNativeMessage::Mouse && m.kind == MInputEvent::Move;
                                 }),
                  m_queue.end());
    return true;
}

void MNativeWindowSystem::TrackMouseLeave(MControlBase* win, bool on)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (on && record)
        record->trackLeave = true;
}

uint8_t MNativeWindowSystem::GetButtonsAndModifiers()
{
    return NativeButtonsAndModifiers();
}
