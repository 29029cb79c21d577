#pragma once

// The window system over one native layer. Everything a window does that does not depend on
// the desktop lives here once: records, the window procedure with its message table, the
// mouse, touch and keyboard handlers, activation, double clicks, the input block, capture,
// modal and plain message loops, painting (first a full paint, then dirty areas only) and the
// DPI rules. A backend (X11, headless) supplies the native primitives below and turns its own
// events into MNativeMessage records posted to the queue.
//
// The queue works as a desktop's does: posted messages first; when none wait, a paint message
// for a window with a pending update area; then a timer message when a timer of the hidden
// background window is due; only then does the loop wait on the backend.

#include "core/threads/MLock.h"
#include "core/text/MString.h"
#include "windowing/framework/MTagTable.h"
#include "windowing/system/MWindowSystem.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class MControlBase;
class MSystemCursor;
class MWindowRecord;

struct MNativeMessage
{
    enum Type : int32_t
    {
        None,
        Paint,
        Move,           // x, y: the new position
        Size,           // kind 0 restored, 2 maximized; x, y: the client size
        Close,
        SetFocus,
        KillFocus,      // other: the window that receives the focus
        KeyDown,        // key: virtual-key code
        KeyUp,
        Char,           // character: one UTF-16 code unit
        Mouse,          // kind: 0 left, 1 right, 2 middle down; 3, 4, 5 up; 9 move; 10 wheel
        Touch,          // kind: 0 down, 1 update, 2 up; pointerId, pointerFlags, x, y on the screen
        MouseLeave,
        CaptureChanged,
        DropFiles,      // files
        DPIChanged,
        Timer,
        ShowWindow,     // asked from another thread
        HideWindow,
        EndModal,       // control: the window whose modal loop ends
        Quit,
        ForeignDestroyed, // a watched window of someone else went away
        ForeignHidden,    // a watched window of someone else was hidden (unmapped)
        ForeignShown,     // ... or shown again
        KeyReleased,      // a key came up anywhere on the desktop (key, nativeCode)
        HostResized,      // x, y: the new size of the host window an embedded window is in
        HostReparented,   // the host window an embedded window is in moved into another window
    };
    // Flags of pointerFlags.
    enum : uint32_t
    {
        InContact = 0x40000,
        FirstButton = 0x100000,
        SecondButton = 0x200000,
        ThirdButton = 0x400000,
    };

    Type type = None;
    MNativeHandle window = 0;
    int32_t kind = 0;
    int32_t x = 0, y = 0;
    uint8_t state = 0; // the button-and-modifier byte
    int32_t delta = 0;
    int32_t key = 0;
    uint16_t character = 0;
    int64_t pointerId = 0;
    uint32_t pointerFlags = 0;
    MNativeHandle other = 0;
    MControlBase* control = nullptr;
    uint64_t time = 0;
    // The desktop's own key code and modifier state (to pass a key on unchanged).
    uint32_t nativeCode = 0;
    uint32_t nativeState = 0;
    std::shared_ptr<std::vector<MString>> files;
};

class MNativeWindowSystem : public MWindowSystem
{
public:
    static constexpr int32_t kDoubleClickTime = 500;
    static constexpr int32_t kDoubleClickDistance = 4;

    MNativeWindowSystem();
    ~MNativeWindowSystem() override;

