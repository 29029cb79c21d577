#include "MEditorSession.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <thread>
#include <time.h>

namespace
{
// A turn of the host's GUI loop that holds it longer than this is a modal loop waiting for the
// user; far above the slowest turn that opens a window under a sanitizer on a busy machine.
constexpr int64_t kModalTurnMs = 5000;

Display* D(void* display)
{
    return static_cast<Display*>(display);
}

// Xlib's own handler (what XSetErrorHandler returns while none is set): it ends the process.
extern "C" int _XDefaultError(Display*, XErrorEvent*);

// A window that went away between listing and asking is no reason to end the host.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Ours in place of Xlib's own handler; a handler the host program set stays and sees its
// errors. The swap never leaves Xlib's handler in place, not even for a moment: another
// thread's failed request (the user's, listing windows the plug-in destroys) would end the
// process then.
void TakeXErrors()
{
    const XErrorHandler previous = XSetErrorHandler(&IgnoreXError);
    if (previous && previous != &_XDefaultError && previous != &IgnoreXError)
        XSetErrorHandler(previous);
}

std::vector<Window> Children(Display* d, Window w)
{
    std::vector<Window> out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count) && children)
        out.assign(children, children + count);
    if (children)
        XFree(children);
    return out;
}

// Bottom to top of the stack.
std::vector<Window> RootChildren(Display* d)
{
    return Children(d, DefaultRootWindow(d));
}

// A property's 32-bit items of the type (empty when absent, or when w is gone).
std::vector<unsigned long> Property32(Display* d, Window w, const char* name, Atom kind, long most)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, most, False, kind, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32)
        out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data)
        XFree(data);
    return out;
}

// The window a property names (0 when none, or when w is gone).
Window WindowProperty(Display* d, Window w, const char* name)
{
    const std::vector<unsigned long> v = Property32(d, w, name, XA_WINDOW, 1);
    return v.size() == 1 ? Window(v[0]) : 0;
}

bool HasProperty(Display* d, Window w, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                        &after, &data) == Success &&
                     type != 0;
    if (data)
        XFree(data);
    return has;
}

// The running window manager's check window, 0 when none runs.
Window ManagerCheck(Display* d)
{
    const Window check = WindowProperty(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK");
    // A manager that ended leaves the root's property naming a window that is gone.
    return check && WindowProperty(d, check, "_NET_SUPPORTING_WM_CHECK") == check ? check : 0;
}

bool ManagerRuns(Display* d)
{
    return ManagerCheck(d) != 0;
}

// The client window of a root child: itself when it carries WM_STATE, else the first
// descendant that does, breadth first and a few levels down (a manager's frame holds it
// there); 0 when none does.
Window FindClient(Display* d, Window w)
{
    const Atom state = XInternAtom(d, "WM_STATE", False);
    std::vector<Window> level{w};
    for (int32_t depth = 0; depth < 4 && !level.empty(); ++depth)
    {
        std::vector<Window> next;
        for (Window candidate : level)
        {
            if (HasProperty(d, candidate, state))
                return candidate;
            const std::vector<Window> children = Children(d, candidate);
            next.insert(next.end(), children.begin(), children.end());
        }
        level = std::move(next);
    }
    return 0;
}

// The root's child that holds w (w itself at the top level); 0 when w is gone.
Window RootChildOf(Display* d, Window w)
{
    const Window top = DefaultRootWindow(d);
    for (int32_t depth = 0; depth < 32 && w && w != top; ++depth)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        const bool listed = XQueryTree(d, w, &root, &parent, &children, &count);
        if (children)
            XFree(children);
        if (!listed)
            return 0;
        if (parent == top)
            return w;
        w = parent;
    }
    return 0;
}

