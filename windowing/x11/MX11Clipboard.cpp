/*
 * Serves this process's copied text to other X clients and fetches theirs on paste, all through
 * one unmapped window. SetData keeps a single UTF-8 copy and claims the selections; from then on
 * HandleEvent answers each request out of that copy, so it must be fed the display's events.
 * GetData runs the other way and blocks: it asks the owner, waits for the answer while other
 * events stay queued, and converts the bytes to the wanted format. Long texts go out through the
 * m_transfers list, one piece per deletion the requestor makes, and come in through ReadPieces.
 */
#include "windowing/x11/MX11Clipboard.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "windowing/x11/MX11Atoms.h"

#include "windowing/x11/MX11Entries.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>

namespace
{
constexpr int kAnswerTimeoutMs = 1000;
// A pasted text larger than this is refused: no foreign owner makes this process hold more.
constexpr size_t kMaxPastedBytes = size_t(64) << 20;
// Transfers whose requestor stopped taking pieces are dropped after this long.
constexpr auto kTransferLifetime = std::chrono::seconds(10);

[[noreturn]] void RaiseAccessError()
{
    throw MException(MString(), MString("Error accessing system clipboard. No error description available."));
}

// What WaitFor looks for. Type and window must both match, so answers meant for another window
// stay in the queue.
struct EventWanted
{
    Window window;
    int type;
    Atom property; // PropertyNotify only: new values of this property
};

// Xlib calls this while it scans its queue, so it must not call Xlib itself.
Bool MatchesWanted(Display*, XEvent* event, XPointer argument)
{
    const EventWanted& wanted = *reinterpret_cast<const EventWanted*>(argument);
    if (event->type != wanted.type || event->xany.window != wanted.window)
        return False;
    // Deletions are left out because each ReadAndDelete causes one of its own; only a new value
    // means the owner has written something.
    if (wanted.type == PropertyNotify)
        return event->xproperty.atom == wanted.property && event->xproperty.state == PropertyNewValue;
    return True;
}

// Waits for the wanted event without taking any other from the queue; false on time-out.
bool WaitFor(Display* display, const EventWanted& wanted, XEvent& event)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    for (;;)
    {
        // The queue is searched before the deadline is checked, so an answer that has already
        // arrived is found even when time has run out.
        if (XCheckIfEvent(display, &event, &MatchesWanted, reinterpret_cast<XPointer>(const_cast<EventWanted*>(&wanted))))
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // Sleeps at most 50 ms at a time. The result of poll is not needed: after data, a time-out
        // or a signal the loop searches again and measures the time left.
        poll(&fd, 1, int(std::min<long long>(left, 50)));
        XEventsQueued(display, QueuedAfterReading);
    }
}

// One property read whole and deleted; type 0 when the property does not exist.
struct PropertyRead
{
    Atom type = 0;
    int bits = 0;
    std::string bytes;
};

// True means only that the server answered. A missing property also gives true, with type 0, so
// callers have to look at type and bits.
bool ReadAndDelete(Display* display, Window window, Atom property, PropertyRead& out)
{
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    // The length counts 4-byte units, large enough to take the property in one read. That matters
    // because the server deletes a property only when the read leaves nothing behind.
    if (XGetWindowProperty(display, window, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &out.type, &out.bits,
                           &count, &after, &bytes) != Success)
        return false;
    // Data of other widths is not copied, but type and bits are still reported; that is how
    // GetData recognises an INCR answer, which is 32 bits wide.
    if (bytes && out.bits == 8)
        out.bytes.assign(reinterpret_cast<const char*>(bytes), count);
    if (bytes)
        XFree(bytes);
    return true;
}