    int32_t GetCapabilities() override { return ReportsPointerLeave | LiveFrameResize; }
    void GetClassInfo(MWindowSystemInfo& info) override;
    void Init(MWindows* manager) override;
    MRect GetWorkArea(MControlBase* win) override;
    MRect GetWorkAreaAt(const MPoint* point) override;
    MSize GetHostFrame(MControlBase* win) override;
    MSize GetHostWindowSize(MControlBase* win) override;
    void EnableInput(bool mouse, bool keyboard) override;
    bool DesktopDecorates() override { return NativeDesktopDecorates(); }
    void CreateWindow(MControlBase* win, const MString& title, bool taskbar, const MPoint& position,
                      const MSize& size, bool embedded) override;
    void DestroyNativeWindow(MControlBase* win) override;
    void RefreshDPI(MControlBase* win) override { CheckDPI(win); }
    double GetDPIScale(MControlBase* win) override;
    double GetBaseScale() override { return 1.0; }
    void CheckDPI(MControlBase* win) override;
    void ForgetControl(MControlBase*) override {}
    void SetOwnerWindow(MControlBase* win, MControlBase* owner, bool nativeChild) override;
    void SetHostWindow(MControlBase* win, MNativeHandle host) override;
    MNativeHandle GetNativeHandle(MControlBase* win) override;
    bool QueryWindowState(MControlBase*) override { return false; }
    bool IsVisible(MControlBase* win) override;
    void UpdateTitle(MControlBase* win) override;
    void SetPosition(MControlBase* win, const MPoint& position) override;
    void SetBounds(MControlBase* win, const MRect& bounds) override;
    MRect GetBounds(MControlBase* win) override;
    bool VetoCapture(MControlBase*) override { return false; }
    void Maximize(MControlBase* win) override;
    void Restore(MControlBase* win) override;
    void Minimize(MControlBase* win) override;
    bool IsMaximized(MControlBase* win) override;
    bool IsMinimized(MControlBase* win) override;
    void Show(MControlBase* win) override;
    void Hide(MControlBase* win) override;
    void Activate(MControlBase* win) override;
    MControlBase* GetForegroundControl() override;
    int32_t ProcessPendingMessages() override;
    void RunModalLoop(MControlBase* win) override;
    void EndModalLoop(MControlBase* win, int32_t result) override;
    void BeginAsyncModal(MControlBase* win) override;
    void ReturnInput(MControlBase* win) override;
    // Nested modal loops run so far (a guest in a host's GUI thread must run none).
    int64_t GetModalLoopRuns() const { return m_modalLoopRuns; }
    void RunMessageLoop() override;
    void QuitMessageLoop() override;
    void DrawDragFrame(MControlBase*, int32_t, int32_t, int32_t, int32_t, bool) override {}
    void InvalidateWindowRect(MControlBase* control, const MRect* rect) override;
    void UpdateNow(MControlBase* control) override;
    MDrawer* GetDrawer(MControlBase* win) override;
    bool GetScreenShot(MControlBase* win, MBitmap& out) override;
    void CaptureMouse(MControlBase* win, bool capture) override;
    void SetWindowCursor(MControlBase* win, MCursorImage* image, int32_t kind) override;
    void UpdateCursor(MControlBase*) override {}
    MPoint GetPointerPos() override;
    MPoint GetPointerPosInWindow(MControlBase* win) override;
    bool SetPointerPos(MControlBase* win, const MPoint& point) override;
    void TrackMouseLeave(MControlBase* win, bool on) override;
    uint8_t GetButtonsAndModifiers() override;

    // --- the message queue and the window procedure ---
    // Any thread.
    void Post(const MNativeMessage& message);
    // The next message: posted ones, then paints, then due timers; with wait, blocks on the
    // backend until one comes. False when none comes (no wait, or the backend gave up).
    bool GetMessage(MNativeMessage& message, bool wait);
    void Dispatch(const MNativeMessage& message);
    int64_t WindowProc(const MNativeMessage& message);
    // Paints the window now: the software path recreates the back bitmap (and repaints
    // everything) when the size changed, lets the dirty controls paint and shows the area.
    void Paint(MControlBase* win, MRect paintRect);
    // Keeps a proposed sizing rectangle within the window's minimal and maximal size (a
    // direction that is not resizable keeps exactly the minimal size); left and top stay.
    void ConstrainSizing(MControlBase* win, MRect& proposed);
    MControlBase* FindControl(MNativeHandle handle) const;
    double GetSystemScale() const { return m_systemScale; }
    MNativeHandle GetHostMainWindow() const { return m_hostMainWindow; }
    // The native display for the OpenGL layer (X11: the Display; headless: null).
    virtual void* GetNativeDisplay() { return nullptr; }
    // Shows a whole bitmap in the window (the OpenGL side of a window without a GL surface).
    void PresentBitmap(MNativeHandle window, const MBitmap& bitmap);

    // When set, only the messages of this window are handled (the manual writer's page): the
    // others are dropped, and other windows' dirty areas wait until it is cleared.
    static MControlBase* MessageFilterWindow;

    // --- the message-loop counter ---
    // A scope that marks the thread inside a window-system call (counting mode), or that
    // refuses a message delivered while another thread is inside one (check mode: throws
    // "MessageLoopCounter not available.").
    class MMessageLoopCounter
    {
    public:
        MMessageLoopCounter(MNativeWindowSystem& system, bool checkOnly);
        ~MMessageLoopCounter();
        MMessageLoopCounter(const MMessageLoopCounter&) = delete;
        MMessageLoopCounter& operator=(const MMessageLoopCounter&) = delete;

    private:
        MNativeWindowSystem& m_system;
        bool m_checkOnly;
    };

