// The HTTP client against scripted servers on 127.0.0.1: exact request bytes, replies,
// redirects and what a hostile server may send.

#include "storage/net/MHTTPStream.h"

#include "MSocketStreamTestServer.h"
#include "core/errors/MException.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using thrumwell::test::LoopbackServer;
using thrumwell::test::ReadRequest;
using thrumwell::test::SendAll;

namespace
{
using thrumwell::test::Str;

MString Wide(const char16_t* text)
{
    int32_t n = 0;
    while (text[n])
        ++n;
    return MString::FromUTF16(text, n);
}

// A server that records each request and answers connection i with replies[i].
LoopbackServer::Handler Scripted(std::vector<std::string> replies)
{
    // The handler holds its own copy of the replies, so it stays valid after Scripted returns and
    // the caller's list is gone.
    return [replies](LoopbackServer& server, int fd, int index) {
        // The request is read and recorded before the reply goes out, so a client that has its
        // answer is already listed in the server's requests.
        server.Record(ReadRequest(fd));
        // Past the end of the list the last reply is repeated: with two replies, connection 5 gets
        // replies[1]. One scripted reply can thus serve an endless chain. The list must hold at
        // least one entry, because size() - 1 would wrap around on an empty one.
        SendAll(fd, replies[size_t(index) < replies.size() ? index : replies.size() - 1]);
        ::close(fd);
    };
}

std::string ReadBody(MHTTPStream& stream)
{
    return thrumwell::test::ReadAll(stream, 256);
}

// The port is known once the server object exists, so expected Host fields and redirect targets
// are put together at run time from this text.
std::string Port(const LoopbackServer& server)
{
    return std::to_string(server.Port());
}

// Runs fn, which must throw an MException with this message and code.
template <class F> void ExpectFailure(F fn, const std::string& message, int32_t code)
{
    try
    {
        fn();
        // Reached when fn returns normally. The failure is recorded without leaving the test, so
        // the checks after it still run; an exception of another type is not caught here and goes
        // on to the test framework.
        ADD_FAILURE() << "no failure, expected: " << message;
    }
    catch (const MException& e)
    {
        EXPECT_EQ(Str(e.GetMessage()), message);
        EXPECT_EQ(e.GetCode(), code);
    }
}
} // namespace

