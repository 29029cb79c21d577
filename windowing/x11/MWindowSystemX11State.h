#pragma once

// The X11 window system's connection state, shared by its window and its event parts.

#include "windowing/framework/MInputEvent.h"
#include "windowing/x11/MWindowSystemX11.h"
#include "windowing/x11/MX11Clipboard.h"
#include "windowing/x11/MX11DropTarget.h"

#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>

struct MWindowSystemX11::State
{
    Display* display = nullptr;
    std::unique_ptr<MX11Clipboard> clipboard;
    std::unique_ptr<MX11DropTarget> dropTarget;
    MClipboardBackend* previousClipboard = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 24;
    GC gc = nullptr;
    int wakeFd = -1;
    unsigned long fetchedAtRequest = 0; // the connection's next request number after the last fetch
    int xiOpcode = -1;
    Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8 = 0, xembed = 0, xembedInfo = 0, netWmState = 0,
         skipTaskbar = 0, netWorkArea = 0, resourceManager = 0, xsettingsSelection = 0, xsettingsSettings = 0,
         netActiveWindow = 0, wmState = 0, netCurrentDesktop = 0, netWmWindowType = 0,
         netWmWindowTypeDialog = 0, netWmWindowTypePopupMenu = 0, netSupportingWmCheck = 0, motifWmHints = 0;
    bool randrMonitors = false; // the server lists monitors (RandR 1.5)
    Window xsettingsOwner = 0;
    double dpi = 96.0;
    std::set<Window> ours;
    std::set<Window> dead;
    std::set<Window> mapped;
    // Mapped as the server reports it (MapNotify): a window manager maps a window once it has
    // placed it, and a place reported before that is one the window is about to leave.
    std::set<Window> viewable;
    std::set<Window> watched;
    std::set<Window> iconic;
    std::set<Window> fileAware; // our windows that carry the drop target's property
    std::set<Window> menus;     // our override-redirect popup menus
    // The host windows ours are embedded in, each with our window: their new sizes are told.
    std::unordered_map<Window, Window> sockets;
    // The menus shown now, the last one opened last: the last holds the pointer and the
    // keyboard (a capture inside it too), and when it goes the one before takes them back.
    std::vector<Window> menuGrabs;
    // What the desktop is told of each top-level window's size and place (WM_NORMAL_HINTS),
    // kept whole: each change rewrites the property. With it the place and size last asked
    // for: until the window shows, a window manager may still hold that request, and the
    // server's answer would be the geometry the window is about to leave.
    struct Hints
    {
        int minWidth = 1, minHeight = 1, maxWidth = 32767, maxHeight = 32767;
        bool placed = false; // the program chose its place
        int x = 0, y = 0;
        int width = 1, height = 1;
        // The place and size asked for, as a rectangle (at least a pixel each way).
        void Ask(const MRect& r)
        {
            x = int(r.left);
            y = int(r.top);
            width = int(std::max<int64_t>(r.Width(), 1));
            height = int(std::max<int64_t>(r.Height(), 1));
        }
    };
    std::unordered_map<Window, Hints> hints;
    // Windows told how the desktop decorates them (_MOTIF_WM_HINTS): with its frame or none,
    // of one size, a dialog of another window.
    struct Decoration
    {
        bool frame = false, fixed = false, dialog = false;
    };
    std::unordered_map<Window, Decoration> decorations;
    std::unordered_map<int32_t, Cursor> fontCursors;
    Window capture = 0;
    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keyState = nullptr;

    bool Alive(Window w) const { return w && !dead.count(w); }
    // The window's parent (0 when the server does not answer).
    Window ParentOf(Window w) const;
    // The child of the root that holds the window: the host's top-level window, or the
    // desktop's frame around it.
    Window TopLevelOf(Window w) const;
    // The top-level window the desktop manages that holds the window: the nearest one up that
    // carries WM_STATE (a reparenting window manager's frame is above it), else the root's
    // child when no window manager marks its clients.
    Window ClientOf(Window w) const;
    // Writes the window's hints as they stand.
    void WriteHints(Window w);
    // _MOTIF_WM_HINTS of a window told how it is decorated.
    void WriteMotifHints(Window w);
    // The program put a top-level window at the place: its hints say so.
    void Place(Window w, int x, int y);
    // The pointer and the keyboard to the last shown menu, or back to the capture.
    void GrabForMenus();
};

// The buttons and modifiers of an X state mask.
inline uint8_t MX11StateByte(unsigned int mask)
{
    uint8_t state = 0;
    if (mask & Button1Mask)
        state |= MInputEvent::LeftButton;
    if (mask & Button2Mask)
        state |= MInputEvent::MiddleButton;
    if (mask & Button3Mask)
        state |= MInputEvent::RightButton;
    if (mask & ControlMask)
        state |= MInputEvent::Ctrl;
    if (mask & Mod1Mask)
        state |= MInputEvent::Alt;
    if (mask & ShiftMask)
        state |= MInputEvent::Shift;
    return state;
}
