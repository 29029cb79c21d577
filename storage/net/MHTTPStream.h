#pragma once

// A small HTTP/1.0 client over one TCP connection per request. Open connects and prepares
// the form body, SendRequest sends the request and reads the reply header (following
// redirects), then the body is read from the stream itself. Only plain http: an https
// address is refused rather than fetched without encryption. Reply failures carry code 513.

#include "core/containers/MArray.h"
#include "core/streams/MMemoryStream.h"
#include "storage/net/MSocketStream.h"

#include <cstdint>

// One header field or form parameter.
struct MHTTPHeader
{
    MString Name;
    uint32_t Hash = 0; // HashNoCase of the name
    MString Value;

    MHTTPHeader() = default;
    MHTTPHeader(const MString& name, const MString& value);
};

class MHTTPStream : public MTCPStream
{
public:
    enum Method : int32_t
    {
        Get = 0,
        Post = 1,
    };
    // Limits on what a server may send or ask for.
    static constexpr int32_t kMaxRedirects = 16;
    static constexpr int32_t kMaxHeaderLine = 8192;
    static constexpr int32_t kMaxHeaderBytes = 65536;
    static constexpr int32_t kMaxHeaderFields = 256;

    MHTTPStream() = default;
    ~MHTTPStream() override;

    // Connects to host (a name or dotted address; an "http://" prefix is dropped) and
    // prepares a POST whose body holds the form parameters, if any.
    void Open(const MString& host, const MString& path, const MArray<MHTTPHeader>* form, uint16_t port);
    // Sends the request and reads the reply header; true for a final status of 200 to 299.
    bool SendRequest(int32_t redirects);

    // Appends a received field.
    virtual void AddHeader(const MString& name, const MString& value);
    // The latest received field of that name; throws "Requested HTTP header not found.".
    MString GetHeader(const MString& name) const;
    int64_t GetSize() override { return m_contentLength; }

    void AddRequestHeader(const MString& name, const MString& value);
    void SetMethod(int32_t method) { m_method = method; }
    void SetQuery(const MString& query) { m_query = query; }

    int32_t GetStatusCode() const { return m_statusCode; }
    const MString& GetStatusLine() const { return m_statusLine; }
    const MString& GetHost() const { return m_host; }
    const MString& GetPath() const { return m_path; }
    int32_t GetMethod() const { return m_method; }
    const MArray<MHTTPHeader>& GetReplyHeaders() const { return m_replyHeaders; }

private:
    void ConnectToHost();
    bool SendOnce();
    // One reply line, decoded from UTF-8; false at the end of the data before any byte.
    bool ReadReplyLine(MString& line, int32_t& headerBytes);
    void SortReplyHeaders();
    // Applies the Location of a redirect reply to host, port and path.
    void FollowLocation(const MString& location);

    MArray<MHTTPHeader> m_requestHeaders;
    MArray<MHTTPHeader> m_replyHeaders;
    MString m_host;
    MString m_path;
    MString m_query;
    uint16_t m_httpPort = 80;
    MMemoryStream m_body;
    int64_t m_contentLength = 0;
    int32_t m_statusCode = -1;
    MString m_statusLine;
    // The Location of the latest reply alone (earlier replies' fields stay listed).
    MString m_location;
    int32_t m_method = Post;
};

// Splits "http://host:port/path" into its parts (port 80 when absent or 0, path "/" when
// absent). Throws for https and every other scheme but http, and for a port out of range.
void ParseUrl(const MString& address, MString& host, MString& path, uint16_t& port);
// Form value: the UTF-8 bytes, letters and digits as they are, every other byte as %XX.
MString EncodeFormValue(const MString& text);
// Path: the UTF-8 bytes, printable ASCII as it is, controls, space and bytes from 127 as %XX.
MString EncodePath(const MString& text);
// Resolves a redirect target against the current path (RFC 3986 reference resolution for
// paths: absolute paths replace it, relative ones join its folder, dot segments removed).
MString JoinRedirectPath(const MString& base, const MString& location);
