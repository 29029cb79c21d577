/*
 * Drives windows on an X server over a connection of its own, both as top-level windows and
 * embedded in a host's window. The constructor opens the connection, interns the atoms, probes the
 * extensions and reads the dpi, and the destructor takes this down with the error handler left in
 * place until the connection is closed. In between, the window methods check that a handle is
 * still alive, send X requests, flush them and note the outcome in the shared State. Those notes
 * matter because a window manager answers late: size hints exist for the windows it places,
 * sockets tie a host's window to the one embedded in it, and the stack of open menus decides who
 * holds the pointer and keyboard grabs.
 */
#include "windowing/x11/MWindowSystemX11.h"

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "windowing/framework/MControlBase.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/system/MMonitors.h"
#include "windowing/system/MWindowRecord.h"
#include "windowing/x11/MX11Atoms.h"
#include "windowing/x11/MX11Clipboard.h"
#include "windowing/x11/MX11DropTarget.h"

// Last of ours: it brings the X headers and their macros.
#include "windowing/x11/MWindowSystemX11State.h"
// The X headers, each X call through the entries opened at first use.
#include "windowing/x11/MX11Entries.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <set>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
// X errors on our own connections are expected (a window the host destroyed under us) and
// must never end the process. The handler is the process's, shared with the host: errors on
// other connections go to the handler that was there before ours, and that one is put back
// when our last connection goes (the library may be unloaded afterwards).
std::mutex g_errorLock;
// One entry for each open connection of ours, guarded by g_errorLock together with the saved
// handler. An empty list means our handler is not claimed.
std::vector<Display*> g_errorDisplays;
XErrorHandler g_previousErrorHandler = nullptr;

// Tells our errors from the host's by the connection they came in on. Ours are swallowed by
// returning 0, since Xlib ignores the value.
int OnXError(Display* display, XErrorEvent* error)
{
    XErrorHandler previous = nullptr;
    {
        const std::lock_guard<std::mutex> held(g_errorLock);
        if (std::find(g_errorDisplays.begin(), g_errorDisplays.end(), display) != g_errorDisplays.end())
            return 0;
        // Copied under the lock but called after it is released, so a host handler that ends up
        // back in this code does not wait on a lock its own thread holds.
        previous = g_previousErrorHandler;
    }
    return previous ? previous(display, error) : 0;
}

// Must run before requests that may fail are sent on the connection, and be paired with one
// ReleaseXErrors.
void ClaimXErrors(Display* display)
{
    const std::lock_guard<std::mutex> held(g_errorLock);
    // Only the first connection installs the handler. A second install would save OnXError as its
    // own predecessor, and an error on a host connection would then call itself without end.
    if (g_errorDisplays.empty())
        g_previousErrorHandler = XSetErrorHandler(&OnXError);
    g_errorDisplays.push_back(display);
}

// Takes the connection off the list and, when it was the last, puts the earlier handler back. With
// two connections open, releasing the first changes nothing but the list.
void ReleaseXErrors(Display* display)
{
    const std::lock_guard<std::mutex> held(g_errorLock);
    std::erase(g_errorDisplays, display);
    if (!g_errorDisplays.empty())
        return;
    // A handler the host set over ours meanwhile stays.
    const XErrorHandler current = XSetErrorHandler(g_previousErrorHandler);
    // Setting a handler is the way Xlib tells which one was in place, so the old one goes in first
    // and is taken out again when the answer was not ours.
    if (current != &OnXError)
        XSetErrorHandler(current);
    g_previousErrorHandler = nullptr;
}

// Indexed by the cursor kind, 0 to 15. Entry 13 is a placeholder: NativeSetCursor builds the
// hidden cursor itself and does not read it.
const unsigned int kFontCursors[16] = {XC_left_ptr, XC_watch, XC_crosshair, XC_xterm, XC_hand2, XC_X_cursor,
                                       XC_left_ptr, XC_left_ptr, XC_left_ptr, XC_fleur, XC_bottom_right_corner,
                                       XC_sb_v_double_arrow, XC_sb_h_double_arrow, 0, XC_left_ptr, XC_hand2};

// "Xft/DPI" of the XSETTINGS property (in 1/1024 dpi), checked against the bytes present.
double ParseXSettingsDPI(const unsigned char* data, unsigned long size)
{
    // The header is 12 bytes: the byte order, three bytes of padding, a serial, and the number of
    // settings at offset 8.
    if (size < 12)
        return 0.0;
    const bool big = data[0] == 1; // MSBFirst
    // Assembles the value byte by byte, so neither the alignment of the data nor the byte order of
    // this machine matters. In the big order the bytes 00 01 80 00 give 0x18000, which is 98304;
    // in the other order the same value is stored as 00 80 01 00.
    auto card32 = [&](unsigned long at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(data[at + i]) << (big ? 8 * (3 - i) : 8 * i);
        return v;
    };
    auto card16 = [&](unsigned long at) {
        return big ? uint16_t(data[at] << 8 | data[at + 1]) : uint16_t(data[at] | data[at + 1] << 8);
    };
    const uint32_t count = card32(8);
    unsigned long at = 12;
    // The count comes from another program, so the loop is capped as well as checked against the
    // size. Each round reads one record: type, name, serial, value.
    for (uint32_t i = 0; i < count && i < 4096; ++i)
    {
        // Throughout the loop at stays at or below size, because each step forward is checked
        // first. The unsigned subtraction therefore cannot wrap round to a huge number.
        if (size - at < 4)
            return 0.0;
        const uint8_t type = data[at];
        const uint16_t nameLength = card16(at + 2);
        // Names are padded to a multiple of four: the 7 bytes of Xft/DPI take 8.
        const unsigned long namePadded = (static_cast<unsigned long>(nameLength) + 3) & ~3ul;
        at += 4;
        if (size - at < namePadded + 4)
            return 0.0;
        const std::string name(reinterpret_cast<const char*>(data + at), nameLength);
        at += namePadded + 4; // the name and the serial
        // An integer. A value of 98304 for Xft/DPI gives 98304 / 1024 = 96 dpi; other integers are
        // stepped over, and so is a dpi that is zero or negative.
        if (type == 0)
        {
            if (size - at < 4)
                return 0.0;
            const int32_t value = int32_t(card32(at));
            at += 4;
            if (name == "Xft/DPI" && value > 0)
                return value / 1024.0;
        }
        else if (type == 1)
        {
            // A string, skipped by its own length so that the next record is found.
            if (size - at < 4)
                return 0.0;
            const unsigned long length = card32(at);
            at += 4;
            const unsigned long padded = (length + 3) & ~3ul;
            // The plain length is compared first: where unsigned long has 32 bits, rounding up a
            // length near the maximum would wrap to a small number and pass the second test.
            if (length > size || size - at < padded)
                return 0.0;
            at += padded;
        }
        else if (type == 2)
        {
            // A colour, four values of 16 bits each.
            if (size - at < 8)
                return 0.0;
            at += 8;
        }
        else
            return 0.0;
    }
    return 0.0;
}
} // namespace


