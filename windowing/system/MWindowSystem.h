#pragma once

// The window-system interface: the GUI's only gateway to the desktop's window manager. The
// control framework, the window manager and the host adapters call these operations and never
// a native window function. One object exists per window manager (per process); it keeps one
// record per native window, attached to the window control's tag table.
//
// Two implementations share one native-independent core (MNativeWindowSystem): X11 for hosts
// (the editor is embedded into the X11 window a host hands over) and a headless one whose
// windows are bitmaps and whose input is injected (tests).
//
// Rectangles are MRect with inclusive edges, in screen pixels unless said otherwise; "win" is
// a window control (a control that owns a native window). Every operation on a control
// without a window record does nothing and answers false, null or {0, 0, -1, -1}. Everything
// runs on the GUI thread, the thread that ran Init, except Show.

#include "graphics/raster/MRect.h"

#include <atomic>
#include <cstdint>

class MBitmap;
class MControlBase;
class MDrawer;
#include "core/text/MString.h"
class MWindows;
struct MCursorImage;

// ProcessPendingMessages dispatches nothing while this is 0 (1 at load); the window manager
// lowers it while windows re-apply a style.
extern std::atomic<int32_t> MessagePumpPermission;

// A native window handle (an X11 window id, a headless window number); 0 for none.
using MNativeHandle = uintptr_t;

struct MWindowSystemInfo
{
    const char* description = "";
};

// A key down: the framework's code, and the desktop's own key code where it has one (0 for
// injected keys), which names the key alone whatever the modifiers make of it.
struct MHeldKey
{
    int32_t key = 0;
    uint32_t code = 0;
    bool operator==(const MHeldKey& other) const
    {
        return code && other.code ? code == other.code : key == other.key;
    }
};

class MWindowSystem
{
public:
    // Capability bits of GetCapabilities.
    enum : int32_t
    {
        ReportsPointerLeave = 1, // the hover logic waits for the leave report
        LiveFrameResize = 2,     // frames move and resize live: DrawDragFrame is never needed
    };

    virtual ~MWindowSystem() = default;

    virtual int32_t GetCapabilities() = 0;
    virtual void GetClassInfo(MWindowSystemInfo& info) = 0;
    virtual void Init(MWindows* manager) = 0;
    virtual MRect GetWorkArea(MControlBase* win) = 0;
    // The work area of the monitor nearest the point; null: the primary monitor's.
    virtual MRect GetWorkAreaAt(const MPoint* point) = 0;
    // What the host's own window adds around a window embedded in it (its tool bars, the
    // desktop's frame): the room the embedded window loses when the host window grows.
    virtual MSize GetHostFrame(MControlBase*) { return MSize{0, 0}; }
    // The size of the host's window a window is embedded in (0 x 0: none): what the host gave.
    virtual MSize GetHostWindowSize(MControlBase*) { return MSize{0, 0}; }
    virtual void EnableInput(bool mouse, bool keyboard) = 0;
    // Whether a window manager draws title bars around top-level windows.
    virtual bool DesktopDecorates() { return false; }

    virtual void CreateWindow(MControlBase* win, const MString& title, bool taskbar, const MPoint& position,
                              const MSize& size, bool embedded) = 0;
    virtual void DestroyNativeWindow(MControlBase* win) = 0;
    virtual void RefreshDPI(MControlBase* win) = 0;
    virtual double GetDPIScale(MControlBase* win) = 0;
    virtual double GetBaseScale() = 0;
    virtual void CheckDPI(MControlBase* win) = 0;
    virtual void ForgetControl(MControlBase* control) = 0;
    virtual void SetOwnerWindow(MControlBase* win, MControlBase* owner, bool nativeChild) = 0;
    // Embeds the window into a window the host provides (0: detaches it again).
    virtual void SetHostWindow(MControlBase* win, MNativeHandle host) = 0;
    virtual MNativeHandle GetNativeHandle(MControlBase* win) = 0;
    virtual bool QueryWindowState(MControlBase* win) = 0;
    virtual bool IsVisible(MControlBase* win) = 0;
    virtual void UpdateTitle(MControlBase* win) = 0;
    virtual void SetPosition(MControlBase* win, const MPoint& position) = 0;
    virtual void SetBounds(MControlBase* win, const MRect& bounds) = 0;
    virtual MRect GetBounds(MControlBase* win) = 0;
    virtual bool VetoCapture(MControlBase* control) = 0;
    virtual void Maximize(MControlBase* win) = 0;
    virtual void Restore(MControlBase* win) = 0;
    virtual void Minimize(MControlBase* win) = 0;
    virtual bool IsMaximized(MControlBase* win) = 0;
    virtual bool IsMinimized(MControlBase* win) = 0;
    // Any thread; off the GUI thread it posts a request the GUI thread carries out.
    virtual void Show(MControlBase* win) = 0;
    virtual void Hide(MControlBase* win) = 0;
    virtual void Activate(MControlBase* win) = 0;
    virtual MControlBase* GetForegroundControl() = 0;
    virtual int32_t ProcessPendingMessages() = 0;
    // A nested loop until EndModalLoop: only where no host is (a standalone program or test).
    virtual void RunModalLoop(MControlBase* win) = 0;
    // Ends a modal run: a nested loop returns, an AsyncModal window hears OnAsyncModalEnd from
    // the queue.
    virtual void EndModalLoop(MControlBase* win, int32_t result) = 0;
    // A modal run without a loop starts for the shown window (AsyncModal set): it ends when its
    // EndModal message is dispatched.
    virtual void BeginAsyncModal(MControlBase* win) = 0;
    // Input comes back to win (the modal box it owned ended): the keys down at this moment are
    // the tail of what ended the box (the Return that confirmed it), not presses for win.
    virtual void ReturnInput(MControlBase* win) { (void)win; }
    virtual void RunMessageLoop() = 0;
    virtual void QuitMessageLoop() = 0;
    virtual void DrawDragFrame(MControlBase* control, int32_t x, int32_t y, int32_t width, int32_t height,
                               bool show) = 0;
    // Adds an inclusive client rectangle (null: the whole window) to the window's update area.
    virtual void InvalidateWindowRect(MControlBase* control, const MRect* rect) = 0;
    virtual void UpdateNow(MControlBase* control) = 0;
    virtual MDrawer* GetDrawer(MControlBase* win) = 0;
    virtual bool GetScreenShot(MControlBase* win, MBitmap& out) = 0;
    virtual void CaptureMouse(MControlBase* win, bool capture) = 0;
    // Kinds 0 to 15 are the shared cursors; any other kind (or before Init) uses the image.
    virtual void SetWindowCursor(MControlBase* win, MCursorImage* image, int32_t kind) = 0;
    virtual void UpdateCursor(MControlBase* win) = 0;
    virtual MPoint GetPointerPos() = 0;
    virtual MPoint GetPointerPosInWindow(MControlBase* win) = 0;
    virtual bool SetPointerPos(MControlBase* win, const MPoint& point) = 0;
    virtual void TrackMouseLeave(MControlBase* win, bool on) = 0;
    virtual uint8_t GetButtonsAndModifiers() = 0;
};
