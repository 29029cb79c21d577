#pragma once

// A periodic timer of the GUI thread. All timers of the process run on one hidden background
// window, the timer queue (MBackgroundWindow): the first timer creates it, the last one
// destroys it. The thread that drives the GUI dispatches it (the window system's message
// loops do; a host's run loop can wait on its descriptor and call MTimer::DispatchAll).

#include "core/events/MEvent.h"

#include <cstdint>

class MPlatformTimers;

class MTimer
{
public:
    // Throws "Could not create temporary background window." when the first timer cannot make
    // the hidden window.
    MTimer();
    virtual ~MTimer();
    MTimer(const MTimer&) = delete;
    MTimer& operator=(const MTimer&) = delete;

    // Kills a running timer, then starts it with the period in milliseconds.
    void Start(int32_t periodMs);
    void Stop();
    bool IsRunning() const { return m_running; }
    int32_t GetPeriod() const;
    // Fires the timer event at once.
    virtual void OnTimer();

    MBareEvent timerEvent;

    // The shared hidden window's timers (null while no timer exists).
    static MPlatformTimers* GetQueue();
    // Fires the due timers of the process; returns how many fired.
    static int32_t DispatchAll();

private:
    static void Fire(void* context, uintptr_t id);

    bool m_running = false;
};
