#pragma once

// The window system on X11 (Xlib): the editor's window is a child of the window the host
// hands over (reparented into it, with the XEmbed information set), painted with XPutImage
// from the back bitmap. Keys go through xkbcommon (virtual-key codes and text), touch through
// XInput2, the screen scale comes from XSETTINGS "Xft/DPI", else the "Xft.dpi" resource, else
// 96 dpi; work areas are per monitor where RandR lists monitors. X errors never end the
// process: a host may destroy its window (and ours with it) before we destroy ours.

#include "windowing/system/MMonitors.h"
#include "windowing/system/MNativeWindowSystem.h"

#include <memory>

class MWindowSystemX11 : public MNativeWindowSystem
{
public:
    // Opens the display named by DISPLAY (or the given name); throws "Could not open the X
    // display." when there is none.
    explicit MWindowSystemX11(const char* displayName = nullptr);
    ~MWindowSystemX11() override;

    void* GetNativeDisplay() override;
    // The descriptor a host's run loop waits on (the X connection).
    int GetConnectionFileDescriptor() const;
    // Re-reads the screen scale (after the desktop's settings changed).
    double ReadScreenDPI();

    void NativeDestroyCursor(uintptr_t cursor) override;

protected:
    MNativeHandle NativeCreate(const MRect& bounds, bool taskbar, const MString& title) override;
    void NativeDestroy(MNativeHandle window) override;
    bool NativeSetParent(MNativeHandle window, MNativeHandle parent) override;
    void NativeSetTransientFor(MNativeHandle window, MNativeHandle owner) override;
    // Override-redirect, _NET_WM_WINDOW_TYPE_POPUP_MENU; while shown it grabs the pointer and
    // the keyboard.
    void NativeSetMenu(MNativeHandle window) override;
    void NativeSetTitle(MNativeHandle window, const MString& title) override;
    // A window manager runs: the root's _NET_SUPPORTING_WM_CHECK names a window that names
    // itself the same way (asked afresh: a desktop may start or go at any time).
    bool NativeDesktopDecorates() override;
    // _MOTIF_WM_HINTS: the window manager's title bar and border, or no decorations at all.
    void NativeSetDecorated(MNativeHandle window, bool desktopFrame, bool resizable) override;
    void NativeMove(MNativeHandle window, MPoint position) override;
    void NativeResize(MNativeHandle window, MSize size) override;
    // One request, so the desktop reports the new place and size together.
    void NativeSetBounds(MNativeHandle window, const MRect& bounds, bool move) override;
    void NativeSetSizeLimits(MNativeHandle window, MSize minimum, MSize maximum) override;
    MRect NativeGetRect(MNativeHandle window) override;
    void NativeSetVisible(MNativeHandle window, bool visible) override;
    bool NativeIsVisible(MNativeHandle window) override;
    void NativeSetMinimized(MNativeHandle window, bool minimized) override;
    bool NativeIsMinimized(MNativeHandle window) override;
    void NativeRaise(MNativeHandle window) override;
    void NativeFocus(MNativeHandle window) override;
    MNativeHandle NativeForeground() override;
    void NativeCapture(MNativeHandle window) override;
    void NativePresent(MNativeHandle window, const MBitmap& bitmap, const MRect& area) override;
    MPoint NativePointer() override;
    void NativeWarpPointer(MPoint screen) override;
    uint8_t NativeButtonsAndModifiers() override;
    void NativeSetCursor(MNativeHandle window, int32_t kind) override;
    uintptr_t NativeCreateCursor(int32_t width, int32_t height, const std::vector<uint32_t>& colours,
                                 const std::vector<uint8_t>& transparent, MPoint hotspot) override;
    void NativeSetCursorHandle(MNativeHandle window, uintptr_t cursor) override;
    MRect NativeWorkArea(const MPoint* point) override;
    double NativeScreenDPI(const MPoint* point) override;
    double NativeWindowDPI(MNativeHandle) override { return 0.0; }
    bool NativeFetch(bool wait, int64_t timeoutMs) override;
    void NativeWake() override;
    MNativeHandle NativeFindHostMainWindow(MNativeHandle from) override;
    bool NativeIsForeignShown(MNativeHandle handle) override;
    // XRaiseWindow bottom to top (a window manager restacks the frames as asked).
    void NativeRestack(const std::vector<MNativeHandle>& windows) override;
    MSize NativeHostFrame(MNativeHandle handle) override;
    MSize NativeHostWindowSize(MNativeHandle handle) override;
    void NativeForwardKey(MNativeHandle target, const MNativeMessage& message) override;
    void NativeAcceptFiles(MNativeHandle window, bool accept) override;

private:
    struct State;
    void Translate(void* event);
    // The desktop's work area (_NET_WORKAREA of the current desktop, else the whole screen)
    // and the monitors RandR lists, each with its share of that work area (none without RandR).
    MRect DesktopWorkArea();
    std::vector<MMonitor> Monitors(const MRect& desktopWorkArea);
    std::unique_ptr<State> m_state;
};