std::string FirstAtomName(Display* d, Window w, const char* property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 1, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count >= 1)
    {
        if (char* name = XGetAtomName(d, Atom(*reinterpret_cast<unsigned long*>(data))))
        {
            out = name;
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    return out;
}

std::string Title(Display* d, Window w)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    char* name = nullptr;
    if (title.empty() && XFetchName(d, w, &name) && name)
        title = name;
    if (name)
        XFree(name);
    return title;
}

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Sleep(int32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// What a user sees of client, held by the root's child frame (attributes: the frame's); false
// when either went away meanwhile.
bool Describe(Display* d, Window client, Window frame, const XWindowAttributes& outer, MScreenWindow& out)
{
    XWindowAttributes a = outer;
    if (client != frame && !XGetWindowAttributes(d, client, &a))
        return false;
    int x = outer.x, y = outer.y;
    Window child = 0;
    if (client != frame)
    {
        if (!XTranslateCoordinates(d, client, DefaultRootWindow(d), 0, 0, &x, &y, &child))
            return false;
        x -= a.border_width, y -= a.border_width;
    }
    out = MScreenWindow{};
    out.id = uintptr_t(client);
    out.x = x, out.y = y, out.width = a.width, out.height = a.height;
    out.title = Title(d, client);
    out.overrideRedirect = a.override_redirect;
    Window owner = 0;
    if (XGetTransientForHint(d, client, &owner))
        out.transientFor = uintptr_t(owner);
    out.type = FirstAtomName(d, client, "_NET_WM_WINDOW_TYPE");
    const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    for (unsigned long v : Property32(d, client, "_MOTIF_WM_HINTS", motif, 5))
        out.motifHints.push_back(long(v));
    out.frame = uintptr_t(frame);
    out.frameX = outer.x, out.frameY = outer.y, out.frameWidth = outer.width, out.frameHeight = outer.height;
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(d, client, &hints, &supplied))
    {
        out.hasPosition = (hints.flags & (PPosition | USPosition)) != 0;
        if (hints.flags & PMinSize)
            out.minWidth = hints.min_width, out.minHeight = hints.min_height;
        if (hints.flags & PMaxSize)
            out.maxWidth = hints.max_width, out.maxHeight = hints.max_height;
    }
    return true;
}
} // namespace

void MWindowManagerFrame(int32_t& frameWidth, int32_t& frameHeight)
{
    frameWidth = frameHeight = 0;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    TakeXErrors();
    if (ManagerRuns(d))
    {
        const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
        XMapWindow(d, probe);
        XFlush(d);
        for (int64_t end = NowMs() + 10000; NowMs() < end; Sleep(10))
        {
            // left, right, top, bottom
            const std::vector<unsigned long> v = Property32(d, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
            if (v.size() == 4)
            {
                frameWidth = int32_t(v[0] + v[1]);
                frameHeight = int32_t(v[2] + v[3]);
                break;
            }
        }
        XDestroyWindow(d, probe);
    }
    XCloseDisplay(d);
}

std::vector<uintptr_t> MListTopLevelWindows(void* display)
{
    std::vector<uintptr_t> out;
    for (Window w : RootChildren(D(display)))
        out.push_back(uintptr_t(w));
    return out;
}

MEditorSession::~MEditorSession()
{
    StopAudio();
    Close();
    m_host.resizeEditorWindow = nullptr;
    if (m_display)
    {
        if (m_bare && m_bareDueMs)
            XDestroyWindow(D(m_display), Window(m_bare));
        if (m_top)
            XDestroyWindow(D(m_display), Window(m_top));
        else if (window)
            XDestroyWindow(D(m_display), Window(window));
        XCloseDisplay(D(m_display));
    }
    if (m_input)
        XCloseDisplay(D(m_input));
}

bool MEditorSession::OpenDisplay(std::string& error)
{
    if (!m_display)
    {
        TakeXErrors();
        m_display = XOpenDisplay(nullptr);
    }
    if (m_display)
        return true;
    const char* name = std::getenv("DISPLAY");
    error = name && *name ? std::string("no X server answers at DISPLAY=") + name +
                                " (start it, or unset DISPLAY to run under an Xvfb of the program's own)"
                          : "no X display (DISPLAY is not set)";
    return false;
}

void MEditorSession::MakeWindow()
{
    Display* d = D(m_display);
    if (frameHeight > 0)
    {
        m_top = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width),
                                    unsigned(height + frameHeight), 0, 0, 0x404040);
        window =
            XCreateSimpleWindow(d, Window(m_top), 0, frameHeight, unsigned(width), unsigned(height), 0, 0, 0);
    }
    else
        window =
            XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
    // A normal top-level window a window manager manages, at the screen's top-left as asked
    // (a manager places a window without a position of its own where it likes).
    const Window top = Window(GetHostClientWindow());
    XStoreName(d, top, "Host");
    XChangeProperty(d, top, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>("Host"), 4);
    char name[] = "thrumwell-host", group[] = "Thrumwell-host";
    XClassHint hint{name, group};
    XSetClassHint(d, top, &hint);
    XSizeHints position{};
    position.flags = USPosition | PPosition;
    XSetWMNormalHints(d, top, &position);
    if (m_top)
        XSelectInput(d, top, StructureNotifyMask);
    XSelectInput(d, Window(window), StructureNotifyMask | SubstructureNotifyMask);
    XMapWindow(d, Window(window));
    if (m_top)
        XMapWindow(d, top);
    XSync(d, False);
    m_input = XOpenDisplay(nullptr);
    // A window manager maps the window once it has framed it.
    WaitForHostViewable(true);
    // The root's children and their clients: the window manager's own windows and the host's
    // frame are no windows of the plug-in.
    const bool managed = ManagerRuns(d);
    for (Window w : RootChildren(d))
    {
        m_baseline.push_back(uintptr_t(w));
        if (const Window client = managed ? FindClient(d, w) : 0)
            m_baseline.push_back(uintptr_t(client));
    }
}