// Sets the connection up in an order the later steps rely on: errors are claimed before extensions
// are probed, and the atoms exist before the first property is read. Failing to open the display
// throws; a missing extension merely switches its feature off.
MWindowSystemX11::MWindowSystemX11(const char* displayName) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    // With a null name Xlib takes the display from the DISPLAY environment variable.
    s.display = XOpenDisplay(displayName);
    if (!s.display)
        throw MException(MString(), MString("Could not open the X display."));
    ClaimXErrors(s.display);
    // A held key repeats as presses alone, its release comes once: a window opened by the
    // press can tell the key's tail from a new press.
    XkbSetDetectableAutoRepeat(s.display, True, nullptr);
    s.screen = DefaultScreen(s.display);
    s.root = RootWindow(s.display, s.screen);
    s.visual = DefaultVisual(s.display, s.screen);
    s.depth = DefaultDepth(s.display, s.screen);
    s.gc = XCreateGC(s.display, s.root, 0, nullptr);
    // An eventfd can be polled next to the X connection, so a wait on both can be ended without an
    // X event. It does not block, and a child process that runs another program does not inherit
    // it.
    s.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The atoms are fetched together, before the code below uses them. The XSETTINGS selection is
    // named per screen, so screen 0 asks for _XSETTINGS_S0.
    MInternAtoms(s.display, {{"WM_PROTOCOLS", &s.wmProtocols},
                             {"WM_DELETE_WINDOW", &s.wmDelete},
                             {"_NET_WM_NAME", &s.netWmName},
                             {"UTF8_STRING", &s.utf8},
                             {"_XEMBED", &s.xembed},
                             {"_XEMBED_INFO", &s.xembedInfo},
                             {"_NET_WM_STATE", &s.netWmState},
                             {"_NET_WM_STATE_SKIP_TASKBAR", &s.skipTaskbar},
                             {"_NET_WORKAREA", &s.netWorkArea},
                             {"_NET_CURRENT_DESKTOP", &s.netCurrentDesktop},
                             {"RESOURCE_MANAGER", &s.resourceManager},
                             {("_XSETTINGS_S" + std::to_string(s.screen)).c_str(), &s.xsettingsSelection},
                             {"_XSETTINGS_SETTINGS", &s.xsettingsSettings},
                             {"_NET_ACTIVE_WINDOW", &s.netActiveWindow},
                             {"WM_STATE", &s.wmState},
                             {"_NET_WM_WINDOW_TYPE", &s.netWmWindowType},
                             {"_NET_WM_WINDOW_TYPE_DIALOG", &s.netWmWindowTypeDialog},
                             {"_NET_WM_WINDOW_TYPE_POPUP_MENU", &s.netWmWindowTypePopupMenu},
                             {"_NET_SUPPORTING_WM_CHECK", &s.netSupportingWmCheck},
                             {"_MOTIF_WM_HINTS", &s.motifWmHints}});
    s.clipboard = std::make_unique<MX11Clipboard>(s.display);
    s.dropTarget = std::make_unique<MX11DropTarget>(s.display);
    // The clipboard backend is shared beyond this object, so the one in use before is remembered
    // and the destructor can put it back.
    s.previousClipboard = MClipboard::SetBackend(s.clipboard.get());
    // Desktop settings changes (the scale) arrive as property changes on the root window.
    XSelectInput(s.display, s.root, PropertyChangeMask);
    int event = 0, error = 0;
    int randrMajor = 0, randrMinor = 0;
    // Monitor lists came with RandR 1.5, hence 1 * 100 + 5 = 105. With an older server Monitors
    // returns an empty list and the work area of the whole desktop is used.
    s.randrMonitors = XRRQueryExtension(s.display, &event, &error) &&
                      XRRQueryVersion(s.display, &randrMajor, &randrMinor) &&
                      randrMajor * 100 + randrMinor >= 105;
    // Touch events need XInput 2.2, compared as 202. An opcode of -1 marks the extension as
    // unusable, and NativeCreate then selects no touch events.
    if (XQueryExtension(s.display, "XInputExtension", &s.xiOpcode, &event, &error))
    {
        int major = 2, minor = 2;
        if (XIQueryVersion(s.display, &major, &minor) != Success || major * 100 + minor < 202)
            s.xiOpcode = -1;
    }
    else
        s.xiOpcode = -1;
    // The mask lives on the stack, which is enough because XISelectEvents has sent its contents on
    // by the time it returns.
    if (s.xiOpcode >= 0)
    {
        // Every key release on the desktop, whichever window it goes to: a key pressed in a
        // window of ours and released over another program (or after its window went) must
        // not stay held for the next window we show.
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
        XISelectEvents(s.display, s.root, &mask, 1);
    }
    // The keyboard state is built in stages, each needing the one before: context, extension,
    // device, keymap, state. A stage that fails leaves the later pointers unset, which is why the
    // destructor tests each one.
    s.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The XCB view of the same connection, not a second one; xkbcommon talks to the server through
    // XCB.
    xcb_connection_t* connection = XGetXCBConnection(s.display);
    if (s.xkb && connection &&
        xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
    {
        const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        if (device >= 0)
            s.keymap = xkb_x11_keymap_new_from_device(s.xkb, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (s.keymap)
            s.keyState = xkb_x11_state_new_from_device(s.keymap, connection, device);
    }
    s.dpi = ReadScreenDPI();
}

// Releases in dependency order: whatever needs the display goes before XCloseDisplay, and the
// error handler goes after it.
MWindowSystemX11::~MWindowSystemX11()
{
    State& s = *m_state;
    if (s.keyState)
        xkb_state_unref(s.keyState);
    if (s.keymap)
        xkb_keymap_unref(s.keymap);
    if (s.xkb)
        xkb_context_unref(s.xkb);
    // Put back only while ours is still the active one, so a backend that somebody set later is
    // not replaced.
    if (&MClipboard::GetBackend() == s.clipboard.get())
        MClipboard::SetBackend(s.previousClipboard);
    s.clipboard.reset();
    for (const auto& [kind, cursor] : s.fontCursors)
        XFreeCursor(s.display, cursor);
    // A host may have destroyed a window together with its own parent window, so the ones already
    // gone are left out.
    for (Window w : s.ours)
        if (s.Alive(w))
            XDestroyWindow(s.display, w);
    XFreeGC(s.display, s.gc);
    // Sends the requests above and waits until the server has handled them, so that their errors
    // arrive while our handler still recognises the connection.
    XSync(s.display, False);
    XCloseDisplay(s.display);
    // Last use of the pointer, and only as a key in the list; the display behind it is already
    // closed.
    ReleaseXErrors(s.display);
    if (s.wakeFd >= 0)
        close(s.wakeFd);
}

void* MWindowSystemX11::GetNativeDisplay()
{
    return m_state->display;
}

// The descriptor to poll for incoming events. Xlib may already hold events in its own queue, so a
// quiet descriptor alone does not mean that nothing is pending.
int MWindowSystemX11::GetConnectionFileDescriptor() const
{
    return ConnectionNumber(m_state->display);
}

// Tries the desktop's XSETTINGS first, then Xft.dpi in the resource database on the root window,
// then falls back to 96. The result is stored as well as returned, and NativeScreenDPI answers
// from the stored value.
double MWindowSystemX11::ReadScreenDPI()
{
    State& s = *m_state;
    double dpi = 0.0;
    s.xsettingsOwner = XGetSelectionOwner(s.display, s.xsettingsSelection);
    if (s.xsettingsOwner)
    {
        // Asks for property changes, to hear of a new scale, and for structure changes, to hear
        // when the settings window goes away.
        XSelectInput(s.display, s.xsettingsOwner, PropertyChangeMask | StructureNotifyMask);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is counted in units of four bytes, so up to 256 KiB are read. Data that Xlib
        // hands back must be freed with XFree even when its format is not the expected one.
        if (XGetWindowProperty(s.display, s.xsettingsOwner, s.xsettingsSettings, 0, 65536, False,
                               s.xsettingsSettings, &type, &format, &count, &after, &data) == Success &&
            data)
        {
            if (format == 8)
                dpi = ParseXSettingsDPI(data, count);
            XFree(data);
        }
    }
    if (dpi <= 0.0)
    {
        // The property itself: the copy Xlib took when it connected does not follow changes.
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(s.display, s.root, s.resourceManager, 0, 1 << 20, False, XA_STRING, &type, &format,
                               &count, &after, &data) == Success &&
            data)
        {
            // An unexpected format gives an empty string, which holds no Xft.dpi and so leads to
            // the default.
            const std::string resources(reinterpret_cast<const char*>(data), format == 8 ? count : 0);
            XFree(data);
            XrmInitialize();
            XrmDatabase database = XrmGetStringDatabase(resources.c_str());
            char* kind = nullptr;
            XrmValue value{};
            // A line such as "Xft.dpi: 144" gives 144. The text belongs to the database, so it is
            // converted before the database is destroyed.
            if (database && XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &kind, &value) && value.addr)
                dpi = std::strtod(value.addr, nullptr);
            if (database)
                XrmDestroyDatabase(database);
        }
    }
    // Written as a negated range so that a NaN, which fails both comparisons, also ends up as 96.
    if (!(dpi > 0.0 && dpi < 10000.0))
        dpi = 96.0;
    s.dpi = dpi;
    return dpi;
}