// For STRING, which is Latin-1: the two UTF-8 bytes C3 A9 (U+00E9) become the one byte E9, while
// U+20AC does not fit in a byte and becomes '?'.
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
    // ReadPieces waits for PropertyNotify on this window, and without this mask the server would
    // not send it.
    XSelectInput(display, m_window, PropertyChangeMask);
    MInternAtoms(display, {{"CLIPBOARD", &m_clipboard},
                           {"TARGETS", &m_targets},
                           {"UTF8_STRING", &m_utf8},
                           {"text/plain;charset=utf-8", &m_textPlain},
                           {"TEXT", &m_text},
                           {"THRUMWELL_CLIPBOARD", &m_property},
                           {"INCR", &m_incr}});
    m_primary = XA_PRIMARY;
}

MX11Clipboard::~MX11Clipboard()
{
    // The server gives up any selection the window still owns. The display must still be open
    // here.
    XDestroyWindow(m_display, m_window);
}

// Asks the server each time instead of keeping a flag, so ownership lost to another client shows
// at once, even before its SelectionClear is handled.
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
    // The old text is kept until ownership is confirmed, so that a failed copy leaves it in place.
    std::string previous;
    previous.swap(m_utf8Text);
    m_utf8Text.assign(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
    XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
    XSetSelectionOwner(m_display, m_primary, m_window, CurrentTime);
    // XSetSelectionOwner reports no failure, so the owner is asked for. CLIPBOARD alone decides
    // whether the copy succeeded.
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
    // Our own text is taken directly. Asking ourselves would time out: WaitFor leaves the
    // SelectionRequest in the queue, and nobody would serve it meanwhile.
    if (Owns(m_clipboard))
        answer = unicode ? m_utf8Text : ToLatin1(m_utf8Text);
    else
    {
        if (XGetSelectionOwner(m_display, m_clipboard) == 0)
            return false;
        // Removes what an earlier answer may have left, so the read below cannot mistake it for
        // the new one.
        XDeleteProperty(m_display, m_window, m_property);
        XConvertSelection(m_display, m_clipboard, unicode ? m_utf8 : XA_STRING, m_property, m_window,
                          CurrentTime);
        XFlush(m_display);
        // Wait for the owner's answer; everything else stays queued for the message loop.
        XEvent event;
        if (!WaitFor(m_display, EventWanted{m_window, SelectionNotify, 0}, event))
            RaiseAccessError();
        // The owner refused the conversion, for instance because it holds no text. That is an
        // ordinary false, while silence raises an error.
        if (event.xselection.property == 0)
            return false;
        PropertyRead read;
        if (!ReadAndDelete(m_display, m_window, m_property, read))
            return false;
        if (read.type == m_incr)
        {
            // Deleting the INCR property (done by the read) asks the owner for the first piece.
            XFlush(m_display);
            if (!ReadPieces(answer))
                return false;
        }
        else if (read.bits == 8 && read.type != 0)
            answer = std::move(read.bytes);
        else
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
        // One byte more for the closing zero: "abc" gives a block of 4 bytes, and an empty text a
        // block of 1.
        data = MBuffer::Allocate(int64_t(answer.size()) + 1);
        std::memcpy(data.GetData(), answer.data(), answer.size());
        data.GetData()[answer.size()] = 0;
    }
    return true;
}

// Every piece gets the full time-out anew, so a long text may take much longer than a second in
// total. On failure answer may hold the pieces read so far.
bool MX11Clipboard::ReadPieces(std::string& answer)
{
    answer.clear();
    for (;;)
    {
        XEvent event;
        if (!WaitFor(m_display, EventWanted{m_window, PropertyNotify, m_property}, event))
            return false;
        PropertyRead piece;
        if (!ReadAndDelete(m_display, m_window, m_property, piece))
            return false;
        XFlush(m_display);
        // A notification whose piece an earlier read already took (the INCR property's own).
        if (piece.type == 0)
            continue;
        if (piece.bits != 8)
            return false;
        if (piece.bytes.empty())
            return true; // the empty piece ends the text
        // answer never exceeds the limit, so the subtraction cannot wrap. With 60 MiB held, a
        // piece of 5 MiB is refused because only 4 MiB remain.
        if (piece.bytes.size() > kMaxPastedBytes - answer.size())
            return false;
        answer += piece.bytes;
    }
}

