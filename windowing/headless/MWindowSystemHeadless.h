#pragma once

// The headless window system: windows are bitmaps on an imaginary screen, input is injected,
// and time comes from the millisecond clock that tests step (MSetMillisecondClock). It runs
// every line of the native-independent core, so the behaviour tested here is the behaviour a
// desktop gets.
//
// Injected input is posted to the queue as a desktop posts it; Pump dispatches everything
// waiting (paints and due timers included). A loop that must wait (a modal loop) calls the
// idle hook, which injects the next input or steps the clock; without a hook it gives up with
// an MException instead of waiting forever.

#include "graphics/raster/MBitmap.h"
#include "windowing/system/MMonitors.h"
#include "windowing/system/MNativeWindowSystem.h"

#include <functional>
#include <map>

class MWindowSystemHeadless : public MNativeWindowSystem
{
public:
    struct Window
    {
        MNativeHandle parent = 0;
        MRect bounds;        // in the parent's client area (the screen for a top-level window)
        bool foreign = false; // someone else's (a host's)
        bool visible = false;
        bool minimized = false;
        bool taskbar = false;
        bool acceptsFiles = false;
        MString title;
        MBitmap front; // what the screen shows
        int32_t presents = 0;
        MRect lastPresent;
        int32_t cursorKind = -1;
        uintptr_t cursorHandle = 0;
        double dpi = 0.0; // 0: the monitor's
        MSize minimum, maximum;
        MNativeHandle transientFor = 0; // the top-level window it is a dialog of
        int32_t decorated = -1;         // asked of the desktop: -1 nothing, 0 no frame, 1 its frame
    };
    struct Cursor
    {
        int32_t width = 0, height = 0;
        std::vector<uint32_t> colours;
        std::vector<uint8_t> transparent;
        MPoint hotspot;
    };

    MWindowSystemHeadless();
    ~MWindowSystemHeadless() override;

    // --- the imaginary desktop ---
    Window* FindWindow(MNativeHandle handle);
    Window* FindWindow(MControlBase* win);
    // A window of the host: top-level (parent 0) or a child of another window.
    MNativeHandle CreateForeignWindow(const MRect& bounds, MNativeHandle parent, bool visible);
    // Destroys a window and its children, as the desktop does when a host closes its window.
    void DestroyForeignWindow(MNativeHandle handle);
    MRect ScreenRect(MNativeHandle handle);
    MNativeHandle GetFocus() const { return m_focus; }
    MNativeHandle GetCapture() const { return m_capture; }
    std::map<MNativeHandle, Window> windows;
    std::map<uintptr_t, Cursor> cursors;
    // Whether the imaginary desktop has a window manager that draws title bars.
    bool desktopDecorates = false;
    MRect workArea{0, 0, 1919, 1039};
    // The desktop's monitors; none: one screen whose work area is workArea.
    std::vector<MMonitor> monitors;
    double screenDPI = 96.0;
    // Keys passed on to a host window: (target, message).
    std::vector<std::pair<MNativeHandle, MNativeMessage>> forwardedKeys;
    std::function<void()> idle;

    // --- injected input (client pixels of the window; posted, delivered by Pump) ---
    void InjectMove(MControlBase* win, int32_t x, int32_t y);
    void InjectButton(MControlBase* win, int32_t button, bool down, int32_t x, int32_t y);
    void InjectWheel(MControlBase* win, int32_t delta);
    void InjectKey(int32_t key, bool down);
    void InjectChar(char16_t character);
    // kind 0 down, 1 update, 2 up; position in the window's client pixels.
    void InjectTouch(MControlBase* win, int32_t kind, int64_t id, int32_t x, int32_t y,
                     uint32_t flags = MNativeMessage::InContact | MNativeMessage::FirstButton);
    void InjectClose(MControlBase* win);
    void InjectFocus(MNativeHandle handle);
    void InjectDropFiles(MControlBase* win, std::vector<MString> names);
    // A sizing drag: the proposed rectangle, constrained as the desktop would, then applied.
    MRect InjectSizing(MControlBase* win, MRect proposed);
    void SetWindowDPI(MControlBase* win, double dpi);
    void SetModifiers(uint8_t modifiers) { m_modifiers = modifiers; }
    void PointerTo(MPoint screen) { m_pointer = screen; }
    // Dispatches everything waiting; returns the number of messages.
    int32_t Pump();

