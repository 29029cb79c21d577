/*
 * Sends HTTP/1.0 requests over a socket, reads the reply's header and follows redirects. Open
 * connects and prepares a form body, AddRequestHeader adds fields, and SendRequest then sends
 * everything and returns with the reply's body still unread in the stream. Each round of
 * SendRequest is one SendOnce, which leaves status and Location in members; for a redirect,
 * FollowLocation rewrites host, path and port from them and ConnectToHost connects anew. GetHeader
 * relies on the sorted order that SendOnce establishes after reading the fields. Malformed or
 * oversized reply headers throw an HttpProtocol exception.
 */
#include "storage/net/MHTTPStream.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/text/MFormatter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void FailReply(const MString& message)
{
    throw MException(MString(), message, MException::HttpProtocol);
}

[[noreturn]] void FailReply(const MFormatter& formatter)
{
    throw MException(MString(), formatter, MException::HttpProtocol);
}

// Text that has a literal is copied byte for byte; other text goes through the UTF-8 conversion.
std::string Utf8(const MString& text)
{
    if (const char* literal = text.GetLiteral())
        return std::string(literal, size_t(text.Length()));
    MBuffer bytes = MTextToUTF8(text, false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}

MString FromUtf8(const std::string& bytes)
{
    return MTextFromUTF8(bytes.data(), int64_t(bytes.size()));
}

// An optional minus sign and decimal digits from text[at], at most limit characters.
int64_t LeadingNumber(const MString& text, int32_t at, int32_t limit)
{
    // A limit of 0 or less means up to the end of the text.
    const int32_t end = std::min(text.Length(), limit > 0 ? at + limit : text.Length());
    bool negative = false;
    if (at < end && text[at] == '-')
    {
        negative = true;
        ++at;
    }
    int64_t value = 0;
    for (; at < end && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        // Digits are dropped once the value reaches 2^58, while the loop still steps over them.
        // The largest result stays below 2^58 * 10 + 10, about 2.9e18, which fits in an int64_t
        // however long the input is.
        if (value < (int64_t(1) << 58))
            value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

// Fails for every address scheme but plain http: fetching an https address without
// encryption would hand its data to anyone on the way.
void CheckScheme(const MString& scheme, const MString& address)
{
    // An empty scheme passes as plain http.
    if (scheme.IsEmpty() || CompareNoCase(scheme, "http") == 0)
        return;
    if (CompareNoCase(scheme, "https") == 0)
        FailReply(MFormatter("Secure HTTP (https) addresses are not supported ({0}).").Arg(address));
    FailReply(MFormatter("Unsupported network address ({0}).").Arg(address));
}

// Writes the high half of the byte first: 0x2F becomes "%2F".
void AppendPercent(std::string& out, uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
}

// RFC 3986 dot-segment removal on an absolute path.
std::string RemoveDotSegments(const std::string& path)
{
    // Holds the segments kept so far, without their slashes. "/a/b/../c" pushes a and b, drops b
    // at "..", pushes c and gives "/a/c". A final "." or ".." adds an empty segment so that the
    // result keeps its closing slash: "/a/b/.." gives "/a/".
    std::vector<std::string> out;
    size_t at = path.empty() || path[0] != '/' ? 0 : 1;
    for (;;)
    {
        const size_t slash = path.find('/', at);
        const std::string segment =
            path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        const bool last = slash == std::string::npos;
        if (segment == ".")
        {
            if (last)
                out.emplace_back();
        }
        else if (segment == "..")
        {
            // A ".." with nothing left to drop is ignored, so "/../x" gives "/x" and a path cannot
            // climb above the root.
            if (!out.empty())
                out.pop_back();
            if (last)
                out.emplace_back();
        }
        else
            out.push_back(segment);
        if (last)
            break;
        at = slash + 1;
    }
    std::string result = "/";
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (i > 0)
            result.push_back('/');
        result += out[i];
    }
    return result;
}
} // namespace

MHTTPHeader::MHTTPHeader(const MString& name, const MString& value)
    : Name(name), Hash(HashNoCase(name)), Value(value)
{}

void ParseUrl(const MString& address, MString& host, MString& path, uint16_t& port)
{
    MString rest = address;
    const int32_t scheme = rest.FindNoCase("://", 0);
    if (scheme >= 0)
    {
        CheckScheme(rest.Mid(0, scheme), address);
        rest.Remove(0, scheme + 3);
    }
    const int32_t slash = rest.FindNoCase("/", 0);
    if (slash >= 0)
    {
        path = rest.Mid(slash, rest.Length() - slash);
        rest = rest.Mid(0, slash);
    }
    else
        path = "/";
    port = 80;
    const int32_t colon = rest.FindNoCase(":", 0);
    if (colon >= 0)
    {
        const int64_t number = LeadingNumber(rest, colon + 1, 0);
        // 70000 or a negative number fails here; "host:" and "host:0" both give 0 and keep port
        // 80.
        if (number < 0 || number > 65535)
            FailReply(MFormatter("Invalid network address ({0}).").Arg(address));
        if (number != 0)
            port = uint16_t(number);
        rest = rest.Mid(0, colon);
    }
    host = rest;
}

// Escapes each byte that is not an ASCII letter or digit, so a value cannot contain the separators
// '&' and '='. "a b&c" becomes "a%20b%26c"; a space is written as %20, not as '+'.
MString EncodeFormValue(const MString& text)
{
    const std::string bytes = Utf8(text);
    std::string out;
    for (unsigned char c : bytes)
    {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            out.push_back(char(c));
        else
            AppendPercent(out, c);
    }
    return FromUtf8(out);
}

// Escapes spaces, control characters and bytes from 127 up. A line feed becomes "%0A" and so
// cannot end the request line early. '/', '?' and '%' pass unchanged, which keeps the path's
// structure and does not escape an existing "%20" twice.
MString EncodePath(const MString& text)
{
    const std::string bytes = Utf8(text);
    std::string out;
    for (unsigned char c : bytes)
    {
        if (c > 32 && c < 127)
            out.push_back(char(c));
        else
            AppendPercent(out, c);
    }
    return FromUtf8(out);
}

// Resolves a Location without a host against the current path. From base "/a/b?x=1", "c?y=2" gives
// "/a/c?y=2", "?y=2" gives "/a/b?y=2" and "/d" gives "/d".
MString JoinRedirectPath(const MString& base, const MString& location)
{
    if (location.IsEmpty())
        return base;
    std::string target = Utf8(location);
    std::string query;
    const size_t mark = target.find('?');
    if (mark != std::string::npos)
    {
        // The query is set aside, question mark included, so that slashes and dots in it are not
        // treated as path segments.
        query = target.substr(mark);
        target.resize(mark);
    }
    if (target.empty())
    {
        // Only a new query: the same path asks again.
        std::string path = Utf8(base);
        // Without a query find returns npos, and min then keeps the full length.
        path.resize(std::min(path.size(), path.find('?')));
        return FromUtf8(path + query);
    }
    if (target[0] != '/')
    {
        std::string folder = Utf8(base);
        folder.resize(std::min(folder.size(), folder.find('?')));
        const size_t slash = folder.rfind('/');
        // Keeps the base up to and including its last slash, the folder that a relative target is
        // resolved in.
        folder = slash == std::string::npos ? std::string("/") : folder.substr(0, slash + 1);
        target = folder + target;
    }
    return FromUtf8(RemoveDotSegments(target) + query);
}

MHTTPStream::~MHTTPStream() = default;

// Connects at once, but sends nothing until SendRequest. The status stays -1 until a reply's
// status line has been read.
void MHTTPStream::Open(const MString& host, const MString& path, const MArray<MHTTPHeader>* form,
                       uint16_t port)
{
    m_statusCode = -1;
    m_method = Post;
    m_host = host;
    const int32_t slashes = m_host.FindNoCase("//", 1);
    if (slashes >= 1)
    {
        MString scheme = m_host.Mid(0, slashes);
        if (scheme.Length() > 0 && scheme[scheme.Length() - 1] == ':')
            scheme = scheme.Mid(0, scheme.Length() - 1);
        CheckScheme(scheme, host);
        m_host.Remove(0, slashes + 2);
    }
    m_path = path;
    m_httpPort = port != 0 ? port : 80;
    ConnectToHost();

    // Drops the body of an earlier Open; with a null form the request is a POST with
    // Content-Length 0.
    m_body.FreeStorage();
    if (form)
    {
        // Fields a = "1 2" and b = "x" become "a=1%202&b=x".
        std::string body;
        for (int32_t i = 0; i < form->GetCount(); ++i)
        {
            if (i > 0)
                body.push_back('&');
            body += Utf8((*form)[i].Name);
            body.push_back('=');
            body += Utf8(EncodeFormValue((*form)[i].Value));
        }
        if (!body.empty())
            m_body.Write(body.data(), int64_t(body.size()));
    }
}

void MHTTPStream::ConnectToHost()
{
    Create();
    uint32_t address;
    // A true result sends the host to name lookup; a false one means that address has been filled
    // in and is used directly. The port is passed to Connect instead.
    if (ParseIPv4Address(address, m_host))
        MHostAddress::ResolveName(m_remote, m_host);
    else
        MHostAddress::ResolveAddress(m_remote, address, 0);
    Connect(m_httpPort);
    // ReadReplyLine takes a read that returns no byte as the end of the connection, so reads have
    // to wait for data.
    SetBlocking(true);
}

// The field goes out with each request from now on, redirected ones included, unless
// FollowLocation removes it.
void MHTTPStream::AddRequestHeader(const MString& name, const MString& value)
{
    m_requestHeaders.Add(MHTTPHeader(name, value));
}

void MHTTPStream::AddHeader(const MString& name, const MString& value)
{
    m_replyHeaders.Add(MHTTPHeader(name, value));
}

void MHTTPStream::SortReplyHeaders()
{
    // Ordered by name alone, as GetHeader searches; equal names keep their arrival order.
    std::stable_sort(
        m_replyHeaders.begin(), m_replyHeaders.end(),
        [](const MHTTPHeader& a, const MHTTPHeader& b) { return CompareNoCase(a.Name, b.Name) < 0; });
}

// A binary search for the position after the last equal name. In Date, Location, Location, Server
// a search for "location" ends with low at 3, so index 2 is returned. The list must have been
// sorted by SortReplyHeaders.
MString MHTTPStream::GetHeader(const MString& name) const
{
    // The last of equal names is the one received last (a redirect's fields stay listed).
    int32_t low = 0, high = m_replyHeaders.GetCount();
    while (low < high)
    {
        const int32_t mid = (low + high) / 2;
        if (CompareNoCase(name, m_replyHeaders[mid].Name) < 0)
            high = mid;
        else
            low = mid + 1;
    }
    // low is 0 when the list is empty or all its names sort after the one searched for.
    if (low == 0 || CompareNoCase(m_replyHeaders[low - 1].Name, name) != 0)
        FailReply("Requested HTTP header not found.");
    return m_replyHeaders[low - 1].Value;
}

// Reads byte by byte so that nothing beyond the line is consumed; after the header's empty line
// the body is still in the stream. Returns false when the connection ends before any byte, while a
// line cut short by the end is returned as it is. The caller keeps headerBytes across lines, which
// limits the header as a whole.
bool MHTTPStream::ReadReplyLine(MString& line, int32_t& headerBytes)
{
    std::string bytes;
    bool any = false;
    for (;;)
    {
        uint8_t c;
        if (Read(&c, 1) < 1)
        {
            if (!any)
                return false;
            break;
        }
        any = true;
        if (++headerBytes > kMaxHeaderBytes)
            FailReply("HTTP reply header is too large.");
        if (c == 10 || c == 0)
            break;
        // Skipping carriage returns makes CR LF and a bare LF end a line alike, so the empty line
        // after the header comes out empty in both cases.
        if (c == 13)
            continue;
        if (int32_t(bytes.size()) >= kMaxHeaderLine)
            FailReply("HTTP reply header is too large.");
        bytes.push_back(char(c));
    }
    line = FromUtf8(bytes);
    return true;
}

bool MHTTPStream::SendOnce()
{
    // Appended piece by piece: GCC 12 takes a literal put before a temporary string for an
    // overlapping copy (a false -Wrestrict at -O3).
    std::string request;
    if (m_method == Post)
    {
        request.append("POST ").append(Utf8(EncodePath(m_path))).append(" HTTP/1.0\n");
        request.append("Content-Type: application/x-www-form-urlencoded\n");
        request.append("Content-Length: ").append(std::to_string(m_body.GetSize())).append("\n");
    }
    else if (m_method == Get)
    {
        request.append("GET ").append(Utf8(EncodePath(m_path)));
        // The query is appended as it stands, so it must already be encoded.
        if (!m_query.IsEmpty())
            request.append("?").append(Utf8(m_query));
        request.append(" HTTP/1.0\n");
    }
    else
        return false;
    request.append("Host: ").append(Utf8(m_host)).append(":").append(std::to_string(m_httpPort)).append("\n");
    request.append("Connection: Close\n");
    for (const MHTTPHeader& header : m_requestHeaders)
        request.append(Utf8(header.Name)).append(": ").append(Utf8(header.Value)).append("\n");
    request.append("\n");
    // The request is staged whole and sent here, so nothing is left to send afterwards.
    Write(request.data(), int64_t(request.size()));
    if (m_body.GetSize() > 0)
    {
        // The body is copied from its start, since writing it leaves the position at its end.
        m_body.Seek(0, FromStart);
        m_body.CopyTo(*this, m_body.GetSize());
    }

    int32_t headerBytes = 0;
    MString line;
    if (!ReadReplyLine(line, headerBytes))
        FailReply("Invalid HTTP reply header.");
    const int32_t space = line.FindNoCase(" ", 0);
    if (space < 0)
        FailReply("Invalid HTTP reply header line.");
    // In "HTTP/1.1 404 Not Found" the space is at 8, and the three characters from 9 on give 404.
    m_statusCode = int32_t(LeadingNumber(line, space + 1, 3));
    m_statusLine = line;
    m_statusLine.TrimLeft();
    m_statusLine.TrimRight();
    // Cleared for each reply, so that a redirect's length or target is not taken for that of the
    // next reply. The listed reply headers do stay.
    m_contentLength = 0;
    m_location = MString();

    int32_t fields = 0;
    for (;;)
    {
        if (!ReadReplyLine(line, headerBytes))
            FailReply("MHTTPStream reading HTTP reply header.");
        if (line.IsEmpty())
            break;
        const int32_t colon = line.FindNoCase(":", 0);
        if (colon < 0)
            FailReply("MHTTPStream invalid HTTP reply header line.");
        if (++fields > kMaxHeaderFields)
            FailReply("HTTP reply header is too large.");
        MString name = line.Mid(0, colon);
        MString value = line.Mid(colon + 1, line.Length() - colon - 1);
        name.TrimLeft();
        name.TrimRight();
        value.TrimLeft();
        value.TrimRight();
        AddHeader(name, value);
        if (CompareNoCase(name, "Location") == 0)
            m_location = value;
        if (CompareNoCase(name, "Content-length") == 0)
            m_contentLength = LeadingNumber(value, 0, 0);
    }
    SortReplyHeaders();
    return m_statusCode >= 200 && m_statusCode <= 299;
}

// Changes only the target and the request fields; the caller connects afterwards. It accepts a
// full address, "//host/path", or a path relative to the current one.
void MHTTPStream::FollowLocation(const MString& location)
{
    // Kept before ParseUrl overwrites the members, for the comparison below. A different port on
    // the same host also counts as another server.
    const MString previousHost = m_host;
    const int32_t previousPort = m_httpPort;
    MString target = location;
    const int32_t fragment = target.FindNoCase("#", 0);
    if (fragment >= 0)
        target = target.Mid(0, fragment);
    if (target.FindNoCase("://", 0) >= 0)
        ParseUrl(target, m_host, m_path, m_httpPort);
    else if (target.Length() >= 2 && target[0] == '/' && target[1] == '/')
    {
        MString address = "http:";
        address.Append(target);
        ParseUrl(address, m_host, m_path, m_httpPort);
    }
    else
        m_path = JoinRedirectPath(m_path, target);
    // Credentials the owner added for one server are not handed to another one.
    if (CompareNoCase(previousHost, m_host) != 0 || previousPort != m_httpPort)
    {
        // Runs backwards because RemoveAt shifts the later elements down, and a forward loop would
        // skip one after each removal.
        for (int32_t i = m_requestHeaders.GetCount() - 1; i >= 0; --i)
        {
            const MString& name = m_requestHeaders[i].Name;
            if (CompareNoCase(name, "Authorization") == 0 ||
                CompareNoCase(name, "Proxy-Authorization") == 0 || CompareNoCase(name, "Cookie") == 0)
                m_requestHeaders.RemoveAt(i);
        }
    }
}

// Sends the request and follows at most the given number of redirects, capped at kMaxRedirects;
// with 2 there can be three requests. Returns true for a status from 200 to 299. When the
// redirects are used up, a further redirect reply returns false with its status kept.
bool MHTTPStream::SendRequest(int32_t redirects)
{
    redirects = std::min(redirects, kMaxRedirects);
    for (;;)
    {
        const bool ok = SendOnce();
        const int32_t status = m_statusCode;
        const bool redirect =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (redirects <= 0 || !redirect)
            return ok;
        // A redirect that names no target of its own fails as a missing header would; an
        // earlier reply's Location (still listed) would only fetch the same address again.
        if (m_location.IsEmpty())
            FailReply("Requested HTTP header not found.");
        if (status == 303)
        {
            // "See other": the answer is fetched with GET; the body is not sent again.
            m_method = Get;
            // An empty body also keeps the next round from stopping at the body test below, should
            // the new address redirect again.
            m_body.FreeStorage();
        }
        else if (m_body.GetSize() > 0)
        {
            // A body goes only to the address it was meant for; the owner decides.
            return false;
        }
        FollowLocation(m_location);
        // The new target's query is already part of m_path; an old m_query would be added behind
        // it with a second question mark.
        m_query = MString();
        ConnectToHost();
        --redirects;
    }
}