    // Called by a cursor holder that goes.
    void ForgetCursor(MSystemCursor* cursor);
    virtual void NativeDestroyCursor(uintptr_t cursor) = 0;

protected:
    // --- native primitives of a backend ---
    // A hidden top-level window at the screen rectangle; 0 when the system refuses.
    virtual MNativeHandle NativeCreate(const MRect& bounds, bool taskbar, const MString& title) = 0;
    virtual void NativeDestroy(MNativeHandle window) = 0;
    // Makes the window a child of parent (0: a top-level window again); false on failure.
    virtual bool NativeSetParent(MNativeHandle window, MNativeHandle parent) = 0;
    // A top-level window that belongs to another (0: to none): the desktop keeps it above that
    // window, as its dialog, and gives it no task-bar entry of its own.
    virtual void NativeSetTransientFor(MNativeHandle, MNativeHandle) {}
    // Makes a hidden window a popup menu (MControlBase::MenuWindow): not managed by the
    // desktop, and holding the pointer and the keyboard while it is shown.
    virtual void NativeSetMenu(MNativeHandle) {}
    virtual void NativeSetTitle(MNativeHandle window, const MString& title) = 0;
    // A window manager runs and decorates top-level windows.
    virtual bool NativeDesktopDecorates() { return false; }
    // Asks the window manager for its title bar and border (a plain dialog) or for none (the
    // window draws its own); a dialog the user cannot size offers only moving and closing.
    virtual void NativeSetDecorated(MNativeHandle, bool /*desktopFrame*/, bool /*resizable*/) {}
    // Position in the parent's client area (the screen for a top-level window).
    virtual void NativeMove(MNativeHandle window, MPoint position) = 0;
    virtual void NativeResize(MNativeHandle window, MSize size) = 0;
    // A new place (with move) and size in one step; the base moves, then resizes.
    virtual void NativeSetBounds(MNativeHandle window, const MRect& bounds, bool move);
    // How the desktop may size the window (a fixed direction has minimum = maximum).
    virtual void NativeSetSizeLimits(MNativeHandle window, MSize minimum, MSize maximum) = 0;
    // Screen rectangle, inclusive; empty when the window is gone.
    virtual MRect NativeGetRect(MNativeHandle window) = 0;
    virtual void NativeSetVisible(MNativeHandle window, bool visible) = 0;
    virtual bool NativeIsVisible(MNativeHandle window) = 0;
    virtual void NativeSetMinimized(MNativeHandle window, bool minimized) = 0;
    virtual bool NativeIsMinimized(MNativeHandle window) = 0;
    virtual void NativeRaise(MNativeHandle window) = 0;
    virtual void NativeFocus(MNativeHandle window) = 0;
    // Our window that is in front (has the focus), or 0.
    virtual MNativeHandle NativeForeground() = 0;
    // 0 releases the capture.
    virtual void NativeCapture(MNativeHandle window) = 0;
    // Shows the area of the bitmap (client pixels, inclusive) in the window.
    virtual void NativePresent(MNativeHandle window, const MBitmap& bitmap, const MRect& area) = 0;
    virtual MPoint NativePointer() = 0;
    virtual void NativeWarpPointer(MPoint screen) = 0;
    virtual uint8_t NativeButtonsAndModifiers() = 0;
    // Cursor kinds 0 to 15 (13 hides it).
    virtual void NativeSetCursor(MNativeHandle window, int32_t kind) = 0;
    // A cursor from colours (0x00RRGGBB) and a mask (1: transparent), or 0.
    virtual uintptr_t NativeCreateCursor(int32_t width, int32_t height, const std::vector<uint32_t>& colours,
                                         const std::vector<uint8_t>& transparent, MPoint hotspot) = 0;
    virtual void NativeSetCursorHandle(MNativeHandle window, uintptr_t cursor) = 0;
    // Work area of the monitor nearest the point (null: the primary monitor).
    virtual MRect NativeWorkArea(const MPoint* point) = 0;
    // DPI of the monitor nearest the point (null: the primary), 0 when unknown.
    virtual double NativeScreenDPI(const MPoint* point) = 0;
    // DPI the desktop gives this very window, 0 when it gives none.
    virtual double NativeWindowDPI(MNativeHandle window) = 0;
    // Turns waiting native events into posted messages; with wait, blocks up to timeoutMs
    // (-1: no limit) for one. False when waiting is impossible.
    virtual bool NativeFetch(bool wait, int64_t timeoutMs) = 0;
    // Wakes a NativeFetch that waits (a message was posted from another thread).
    virtual void NativeWake() {}
    // The host application's main window for the window (0 when there is none): the top-level
    // window the desktop manages, not a frame the desktop put around it. The backend reports
    // it with ForeignDestroyed when it goes, ForeignHidden and ForeignShown when it hides and
    // shows (a host may hide its window and keep the editor in it).
    virtual MNativeHandle NativeFindHostMainWindow(MNativeHandle from) = 0;
    // Whether that window is shown now (a host may hand over a window it shows later).
    virtual bool NativeIsForeignShown(MNativeHandle) { return true; }
    // Puts the windows above every other one, in the order they already have among themselves.
    virtual void NativeRestack(const std::vector<MNativeHandle>&) {}
    // The host window's outer size less the size of the window it embeds the handle in.
    virtual MSize NativeHostFrame(MNativeHandle) { return MSize{0, 0}; }
    // The size of the window an embedded window's parent is (0 x 0: a top-level window).
    virtual MSize NativeHostWindowSize(MNativeHandle) { return MSize{0, 0}; }
    virtual void NativeForwardKey(MNativeHandle target, const MNativeMessage& message) = 0;
    virtual void NativeAcceptFiles(MNativeHandle, bool) {}

private:
    friend class MSystemCursor;