bool MEditorSession::WaitForHostViewable(bool viewable)
{
    Display* d = D(m_display);
    const Window top = Window(GetHostClientWindow());
    if (!d || !top)
        return false;
    const int64_t end = NowMs() + 10000;
    for (;;)
    {
        XSync(d, False);
        XWindowAttributes a{};
        const bool shows = XGetWindowAttributes(d, top, &a) && a.map_state == IsViewable;
        // Withdrawn under a manager: it has let the window go (back on the root, its frame gone).
        const bool settled = viewable || !ManagerRuns(d) || RootChildOf(d, top) == top;
        if (shows == viewable && settled)
            return true;
        if (NowMs() > end)
            return false;
        Pump(5);
    }
}

void MEditorSession::HideHostWindow()
{
    Display* d = D(m_display);
    if (!d || !GetHostClientWindow())
        return;
    // XWithdrawWindow unmaps it and sends the root the synthetic UnmapNotify a manager needs.
    XWithdrawWindow(d, Window(GetHostClientWindow()), DefaultScreen(d));
    XFlush(d);
    WaitForHostViewable(false);
}

void MEditorSession::ShowHostWindow()
{
    Display* d = D(m_display);
    if (!d || !GetHostClientWindow())
        return;
    // Raised as it shows, as a toolkit presents a window.
    XMapRaised(d, Window(GetHostClientWindow()));
    XFlush(d);
    WaitForHostViewable(true);
}

bool MEditorSession::OpenWindow(std::string& error)
{
    if (!OpenDisplay(error))
        return false;
    if (!window)
    {
        if (width <= 0 || height <= 0)
            width = 640, height = 480;
        MakeWindow();
    }
    return true;
}