TEST(MHTTPStream, AddressAndEncodingTexts)
{
    struct UrlCase
    {
        const char* address;
        const char* host;
        const char* path;
        uint16_t port;
    };
    // The rows fix the defaults: a missing path becomes "/", and a missing port or port 0 becomes
    // 80. The scheme is optional and may be in capitals, and the query stays part of the path.
    const UrlCase urls[] = {
        {"example.org", "example.org", "/", 80},
        {"http://example.org:8080/a/b?c=d", "example.org", "/a/b?c=d", 8080},
        {"HTTP://example.org:0/x", "example.org", "/x", 80},
        {"127.0.0.1:81", "127.0.0.1", "/", 81},
    };
    for (const UrlCase& c : urls)
    {
        // Fresh outputs for each row, with port at 0, which no row expects, so a value left over
        // from the row before cannot pass for a result.
        MString host, path;
        uint16_t port = 0;
        ParseUrl(MString::FromCString(c.address), host, path, port);
        EXPECT_EQ(Str(host), c.host) << c.address;
        EXPECT_EQ(Str(path), c.path) << c.address;
        EXPECT_EQ(port, c.port) << c.address;
    }
    MString host, path;
    uint16_t port;
    ExpectFailure([&] { ParseUrl("https://example.org/", host, path, port); },
                  "Secure HTTP (https) addresses are not supported (https://example.org/).", 513);
    ExpectFailure([&] { ParseUrl("ftp://example.org/", host, path, port); },
                  "Unsupported network address (ftp://example.org/).", 513);
    // 70000 does not fit the 16-bit port. Narrowed silently it would become 70000 - 65536 = 4464
    // and lead to some other server, so the address has to be refused.
    ExpectFailure([&] { ParseUrl("http://example.org:70000/", host, path, port); },
                  "Invalid network address (http://example.org:70000/).", 513);

    // A space becomes %20, not a plus sign. The & and = are escaped too, since unescaped they
    // would separate fields and names in the form body.
    EXPECT_EQ(Str(EncodeFormValue("a b&c=1")), "a%20b%26c%3D1");
    // Form values go out as UTF-8 bytes.
    EXPECT_EQ(Str(EncodeFormValue(Wide(u"Z\u00fcrich \u20ac"))), "Z%C3%BCrich%20%E2%82%AC");
    // Unlike a form value, a path keeps its slashes, question mark and equals sign, so a query can
    // be passed along with it; just the space changes here.
    EXPECT_EQ(Str(EncodePath("/a b/c?d=e")), "/a%20b/c?d=e");
    // The line feed must be escaped: sent as it is, it would end the request line, and the rest of
    // the path would be read as header fields.
    EXPECT_EQ(Str(EncodePath(Wide(u"/\u00e9\n"))), "/%C3%A9%0A");

    struct JoinCase
    {
        const char* base;
        const char* location;
        const char* joined;
    };
    // A relative target replaces what follows the last slash of the base path, once the query is
    // cut off: "/a/b?q=/x/y" counts as folder "/a/", whatever slashes its query holds. Steps of
    // ".." stop at the root, so "../../../c" from "/a/b" gives "/c". A bare query keeps the base
    // path, and an empty target keeps it unchanged.
    const JoinCase joins[] = {
        {"/a/b", "next", "/a/next"},
        {"/a/b/", "next", "/a/b/next"},
        {"/a/b?q=/x/y", "next", "/a/next"},
        {"/a/b", "../c", "/c"},
        {"/a/b", "../../../c", "/c"},
        {"/a/b", "./", "/a/"},
        {"/a/b", "/x/./y/../z?k=v", "/x/z?k=v"},
        {"/a/b", "?page=2", "/a/b?page=2"},
        {"/a/b", "", "/a/b"},
        {"/", "..", "/"},
    };
    for (const JoinCase& c : joins)
        EXPECT_EQ(Str(JoinRedirectPath(MString::FromCString(c.base), MString::FromCString(c.location))),
                  c.joined)
            << c.base << " + " << c.location;
}

