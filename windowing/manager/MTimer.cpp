/*
 * Counts the living timers to decide when the shared window is made and destroyed, and registers
 * each running timer there under its own address. DispatchAll runs what is due, which comes back
 * through Fire to the virtual OnTimer.
 */
#include "windowing/manager/MTimer.h"

#include "core/errors/MException.h"
#include "platform/MPlatformTimers.h"
#include "windowing/system/MBackgroundWindow.h"

namespace
{
// The hidden window and the number of timers that use it; GUI thread only.
MPlatformTimers* g_window = nullptr;
int32_t g_users = 0;
} // namespace

MTimer::MTimer()
{
    // Counted only after Create succeeds, so when it throws the count stays 0 and the next timer
    // tries again.
    if (g_users == 0)
        g_window = MBackgroundWindow::Create();
    ++g_users;
}

MTimer::~MTimer()
{
    // Stop must come first: it needs the window that the last timer destroys below.
    Stop();
    if (--g_users == 0)
    {
        MBackgroundWindow::Destroy(g_window);
        g_window = nullptr;
    }
}

void MTimer::Start(int32_t periodMs)
{
    Stop();
    g_window->Set(reinterpret_cast<uintptr_t>(this), periodMs, &MTimer::Fire, this);
    m_running = true;
}

void MTimer::Stop()
{
    if (m_running && g_window)
        g_window->Kill(reinterpret_cast<uintptr_t>(this));
    m_running = false;
}

int32_t MTimer::GetPeriod() const
{
    return m_running && g_window ? g_window->GetPeriod(reinterpret_cast<uintptr_t>(this)) : 0;
}

void MTimer::OnTimer()
{
    MEventPayload payload;
    payload.sender = this;
    timerEvent.ExecuteImmediately(&payload);
}

MPlatformTimers* MTimer::GetQueue()
{
    return g_window;
}

int32_t MTimer::DispatchAll()
{
    return g_window ? g_window->RunDue() : 0;
}

void MTimer::Fire(void* context, uintptr_t)
{
    static_cast<MTimer*>(context)->OnTimer();
}