bool MEditorSession::Open(std::string& error)
{
    if (!OpenDisplay(error))
        return false;
    if (!m_host.GetEditorSize(width, height))
    {
        error = "the plug-in has no editor";
        return false;
    }
    // An editor that tells its size only once open gets a window of a size of the host's
    // choosing first, then the size it asks for (as Linux hosts do).
    const bool sizeAfterOpen = width <= 0 || height <= 0;
    if (sizeAfterOpen)
        width = 640, height = 480;
    Display* d = D(m_display);
    if (!window)
        MakeWindow();
    else
    {
        // A reopened editor asks its size again: the host window takes it.
        Grant(width, height);
    }
    m_host.requestedEditorWidth = m_host.requestedEditorHeight = 0;
    // The host window takes a size the plug-in asks for before the plug-in hears it granted,
    // as a Linux host's does (what Pump would follow otherwise).
    m_host.resizeEditorWindow = [this](int32_t& w, int32_t& h) {
        if (!followResizeRequests)
            return true;
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
            return false;
        if (resizeDelayMs > 0)
        {
            // Yes at once, the size unchanged; the window takes it later (Pump).
            QueueResize(w, h);
            return true;
        }
        Grant(w, h);
        width = w;
        height = h;
        return true;
    };
    if (reparentAfterMs > 0 && !m_bare)
    {
        m_bare =
            XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
        m_bareDueMs = NowMs() + reparentAfterMs;
        XSync(d, False);
    }
    if (!m_host.OpenEditor(EditorParent()))
    {
        error = "the plug-in did not open its editor";
        return false;
    }
    m_open = true;
    int32_t openWidth = 0, openHeight = 0;
    if (sizeAfterOpen && m_host.GetEditorSize(openWidth, openHeight) && openWidth > 0 &&
        openHeight > 0 && m_host.resizeEditorWindow)
        m_host.resizeEditorWindow(openWidth, openHeight);
    // The editor's window shows once the server has mapped it; its first paint follows.
    for (int32_t i = 0; i < 400; ++i)
    {
        Pump(5);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool viewable = false;
        if (XQueryTree(d, Window(EditorParent()), &root, &parent, &children, &count))
        {
            for (unsigned k = 0; k < count; ++k)
            {
                XWindowAttributes a{};
                if (XGetWindowAttributes(d, children[k], &a) && a.map_state == IsViewable)
                    viewable = true;
            }
            if (children)
                XFree(children);
        }
        if (viewable)
            return true;
    }
    error = "the editor's window never showed";
    return false;
}

void MEditorSession::Pump(int32_t milliseconds)
{
    // A turn, as a Linux host's GUI loop turns: the open editor's idle (MPluginHost::IdleEditor),
    // a size the plug-in asked for, the host's own X events when its connection has some, then
    // a wait of 5 ms on that connection (events that come meanwhile are taken). Nothing
    // pending costs the wait's one poll and the clock reads: no request to the server, no
    // allocation.
    using SteadyClock = std::chrono::steady_clock;
    constexpr auto kTurn = std::chrono::milliseconds(5);
    const auto end = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
    Display* d = D(m_display);
    do
    {
        if (m_open)
        {
            const int64_t beganMs = NowMs();
            m_idleSince = beganMs;
            m_heldTurns.Begin();
            m_host.IdleEditor();
            m_heldTurns.End();
            m_idleSince = 0;
            const int64_t took = NowMs() - beganMs;
            if (took > longestIdleMs)
                longestIdleMs = took;
        }
        ++turns;
        MoveBareWindow();
        FollowResizeRequest();
        ApplyDueResize();
        // What an earlier call read ahead waits in Xlib's queue, where the wait below does not see it.
        if (d)
            while (XEventsQueued(d, QueuedAlready) > 0)
            {
                XEvent event;
                XNextEvent(d, &event);
            }
        const auto next = SteadyClock::now() + kTurn;
        if (!d)
            std::this_thread::sleep_until(next);
        for (auto left = next - SteadyClock::now(); d && left.count() > 0; left = next - SteadyClock::now())
        {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec timeout{time_t(ns / 1000000000), long(ns % 1000000000)};
            pollfd connection{ConnectionNumber(d), POLLIN, 0};
            if (ppoll(&connection, 1, &timeout, nullptr) <= 0)
                break;
            // Data on the connection: Xlib reads it and the events are taken.
            while (XPending(d) > 0)
            {
                XEvent event;
                XNextEvent(d, &event);
            }
        }
    } while (SteadyClock::now() < end);
}

bool MEditorSession::Capture(std::vector<uint8_t>& rgba)
{
    if (!m_display || !window)
        return false;
    XSync(D(m_display), False);
    XImage* image = XGetImage(D(m_display), Window(window), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    rgba.assign(size_t(width) * size_t(height) * 4, 255);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* q = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            q[0] = uint8_t(p >> 16), q[1] = uint8_t(p >> 8), q[2] = uint8_t(p);
        }
    XDestroyImage(image);
    return true;
}

