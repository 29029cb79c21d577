// The window system's queue, its timers, and the window procedure that hands messages on.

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

// ---- the queue ----

void MNativeWindowSystem::Post(const MNativeMessage& message)
{
    {
        // The inner block frees the lock before NativeWake, so a loop that wakes can take the
        // message at once.
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.push_back(message);
        // A time of 0 means not stamped yet; a message that brings its own time keeps it.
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
    // Paints are made on demand from updateRect, so many invalidations give one paint. The area is
    // not cleared here but in HandlePaint: a paint message that is never dispatched loses nothing,
    // and a hidden window keeps its area until it is visible.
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
        // The order is the priority: queued messages, then what the desktop has ready, then
        // paints, then timers. Input is therefore handled before the repaint it may cause, and a
        // due timer waits while a visible window still has an area to paint.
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
        // Sleeps at most until the next timer is due. With 40 left, the fetch gets 40 as its
        // limit, and the next round finds 0 and makes the Timer message. With no timer queue the
        // limit is -1. A false from the blocking fetch ends the loop that called.
        if (!NativeFetch(true, timers ? timers->TimeToNext() : -1))
            return false;
    }
}

void MNativeWindowSystem::Dispatch(const MNativeMessage& message)
{
    // Timers and news about host windows or released keys are handled here, since they are not
    // input for the one window a message names. The rest goes to WindowProc.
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
        std::erase(m_hiddenHosts, message.window);
        // Records that followed the destroyed window are cut loose, or they would hide and show
        // with whatever window gets its number next.
        for (const auto& [handle, control] : m_controls)
            if (MWindowRecord* record = MWindowRecord::Find(control); record && record->followsHost == message.window)
                record->followsHost = 0;
        return;
    }
    if (message.type == MNativeMessage::HostReparented)
    {
        // FindControl may find nothing for the handle; Find answers null for a null control, so
        // the message is then ignored.
        if (MWindowRecord* record = MWindowRecord::Find(FindControl(message.window)))
            RefreshHost(*record);
        return;
    }
    if (message.type == MNativeMessage::ForeignHidden || message.type == MNativeMessage::ForeignShown)
    {
        FollowHost(message.window, message.type == MNativeMessage::ForeignShown);
        return;
    }
    if (message.type == MNativeMessage::KeyReleased)
    {
        // Wherever the release went, the key is up: a window shown while it was held takes
        // its next press (its own release, should it still come, stays the tail).
        const MHeldKey key{message.key, message.nativeCode};
        // Keys compare by the desktop's code when both sides have one, otherwise by the
        // framework's. A press kept as {65, 38} is thus removed by a release that arrives as {97,
        // 38} because a modifier changed meanwhile.
        std::erase(m_keysDown, key);
        for (const auto& [handle, control] : m_controls)
            if (MWindowRecord* record = MWindowRecord::Find(control);
                record && std::count(record->keysHeldAtShow.begin(), record->keysHeldAtShow.end(), key) &&
                !std::count(record->keysReleasedSinceShow.begin(), record->keysReleasedSinceShow.end(), key))
                record->keysReleasedSinceShow.push_back(key);
        return;
    }
    // A message without a window, such as a Quit, does nothing here; the loops must test for it
    // before they dispatch.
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
    // The limit of 1024 makes the call return to its caller even when handlers keep posting new
    // messages.
    while (count < 1024 && GetMessage(message, false))
    {
        if (message.type == MNativeMessage::Quit)
        {
            // Left for the loop that owns it.
            Post(message);
            // Without leaving at once, the next GetMessage would fetch the same Quit again.
            break;
        }
        Dispatch(message);
        ++count;
        // Paints and timers are made on demand, so a window that invalidates itself while painting
        // could supply them forever. Ten in a row raise run to 10, and the eleventh is still
        // dispatched and then ends the call; a message of another type in between sets run back to
        // 0.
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

void MNativeWindowSystem::BeginAsyncModal(MControlBase* win)
{
    // WindowProc compares this time when a modal popup loses the focus.
    m_modalLoopStart = Now();
    // An earlier run that ended on its result left its wake-up behind; it must not end this one.
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Only the EndModal messages of this window are removed; those of other modal windows stay in
    // their order.
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [win](const MNativeMessage& m) {
                                     return m.type == MNativeMessage::EndModal && m.control == win;
                                 }),
                  m_queue.end());
}

