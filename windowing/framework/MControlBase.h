#pragma once

// The part of every control that the window manager and the window system see. The control
// framework's MControl derives from it and overrides the hooks below; the window system reads
// and writes the public members directly (geometry, window flags, modal result) and keeps its
// per-window record in the tag table. Every hook has a plain default, so a window works on its
// own too (the tests build windows straight on this class).

#include "core/text/MString.h"
#include "graphics/raster/MRect.h"
#include "windowing/framework/MTagTable.h"

#include <cstdint>

class MDrawer;
class MStringArray;
class MStyleBase;
class MWindowsModule;
struct MInputEvent;

class MControlBase
{
public:
    // Bits of the first flag byte.
    enum : uint8_t
    {
        RootFlag = 0x01,   // made with the root as parent: a top-level window of its own
        NativeFlag = 0x80, // owns a native window
    };
    // Window flags.
    enum : uint32_t
    {
        Embedded = 1u << 0,        // created inside a host window
        Modal = 1u << 1,           // a modal loop runs for it
        Activated = 1u << 2,       // set and cleared by the activation-change event
        WholeRepaint = 1u << 3,    // every paint repaints the whole window
        HResizable = 1u << 4,      // horizontally resizable
        VResizable = 1u << 5,      // vertically resizable
        ActivateOnHover = 1u << 6, // popups: activated by a mere move
        Popup = 1u << 7,           // closes when it loses the focus
        AcceptsFiles = 1u << 8,    // takes dropped files
        InactiveInput = 1u << 9,   // takes mouse input while its window is inactive
        AsyncModal = 1u << 10,     // modal without a loop of its own: its EndModal message ends it
        // Set before the native window is made. A window that draws its own title bar asks the
        // desktop for none; a plain dialog (a box, an entry, a file dialog, a text viewer) takes
        // the desktop's title bar where the desktop decorates windows, and drops its drawn one.
        DrawnCaption = 1u << 11,
        DesktopCaption = 1u << 12,
        // A popup menu: the desktop neither places, manages nor decorates it, and while it is
        // shown it takes the pointer and the keyboard (a click outside it closes it).
        MenuWindow = 1u << 13,
    };

    MControlBase();
    // Leaves the window manager's pending list; a native window still open is destroyed.
    virtual ~MControlBase();
    MControlBase(const MControlBase&) = delete;
    MControlBase& operator=(const MControlBase&) = delete;

    bool IsNative() const { return (flags & NativeFlag) != 0; }
    bool Has(uint32_t windowFlag) const { return (windowFlags & windowFlag) != 0; }
    void Set(uint32_t windowFlag, bool on)
    {
        windowFlags = on ? windowFlags | windowFlag : windowFlags & ~windowFlag;
    }
    MControlBase* GetWindow() { return window ? window : this; }
    // The current size: while collapsed, the larger of the two widths by the collapsed height.
    MSize GetCurrentSize() const;

    // --- native window (thin calls into the window system) ---
    // Creates the native window for this window control: the caption as title, at least 16 by
    // 16 pixels, rounded up to the window manager's size step; appends it to the window list.
    void CreateNativeWindow(bool taskbar, bool embedded);
    void DestroyNativeWindow();
    // Runs a modal loop for the window and returns its modal result.
    int32_t ShowModal();
    // Hides the window; the message loop quits when the manager asks for it and no listed
    // window stays visible.
    virtual void Hide();
    // The pointer relative to the native window, (0, 0) without one.
    MPoint GetMousePositionInWindow();
    uint8_t GetKeyState();
    // Moves the pointer to a point of this control; nothing in tablet mode.
    void SetMousePosition(MPoint point);
    // Hands the accumulated dirty rectangle (or the whole window) to the window system.
    void FlushInvalidation();
    // Invalidates and paints before returning.
    void RepaintNow();

    // --- hooks of the control framework ---
    // False while a modal window other than this one blocks input.
    virtual bool AcceptsInput() { return true; }
    // Asks for the window's activation (a press in an inactive window does).
    virtual void ActivateWindow() { Set(Activated, true); }
    // Whether a dialog this window owns is shown (the window waits for it, so it looks inactive).
    virtual bool HasShownOwnedDialog() { return false; }
    // Told when the desktop activated the native window.
    virtual void OnNativeActivated() { Set(Activated, true); }
    // Routes an event to the right child; not 0 when a control handled it.
    virtual int32_t DispatchEvent(MInputEvent& event);
    // The control's own handling; unhandled and offered, the window's dispatch.
    virtual int32_t HandleEvent(MInputEvent& event, bool offerToWindow);
    virtual MControlBase* FindControlAt(MPoint point, bool deep);
    virtual void UpdateMouseCursor() {}
    virtual void ClearHover() {}
    virtual void OnCaptureLost() {}
    virtual bool DropFiles(const MStringArray& names);
    // A size reported by the system (at least the minimal size).
    virtual void OnNativeResize(int32_t width, int32_t height);
    // The window a host embeds this one in took a new size (its answer to a size asked of it
    // may come late).
    virtual void OnHostWindowResized(MSize) {}
    virtual void OnDPIChanged(double oldScale, double newScale);
    // A modal window ends its loop with result 2; others are hidden.
    virtual void Close();
    // The EndModal message of an AsyncModal window reached it (modalResult holds the result,
    // 0 when the desktop closed it): the window ends its run.
    virtual void OnAsyncModalEnd() {}
    virtual MStyleBase* GetStyle();
    virtual void ResetForStyleChange() {}
    virtual void RefreshLayout() {}
    virtual void Relayout() {}
    // The measure pass: stores the minimal size.
    virtual void UpdateMinimalSize() {}
    // Adds the control's rectangle to its window's dirty rectangle.
    virtual void Invalidate();
    virtual void InvalidateWindow();
    // Paints the window's dirty controls through the window system's drawer.
    virtual void PerformPaintDispatch() {}

    // --- members the window manager and the window system use ---
    MWindowsModule* guiModule = nullptr;
    uint8_t flags = 0;
    MControlBase* window = nullptr; // its window control; null: itself
    MStyleBase* style = nullptr;    // its own style, not owned
    MPoint position;
    MSize size{16, 16};
    bool collapsed = false;
    MSize collapsedSize;
    MSize minimalSize;
    MSize maximalSize{32767, 32767};
    int32_t modalResult = 0;
    uint32_t windowFlags = 0;
    MString caption;
    // Inclusive, in window coordinates; empty when nothing waits.
    MRect dirtyRect;
    MTagTable<16> tags;
};