bool MEditorSession::CaptureSettled(std::vector<uint8_t>& rgba, int32_t boundMs)
{
    std::vector<uint8_t> last;
    for (int32_t waited = 0; waited < boundMs; waited += 200)
    {
        Pump(200);
        last.swap(rgba);
        if (!Capture(rgba))
            return false;
        if (waited > 0 && MDifferingPixels(last, rgba, 0) == 0)
            break;
    }
    return true;
}

int64_t MDifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t tolerance)
{
    if (a.size() != b.size())
        return int64_t(std::max(a.size(), b.size()) / 4);
    int64_t n = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        n += std::abs(a[i] - b[i]) > tolerance || std::abs(a[i + 1] - b[i + 1]) > tolerance ||
             std::abs(a[i + 2] - b[i + 2]) > tolerance;
    return n;
}

void MEditorSession::Drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY)
{
    Display* d = D(m_display);
    if (!d)
        return;
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx + fromX, ry + fromY, 0);
    XFlush(d);
    Pump(40);
    XTestFakeButtonEvent(d, 1, True, 0);
    XFlush(d);
    Pump(40);
    const int32_t steps = 10;
    for (int32_t i = 1; i <= steps; ++i)
    {
        XTestFakeMotionEvent(d, -1, rx + fromX + (toX - fromX) * i / steps, ry + fromY + (toY - fromY) * i / steps, 0);
        XFlush(d);
        Pump(20);
    }
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    Pump(60);
}

void MEditorSession::MoveBareWindow()
{
    if (!m_bareDueMs || NowMs() < m_bareDueMs || !m_display)
        return;
    m_bareDueMs = 0;
    // Into the host window, filling it, and shown there (as a toolkit's socket takes a plug).
    Display* d = D(m_display);
    XResizeWindow(d, Window(m_bare), unsigned(width), unsigned(height));
    XReparentWindow(d, Window(m_bare), Window(window), 0, 0);
    XMapWindow(d, Window(m_bare));
    XSync(d, False);
}

void MEditorSession::FollowResizeRequest()
{
    const int32_t w = m_host.requestedEditorWidth, h = m_host.requestedEditorHeight;
    if (!followResizeRequests || !m_display || !window || w <= 0 || h <= 0 || (w == width && h == height))
        return;
    TakeResizeRequest(w, h);
}

void MEditorSession::TakeResizeRequest(int32_t w, int32_t h)
{
    if (resizeDelayMs <= 0)
    {
        width = w;
        height = h;
        Grant(width, height);
        return;
    }
    // The request stays recorded while it waits: only a new size is a new request.
    if (!m_resizePending || m_pendingWidth != w || m_pendingHeight != h)
        QueueResize(w, h);
}

void MEditorSession::QueueResize(int32_t w, int32_t h)
{
    m_resizePending = true;
    m_pendingWidth = w, m_pendingHeight = h;
    m_pendingDueMs = NowMs() + resizeDelayMs;
}

void MEditorSession::ApplyDueResize()
{
    if (!m_resizePending || NowMs() < m_pendingDueMs || !m_display || !window)
        return;
    m_resizePending = false;
    int32_t w = m_pendingWidth, h = m_pendingHeight;
    Grant(w, h);
    width = w;
    height = h;
}

void MEditorSession::Grant(int32_t& w, int32_t& h)
{
    Display* d = D(m_display);
    if (mostWidth > 0)
        w = std::min(w, mostWidth);
    if (mostHeight > 0)
        h = std::min(h, mostHeight);
    if (m_top)
    {
        // The desktop keeps the whole window on the screen: the editor gets what the tool bar
        // leaves of it.
        const Screen* screen = DefaultScreenOfDisplay(d);
        w = std::max(1, std::min(w, WidthOfScreen(screen)));
        h = std::max(1, std::min(h, HeightOfScreen(screen) - frameHeight));
        XResizeWindow(d, Window(m_top), unsigned(w), unsigned(h + frameHeight));
    }
    XResizeWindow(d, Window(window), unsigned(w), unsigned(h));
    if (m_bare)
        XResizeWindow(d, Window(m_bare), unsigned(w), unsigned(h));
    XSync(d, False);
}

