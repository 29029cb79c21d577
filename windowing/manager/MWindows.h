#pragma once

// The window manager: one object for the process, shared by every GUI module (and so by every
// plug-in instance the library serves). It holds the window system, the list of controls that
// own a native window, the registry of style instances, the controls waiting to be
// invalidated, the GUI timer that drives all periodic GUI work, a forced cursor, the short
// input block after a window is hidden and the state of an in-process drag.
//
// The GUI timer's tick, on the GUI thread under GUILock: fires the timer event (editor windows
// connect their periodic update to it), delivers the global event queue (changes posted from
// other threads arrive there), invalidates the pending controls and hands every window's dirty
// area to the window system, which paints it when the system asks. Its period is 1000 / FPS
// milliseconds (the option "FPS", 40 unless set: 25 ms).
//
// Locks: GUILock serialises GUI work (the message handling and the tick); WindowsInstanceLock
// guards Instance, its reference count, the style registry and the styles' counts. Both are
// re-entrant; where both are taken GUILock comes first.

#include "core/containers/MArray.h"
#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "core/threads/MLock.h"
#include "windowing/manager/MTimer.h"

#include <atomic>
#include <cstdint>

class MControlBase;
class MStyleBase;
class MWindowSystem;
class MWindowsModule;
class MXMLItem;

class MWindows : public MEventTarget, public MTimer
{
public:
    // Only a GUI module creates it (MWindowsModule).
    MWindows();
    ~MWindows() override;

    // The one window manager; null while no GUI module exists.
    static std::atomic<MWindows*> Instance;
    static MCriticalSection& GUILock();
    static MCriticalSection& WindowsInstanceLock();

    // The tick.
    void OnTimer() override;

    // Installs the window system once (the given one, else the one made before, else a new
    // one of the process's kind); the manager owns it. A failure leaves none installed.
    void SetWindowSystem(MWindowSystem* system);
    // Writes the options file, then restarts the timer with the new period.
    void SaveOptions();

    // Counts one reference and appends the style to the registry (no search).
    void AddStyle(MStyleBase* style);
    // Gives one reference back; at 0 the style leaves the registry and is deleted.
    void ReleaseStyle(MStyleBase* style);
    // A registered instance whose settings match (one more reference), else a new one.
    MStyleBase* GetStyleInstance(MWindowsModule* module, MXMLItem& settings);
    // The style the caller must use from now on: itself when nobody else holds it, else a
    // registered copy; the caller's reference moves to the result.
    MStyleBase* MakeStyleUnique(MStyleBase* style);
    // Makes every window re-apply its style after the style changed.
    void UpdateStyle(MStyleBase* style);

    // Queues a control to be invalidated by the next tick; RemovePending takes it out again
    // (the control's destructor does).
    void AddPending(MControlBase* control);
    void RemovePending(MControlBase* control);
    bool AnyWindowVisible();
    int32_t GetForcedCursor() const { return forcedCursor; }
    static void BeginWaitCursor();
    static void EndWaitCursor();
    // Screenshot mode (the wait cursor over every window) while a window's picture or its
    // control structure is taken.
    static void BeginScreenShotMode() { BeginWaitCursor(); }
    static void EndScreenShotMode() { EndWaitCursor(); }
    // The manual writer's mode (0: off; MManualContext::manualMode is this value). While it is
    // on, every repaint of a window covers the whole window, so that a page's capture never
    // shows a half-updated window.
    static int32_t manualMode;
    // Period of the GUI timer now (0 when it is not running).
    int32_t GetTimerPeriod() const { return GetPeriod(); }

    // The process's kind of window system, made when the start-up is given none (set by the
    // product's start-up: X11 in hosts; the headless one when none is set).
    using SystemFactory = MWindowSystem* (*)();
    static SystemFactory SetSystemFactory(SystemFactory factory);
    // Releases the process-wide OpenGL objects when the manager goes (set by the OpenGL layer).
    static void (*releaseOpenGL)();

    std::atomic<int32_t> refCount{0};
    MWindowSystem* windowSystem = nullptr;
    MArray<MControlBase*> windowList;
    // Input block: while start <= now < end, mouse and touch input other than moves is dropped.
    uint64_t inputBlockEnd = 0;
    uint64_t inputBlockStart = 0;
    int32_t forcedCursor = -1;
    MArray<MStyleBase*> styleRegistry;
    MWindowSystem* ownWindowSystem = nullptr;
    int32_t sizeStep = 1;
    bool quitWhenLastWindowHidden = false;
    // Fired while a control is prepared for its picture; payload value: the control.
    MValueEvent captureEvent;
    MControlBase* dragSource = nullptr;
    MString dragText;

private:
    MArray<MControlBase*> m_pending;
    MCriticalSection m_pendingLock;
};
