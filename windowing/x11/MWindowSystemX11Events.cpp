// The X11 window system's events: fetching, translating to native messages, and keys.

#include "windowing/x11/MWindowSystemX11.h"

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "windowing/framework/MControlBase.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/system/MMonitors.h"
#include "windowing/system/MWindowRecord.h"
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
// X keysyms to the virtual-key codes the control framework matches.
int32_t VirtualKey(xkb_keysym_t sym)
{
    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z)
        return int32_t(sym - XKB_KEY_a + 'A');
    if ((sym >= XKB_KEY_A && sym <= XKB_KEY_Z) || (sym >= XKB_KEY_0 && sym <= XKB_KEY_9))
        return int32_t(sym);
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24)
        return int32_t(MVirtualKey::F1 + (sym - XKB_KEY_F1));
    if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9)
        return int32_t(MVirtualKey::Numpad0 + (sym - XKB_KEY_KP_0));
    switch (sym)
    {
    case XKB_KEY_BackSpace: return MVirtualKey::Back;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: return MVirtualKey::Tab;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return MVirtualKey::Return;
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R: return MVirtualKey::Shift;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R: return MVirtualKey::Control;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R: return MVirtualKey::Menu;
    case XKB_KEY_Pause: return MVirtualKey::Pause;
    case XKB_KEY_Caps_Lock: return MVirtualKey::Capital;
    case XKB_KEY_Escape: return MVirtualKey::Escape;
    case XKB_KEY_space: return MVirtualKey::Space;
    case XKB_KEY_Prior:
    case XKB_KEY_KP_Prior: return MVirtualKey::Prior;
    case XKB_KEY_Next:
    case XKB_KEY_KP_Next: return MVirtualKey::Next;
    case XKB_KEY_End:
    case XKB_KEY_KP_End: return MVirtualKey::End;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home: return MVirtualKey::Home;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left: return MVirtualKey::Left;
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up: return MVirtualKey::Up;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right: return MVirtualKey::Right;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down: return MVirtualKey::Down;
    case XKB_KEY_Insert:
    case XKB_KEY_KP_Insert: return MVirtualKey::Insert;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete: return MVirtualKey::Delete;
    case XKB_KEY_KP_Multiply: return MVirtualKey::Multiply;
    case XKB_KEY_KP_Add: return MVirtualKey::Add;
    case XKB_KEY_KP_Separator: return MVirtualKey::Separator;
    case XKB_KEY_KP_Subtract: return MVirtualKey::Subtract;
    case XKB_KEY_KP_Decimal: return MVirtualKey::Decimal;
    case XKB_KEY_KP_Divide: return MVirtualKey::Divide;
    case XKB_KEY_Num_Lock: return MVirtualKey::NumLock;
    case XKB_KEY_Scroll_Lock: return MVirtualKey::Scroll;
    case XKB_KEY_minus: return 0xBD;
    case XKB_KEY_equal: return 0xBB;
    case XKB_KEY_comma: return 0xBC;
    case XKB_KEY_period: return 0xBE;
    default: return 0;
    }
}
} // namespace

// ---- events ----

bool MWindowSystemX11::NativeFetch(bool wait, int64_t timeoutMs)
{
    State& s = *m_state;
    // Asked at every idle call: XPending reads the connection each time (twice). With no request
    // made since the last fetch, nothing was written to send and no reply wait can have read
    // events ahead into Xlib's queues, so the connection is read only when it has data.
    if (!wait && NextRequest(s.display) == s.fetchedAtRequest && XEventsQueued(s.display, QueuedAlready) == 0)
    {
        pollfd connection{ConnectionNumber(s.display), POLLIN, 0};
        if (poll(&connection, 1, 0) <= 0)
            return true;
    }
    if (wait && !XPending(s.display))
    {
        pollfd fds[2] = {{ConnectionNumber(s.display), POLLIN, 0}, {s.wakeFd, POLLIN, 0}};
        poll(fds, 2, timeoutMs < 0 ? -1 : int(std::min<int64_t>(timeoutMs, 1 << 30)));
        uint64_t count = 0;
        while (read(s.wakeFd, &count, sizeof(count)) > 0)
        {
        }
    }
    while (XPending(s.display))
    {
        XEvent event;
        XNextEvent(s.display, &event);
        Translate(&event);
    }
    s.fetchedAtRequest = NextRequest(s.display);
    return true;
}