bool MEditorSession::Resize(int32_t newWidth, int32_t newHeight)
{
    if (!m_open || !m_host.ResizeEditor(newWidth, newHeight))
        return false;
    Pump(50);
    return true;
}

void MEditorSession::GetEditorWindowSize(int32_t& editorWidth, int32_t& editorHeight)
{
    editorWidth = editorHeight = 0;
    if (!m_display || !window)
        return;
    XSync(D(m_display), False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(D(m_display), Window(EditorParent()), &root, &parent, &children, &count))
        return;
    XWindowAttributes a{};
    if (count > 0 && XGetWindowAttributes(D(m_display), children[0], &a))
    {
        editorWidth = a.width;
        editorHeight = a.height;
    }
    if (children)
        XFree(children);
}

void MEditorSession::Close()
{
    if (!m_open)
        return;
    m_open = false;
    m_host.CloseEditor();
    Pump(20);
}

int32_t MEditorSession::CountChildren()
{
    if (!m_display || !window)
        return 0;
    XSync(D(m_display), False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(D(m_display), Window(EditorParent()), &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return int32_t(count);
}

void MEditorSession::Walk(const std::function<void()>& user)
{
    std::atomic<bool> done{false}, released{false};
    std::thread thread([&] {
        user();
        done = true;
        // A modal loop the user left open holds the GUI thread inside one turn for good: Escape
        // ends it (again while the turn still holds). A slow turn (one that opens a window the
        // user waits for, under a sanitizer or on a busy machine) ends by itself and keeps its
        // window.
        int64_t pressedAt = 0;
        while (!released)
        {
            Sleep(50);
            const int64_t since = m_idleSince;
            if (!released && since > 0 && NowMs() - std::max(since, pressedAt) > kModalTurnMs)
            {
                PressKey("Escape");
                pressedAt = NowMs();
            }
        }
    });
    while (!done)
        Pump(10);
    released = true;
    thread.join();
    Pump(30);
}

void* MEditorSession::Input()
{
    return m_input;
}

void MEditorSession::MoveTo(int32_t x, int32_t y)
{
    Display* d = D(Input());
    if (!d)
        return;
    const MScreenWindow host = GetHostWindow();
    XTestFakeMotionEvent(d, -1, host.x + x, host.y + y, 0);
    XFlush(d);
    Sleep(30);
}

void MEditorSession::Click(int32_t x, int32_t y, int32_t button, int32_t clicks, bool shift)
{
    Display* d = D(Input());
    if (!d)
        return;
    MoveTo(x, y);
    const KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L);
    if (shift)
    {
        XTestFakeKeyEvent(d, shiftKey, True, 0);
        XFlush(d);
        Sleep(20);
    }
    for (int32_t i = 0; i < clicks; ++i)
    {
        XTestFakeButtonEvent(d, unsigned(button), True, 0);
        XFlush(d);
        Sleep(15);
        XTestFakeButtonEvent(d, unsigned(button), False, 0);
        XFlush(d);
        Sleep(i + 1 < clicks ? 40 : 30);
    }
    if (shift)
    {
        XTestFakeKeyEvent(d, shiftKey, False, 0);
        XFlush(d);
    }
    Sleep(50);
}

void MEditorSession::Button(int32_t button, bool down)
{
    if (Display* d = D(Input()))
    {
        XTestFakeButtonEvent(d, unsigned(button), down ? True : False, 0);
        XFlush(d);
    }
}

void MEditorSession::PressKey(const char* name, bool control)
{
    Display* d = D(Input());
    const KeySym symbol = XStringToKeysym(name);
    if (!d || symbol == NoSymbol)
        return;
    const KeyCode code = XKeysymToKeycode(d, symbol);
    if (!code)
        return;
    const KeyCode controlKey = XKeysymToKeycode(d, XK_Control_L);
    // A symbol that sits on the shifted level of its key needs Shift (digits and '.' do not).
    const bool shifted =
        XkbKeycodeToKeysym(d, code, 0, 0) != symbol && XkbKeycodeToKeysym(d, code, 0, 1) == symbol;
    const KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L);
    if (control)
        XTestFakeKeyEvent(d, controlKey, True, 0);
    if (shifted)
        XTestFakeKeyEvent(d, shiftKey, True, 0);
    XTestFakeKeyEvent(d, code, True, 0);
    XFlush(d);
    Sleep(10);
    XTestFakeKeyEvent(d, code, False, 0);
    if (shifted)
        XTestFakeKeyEvent(d, shiftKey, False, 0);
    if (control)
        XTestFakeKeyEvent(d, controlKey, False, 0);
    XFlush(d);
    Sleep(25);
}