    // The clock of the queue's timers and input times, in milliseconds.
    static uint64_t Now();

    int64_t HandleMouse(const MNativeMessage& message, MControlBase* win, int32_t type, bool fromPointer,
                        bool press);
    int64_t HandleClick(const MNativeMessage& message, MControlBase* win);
    int64_t HandleTouch(const MNativeMessage& message, MControlBase* win);
    int64_t HandleKey(const MNativeMessage& message, MControlBase* win, int32_t type, const char* name);
    // The window's input starts now (it appears, or gets input back): the keys down are its tail.
    void TakeKeyTail(MWindowRecord& record);
    void HandlePaint(const MNativeMessage& message, MControlBase* win);
    void HandleDropFiles(const MNativeMessage& message, MControlBase* win, int64_t& result);
    bool InputBlocked();
    bool TakeQueued(MNativeMessage& message);
    bool MakePaintMessage(MNativeMessage& message);
    bool PerWindowScaling() const;
    void ApplySizeLimits(MControlBase* win, MWindowRecord* record, MSize size);
    bool OnGUIThread() const;
    // Hides or shows again our top-level windows that belong to the host window.
    void FollowHost(MNativeHandle host, bool shown);
    // Looks the host's main window of an embedded window up again (the host may have moved its
    // window into another since): the windows that follow it, and the dialogs that name it,
    // move to the one found, and hide or show as it is.
    void RefreshHost(MWindowRecord& embedded);

    MWindows* m_manager = nullptr;
    double m_systemScale = 1.0;
    uint64_t m_guiThread = 0;
    bool m_mouseInput = true;
    bool m_keyboardInput = true;
    bool m_initialised = false;
    bool m_pointerSwitch = true;
    int32_t m_loopCount = 0;
    uint64_t m_loopOwner = 0;
    MCriticalSection m_loopLock;
    uint64_t m_modalLoopStart = 0;
    int64_t m_modalLoopRuns = 0;
    // Keys down now (pressed and not released), for the keys a new window must not take.
    std::vector<MHeldKey> m_keysDown;
    bool m_swallowCharacter = false;
    MNativeHandle m_hostMainWindow = 0;
    // Host windows hidden now: a window of theirs shown meanwhile waits for them.
    std::vector<MNativeHandle> m_hiddenHosts;
    MCriticalSection m_paintLock;

    std::mutex m_queueLock;
    std::deque<MNativeMessage> m_queue;
    std::unordered_map<MNativeHandle, MControlBase*> m_controls;
    // The window each button's accepted press went to (left, right, middle), until its release.
    MNativeHandle m_pressedIn[3] = {};
    // The last press, for double clicks.
    MNativeHandle m_pressWindow = 0;
    int32_t m_pressButton = -1;
    uint64_t m_pressTime = 0;
    MPoint m_pressPoint;
    std::vector<MSystemCursor*> m_cursors;
    std::unique_ptr<MSystemCursor> m_overflowCursor;
};

// A system cursor made from a cursor image, kept in the image's tag table ("W3CD").
class MSystemCursor : public MTaggedObject
{
public:
    static constexpr uint32_t kTag = 0x44433357; // "W3CD" in memory order

    // Throws "Could not create system cursor." when the system refuses.
    MSystemCursor(MNativeWindowSystem& system, const MCursorImage& image);
    ~MSystemCursor() override;

    uintptr_t handle = 0;
    MNativeWindowSystem* owner = nullptr;
};