void MNativeWindowSystem::RunModalLoop(MControlBase* win)
{
    ++m_modalLoopRuns;
    // Must come before the loop, which would otherwise end on an EndModal left in the queue.
    // modalResult must be 0 on entry, or the loop does not run at all.
    BeginAsyncModal(win);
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
        // This also ends a run whose modalResult is still 0, as when the user closes the window.
        // An EndModal for another window is dispatched like other messages.
        if (message.type == MNativeMessage::EndModal && message.control == win)
            break;
        Dispatch(message);
    }
}

void MNativeWindowSystem::EndModalLoop(MControlBase* win, int32_t result)
{
    // The first result stands: a second call while modalResult is not 0 changes nothing and posts
    // nothing.
    if (win->modalResult != 0)
        return;
    win->modalResult = result;
    MWindowRecord* record = MWindowRecord::Find(win);
    MNativeMessage message;
    message.type = MNativeMessage::EndModal;
    message.window = record ? record->handle : 0;
    message.control = win;
    // Setting modalResult alone would not wake a loop that sleeps in GetMessage, and an AsyncModal
    // window has no loop to look at it. The message serves both.
    Post(message);
}

void MNativeWindowSystem::RunMessageLoop()
{
    MMessageLoopCounter scope(*this, false);
    MNativeMessage message;
    // The Quit that ends this loop is consumed, whereas the inner loops post theirs back so that
    // it reaches this one.
    while (GetMessage(message, true) && message.type != MNativeMessage::Quit)
        Dispatch(message);
}

void MNativeWindowSystem::QuitMessageLoop()
{
    MNativeMessage message;
    message.type = MNativeMessage::Quit;
    // The Quit goes to the end of the queue, so messages posted earlier are still dispatched.
    Post(message);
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
        // The lock and the counter stand outside the inner try. An MException from them reaches
        // the outer catch, which keeps the paint for later, while one from a handler is swallowed
        // inside and the result so far is returned.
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
                // Kind 0 is a plain resize with the new size in x and y. Other kinds than 0 and 2
                // only get the DPI check.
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
                    // Only a window in the manager's list may be named as the one that takes the
                    // focus; for any other, the event carries null and the held keys are
                    // forgotten.
                    for (int32_t i = 0; i < m_manager->windowList.GetCount() && !listed; ++i)
                        listed = m_manager->windowList[i] == other;
                    if (!listed)
                        other = nullptr;
                }
                // Keys released while another program has the focus never reach us.
                if (!other)
                    m_keysDown.clear();
                // The focus may still move about while a modal popup opens, so a loss in the first
                // 100 clock units is ignored. With a start at 5000, a loss at 5099 is dropped and
                // one at 5100 is reported.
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
            case MNativeMessage::EndModal:
                // Only a run without a loop is ended here; RunModalLoop takes the EndModal of its
                // own window before it gets this far.
                if (win->Has(MControlBase::AsyncModal) && message.control == win)
                    win->OnAsyncModalEnd();
                break;
            case MNativeMessage::Close:
                if (win->Has(MControlBase::Modal))
                {
                    // A modal window is not closed directly: its run has to end first. modalResult
                    // is left alone, so it stays 0 if nothing has set it.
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
                // Move and Wheel are picked out by value first, so the range test up to MiddleDown
                // sees only the remaining kinds.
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
                // A leave report counts once per request: the flag is cleared here, and a report
                // nobody asked for is ignored.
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
            case MNativeMessage::HostResized:
                // Here x and y carry the host window's new size, not a position.
                win->OnHostWindowResized(MSize{message.x, message.y});
                break;
            case MNativeMessage::ShowWindow:
                // Carries out a Show that was asked for off the GUI thread.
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
            // Unknown exceptions are traced and stop here, so one failing handler does not unwind
            // the message loop.
            MTraceSystemException("MWindowProc (messages)");
        }
    }
    catch (const MException&)
    {
        // Refused: another thread is inside the window system. A paint is not lost: its area
        // waits for the next round.
        if (message.type == MNativeMessage::Paint)
            InvalidateWindowRect(win, nullptr);
        // A refused message of another type is dropped: the answer is 0 and it is not posted
        // again.
        return 0;
    }
    return result;
}