void MEditorSession::Type(const std::string& text)
{
    for (char c : text)
    {
        if (c == '\n')
            PressKey("Return");
        else if (c == '.')
            PressKey("period");
        else if (c == '-')
            PressKey("minus");
        else if (c == ' ')
            PressKey("space");
        else
            PressKey(std::string(1, c).c_str());
    }
}

void MEditorSession::Wait(int32_t milliseconds)
{
    Sleep(milliseconds);
}

MScreenWindow MEditorSession::GetHostWindow()
{
    MScreenWindow out;
    Display* d = D(Input());
    if (!d || !window)
        return out;
    int x = 0, y = 0;
    Window child = 0;
    XWindowAttributes a{};
    // Through a manager's frame too: the host window's origin in root pixels.
    if (!XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &x, &y, &child) ||
        !XGetWindowAttributes(d, Window(window), &a))
        return out;
    out.id = window;
    out.x = x, out.y = y, out.width = a.width, out.height = a.height;
    out.title = "Host";
    out.frame = out.id;
    out.frameX = x, out.frameY = y, out.frameWidth = a.width, out.frameHeight = a.height;
    return out;
}

MScreenWindow MEditorSession::GetHostTopLevel()
{
    Display* d = D(Input());
    const Window client = Window(GetHostClientWindow());
    MScreenWindow out;
    if (!d || !client)
        return out;
    const Window frame = RootChildOf(d, client);
    XWindowAttributes a{};
    if (!frame || !XGetWindowAttributes(d, frame, &a) || !Describe(d, client, frame, a, out))
        return MScreenWindow{};
    return out;
}

std::vector<MScreenWindow> MEditorSession::GetTopLevelWindows()
{
    std::vector<MScreenWindow> out;
    Display* d = D(Input());
    if (!d)
        return out;
    const Window check = ManagerCheck(d);
    const bool managed = check != 0;
    const uintptr_t host = GetHostClientWindow();
    for (Window frame : RootChildren(d))
    {
        // The manager's own windows (its check window is a mapped override-redirect one) were
        // there before the session's.
        XWindowAttributes a{};
        if (uintptr_t(frame) == host || frame == check ||
            std::find(m_baseline.begin(), m_baseline.end(), uintptr_t(frame)) != m_baseline.end() ||
            !XGetWindowAttributes(d, frame, &a) || a.map_state != IsViewable)
            continue;
        // Without a manager nothing carries WM_STATE: the root's children are the clients.
        Window client = a.override_redirect || !managed ? frame : FindClient(d, frame);
        // A viewable frame with no client is the manager's own (or a window it lets go).
        MScreenWindow seen;
        if (!client || uintptr_t(client) == host || !Describe(d, client, frame, a, seen))
            continue;
        out.push_back(seen);
    }
    return out;
}

int32_t MEditorSession::CountNewTopLevelWindows()
{
    Display* d = D(Input());
    if (!d)
        return 0;
    XSync(d, False);
    const Window check = ManagerCheck(d);
    const bool managed = check != 0;
    const auto known = [&](Window w) {
        return uintptr_t(w) == GetHostClientWindow() || uintptr_t(w) == m_bare || w == check ||
               std::find(m_baseline.begin(), m_baseline.end(), uintptr_t(w)) != m_baseline.end();
    };
    int32_t n = 0;
    for (Window w : RootChildren(d))
    {
        if (known(w))
            continue;
        // A frame counts for its client; a root child without one (a window not mapped yet,
        // or let go by the manager) for itself.
        const Window client = managed ? FindClient(d, w) : 0;
        n += !known(client ? client : w);
    }
    return n;
}