TEST(MHTTPStream, ExactRequestsAndReply)
{
    // One connection per stream below, in this order. The second reply ends its lines with a bare
    // line feed and the third has no fields at all; both must be accepted as well as the usual
    // form.
    LoopbackServer server(
        3, Scripted({"HTTP/1.0 200 OK\r\nContent-length: 5\r\nX-Tag:  one  \r\n\r\nhello",
                     "HTTP/1.1 201 Created\nContent-Length: 0\n\n", "HTTP/1.0 200 OK\r\n\r\n"}));
    const std::string host = "127.0.0.1:" + Port(server);
    {
        MHTTPStream get;
        // With a timeout, an exchange that gets stuck ends as a failed test and does not hold up
        // the whole run.
        get.SetTimeout(5000);
        get.Open("127.0.0.1", "/path x/file", nullptr, server.Port());
        // Needed for a GET: without this call the request goes out as POST even when there is no
        // form, as the third stream shows.
        get.SetMethod(MHTTPStream::Get);
        get.SetQuery("a=1&b=2");
        get.AddRequestHeader("X-Test", "yes");
        // The argument is the number of redirects the client may follow; with 0 the first reply is
        // the answer.
        EXPECT_TRUE(get.SendRequest(0));
        EXPECT_EQ(get.GetStatusCode(), 200);
        EXPECT_EQ(Str(get.GetStatusLine()), "HTTP/1.0 200 OK");
        EXPECT_EQ(get.GetSize(), 5);
        // Field names are found whatever their case: the server sent "Content-length". The next
        // check shows that blanks around a value are cut off.
        EXPECT_EQ(Str(get.GetHeader("CONTENT-LENGTH")), "5");
        EXPECT_EQ(Str(get.GetHeader("x-tag")), "one");
        EXPECT_EQ(ReadBody(get), "hello");
        // A missing field is an exception, not an empty text, so callers can tell it from a field
        // without a value.
        ExpectFailure([&] { get.GetHeader("Location"); }, "Requested HTTP header not found.", 513);
    }
    {
        MArray<MHTTPHeader> form;
        form.Add(MHTTPHeader("name", "a b"));
        form.Add(MHTTPHeader("city", Wide(u"Z\u00fcrich")));
        MHTTPStream post;
        post.SetTimeout(5000);
        post.Open("http://127.0.0.1", "/submit", &form, server.Port());
        EXPECT_TRUE(post.SendRequest(3));
        EXPECT_EQ(post.GetStatusCode(), 201);
    }
    {
        MHTTPStream empty;
        empty.SetTimeout(5000);
        // Neither a form nor a method is set, which gives a POST with an empty body and
        // "Content-Length: 0".
        empty.Open("127.0.0.1", "/", nullptr, server.Port());
        EXPECT_TRUE(empty.SendRequest(0));
    }
    // Joined before the requests are read, so that all three connections have been served and
    // recorded.
    server.Join();
    const std::vector<std::string> requests = server.Requests();
    // A fatal check, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(requests.size(), 3u);
    // The whole text is compared, so field order and line ends count: the client ends its lines
    // with a bare line feed, puts the query behind the encoded path and adds the caller's own
    // fields after Connection.
    EXPECT_EQ(requests[0],
              "GET /path%20x/file?a=1&b=2 HTTP/1.0\nHost: " + host + "\nConnection: Close\nX-Test: yes\n\n");
    // Content-Length counts the encoded bytes, 27 here, not the characters of the values:
    // "name=a%20b" is 10, the ampersand 1 and "city=Z%C3%BCrich" 16.
    const std::string body = "name=a%20b&city=Z%C3%BCrich";
    EXPECT_EQ(requests[1], "POST /submit HTTP/1.0\nContent-Type: application/x-www-form-urlencoded\n"
                           "Content-Length: " +
                               std::to_string(body.size()) + "\nHost: " + host + "\nConnection: Close\n\n" +
                               body);
    EXPECT_EQ(requests[2], "POST / HTTP/1.0\nContent-Type: application/x-www-form-urlencoded\n"
                           "Content-Length: 0\nHost: " +
                               host + "\nConnection: Close\n\n");
}

TEST(MHTTPStream, RedirectsRelativeAbsoluteAndToAnotherPort)
{
    // Built before the first server, whose third reply has to name this one's port.
    LoopbackServer second(1, Scripted({"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone"}));
    // The chain from /a/b: "next" gives /a/next, then /x/./y/../z shortens to /x/z, then the
    // absolute address leads to the other server. That is three hops out of the five allowed
    // below.
    LoopbackServer first(
        3, Scripted({
               "HTTP/1.0 302 Found\r\nLocation: next\r\n\r\n",
               "HTTP/1.0 301 Moved\r\nLocation: /x/./y/../z#part\r\n\r\n",
               "HTTP/1.0 307 Again\r\nLocation: http://127.0.0.1:" + Port(second) + "/final\r\n\r\n",
           }));
    MHTTPStream stream;
    stream.SetTimeout(5000);
    stream.Open("127.0.0.1", "/a/b", nullptr, first.Port());
    stream.SetMethod(MHTTPStream::Get);
    EXPECT_TRUE(stream.SendRequest(5));
    EXPECT_EQ(stream.GetStatusCode(), 200);
    EXPECT_EQ(ReadBody(stream), "done");
    // Fields of the redirect replies stay listed; the latest of a name is the one found.
    EXPECT_EQ(Str(stream.GetHeader("Content-Length")), "4");
    EXPECT_EQ(Str(stream.GetHeader("Location")), "http://127.0.0.1:" + Port(second) + "/final");
    first.Join();
    second.Join();
    const std::vector<std::string> a = first.Requests(), b = second.Requests();
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[1].substr(0, a[1].find('\n')), "GET /a/next HTTP/1.0");
    // The fragment "#part" is for the client alone and must not show up in the request line.
    EXPECT_EQ(a[2].substr(0, a[2].find('\n')), "GET /x/z HTTP/1.0");
    // The Host field has to follow the redirect and name the second port, not the one given to
    // Open.
    EXPECT_EQ(b[0], "GET /final HTTP/1.0\nHost: 127.0.0.1:" + Port(second) + "\nConnection: Close\n\n");
}

