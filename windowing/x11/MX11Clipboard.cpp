#include "windowing/x11/MX11Clipboard.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <poll.h>

namespace
{
constexpr int kAnswerTimeoutMs = 1000;

std::string ToLatin1(const std::string& utf8)
{
    const MString text = MTextFromUTF8(utf8.data(), int64_t(utf8.size()));
    std::string out;
    out.reserve(size_t(text.Length()));
    for (int32_t i = 0; i < text.Length(); ++i)
        out.push_back(text[i] < 256 ? char(text[i]) : '?');
    return out;
}
} // namespace

MX11Clipboard::MX11Clipboard(Display* display) : m_display(display)
{
    m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, m_window, PropertyChangeMask);
    auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    m_clipboard = atom("CLIPBOARD");
    m_primary = XA_PRIMARY;
    m_targets = atom("TARGETS");
    m_utf8 = atom("UTF8_STRING");
    m_textPlain = atom("text/plain;charset=utf-8");
    m_text = atom("TEXT");
    m_property = atom("THRUMWELL_CLIPBOARD");
    m_incr = atom("INCR");
}

MX11Clipboard::~MX11Clipboard()
{
    XDestroyWindow(m_display, m_window);
}

bool MX11Clipboard::Owns(unsigned long selection) const
{
    return XGetSelectionOwner(m_display, selection) == m_window;
}

void MX11Clipboard::SetData(int32_t format, const MBuffer& data)
{
    MString text;
    if (format == MClipboard::UnicodeText)
        text = MClipboard::DecodeUnicodeBlock(data);
    else if (format == MClipboard::AnsiText)
        text = MClipboard::DecodeAnsiBlock(data);
    else
        throw MException(MString(),
                         MString("Error accessing system clipboard. No error description available."));
    const MBuffer bytes = MTextToUTF8(text, false);
    std::string previous;
    previous.swap(m_utf8Text);
    m_utf8Text.assign(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
    XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
    XSetSelectionOwner(m_display, m_primary, m_window, CurrentTime);
    if (!Owns(m_clipboard))
    {
        m_utf8Text.swap(previous);
        throw MException(MString(),
                         MString("Error opening system clipboard. No error description available."));
    }
    XFlush(m_display);
}

bool MX11Clipboard::GetData(int32_t format, MBuffer& data)
{
    if (format != MClipboard::UnicodeText && format != MClipboard::AnsiText)
        return false;
    const bool unicode = format == MClipboard::UnicodeText;
    std::string answer;
    if (Owns(m_clipboard))
        answer = unicode ? m_utf8Text : ToLatin1(m_utf8Text);
    else
    {
        if (XGetSelectionOwner(m_display, m_clipboard) == 0)
            return false;
        XDeleteProperty(m_display, m_window, m_property);
        XConvertSelection(m_display, m_clipboard, unicode ? m_utf8 : XA_STRING, m_property, m_window,
                          CurrentTime);
        XFlush(m_display);
        // Wait for the owner's answer; everything else stays queued for the message loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
        XEvent event;
        for (;;)
        {
            if (XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &event))
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                throw MException(
                    MString(), MString("Error accessing system clipboard. No error description available."));
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, int(std::min<long long>(left, 50)));
            XEventsQueued(m_display, QueuedAfterReading);
        }
        if (event.xselection.property == 0)
            return false;
        Atom type = 0;
        int bits = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        if (XGetWindowProperty(m_display, m_window, m_property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type,
                               &bits, &count, &after, &bytes) != Success)
            return false;
        if (bytes && bits == 8 && type != m_incr)
            answer.assign(reinterpret_cast<const char*>(bytes), count);
        const bool usable = bytes && bits == 8 && type != m_incr;
        if (bytes)
            XFree(bytes);
        if (!usable)
            return false;
    }
    if (unicode)
    {
        const MString text = MTextFromUTF8(answer.data(), int64_t(answer.size()));
        const MBuffer units = text.ToUTF16Buffer(true);
        data = MBuffer(units);
    }
    else
    {
        data = MBuffer::Allocate(int64_t(answer.size()) + 1);
        std::memcpy(data.GetData(), answer.data(), answer.size());
        data.GetData()[answer.size()] = 0;
    }
    return true;
}

bool MX11Clipboard::HandleEvent(XEvent& event)
{
    if (event.type == SelectionClear && event.xselectionclear.window == m_window)
        return true;
    if (event.type != SelectionRequest || event.xselectionrequest.owner != m_window)
        return false;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = m_display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Old clients name no property: the target is the property then.
    const Atom property = request.property ? request.property : request.target;
    reply.property = 0;
    const long limit = XMaxRequestSize(m_display) * 4 - 64;
    if ((request.selection == m_clipboard || request.selection == m_primary) && Owns(request.selection))
    {
        if (request.target == m_targets)
        {
            const Atom targets[] = {m_targets, m_utf8, m_textPlain, m_text, XA_STRING};
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 5);
            reply.property = property;
        }
        else if (request.target == m_utf8 || request.target == m_textPlain || request.target == m_text ||
                 request.target == XA_STRING)
        {
            const bool latin1 = request.target == XA_STRING;
            const std::string bytes = latin1 ? ToLatin1(m_utf8Text) : m_utf8Text;
            if (long(bytes.size()) <= limit)
            {
                XChangeProperty(m_display, request.requestor, property, latin1 ? XA_STRING : m_utf8, 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                                int(bytes.size()));
                reply.property = property;
            }
        }
    }
    XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(m_display);
    return true;
}