// ---- windows ----

MNativeHandle MWindowSystemX11::NativeCreate(const MRect& bounds, bool taskbar, const MString& title)
{
    State& s = *m_state;
    XSetWindowAttributes attributes{};
    // Without a background the server leaves exposed parts as they are until the program paints,
    // so resizing does not flash a blank colour.
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask | PropertyChangeMask;
    // X refuses a width or height of zero, so an empty rectangle becomes one pixel.
    const Window window = XCreateWindow(s.display, s.root, bounds.left, bounds.top,
                                        unsigned(std::max<int64_t>(bounds.Width(), 1)),
                                        unsigned(std::max<int64_t>(bounds.Height(), 1)), 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    if (!window)
        return 0;
    // Our records come before the requests below. Having a hints entry marks a window whose place
    // is agreed with a window manager; NativeSetMenu and embedding take that entry away.
    s.ours.insert(window);
    s.hints[window].Ask(bounds);
    // With WM_DELETE_WINDOW announced, closing the window arrives as a message the program can act
    // on, instead of the window manager cutting the connection.
    XSetWMProtocols(s.display, window, &s.wmDelete, 1);
    // XEmbed: version 0, not mapped until shown.
    const long info[2] = {0, 0};
    XChangeProperty(s.display, window, s.xembedInfo, s.xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    // Xlib expects properties of format 32 as an array of long or Atom, whatever the size of these
    // types, so the address of the atom can be passed directly.
    if (!taskbar)
        XChangeProperty(s.display, window, s.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&s.skipTaskbar), 1);
    if (s.xiOpcode >= 0)
    {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_TouchBegin);
        XISetMask(bits, XI_TouchUpdate);
        XISetMask(bits, XI_TouchEnd);
        XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
        XISelectEvents(s.display, window, &mask, 1);
    }
    NativeSetTitle(window, title);
    // The desktop groups, names and styles windows by their class.
    static const char kClass[] = "thrumwell\0Thrumwell"; // instance and class, each ended by a zero
    XChangeProperty(s.display, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kClass), int(sizeof(kClass)));
    XFlush(s.display);
    return window;
}

// Ties a window to the one it belongs to, so the window manager keeps it above that owner. An
// owner of 0 removes the tie and the dialog type with it. A menu keeps the type NativeSetMenu gave
// it either way.
void MWindowSystemX11::NativeSetTransientFor(MNativeHandle handle, MNativeHandle owner)
{
    State& s = *m_state;
    if (!s.Alive(handle))
        return;
    const bool menu = s.menus.count(Window(handle)) != 0;
    if (owner)
    {
        const Window top = Window(owner);
        XChangeProperty(s.display, Window(handle), XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&top), 1);
        if (!menu)
            XChangeProperty(s.display, Window(handle), s.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&s.netWmWindowTypeDialog), 1);
    }
    else
    {
        XDeleteProperty(s.display, Window(handle), XA_WM_TRANSIENT_FOR);
        if (!menu)
            XDeleteProperty(s.display, Window(handle), s.netWmWindowType);
    }
    // A dialog's frame offers fewer buttons, so the frame hints are written again whenever the
    // owner changes.
    if (const auto d = s.decorations.find(Window(handle)); d != s.decorations.end())
    {
        d->second.dialog = owner != 0;
        s.WriteMotifHints(Window(handle));
    }
    XFlush(s.display);
}