TEST(MHTTPStream, CredentialsStayWithTheirServer)
{
    LoopbackServer second(1, Scripted({"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}));
    // The first redirect stays on this server and the second goes to another port of the same
    // address. Host name alone does not decide: a different port counts as a different server.
    LoopbackServer first(
        2, Scripted({
               "HTTP/1.0 302 Found\r\nLocation: /same\r\n\r\n",
               "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" + Port(second) + "/other\r\n\r\n",
           }));
    MHTTPStream stream;
    stream.SetTimeout(5000);
    stream.Open("127.0.0.1", "/start", nullptr, first.Port());
    stream.SetMethod(MHTTPStream::Get);
    stream.AddRequestHeader("Authorization", "Basic c2VjcmV0");
    stream.AddRequestHeader("Cookie", "session=1");
    stream.AddRequestHeader("X-Client", "thrumwell");
    EXPECT_TRUE(stream.SendRequest(5));
    first.Join();
    second.Join();
    const std::vector<std::string> a = first.Requests(), b = second.Requests();
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 1u);
    // A redirect on the same server keeps the credentials; another server never sees them.
    EXPECT_NE(a[1].find("Authorization: Basic c2VjcmV0"), std::string::npos);
    EXPECT_NE(a[1].find("Cookie: session=1"), std::string::npos);
    // The search is for the bare field name, so the field would be noticed with any value, even an
    // empty one.
    EXPECT_EQ(b[0].find("Authorization"), std::string::npos);
    EXPECT_EQ(b[0].find("Cookie"), std::string::npos);
    // Just the credentials are dropped at the new server; other fields added by the caller still
    // travel along.
    EXPECT_NE(b[0].find("X-Client: thrumwell"), std::string::npos);
}

TEST(MHTTPStream, RedirectLimitsAndBodies)
{
    // redirects = 0: the 302 itself is the answer.
    {
        LoopbackServer server(1, Scripted({"HTTP/1.0 302 Found\r\nLocation: next\r\n\r\n"}));
        MHTTPStream stream;
        stream.SetTimeout(5000);
        stream.Open("127.0.0.1", "/a/b", nullptr, server.Port());
        // The result false means the exchange ended without success. It is no exception, and the
        // status stays readable afterwards.
        EXPECT_FALSE(stream.SendRequest(0));
        EXPECT_EQ(stream.GetStatusCode(), 302);
    }
    // A form body is not sent on to wherever a 302 points.
    {
        // If the client did follow the redirect it would get the 200 and return true, so the
        // second reply makes a wrongly sent request visible in the result as well as in the count.
        LoopbackServer server(
            2, Scripted({"HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n"}));
        MArray<MHTTPHeader> form;
        form.Add(MHTTPHeader("secret", "s3cret"));
        MHTTPStream stream;
        stream.SetTimeout(5000);
        stream.Open("127.0.0.1", "/login", &form, server.Port());
        // Five hops are allowed, so it is the form body and not the limit that ends the exchange
        // at the 302.
        EXPECT_FALSE(stream.SendRequest(5));
        EXPECT_EQ(stream.GetStatusCode(), 302);
        // One of the two planned connections is made, so the server is stopped here; Join is used
        // where all the planned connections take place.
        server.Stop();
        EXPECT_EQ(server.Requests().size(), 1u);
    }
    // 303: the answer is fetched with GET and without the body.
    {
        LoopbackServer server(
            2, Scripted({"HTTP/1.0 303 See Other\r\nLocation: /result\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n"}));
        MArray<MHTTPHeader> form;
        form.Add(MHTTPHeader("q", "1"));
        MHTTPStream stream;
        stream.SetTimeout(5000);
        stream.Open("127.0.0.1", "/form", &form, server.Port());
        EXPECT_TRUE(stream.SendRequest(5));
        server.Join();
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        // Comparing the complete request shows that Content-Type and Content-Length have gone
        // together with the body.
        EXPECT_EQ(requests[1],
                  "GET /result HTTP/1.0\nHost: 127.0.0.1:" + Port(server) + "\nConnection: Close\n\n");
    }
    // An endless chain stops after the bounded number of hops.
    {
        // One connection for the first request and one for each hop. The single reply is repeated,
        // so the chain itself never ends.
        LoopbackServer server(MHTTPStream::kMaxRedirects + 1,
                              Scripted({"HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n"}));
        MHTTPStream stream;
        stream.SetTimeout(5000);
        stream.Open("127.0.0.1", "/loop", nullptr, server.Port());
        stream.SetMethod(MHTTPStream::Get);
        // The caller's number does not lift the built-in bound: of the million hops asked for,
        // kMaxRedirects are made.
        EXPECT_FALSE(stream.SendRequest(1000000));
        server.Join();
        EXPECT_EQ(server.Requests().size(), size_t(MHTTPStream::kMaxRedirects + 1));
    }
    // A redirect without a target fails as a missing header, after one hop: an earlier reply's
    // Location (still listed) is not followed again.
    for (const char* second : {"HTTP/1.0 302 Found\r\n\r\n", "HTTP/1.0 302 Found\r\nLocation:\r\n\r\n"})
    {
        // More connections are offered than the two that should be used, so a client that followed
        // the old Location again would be answered and then show up in the request count below.
        LoopbackServer server(MHTTPStream::kMaxRedirects + 1,
                              Scripted({"HTTP/1.0 302 Found\r\nLocation: /next\r\n\r\n", second}));
        MHTTPStream stream;
        stream.SetTimeout(5000);
        stream.Open("127.0.0.1", "/start", nullptr, server.Port());
        stream.SetMethod(MHTTPStream::Get);
        ExpectFailure([&] { stream.SendRequest(5); }, "Requested HTTP header not found.", 513);
        // The status belongs to the second reply and can still be read after the exception.
        EXPECT_EQ(stream.GetStatusCode(), 302);
        server.Stop();
        EXPECT_EQ(server.Requests().size(), 2u);
    }
    // No downgrade: an https target is refused, not fetched as plain http.
    {
        LoopbackServer server(
            1, Scripted({"HTTP/1.0 301 Moved\r\nLocation: https://127.0.0.1:1/secure\r\n\r\n"}));
        MHTTPStream stream;
        stream.SetTimeout(5000);
        stream.Open("127.0.0.1", "/", nullptr, server.Port());
        stream.SetMethod(MHTTPStream::Get);
        ExpectFailure([&] { stream.SendRequest(3); },
                      "Secure HTTP (https) addresses are not supported (https://127.0.0.1:1/secure).", 513);
    }
    {
        // No server runs for this case: Open has to refuse the address by its text, before any
        // connection.
        MHTTPStream stream;
        ExpectFailure([&] { stream.Open("https://127.0.0.1", "/", nullptr, 443); },
                      "Secure HTTP (https) addresses are not supported (https://127.0.0.1).", 513);
    }
}

TEST(MHTTPStream, HostileReplies)
{
    // The 300 fields take 9 to 11 bytes each, 3190 in all. The 200 accepted fields below come to
    // nearly as much, so what differs is the number of fields, not the size.
    std::string manyFields = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 300; ++i)
        manyFields += "X-F" + std::to_string(i) + ": v\r\n";
    manyFields += "\r\n";
    // 200 fields under the limits: each one can be found (sort order and lookup agree).
    std::string fine = "HTTP/1.0 200 OK\r\n";
    // 7919 and 1000 have no common factor, so the 200 names are all different and arrive out of
    // order: 0, 919, 838, 757 and so on. Each value is the running number i, which lets the lookup
    // below check that it found the right field.
    for (int i = 0; i < 200; ++i)
        fine += "Field-" + std::to_string(i * 7919 % 1000) + ": " + std::to_string(i) + "\r\n";
    fine += "\r\n";
    struct Case
    {
        std::string reply;
        std::string message; // empty: success
    };
    // The server closes after each reply, so the first row is a connection that ends without a
    // byte and the fourth a header that ends before its blank line. The row with 70000 letters
    // never ends its status line, so the client has to stop reading by size.
    const Case cases[] = {
        {"", "Invalid HTTP reply header."},
        {"HTTP/1.0\r\n\r\n", "Invalid HTTP reply header line."},
        {"HTTP/1.0 200 OK\r\nno colon here\r\n\r\n", "MHTTPStream invalid HTTP reply header line."},
        {"HTTP/1.0 200 OK\r\nX: y\r\n", "MHTTPStream reading HTTP reply header."},
        {"HTTP/1.0 200 OK\r\nX-Long: " + std::string(10000, 'a') + "\r\n\r\n",
         "HTTP reply header is too large."},
        {manyFields, "HTTP reply header is too large."},
        {"HTTP/1.0 200 " + std::string(70000, 'b'), "HTTP reply header is too large."},
        {fine, ""},
    };
    for (const Case& c : cases)
    {
        LoopbackServer server(1, Scripted({c.reply}));
        MHTTPStream stream;
        stream.SetTimeout(5000);
        stream.Open("127.0.0.1", "/", nullptr, server.Port());
        stream.SetMethod(MHTTPStream::Get);
        if (c.message.empty())
        {
            EXPECT_TRUE(stream.SendRequest(0));
            // Looked up in small letters although sent as "Field-", so ordering and search must
            // ignore case in the same way: "field-919" has to give "1".
            for (int i = 0; i < 200; ++i)
                EXPECT_EQ(Str(stream.GetHeader(
                              MString::FromCString(("field-" + std::to_string(i * 7919 % 1000)).c_str()))),
                          std::to_string(i));
        }
        else
            ExpectFailure([&] { stream.SendRequest(0); }, c.message, 513);
    }
}

TEST(MHTTPStream, PeerClosesDuringTheBody)
{
    // The default action of SIGPIPE ends the process. Setting it here makes the test prove that a
    // write to a closed connection comes back as an exception and not as a signal; the former
    // handler is put back at the end.
    void (*previous)(int) = std::signal(SIGPIPE, SIG_DFL);
    LoopbackServer server(1, [](LoopbackServer&, int fd, int) {
        // A mere 64 bytes of the request are taken before the connection is reset, so the client
        // loses its peer while most of the body is still to be sent.
        char buffer[64];
        ::recv(fd, buffer, sizeof(buffer), MSG_WAITALL);
        thrumwell::test::CloseWithReset(fd);
    });
    MArray<MHTTPHeader> form;
    // 8 << 20 is 8388608 bytes, meant to be far more than the sockets buffer; a small body could
    // be handed over completely before the reset was noticed.
    form.Add(MHTTPHeader("data", MString::FromCString(std::string(8 << 20, 'z').c_str())));
    MHTTPStream stream;
    stream.SetTimeout(5000);
    stream.Open("127.0.0.1", "/upload", &form, server.Port());
    try
    {
        stream.SendRequest(0);
        ADD_FAILURE();
    }
    catch (const MException& e)
    {
        // A lost connection has code 512, apart from the 513 that bad addresses and replies give.
        EXPECT_EQ(e.GetCode(), 512);
    }
    // After the failed write the stream must know that its connection is gone.
    EXPECT_TRUE(stream.IsDisconnected());
    std::signal(SIGPIPE, previous);
}