bool MEditorSession::IsAbove(uintptr_t a, uintptr_t b)
{
    Display* d = D(Input());
    if (!d)
        return false;
    const Window above = RootChildOf(d, Window(a)), below = RootChildOf(d, Window(b));
    if (!above || !below)
        return false;
    const std::vector<Window> stack = RootChildren(d);
    const auto at = [&](Window w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
    return above != below && at(above) > at(below) && at(above) < std::ptrdiff_t(stack.size());
}

bool MEditorSession::WindowManagerRuns()
{
    Display* d = D(Input() ? Input() : m_display);
    return d && ManagerRuns(d);
}

bool MEditorSession::CaptureScreen(int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint8_t>& rgba)
{
    Display* d = D(Input());
    if (!d)
        return false;
    const int32_t sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    const int32_t left = std::max(0, x), top = std::max(0, y);
    const int32_t right = std::min(sw, x + w), bottom = std::min(sh, y + h);
    rgba.assign(size_t(std::max(0, w)) * size_t(std::max(0, h)) * 4, 0);
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    if (right <= left || bottom <= top)
        return false;
    XSync(d, False);
    XImage* image = XGetImage(d, DefaultRootWindow(d), left, top, unsigned(right - left),
                              unsigned(bottom - top), AllPlanes, ZPixmap);
    if (!image)
        return false;
    for (int32_t row = top; row < bottom; ++row)
        for (int32_t column = left; column < right; ++column)
        {
            const unsigned long p = XGetPixel(image, column - left, row - top);
            uint8_t* q = &rgba[(size_t(row - y) * size_t(w) + size_t(column - x)) * 4];
            q[0] = uint8_t(p >> 16), q[1] = uint8_t(p >> 8), q[2] = uint8_t(p);
        }
    XDestroyImage(image);
    return true;
}

void MEditorSession::StartAudio(double rate, int32_t block,
                                std::function<float(int64_t frame, int32_t channel)> signal)
{
    StopAudio();
    m_audioRun = true;
    m_audio = std::make_unique<std::thread>([this, rate, block, signal = std::move(signal)] {
        std::vector<std::vector<float>> in(2, std::vector<float>(size_t(block))), out = in;
        int64_t frame = 0;
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds(int64_t(1e6 * block / rate));
        while (m_audioRun)
        {
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < block; ++i)
                    in[size_t(c)][size_t(i)] = signal(frame + i, c);
            m_host.Process(in, out, {}, {});
            timespec used{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            audioCpuNs = int64_t(used.tv_sec) * 1000000000 + used.tv_nsec;
            frame += block;
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
}

void MEditorSession::StopAudio()
{
    if (!m_audio)
        return;
    m_audioRun = false;
    m_audio->join();
    m_audio.reset();
}

bool MWritePNG(const std::string& path, const std::vector<uint8_t>& rgba, int32_t width, int32_t height)
{
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
    for (int32_t y = 0; y < height; ++y)
    {
        raw.push_back(0);
        const uint8_t* row = &rgba[size_t(y) * size_t(width) * 4];
        raw.insert(raw.end(), row, row + size_t(width) * 4);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 1) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const std::string& data) {
        const uint32_t n = uint32_t(data.size());
        const char length[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        out.append(length, 4);
        std::string body(type, 4);
        body += data;
        out += body;
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
        const char c[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        out.append(c, 4);
    };
    std::string header(13, '\0');
    for (int i = 0; i < 4; ++i)
    {
        header[size_t(i)] = char(uint32_t(width) >> (24 - 8 * i));
        header[size_t(4 + i)] = char(uint32_t(height) >> (24 - 8 * i));
    }
    header[8] = 8, header[9] = 6;
    chunk("IHDR", header);
    chunk("IDAT", std::string(packed.begin(), packed.end()));
    chunk("IEND", std::string());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}
