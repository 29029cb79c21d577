/*
 * Takes files dropped from other X programs by the XDND protocol. A drag runs through HandleEvent
 * as a series of messages: enter records the source and whether it offers a file list, each
 * position is answered with yes or no, and a drop requests the list. The list arrives later as a
 * SelectionNotify; that call alone fills files and window, after which Finish tells the source the
 * outcome. Between calls the drag lives in m_source, m_target and m_offersFiles, so the events
 * must come in the order they were received.
 */
#include "windowing/x11/MX11DropTarget.h"

#include "core/encoding/MTextCodec.h"
#include "windowing/x11/MX11Atoms.h"

#include "windowing/x11/MX11Entries.h"

namespace
{
// The -1 lets ParseUriList tell a broken escape from a valid one.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

MX11DropTarget::MX11DropTarget(Display* display) : m_display(display)
{
    MInternAtoms(display, {{"XdndAware", &m_aware},
                           {"XdndEnter", &m_enter},
                           {"XdndPosition", &m_position},
                           {"XdndStatus", &m_status},
                           {"XdndLeave", &m_leave},
                           {"XdndDrop", &m_drop},
                           {"XdndFinished", &m_finished},
                           {"XdndSelection", &m_selection},
                           {"XdndTypeList", &m_typeList},
                           {"text/uri-list", &m_uriList},
                           {"XdndActionCopy", &m_copy},
                           {"THRUMWELL_DROP", &m_property}});
}

void MX11DropTarget::SetAware(unsigned long window, bool aware)
{
    if (aware)
    {
        // The protocol version announced to drag sources. It is an Atom, which is as wide as a
        // long, because Xlib reads 32-bit items as longs.
        const Atom version = 5;
        XChangeProperty(m_display, window, m_aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    }
    else
        XDeleteProperty(m_display, window, m_aware);
}

// Entries that are not usable local files are skipped one by one, so the result may be shorter
// than the list, or empty.
std::vector<MString> MX11DropTarget::ParseUriList(const std::string& list)
{
    std::vector<MString> files;
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        // The list's lines end in CR LF; the search above cut at the LF, and a bare LF is accepted
        // too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#' || line.compare(0, 5, "file:") != 0)
            continue;
        std::string path = line.substr(5);
        // "file:///path" or "file://localhost/path"; another host's file is not ours to open.
        if (path.compare(0, 2, "//") == 0)
        {
            // The search starts behind the two slashes. In "///a" it finds index 2, so the host is
            // empty and the path "/a"; "//localhost/a" gives the same path. A form without slashes
            // for a host, "file:/a", never gets here and is used as it stands.
            const size_t slash = path.find('/', 2);
            if (slash == std::string::npos)
                continue;
            const std::string host = path.substr(2, slash - 2);
            if (!host.empty() && host != "localhost")
                continue;
            path = path.substr(slash);
        }
        std::string decoded;
        for (size_t i = 0; i < path.size(); ++i)
        {
            // The bounds are tested before the digits are read. A '%' without two hex digits after
            // it, as in "100%", is kept as an ordinary character.
            if (path[i] == '%' && i + 2 < path.size() + 0 && HexValue(path[i + 1]) >= 0 &&
                HexValue(path[i + 2]) >= 0)
            {
                // "%20" gives 2 * 16 + 0 = 32, a space. The loop's own step passes the '%', the
                // added 2 the digits.
                decoded.push_back(char(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2])));
                i += 2;
            }
            else
                decoded.push_back(path[i]);
        }
        // A zero byte cannot be part of a path.
        if (decoded.empty() || decoded.find('\0') != std::string::npos)
            continue;
        // Converted only once all escapes are bytes, since one character may span several:
        // "%C3%A9" is the single character U+00E9.
        files.push_back(MTextFromUTF8(decoded.data(), int64_t(decoded.size())));
    }
    return files;
}