void MWindowSystemX11::NativeSetMenu(MNativeHandle handle)
{
    State& s = *m_state;
    // The override flag is looked at when a window is mapped, so turning a window into a menu has
    // to happen before it is shown.
    if (!s.Alive(handle) || s.mapped.count(handle))
        return;
    // As the desktop's toolkits make menus: the window manager neither places nor frames it,
    // so it opens where the program puts it (at the pointer).
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(s.display, Window(handle), CWOverrideRedirect, &attributes);
    XChangeProperty(s.display, Window(handle), s.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&s.netWmWindowTypePopupMenu), 1);
    s.menus.insert(Window(handle));
    // No window manager places a menu, so it needs no hints. Without the entry NativeGetRect asks
    // the server, and moves go straight to the window.
    s.hints.erase(Window(handle));
    XFlush(s.display);
}

// Brings the grabs in line with the stack of open menus, so it must be called after each change to
// that stack. The last menu opened holds pointer and keyboard; with none left, the keyboard is
// released and the pointer returns to the capturing window, or to nobody.
void MWindowSystemX11::State::GrabForMenus()
{
    if (!menuGrabs.empty())
    {
        // The pointer's events over our own windows still go to them; a press anywhere else
        // comes to the menu, which closes.
        const Window menu = menuGrabs.back();
        // The True asks for events over our own windows to be reported to those windows as usual.
        // The capture further down passes False, which sends all of them to the capturing window.
        XGrabPointer(display, menu, True,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        XGrabKeyboard(display, menu, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        return;
    }
    XUngrabKeyboard(display, CurrentTime);
    if (Alive(capture))
        XGrabPointer(display, capture, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    else
        XUngrabPointer(display, CurrentTime);
}

namespace
{
// One WINDOW property of a window, 0 when absent (or the window is gone).
Window WindowProperty(Display* display, Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data)
    {
        // Format 32 data comes back as an array of long, also where long has 64 bits, so it is not
        // read as 32-bit values.
        if (format == 32 && count >= 1)
            value = Window(*reinterpret_cast<const unsigned long*>(data));
        XFree(data);
    }
    return value;
}
} // namespace

bool MWindowSystemX11::NativeDesktopDecorates()
{
    State& s = *m_state;
    // A window manager that died leaves the root's property behind; its check window went
    // with it.
    const Window check = WindowProperty(s.display, s.root, s.netSupportingWmCheck);
    // A living window manager's check window carries the same property pointing at itself. An id
    // left over from a dead one fails to read, giving 0, or names a window that does not match.
    return check && WindowProperty(s.display, check, s.netSupportingWmCheck) == check;
}

// Records the wish and writes it out. NativeSetSizeLimits may later change the fixed part, so the
// last of the two calls decides it.
void MWindowSystemX11::NativeSetDecorated(MNativeHandle handle, bool desktopFrame, bool resizable)
{
    State& s = *m_state;
    if (!s.Alive(handle))
        return;
    State::Decoration& decoration = s.decorations[Window(handle)];
    decoration.frame = desktopFrame;
    decoration.fixed = !resizable;
    s.WriteMotifHints(Window(handle));
    XFlush(s.display);
}

void MWindowSystemX11::State::WriteMotifHints(Window w)
{
    const auto it = decorations.find(w);
    if (it == decorations.end())
        return;
    // flags, functions, decorations, input mode, status. All of the desktop's frame: it leaves
    // out the resize handles of a window whose size limits fix its size. A dialog, and any
    // window of one size, offers moving and closing (and resizing where it can) only: no
    // maximize or minimize buttons crowd its title.
    constexpr long kFunctions = 1L << 0, kDecorations = 1L << 1, kAll = 1L << 0;
    constexpr long kResize = 1L << 1, kMove = 1L << 2, kClose = 1L << 5;
    const Decoration& d = it->second;
    // Examples: an ordinary resizable window gets flags 2, functions 0, decorations 1. A resizable
    // dialog gets flags 3, functions 2 + 4 + 32 = 38, decorations 1. A fixed size drops the 2 and
    // gives 36. Without a frame the flags are 2 and the decorations 0.
    const bool limited = d.frame && (d.fixed || d.dialog);
    const long motif[5] = {kDecorations | (limited ? kFunctions : 0),
                           limited ? kMove | kClose | (d.fixed ? 0 : kResize) : 0, d.frame ? kAll : 0, 0, 0};
    XChangeProperty(display, w, motifWmHints, motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
}

// Clears the window from the records below even when it is already gone, so that a later window
// given the same id does not inherit them.
void MWindowSystemX11::NativeDestroy(MNativeHandle handle)
{
    State& s = *m_state;
    if (s.Alive(handle))
        XDestroyWindow(s.display, Window(handle));
    s.ours.erase(handle);
    s.mapped.erase(handle);
    s.dead.erase(handle);
    s.fileAware.erase(handle);
    s.menus.erase(handle);
    s.hints.erase(handle);
    s.decorations.erase(Window(handle));
    s.viewable.erase(Window(handle));
    // A socket entry is keyed by the host's window, so the destroyed one has to be searched for by
    // value.
    for (auto it = s.sockets.begin(); it != s.sockets.end();)
        it = it->second == Window(handle) ? s.sockets.erase(it) : std::next(it);
    // The capture is dropped before the menus are regrabbed, because GrabForMenus would otherwise
    // consider handing the pointer to this window.
    if (s.capture == handle)
        s.capture = 0;
    if (std::erase(s.menuGrabs, Window(handle)))
        s.GrabForMenus();
    XFlush(s.display);
}

// Moves a window into a host's window, or back to the root when the parent is 0. Returns false
// only when the window is no longer alive.
bool MWindowSystemX11::NativeSetParent(MNativeHandle handle, MNativeHandle parent)
{
    State& s = *m_state;
    if (!s.Alive(handle))
        return false;
    const bool embed = parent != 0;
    // Read before the window moves: on the way out of a host this is its place on the screen, and
    // it stays there as a top-level window.
    const MRect r = NativeGetRect(handle);
    // An embedded window's place and size are its host's business; the host's window tells
    // when it takes a new size (the answer to a size asked of the host may come late).
    for (auto it = s.sockets.begin(); it != s.sockets.end();)
        it = it->second == Window(handle) ? s.sockets.erase(it) : std::next(it);
    if (embed)
    {
        s.hints.erase(Window(handle));
        s.sockets[Window(parent)] = Window(handle);
        XSelectInput(s.display, Window(parent), StructureNotifyMask);
    }
    else
    {
        // A top-level window again, so it gets a hints entry for the window manager, starting from
        // its current rectangle.
        s.hints[Window(handle)].Ask(r);
    }
    XReparentWindow(s.display, Window(handle), embed ? Window(parent) : s.root, embed ? 0 : r.left,
                    embed ? 0 : r.top);
    // Waits for the server, so the caller can rely on the new parent being in place when this
    // returns.
    XSync(s.display, False);
    return true;
}

void MWindowSystemX11::NativeSetTitle(MNativeHandle handle, const MString& title)
{
    State& s = *m_state;
    if (!s.Alive(handle))
        return;
    // The same bytes go into _NET_WM_NAME and the older WM_NAME, so window managers that read just
    // the latter still show a title.
    MBuffer utf8 = title.ToUTF8(false);
    const auto* bytes = static_cast<const unsigned char*>(utf8.GetData());
    XChangeProperty(s.display, Window(handle), s.netWmName, s.utf8, 8, PropModeReplace, bytes,
                    int(utf8.GetSize()));
    XChangeProperty(s.display, Window(handle), XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes,
                    int(utf8.GetSize()));
}

// XSetWMNormalHints replaces the whole property, so limits and position are written together each
// time. Embedded windows and menus have no entry and are left alone.
void MWindowSystemX11::State::WriteHints(Window w)
{
    const auto it = hints.find(w);
    if (it == hints.end() || !Alive(w))
        return;
    const Hints& h = it->second;
    XSizeHints x11{};
    x11.flags = PMinSize | PMaxSize;
    x11.min_width = h.minWidth;
    x11.min_height = h.minHeight;
    x11.max_width = h.maxWidth;
    x11.max_height = h.maxHeight;
    if (h.placed)
    {
        // The program's place for it (a value entry at its knob, a box centred on its
        // monitor): a window manager otherwise places it as it likes. The place is the
        // window's own, its frame around it (as without a window manager).
        x11.flags |= PPosition | USPosition | PWinGravity;
        x11.x = h.x;
        x11.y = h.y;
        x11.win_gravity = StaticGravity;
    }
    XSetWMNormalHints(display, w, &x11);
}

// Keeps the asked position so that later rewrites of the hints repeat it. It moves nothing itself;
// the caller sends the move.
void MWindowSystemX11::State::Place(Window w, int x, int y)
{
    const auto it = hints.find(w);
    if (it == hints.end())
        return;
    it->second.placed = true;
    it->second.x = x;
    it->second.y = y;
    WriteHints(w);
}

void MWindowSystemX11::NativeMove(MNativeHandle handle, MPoint position)
{
    State& s = *m_state;
    if (s.Alive(handle))
    {
        // The hints go out before the move, so a window manager that gets the request already
        // finds the position marked as the program's own.
        s.Place(Window(handle), position.x, position.y);
        XMoveWindow(s.display, Window(handle), position.x, position.y);
    }
    XFlush(s.display);
}

void MWindowSystemX11::NativeResize(MNativeHandle handle, MSize size)
{
    State& s = *m_state;
    // A size that is not positive is ignored here, whereas NativeSetBounds raises it to one pixel.
    if (s.Alive(handle) && size.width > 0 && size.height > 0)
    {
        if (const auto it = s.hints.find(Window(handle)); it != s.hints.end())
        {
            it->second.width = size.width;
            it->second.height = size.height;
        }
        XResizeWindow(s.display, Window(handle), unsigned(size.width), unsigned(size.height));
    }
    XFlush(s.display);
}

void MWindowSystemX11::NativeSetBounds(MNativeHandle handle, const MRect& bounds, bool move)
{
    State& s = *m_state;
    // The right and bottom edges belong to the rectangle: one from 10 to 109 is 100 wide.
    const unsigned width = unsigned(std::max<int64_t>(bounds.Width(), 1));
    const unsigned height = unsigned(std::max<int64_t>(bounds.Height(), 1));
    if (s.Alive(handle))
    {
        // The wanted size is noted as well, because NativeGetRect answers from it until the window
        // is viewable.
        if (const auto it = s.hints.find(Window(handle)); it != s.hints.end())
        {
            it->second.width = int(width);
            it->second.height = int(height);
            if (move)
                s.Place(Window(handle), bounds.left, bounds.top);
        }
        if (move)
            XMoveResizeWindow(s.display, Window(handle), bounds.left, bounds.top, width, height);
        else
            XResizeWindow(s.display, Window(handle), width, height);
    }
    XFlush(s.display);
}

// Applies to windows with a hints entry; for an embedded window or a menu it does nothing.
void MWindowSystemX11::NativeSetSizeLimits(MNativeHandle handle, MSize minimum, MSize maximum)
{
    State& s = *m_state;
    const auto it = s.hints.find(Window(handle));
    if (!s.Alive(handle) || it == s.hints.end())
        return;
    State::Hints& hints = it->second;
    // The minimum is at least 1 and the maximum at least the minimum. Asked for a minimum of 400
    // and a maximum of 300, the window gets 400 for both and its width is fixed.
    hints.minWidth = std::max(minimum.width, 1);
    hints.minHeight = std::max(minimum.height, 1);
    hints.maxWidth = std::max(maximum.width, hints.minWidth);
    hints.maxHeight = std::max(maximum.height, hints.minHeight);
    s.WriteHints(Window(handle));
    // A window may turn its resizing off after it was made: its frame's functions follow.
    if (const auto d = s.decorations.find(Window(handle)); d != s.decorations.end())
    {
        // Fixed means fixed in both directions; a window that can grow in height alone keeps its
        // resize function.
        d->second.fixed = hints.minWidth == hints.maxWidth && hints.minHeight == hints.maxHeight;
        s.WriteMotifHints(Window(handle));
    }
}

// Asks the server for the parent, 0 when the window is gone. The list of children comes along
// unasked and has to be freed.
Window MWindowSystemX11::State::ParentOf(Window w) const
{
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, w, &rootReturn, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return parent;
}

// Walks up to the window the window manager manages, which it marks with WM_STATE. If none is
// marked, the child of the root is the answer. For an editor inside a host's framed window this
// gives the host's window and not the frame.
Window MWindowSystemX11::State::ClientOf(Window w) const
{
    for (int guard = 0; guard < 64 && w && w != root; ++guard)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // A length of 0 fetches no data; the type alone tells whether the property exists.
        const bool marked = XGetWindowProperty(display, w, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                                               &count, &after, &data) == Success &&
                            type != None;
        if (data)
            XFree(data);
        if (marked)
            return w;
        const Window parent = ParentOf(w);
        if (!parent)
            return 0;
        if (parent == root)
            return w;
        w = parent;
    }
    // Reached when the start was 0 or the root, or after 64 levels, a bound on the number of round
    // trips to the server.
    return w == root ? 0 : w;
}

// Walks up to the child of the root, which is the desktop's frame where there is one. If a query
// fails on the way, the last window reached is returned.
Window MWindowSystemX11::State::TopLevelOf(Window w) const
{
    for (int guard = 0; guard < 64; ++guard)
    {
        const Window parent = ParentOf(w);
        if (!parent || parent == root)
            break;
        w = parent;
    }
    return w;
}

// Zero for a window that is not embedded, since its parent is then the root or a frame the size of
// which is found by the same sums below.
MSize MWindowSystemX11::NativeHostFrame(MNativeHandle handle)
{
    State& s = *m_state;
    if (!s.Alive(handle))
        return MSize{0, 0};
    const Window socket = s.ParentOf(Window(handle));
    if (!socket || socket == s.root)
        return MSize{0, 0};
    // What the host's window and the desktop's frame add around the editor itself: a socket
    // the host made larger than the editor would count as room the editor has.
    const Window top = s.TopLevelOf(socket);
    XWindowAttributes inner{}, outer{};
    if (!XGetWindowAttributes(s.display, Window(handle), &inner) || !XGetWindowAttributes(s.display, top, &outer))
        return MSize{0, 0};
    // With an outer window of 820 by 660 without border and an editor of 800 by 600, the answer is
    // 20 by 60. An editor larger than its surroundings gives 0, not a negative size.
    return MSize{std::max(0, outer.width + 2 * outer.border_width - inner.width),
                 std::max(0, outer.height + 2 * outer.border_width - inner.height)};
}

// Measures the direct parent, without frame or border, where NativeHostFrame measures up to the
// outermost window. Both give zero when the parent is the root.
MSize MWindowSystemX11::NativeHostWindowSize(MNativeHandle handle)
{
    State& s = *m_state;
    if (!s.Alive(handle))
        return MSize{0, 0};
    const Window socket = s.ParentOf(Window(handle));
    XWindowAttributes a{};
    if (!socket || socket == s.root || !XGetWindowAttributes(s.display, socket, &a))
        return MSize{0, 0};
    return MSize{a.width, a.height};
}

// The rectangle in screen coordinates with inclusive edges, or an empty one when the window is
// gone or a query fails.
MRect MWindowSystemX11::NativeGetRect(MNativeHandle handle)
{
    State& s = *m_state;
    if (!s.Alive(handle))
        return MRect{};
    // A top-level window not shown yet is where it was asked to be: a window manager may hold
    // the request still.
    if (const auto it = s.hints.find(Window(handle)); it != s.hints.end() && !s.viewable.count(Window(handle)))
    {
        const State::Hints& h = it->second;
        return MRect{h.x, h.y, h.x + h.width - 1, h.y + h.height - 1};
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(s.display, Window(handle), &attributes))
        return MRect{};
    int x = 0, y = 0;
    Window child = 0;
    // The window's own attributes give a position relative to its parent, which may be a frame or
    // a host's window, so the corner is translated to the root.
    if (!XTranslateCoordinates(s.display, Window(handle), s.root, 0, 0, &x, &y, &child))
        return MRect{};
    return MRect{x, y, x + attributes.width - 1, y + attributes.height - 1};
}

void MWindowSystemX11::NativeSetVisible(MNativeHandle handle, bool visible)
{
    State& s = *m_state;
    if (!s.Alive(handle))
        return;
    // An XEmbed host reads here whether its client wants to be shown. The window is mapped below
    // as well, so a host that ignores the property still shows it.
    const long info[2] = {0, visible ? 1 : 0}; // XEMBED_MAPPED
    XChangeProperty(s.display, Window(handle), s.xembedInfo, s.xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    const bool menu = s.menus.count(Window(handle)) != 0;
    if (visible)
    {
        XMapWindow(s.display, Window(handle));
        s.mapped.insert(handle);
        s.iconic.erase(handle);
        // Showing an open menu a second time must not put it on the stack twice. A submenu lands
        // above its parent and takes the grabs.
        if (menu && std::find(s.menuGrabs.begin(), s.menuGrabs.end(), Window(handle)) == s.menuGrabs.end())
        {
            // Mapped at once (no window manager between): the grab finds it viewable.
            s.menuGrabs.push_back(Window(handle));
            s.GrabForMenus();
        }
    }
    else
    {
        XUnmapWindow(s.display, Window(handle));
        s.mapped.erase(handle);
        // From here NativeGetRect answers from the hints again, if the window has an entry.
        s.viewable.erase(Window(handle));
        // Closing a submenu gives the grabs back to the menu below it; closing the last menu
        // releases them.
        if (std::erase(s.menuGrabs, Window(handle)))
            s.GrabForMenus();
    }
    XFlush(s.display);
}

// Tells what was last asked for, not what the server shows. A minimized window therefore still
// counts as visible.
bool MWindowSystemX11::NativeIsVisible(MNativeHandle handle)
{
    return m_state->Alive(handle) && m_state->mapped.count(handle) != 0;
}

void MWindowSystemX11::NativeSetMinimized(MNativeHandle handle, bool minimized)
{
    State& s = *m_state;
    if (!s.Alive(handle))
        return;
    if (minimized)
    {
        XIconifyWindow(s.display, Window(handle), s.screen);
        s.iconic.insert(handle);
    }
    else
    {
        // Mapping is also how a program brings a window back from its icon.
        XMapWindow(s.display, Window(handle));
        s.iconic.erase(handle);
    }
    XFlush(s.display);
}

bool MWindowSystemX11::NativeIsMinimized(MNativeHandle handle)
{
    return m_state->Alive(handle) && m_state->iconic.count(handle) != 0;
}

void MWindowSystemX11::NativeRaise(MNativeHandle handle)
{
    State& s = *m_state;
    if (!s.Alive(handle))
        return;
    // The top-level window that holds it is the one the desktop activates: the client the
    // desktop manages, not its frame. A host's window is the host's to activate: asked from
    // a click in the editor, the desktop would take the focus the editor just took.
    const Window top = s.TopLevelOf(Window(handle));
    // A window of ours directly under the root is raised here. Once a window manager has framed
    // it, the top is the frame, and the message below does the work.
    if (s.ours.count(top))
        XRaiseWindow(s.display, top);
    // For our own framed window ClientOf gives that window and the request goes out. For an editor
    // in a host it gives the host's window, which is not ours, and the method ends.
    const Window client = s.ours.count(top) ? top : s.ClientOf(Window(handle));
    if (!s.ours.count(client))
    {
        XFlush(s.display);
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = s.netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: plain activation
    // Sent to the root with the two substructure masks, which is where a window manager listens
    // for such requests.
    XSendEvent(s.display, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(s.display);
}

void MWindowSystemX11::NativeFocus(MNativeHandle handle)
{
    State& s = *m_state;
    // X reports an error when a window that is not viewable is given the focus, so one we have not
    // shown is skipped.
    if (s.Alive(handle) && s.mapped.count(handle))
    {
        XSetInputFocus(s.display, Window(handle), RevertToParent, CurrentTime);
        // Among open menus the keys go to the one that has the focus (a submenu, or its parent
        // again).
        if (std::find(s.menuGrabs.begin(), s.menuGrabs.end(), Window(handle)) != s.menuGrabs.end())
            XGrabKeyboard(s.display, Window(handle), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    }
    XFlush(s.display);
}

MNativeHandle MWindowSystemX11::NativeForeground()
{
    State& s = *m_state;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(s.display, &focus, &revert);
    // The focus may be on nothing or follow the pointer, which X reports as special values; these
    // are not among our windows and give 0.
    return s.ours.count(focus) ? focus : 0;
}

// Sends the pointer events to one window until called with 0 or another window. A handle that is
// no longer alive counts as a release.
void MWindowSystemX11::NativeCapture(MNativeHandle handle)
{
    State& s = *m_state;
    // Repeating a capture does not grab again, and it does not tell the window that it lost
    // something it still has.
    if (s.capture == handle)
        return;
    const Window old = s.capture;
    if (handle && s.Alive(handle))
    {
        XGrabPointer(s.display, Window(handle), False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        s.capture = handle;
    }
    else
    {
        // Cleared before the grabs are sorted out, so GrabForMenus cannot return the pointer to
        // the window giving it up.
        s.capture = 0;
        // An open menu keeps the pointer.
        if (!s.menuGrabs.empty())
            s.GrabForMenus();
        else
            XUngrabPointer(s.display, CurrentTime);
    }
    XFlush(s.display);
    // The loser is told last, when the new state is complete. A window destroyed meanwhile gets no
    // message.
    if (old && s.Alive(old))
    {
        MNativeMessage lost;
        lost.type = MNativeMessage::CaptureChanged;
        lost.window = old;
        Post(lost);
    }
}

// Copies one area of the bitmap to the same place in the window, so bitmap and window share an
// origin.
void MWindowSystemX11::NativePresent(MNativeHandle handle, const MBitmap& bitmap, const MRect& area)
{
    State& s = *m_state;
    if (!s.Alive(handle) || area.IsEmpty() || bitmap.GetWidth() <= 0)
        return;
    // The bitmap's rows are the 32-bit pixels an X image of depth 24 or 32 expects.
    XImage* image = XCreateImage(s.display, s.visual, unsigned(s.depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<MColor*>(bitmap.GetPixels())),
                                 unsigned(bitmap.GetWidth()), unsigned(bitmap.GetHeight()), 32,
                                 bitmap.GetWidth() * 4);
    if (!image)
        return;
    // States the order in which the pixels lie in memory; Xlib converts them if the server wants
    // another.
    image->byte_order = LSBFirst;
    XPutImage(s.display, Window(handle), s.gc, image, area.left, area.top, area.left, area.top,
              unsigned(area.Width()), unsigned(area.Height()));
    // The image only borrowed the bitmap's pixels. XDestroyImage frees whatever data it finds, so
    // the pointer is taken out first.
    image->data = nullptr;
    XDestroyImage(image);
    XFlush(s.display);
}

MPoint MWindowSystemX11::NativePointer()
{
    State& s = *m_state;
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(s.display, s.root, &rootReturn, &child, &x, &y, &wx, &wy, &mask);
    return MPoint{x, y};
}

void MWindowSystemX11::NativeWarpPointer(MPoint screen)
{
    State& s = *m_state;
    XWarpPointer(s.display, None, s.root, 0, 0, 0, 0, screen.x, screen.y);
    XFlush(s.display);
}

// Asks for the state at this moment, which can be ahead of events still waiting in the queue.
uint8_t MWindowSystemX11::NativeButtonsAndModifiers()
{
    State& s = *m_state;
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(s.display, s.root, &rootReturn, &child, &x, &y, &wx, &wy, &mask);
    return MX11StateByte(mask);
}

void MWindowSystemX11::NativeSetCursor(MNativeHandle handle, int32_t kind)
{
    State& s = *m_state;
    if (!s.Alive(handle) || kind < 0 || kind > 15)
        return;
    // Cursors are made at first use and kept by kind, to be shared by the windows and freed in the
    // destructor.
    auto it = s.fontCursors.find(kind);
    if (it == s.fontCursors.end())
    {
        Cursor cursor = 0;
        if (kind == 13)
        {
            // Hidden: a cursor without a single visible pixel.
            const char empty[1] = {0};
            Pixmap blank = XCreateBitmapFromData(s.display, s.root, empty, 1, 1);
            XColor black{};
            cursor = XCreatePixmapCursor(s.display, blank, blank, &black, &black, 0, 0);
            // The server keeps what the cursor needs, so the bitmap can go at once.
            XFreePixmap(s.display, blank);
        }
        else
            cursor = XCreateFontCursor(s.display, kFontCursors[kind]);
        it = s.fontCursors.emplace(kind, cursor).first;
    }
    XDefineCursor(s.display, Window(handle), it->second);
    XFlush(s.display);
}

// Builds a cursor in full colour through XRender. Both lists hold one entry per pixel, width *
// height of them, row by row. The caller owns the result and gives it to NativeDestroyCursor; 0
// means that none was made.
uintptr_t MWindowSystemX11::NativeCreateCursor(int32_t width, int32_t height, const std::vector<uint32_t>& colours,
                                               const std::vector<uint8_t>& transparent, MPoint hotspot)
{
    State& s = *m_state;
    if (width <= 0 || height <= 0)
        return 0;
    XRenderPictFormat* format = XRenderFindStandardFormat(s.display, PictStandardARGB32);
    if (!format)
        return 0;
    std::vector<uint32_t> argb(size_t(width) * size_t(height));
    // A transparent pixel becomes 0 altogether, because XRender expects colours already multiplied
    // by their alpha. Others become opaque: 0x00FF8000 turns into 0xFFFF8000.
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] = transparent[i] ? 0u : 0xFF000000u | colours[i];
    Pixmap pixmap = XCreatePixmap(s.display, s.root, unsigned(width), unsigned(height), 32);
    // A graphics context fits only drawables of its own depth, and the shared one was made for the
    // root window, so this 32-bit pixmap gets its own.
    GC gc = XCreateGC(s.display, pixmap, 0, nullptr);
    XImage* image = XCreateImage(s.display, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(argb.data()),
                                 unsigned(width), unsigned(height), 32, width * 4);
    image->byte_order = LSBFirst;
    XPutImage(s.display, pixmap, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    // The pixels belong to the vector, which frees them itself.
    image->data = nullptr;
    XDestroyImage(image);
    XFreeGC(s.display, gc);
    Picture picture = XRenderCreatePicture(s.display, pixmap, format, 0, nullptr);
    // The hotspot must lie within the image: for a width of 32, an x of 40 becomes 31.
    const Cursor cursor = XRenderCreateCursor(s.display, picture, unsigned(std::clamp(hotspot.x, 0, width - 1)),
                                              unsigned(std::clamp(hotspot.y, 0, height - 1)));
    XRenderFreePicture(s.display, picture);
    XFreePixmap(s.display, pixmap);
    XFlush(s.display);
    return cursor;
}

// Meant for cursors from NativeCreateCursor. Those of NativeSetCursor stay in its cache and are
// freed with the connection.
void MWindowSystemX11::NativeDestroyCursor(uintptr_t cursor)
{
    XFreeCursor(m_state->display, Cursor(cursor));
}

void MWindowSystemX11::NativeSetCursorHandle(MNativeHandle handle, uintptr_t cursor)
{
    State& s = *m_state;
    if (s.Alive(handle))
        XDefineCursor(s.display, Window(handle), Cursor(cursor));
    XFlush(s.display);
}

namespace
{
// One CARDINAL of the root window, or `absent`.
long RootCardinal(Display* display, Window root, Atom property, long absent)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Stays as it is when the property is missing or has another type or format.
    long value = absent;
    if (XGetWindowProperty(display, root, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data)
    {
        if (format == 32 && count >= 1)
            value = *reinterpret_cast<const long*>(data);
        XFree(data);
    }
    return value;
}
} // namespace

// Starts from the whole screen and narrows it when the desktop publishes a usable area, so without
// a window manager the full screen is the answer.
MRect MWindowSystemX11::DesktopWorkArea()
{
    State& s = *m_state;
    MRect area{0, 0, DisplayWidth(s.display, s.screen) - 1, DisplayHeight(s.display, s.screen) - 1};
    // _NET_WORKAREA holds one rectangle per virtual desktop: take the current desktop's.
    const long desktop = std::clamp(RootCardinal(s.display, s.root, s.netCurrentDesktop, 0), 0L, 1L << 20);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The offset counts 32-bit values: desktop 2 starts at value 8. A property too short to reach
    // it gives fewer than four values, and the whole screen remains.
    if (XGetWindowProperty(s.display, s.root, s.netWorkArea, 4 * desktop, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data)
    {
        if (format == 32 && count >= 4)
        {
            const long* v = reinterpret_cast<const long*>(data);
            // The four values are x, y, width and height. With 0, 27, 1920, 1053 the inclusive
            // rectangle is 0, 27 to 1919, 1079.
            if (v[2] > 0 && v[3] > 0)
                area = MRect{int32_t(v[0]), int32_t(v[1]), int32_t(v[0] + v[2] - 1), int32_t(v[1] + v[3] - 1)};
        }
        XFree(data);
    }
    return area;
}

// Lists the active monitors, each with the part of the desktop's work area that falls on it. An
// empty list means that the server cannot tell.
std::vector<MMonitor> MWindowSystemX11::Monitors(const MRect& desktopWorkArea)
{
    State& s = *m_state;
    std::vector<MMonitor> monitors;
    if (!s.randrMonitors)
        return monitors;
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(s.display, s.root, True, &count);
    for (int i = 0; info && i < count; ++i)
    {
        const XRRMonitorInfo& m = info[i];
        // A monitor without an area would make an inverted rectangle, so it is left out.
        if (m.width <= 0 || m.height <= 0)
            continue;
        MMonitor monitor;
        monitor.bounds = MRect{m.x, m.y, m.x + m.width - 1, m.y + m.height - 1};
        monitor.workArea = MMonitorWorkAreaWithin(monitor.bounds, desktopWorkArea);
        monitor.primary = m.primary != 0;
        monitors.push_back(monitor);
    }
    if (info)
        XRRFreeMonitors(info);
    return monitors;
}

MRect MWindowSystemX11::NativeWorkArea(const MPoint* point)
{
    // Asked afresh each time: monitors come and go, and the question is rare.
    const MRect desktop = DesktopWorkArea();
    // The desktop's area is passed along too, for the case in which the monitor list is empty.
    return MMonitorWorkArea(Monitors(desktop), point, desktop);
}

// The whole screen has one dpi here, so the point is ignored. The value is the one ReadScreenDPI
// stored last; the server is not asked.
double MWindowSystemX11::NativeScreenDPI(const MPoint*)
{
    return m_state->dpi;
}