void MWindowSystemX11::NativeAcceptFiles(MNativeHandle window, bool accept)
{
    State& s = *m_state;
    // Asked at every paint: the server hears only of a change (a request per paint would wake
    // it for nothing while meters move).
    if (!s.dropTarget || !s.Alive(window) || (s.fileAware.count(Window(window)) != 0) == accept)
        return;
    if (accept)
        s.fileAware.insert(Window(window));
    else
        s.fileAware.erase(Window(window));
    s.dropTarget->SetAware(Window(window), accept);
}

void MWindowSystemX11::NativeWake()
{
    const uint64_t one = 1;
    if (m_state->wakeFd >= 0)
        (void)!write(m_state->wakeFd, &one, sizeof(one));
}

void MWindowSystemX11::Translate(void* raw)
{
    State& s = *m_state;
    XEvent& event = *static_cast<XEvent*>(raw);
    if (event.type == GenericEvent && event.xcookie.extension == s.xiOpcode)
    {
        if (XGetEventData(s.display, &event.xcookie))
        {
            if (event.xcookie.evtype == XI_RawKeyRelease)
            {
                const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                MNativeMessage released;
                released.type = MNativeMessage::KeyReleased;
                released.nativeCode = uint32_t(raw->detail);
                if (s.keyState)
                    released.key = VirtualKey(xkb_state_key_get_one_sym(s.keyState, xkb_keycode_t(raw->detail)));
                XFreeEventData(s.display, &event.xcookie);
                Post(released);
                return;
            }
            const auto* touch = static_cast<const XIDeviceEvent*>(event.xcookie.data);
            const int type = event.xcookie.evtype;
            if ((type == XI_TouchBegin || type == XI_TouchUpdate || type == XI_TouchEnd) && s.ours.count(touch->event))
            {
                MNativeMessage message;
                message.type = MNativeMessage::Touch;
                message.window = touch->event;
                message.kind = type == XI_TouchBegin ? 0 : type == XI_TouchUpdate ? 1 : 2;
                message.pointerId = touch->detail;
                message.pointerFlags = MNativeMessage::InContact | MNativeMessage::FirstButton;
                message.x = int32_t(touch->root_x);
                message.y = int32_t(touch->root_y);
                Post(message);
            }
            XFreeEventData(s.display, &event.xcookie);
        }
        return;
    }
    if (s.clipboard && s.clipboard->HandleEvent(event))
        return;
    {
        std::vector<MString> files;
        unsigned long target = 0;
        if (s.dropTarget && s.dropTarget->HandleEvent(event, files, target))
        {
            if (!files.empty() && s.ours.count(target))
            {
                MNativeMessage dropped;
                dropped.type = MNativeMessage::DropFiles;
                dropped.window = target;
                dropped.files = std::make_shared<std::vector<MString>>(std::move(files));
                Post(dropped);
            }
            return;
        }
    }
    const Window window = event.xany.window;
    if (event.type == PropertyNotify &&
        ((window == s.root && event.xproperty.atom == s.resourceManager) ||
         (window == s.xsettingsOwner && event.xproperty.atom == s.xsettingsSettings)))
    {
        ReadScreenDPI();
        for (Window w : s.ours)
        {
            MNativeMessage changed;
            changed.type = MNativeMessage::DPIChanged;
            changed.window = w;
            Post(changed);
        }
        return;
    }
    if (event.type == DestroyNotify)
    {
        const Window gone = event.xdestroywindow.window;
        if (s.ours.count(gone))
        {
            // Destroyed with the host's window: nothing may touch it any more.
            s.dead.insert(gone);
            s.mapped.erase(gone);
            s.fileAware.erase(gone);
        }
        s.sockets.erase(gone);
        if (s.watched.erase(gone))
        {
            MNativeMessage message;
            message.type = MNativeMessage::ForeignDestroyed;
            message.window = gone;
            Post(message);
        }
        return;
    }
    if ((event.type == UnmapNotify || event.type == MapNotify) && s.watched.count(window) &&
        (event.type == UnmapNotify ? event.xunmap.window : event.xmap.window) == window)
    {
        // The host hid its window (and kept the editor in it), or showed it again.
        MNativeMessage message;
        message.type = event.type == UnmapNotify ? MNativeMessage::ForeignHidden : MNativeMessage::ForeignShown;
        message.window = window;
        Post(message);
        return;
    }
    if (event.type == ConfigureNotify && event.xconfigure.window == window)
        if (const auto socket = s.sockets.find(window); socket != s.sockets.end() && s.Alive(socket->second))
        {
            MNativeMessage resized;
            resized.type = MNativeMessage::HostResized;
            resized.window = socket->second;
            resized.x = event.xconfigure.width;
            resized.y = event.xconfigure.height;
            Post(resized);
            if (!s.ours.count(window))
                return;
        }
    if (event.type == ReparentNotify && event.xreparent.window == window)
        if (const auto socket = s.sockets.find(window); socket != s.sockets.end() && s.Alive(socket->second))
        {
            // A host may hand over a bare top-level window and move it into its own window
            // later: what the editor found above it is looked up again.
            MNativeMessage moved;
            moved.type = MNativeMessage::HostReparented;
            moved.window = socket->second;
            Post(moved);
            if (!s.ours.count(window))
                return;
        }
    if (!s.ours.count(window))
        return;
    MNativeMessage message;
    message.window = window;
    switch (event.type)
    {
    case Expose:
        if (MControlBase* control = FindControl(window))
        {
            const XExposeEvent& e = event.xexpose;
            const MRect area{e.x, e.y, e.x + e.width - 1, e.y + e.height - 1};
            InvalidateWindowRect(control, &area);
        }
        return;
    case ConfigureNotify:
    {
        // Only the newest report counts: an older one would hand back a size or place that
        // has already changed again.
        XEvent newest = event;
        while (XCheckTypedWindowEvent(s.display, window, ConfigureNotify, &newest))
        {
        }
        const XConfigureEvent& e = newest.xconfigure;
        MControlBase* control = FindControl(window);
        if (!control)
            return;
        // A top-level window reports where it is on the screen; an embedded one stays where
        // its host put it. A real notice gives the place in the parent (a window manager's
        // frame, say), a synthetic one from the window manager the screen position.
        const MWindowRecord* record = MWindowRecord::Find(control);
        if (record && !record->embedded && !record->hostWindow && s.viewable.count(window))
        {
            MPoint at{e.x, e.y};
            int x = 0, y = 0;
            Window child = 0;
            if (!e.send_event && XTranslateCoordinates(s.display, window, s.root, 0, 0, &x, &y, &child))
                at = MPoint{x, y};
            if (at.x != control->position.x || at.y != control->position.y)
            {
                MNativeMessage moved = message;
                moved.type = MNativeMessage::Move;
                moved.x = at.x;
                moved.y = at.y;
                Post(moved);
            }
        }
        // A top-level window's size is ours to report while it is not shown (a window manager
        // only echoes our requests then, and an echo of an older one arrives late) and while
        // its size is fixed; otherwise the desktop or the user may have given it a new one.
        const auto hint = s.hints.find(window);
        const bool ours = hint != s.hints.end() &&
                          (!s.viewable.count(window) || (hint->second.minWidth == hint->second.maxWidth &&
                                                         hint->second.minHeight == hint->second.maxHeight));
        if (!ours && (control->size.width != e.width || control->size.height != e.height))
        {
            message.type = MNativeMessage::Size;
            message.x = e.width;
            message.y = e.height;
            Post(message);
        }
        return;
    }
    case MapNotify:
        s.mapped.insert(window);
        s.viewable.insert(window);
        s.iconic.erase(window);
        return;
    case UnmapNotify:
        s.mapped.erase(window);
        s.viewable.erase(window);
        return;
    case FocusIn:
        if (event.xfocus.detail == NotifyPointer)
            return;
        message.type = MNativeMessage::SetFocus;
        Post(message);
        return;
    case FocusOut:
    {
        if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior)
            return;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(s.display, &focus, &revert);
        message.type = MNativeMessage::KillFocus;
        message.other = s.ours.count(focus) ? focus : 0;
        Post(message);
        return;
    }
    case ButtonPress:
    case ButtonRelease:
    {
        const XButtonEvent& e = event.xbutton;
        const bool press = event.type == ButtonPress;
        if (!s.menuGrabs.empty() && window == s.menuGrabs.back())
        {
            // The open menu holds the pointer: a press outside every window of ours (over the
            // host, another program or the desktop) closes it, and goes nowhere else.
            const MControlBase* control = FindControl(window);
            const bool outside =
                control && (e.x < 0 || e.y < 0 || e.x >= control->size.width || e.y >= control->size.height);
            if (outside)
            {
                if (press)
                {
                    MNativeMessage away = message;
                    away.type = MNativeMessage::KillFocus;
                    away.other = 0;
                    Post(away);
                }
                return;
            }
        }
        message.type = MNativeMessage::Mouse;
        message.x = e.x;
        message.y = e.y;
        message.state = MX11StateByte(e.state);
        if (e.button == Button4 || e.button == Button5)
        {
            if (!press)
                return;
            message.kind = MInputEvent::Wheel;
            message.delta = e.button == Button4 ? 120 : -120;
            Post(message);
            return;
        }
        static const int32_t kButton[4] = {-1, 0, 2, 1}; // X buttons 1, 2, 3: left, middle, right
        static const uint8_t kBit[3] = {MInputEvent::LeftButton, MInputEvent::RightButton, MInputEvent::MiddleButton};
        if (e.button < 1 || e.button > 3)
            return;
        const int32_t button = kButton[e.button];
        // The state after the event, as a desktop reports it with the message.
        message.state = press ? uint8_t(message.state | kBit[button]) : uint8_t(message.state & ~kBit[button]);
        message.kind = press ? button : MInputEvent::LeftUp + button;
        Post(message);
        return;
    }
    case MotionNotify:
        message.type = MNativeMessage::Mouse;
        message.kind = MInputEvent::Move;
        message.x = event.xmotion.x;
        message.y = event.xmotion.y;
        message.state = MX11StateByte(event.xmotion.state);
        Post(message);
        return;
    case LeaveNotify:
        if (event.xcrossing.mode != NotifyNormal)
            return;
        message.type = MNativeMessage::MouseLeave;
        Post(message);
        return;
    case KeyPress:
    case KeyRelease:
    {
        const XKeyEvent& e = event.xkey;
        message.nativeCode = e.keycode;
        message.nativeState = e.state;
        xkb_keysym_t sym = XKB_KEY_NoSymbol;
        uint32_t text = 0;
        if (s.keyState)
        {
            xkb_state_update_mask(s.keyState, e.state & 0xFF, 0, 0, 0, 0, (e.state >> 13) & 3);
            sym = xkb_state_key_get_one_sym(s.keyState, e.keycode);
            if (event.type == KeyPress)
                text = xkb_state_key_get_utf32(s.keyState, e.keycode);
        }
        message.type = event.type == KeyPress ? MNativeMessage::KeyDown : MNativeMessage::KeyUp;
        message.key = VirtualKey(sym);
        message.state = MX11StateByte(e.state);
        Post(message);
        // Text follows its key, one UTF-16 unit per message; of the control characters only
        // those a text field handles.
        if (text && (text >= 0x20 || text == 8 || text == 9 || text == 13 || text == 27) && text != 0x7F)
        {
            MNativeMessage character = message;
            character.type = MNativeMessage::Char;
            if (text >= 0x10000)
            {
                character.character = uint16_t(0xD800 + ((text - 0x10000) >> 10));
                Post(character);
                character.character = uint16_t(0xDC00 + ((text - 0x10000) & 0x3FF));
            }
            else
                character.character = uint16_t(text);
            Post(character);
        }
        return;
    }
    case ClientMessage:
    {
        const XClientMessageEvent& e = event.xclient;
        if (e.message_type == s.wmProtocols && Atom(e.data.l[0]) == s.wmDelete)
        {
            message.type = MNativeMessage::Close;
            Post(message);
        }
        else if (e.message_type == s.xembed)
        {
            const long kind = e.data.l[1];
            if (kind == 1 || kind == 4) // window activate, focus in
                message.type = MNativeMessage::SetFocus;
            else if (kind == 2 || kind == 5) // window deactivate, focus out
                message.type = MNativeMessage::KillFocus;
            else
                return;
            Post(message);
        }
        return;
    }
    default:
        return;
    }
}