// XMaxRequestSize counts 4-byte units, and 64 bytes are left for the request's own header. A
// maximum of 65535 units gives 262140 - 64 = 262076 bytes.
size_t MX11Clipboard::PieceSize() const
{
    return size_t(XMaxRequestSize(m_display)) * 4 - 64;
}

void MX11Clipboard::BeginTransfer(unsigned long requestor, unsigned long property, unsigned long type,
                                  std::string bytes)
{
    const auto now = std::chrono::steady_clock::now();
    // A new request for the same property replaces the old transfer; otherwise ContinueTransfer
    // would find the old one first. Age counts from a transfer's start and is checked only when
    // another begins.
    std::erase_if(m_transfers, [&](const Transfer& t) {
        return (t.requestor == requestor && t.property == property) || now - t.started > kTransferLifetime;
    });
    // The requestor's deletions of the property ask for the pieces.
    XSelectInput(m_display, requestor, PropertyChangeMask);
    // The INCR property carries the total size. It is a long because Xlib takes 32-bit items as
    // longs. It is written after the XSelectInput above, or the requestor's first deletion could
    // go unseen.
    const long size = long(bytes.size());
    XChangeProperty(m_display, requestor, property, m_incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    m_transfers.push_back(Transfer{requestor, property, type, std::move(bytes), 0, now});
}

bool MX11Clipboard::ContinueTransfer(const XEvent& event)
{
    if (event.type != PropertyNotify || event.xproperty.state != PropertyDelete)
        return false;
    const auto it = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const Transfer& t) {
        return t.requestor == event.xproperty.window && t.property == event.xproperty.atom;
    });
    if (it == m_transfers.end())
        return false;
    // offset never passes the size. With pieces of 262076 bytes, a text of 600000 goes out as
    // 262076, 262076, 75848 and then 0.
    const size_t n = std::min(PieceSize(), it->bytes.size() - it->offset);
    XChangeProperty(m_display, it->requestor, it->property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->bytes.data() + it->offset), int(n));
    it->offset += n;
    // The empty piece just written told the requestor that the text is complete, so the transfer
    // ends here.
    if (n == 0)
    {
        const unsigned long requestor = it->requestor;
        m_transfers.erase(it);
        // The event mask belongs to the window, not to one property, so it stays while another
        // transfer to the same requestor still needs its deletions.
        if (std::none_of(m_transfers.begin(), m_transfers.end(),
                         [&](const Transfer& t) { return t.requestor == requestor; }))
            XSelectInput(m_display, requestor, NoEventMask);
    }
    XFlush(m_display);
    return true;
}

bool MX11Clipboard::HandleEvent(XEvent& event)
{
    // Comes first because these events name the requestor's window, which the checks below would
    // turn away.
    if (ContinueTransfer(event))
        return true;
    // The text need not be cleared: Owns is asked before it is handed out or pasted.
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
    // Zero tells the requestor no. It stays so for an unknown target or a selection we no longer
    // own.
    reply.property = 0;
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
            // STRING alone is sent as Latin-1; the other three targets get the UTF-8 bytes, typed
            // UTF8_STRING.
            const bool latin1 = request.target == XA_STRING;
            std::string bytes = latin1 ? ToLatin1(m_utf8Text) : m_utf8Text;
            const Atom type = latin1 ? XA_STRING : m_utf8;
            if (bytes.size() <= PieceSize())
                XChangeProperty(m_display, request.requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
            else
                BeginTransfer(request.requestor, property, type, std::move(bytes));
            reply.property = property;
        }
    }
    // Sent after the property is written, so the requestor finds the data, or the INCR mark, when
    // the notice arrives. With an empty event mask it goes to the client that created the window.
    XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(m_display);
    return true;
}