    // --- the fake clock ---
    static void UseFakeClock(int64_t start);
    static void UseSystemClock();
    static void SetTime(int64_t now);
    // Steps the clock one millisecond at a time, pumping after each step.
    void Advance(int64_t milliseconds);
    static int64_t FakeNow();

    void NativeDestroyCursor(uintptr_t cursor) override;

protected:
    MNativeHandle NativeCreate(const MRect& bounds, bool taskbar, const MString& title) override;
    void NativeDestroy(MNativeHandle window) override;
    bool NativeSetParent(MNativeHandle window, MNativeHandle parent) override;
    void NativeSetTransientFor(MNativeHandle window, MNativeHandle owner) override;
    void NativeSetTitle(MNativeHandle window, const MString& title) override;
    bool NativeDesktopDecorates() override { return desktopDecorates; }
    void NativeSetDecorated(MNativeHandle window, bool desktopFrame, bool resizable) override;
    void NativeMove(MNativeHandle window, MPoint position) override;
    void NativeResize(MNativeHandle window, MSize size) override;
    void NativeSetSizeLimits(MNativeHandle window, MSize minimum, MSize maximum) override;
    MRect NativeGetRect(MNativeHandle window) override;
    MSize NativeHostWindowSize(MNativeHandle window) override;
    void NativeSetVisible(MNativeHandle window, bool visible) override;
    bool NativeIsVisible(MNativeHandle window) override;
    void NativeSetMinimized(MNativeHandle window, bool minimized) override;
    bool NativeIsMinimized(MNativeHandle window) override;
    void NativeRaise(MNativeHandle window) override;
    void NativeFocus(MNativeHandle window) override;
    MNativeHandle NativeForeground() override;
    void NativeCapture(MNativeHandle window) override;
    void NativePresent(MNativeHandle window, const MBitmap& bitmap, const MRect& area) override;
    MPoint NativePointer() override { return m_pointer; }
    void NativeWarpPointer(MPoint screen) override;
    uint8_t NativeButtonsAndModifiers() override { return uint8_t(m_buttons | m_modifiers); }
    void NativeSetCursor(MNativeHandle window, int32_t kind) override;
    uintptr_t NativeCreateCursor(int32_t width, int32_t height, const std::vector<uint32_t>& colours,
                                 const std::vector<uint8_t>& transparent, MPoint hotspot) override;
    void NativeSetCursorHandle(MNativeHandle window, uintptr_t cursor) override;
    MRect NativeWorkArea(const MPoint* point) override;
    double NativeScreenDPI(const MPoint* point) override;
    double NativeWindowDPI(MNativeHandle window) override;
    bool NativeFetch(bool wait, int64_t timeoutMs) override;
    MNativeHandle NativeFindHostMainWindow(MNativeHandle from) override;
    void NativeForwardKey(MNativeHandle target, const MNativeMessage& message) override;
    void NativeAcceptFiles(MNativeHandle window, bool accept) override;

private:
    MNativeHandle NewHandle() { return m_next++; }
    void PostInput(MNativeMessage message, MControlBase* win);

    MNativeHandle m_next = 0x100;
    MPoint m_pointer;
    uint8_t m_buttons = 0;
    uint8_t m_modifiers = 0;
    MNativeHandle m_focus = 0;
    MNativeHandle m_foreground = 0;
    MNativeHandle m_capture = 0;
    uintptr_t m_nextCursor = 1;
};