// Ends the drag for both sides. Clearing m_source makes a second call do nothing and keeps a late
// SelectionNotify from being taken for this drop.
void MX11DropTarget::Finish(bool accepted)
{
    if (!m_source)
        return;
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.window = m_source;
    reply.xclient.message_type = m_finished;
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = long(m_target);
    reply.xclient.data.l[1] = accepted ? 1 : 0;
    reply.xclient.data.l[2] = accepted ? long(m_copy) : 0;
    XSendEvent(m_display, m_source, False, NoEventMask, &reply);
    XFlush(m_display);
    m_source = 0;
    m_offersFiles = false;
}

bool MX11DropTarget::HandleEvent(XEvent& event, std::vector<MString>& files, unsigned long& window)
{
    // The clipboard's answers are SelectionNotify events too; the property and the requestor tell
    // them apart, and m_source shows that a drag is still open.
    if (event.type == SelectionNotify && event.xselection.property == m_property &&
        event.xselection.requestor == m_target && m_source)
    {
        Atom type = 0;
        int bits = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string list;
        // The length is in 4-byte units, so up to 16 MiB are read, and the property is deleted
        // once read whole. If the read fails the list stays empty and the source is told the drop
        // was not accepted.
        if (XGetWindowProperty(m_display, m_target, m_property, 0, 1 << 22, True, AnyPropertyType, &type,
                               &bits, &count, &after, &data) == Success &&
            data && bits == 8)
            list.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        files = ParseUriList(list);
        window = m_target;
        Finish(!files.empty());
        return true;
    }
    if (event.type != ClientMessage)
        return false;
    const XClientMessageEvent& e = event.xclient;
    if (e.message_type == m_enter)
    {
        m_source = (unsigned long)e.data.l[0];
        m_target = e.window;
        m_offersFiles = false;
        // The lowest bit says that the types did not fit into the message's three slots, data.l[2]
        // to data.l[4].
        if (e.data.l[1] & 1)
        {
            // More than three types: the source's XdndTypeList.
            Atom type = 0;
            int bits = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The property is the source's own, so it is read without deleting it. The first 64
            // types are looked at; Xlib hands 32-bit items over as longs, hence the cast to Atom.
            if (XGetWindowProperty(m_display, m_source, m_typeList, 0, 64, False, XA_ATOM, &type, &bits,
                                   &count, &after, &data) == Success &&
                data && bits == 32)
                for (unsigned long i = 0; i < count; ++i)
                    m_offersFiles = m_offersFiles || reinterpret_cast<const Atom*>(data)[i] == m_uriList;
            if (data)
                XFree(data);
        }
        else
            for (int i = 2; i < 5; ++i)
                m_offersFiles = m_offersFiles || Atom(e.data.l[i]) == m_uriList;
        return true;
    }
    if (e.message_type == m_position)
    {
        XEvent reply{};
        reply.xclient.type = ClientMessage;
        reply.xclient.window = (Window)e.data.l[0];
        reply.xclient.message_type = m_status;
        reply.xclient.format = 32;
        reply.xclient.data.l[0] = long(e.window);
        // The answer rests on what enter recorded, so it is the same anywhere in the window. The
        // rectangle in data.l[2] and data.l[3] stays zero: no area is named where the source could
        // stop sending positions.
        reply.xclient.data.l[1] = m_offersFiles ? 1 : 0;
        reply.xclient.data.l[4] = m_offersFiles ? long(m_copy) : 0;
        XSendEvent(m_display, (Window)e.data.l[0], False, NoEventMask, &reply);
        XFlush(m_display);
        return true;
    }
    if (e.message_type == m_leave)
    {
        // With no source, data that still arrives for this drag is ignored.
        m_source = 0;
        m_offersFiles = false;
        return true;
    }
    if (e.message_type == m_drop)
    {
        m_source = (unsigned long)e.data.l[0];
        m_target = e.window;
        if (!m_offersFiles)
        {
            // The source waits for the finished message even when nothing was taken, so a refusal
            // is sent too. Finish needs m_source, which is why it is set above.
            Finish(false);
            return true;
        }
        // Only asks for the list and does not wait: the answer comes through a later call. The
        // time is the one the drop message carries, so that the source can match the request to
        // this drop.
        XConvertSelection(m_display, m_selection, m_uriList, m_property, e.window, Time(e.data.l[2]));
        XFlush(m_display);
        return true;
    }
    return false;
}
