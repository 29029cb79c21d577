#pragma once

// Body of the HTTP reply fuzz target, shared with the storage test that replays its corpus.
// A loopback server in the same process answers one GET with the input bytes; the client
// reads the header and the body. Any reply must end in a result or an MException. Redirects
// are not followed (a Location could name any host), but its text goes through the same
// address parsing the redirect would use.

#include "core/errors/MException.h"
#include "fuzz/FuzzSupport.h"
#include "storage/net/MHTTPStream.h"
#include "tests/storage/MSocketStreamTestServer.h"

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace thrumwell::fuzz
{

inline void ReadHTTPReply(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    thrumwell::test::LoopbackServer server(1, [&reply](thrumwell::test::LoopbackServer&, int fd, int) {
        thrumwell::test::ReadRequest(fd);
        thrumwell::test::SendAll(fd, reply);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    });
    MHTTPStream stream;
    try
    {
        stream.SetMethod(MHTTPStream::Get);
        stream.Open("127.0.0.1", "/a/b", nullptr, server.Port());
        stream.SendRequest(0);
        ReadToEnd(stream);
        const MString location = stream.GetHeader("Location");
        (void)JoinRedirectPath(stream.GetPath(), location);
        MString host, path;
        uint16_t port = 0;
        ParseUrl(location, host, path, port);
    }
    catch (const MException&)
    {}
    server.Join();
}

} // namespace thrumwell::fuzz