MNativeHandle MWindowSystemX11::NativeFindHostMainWindow(MNativeHandle from)
{
    State& s = *m_state;
    if (!s.Alive(from))
        return 0;
    const Window top = s.ClientOf(Window(from));
    if (!top || s.ours.count(top))
        return 0;
    // Told when it goes, so that its number is forgotten before it can name another window.
    XSelectInput(s.display, top, StructureNotifyMask);
    s.watched.insert(top);
    return top;
}

bool MWindowSystemX11::NativeIsForeignShown(MNativeHandle handle)
{
    State& s = *m_state;
    XWindowAttributes a{};
    return s.Alive(handle) && XGetWindowAttributes(s.display, Window(handle), &a) &&
           a.map_state == IsViewable;
}

void MWindowSystemX11::NativeRestack(const std::vector<MNativeHandle>& windows)
{
    State& s = *m_state;
    // The root's children bottom to top: each window goes up in the order it holds there (by
    // the frame a window manager put around it).
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(s.display, s.root, &rootReturn, &parent, &children, &count))
        return;
    const std::vector<Window> stack(children, children + count);
    if (children)
        XFree(children);
    std::vector<std::pair<ptrdiff_t, Window>> order;
    for (MNativeHandle handle : windows)
        if (s.Alive(handle))
            order.emplace_back(std::find(stack.begin(), stack.end(), s.TopLevelOf(Window(handle))) -
                                   stack.begin(),
                               Window(handle));
    std::sort(order.begin(), order.end());
    for (const auto& [at, w] : order)
        XRaiseWindow(s.display, w);
    XFlush(s.display);
}

void MWindowSystemX11::NativeForwardKey(MNativeHandle target, const MNativeMessage& message)
{
    State& s = *m_state;
    if (message.type == MNativeMessage::Char || !message.nativeCode)
        return; // the key itself carries its text
    XEvent event{};
    event.xkey.type = message.type == MNativeMessage::KeyDown ? KeyPress : KeyRelease;
    event.xkey.display = s.display;
    event.xkey.window = Window(target);
    event.xkey.root = s.root;
    event.xkey.time = CurrentTime;
    event.xkey.keycode = message.nativeCode;
    event.xkey.state = message.nativeState;
    event.xkey.same_screen = True;
    XSendEvent(s.display, Window(target), True, event.xkey.type == KeyPress ? KeyPressMask : KeyReleaseMask,
               &event);
    XFlush(s.display);
}
