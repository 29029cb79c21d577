// The TCP stream against a scripted server on 127.0.0.1.

#include "storage/net/MSocketStream.h"

#include "MSocketStreamTestServer.h"
#include "core/errors/MException.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using thrumwell::test::CloseWithReset;
using thrumwell::test::LoopbackServer;

namespace
{
using thrumwell::test::Str;

// A connected stream to 127.0.0.1:port.
void ConnectLoopback(MTCPStream& stream, uint16_t port)
{
    stream.SetTimeout(5000);
    stream.Create();
    uint32_t address;
    // ParseIPv4Address returns true on failure, hence the ASSERT_FALSE. A failed ASSERT leaves
    // only this helper, which is why it returns void.
    ASSERT_FALSE(ParseIPv4Address(address, "127.0.0.1"));
    MHostAddress::ResolveAddress(stream.GetRemote(), address, 0);
    stream.Connect(port);
}

// A send to a peer that is gone must fail as an MException; with SIGPIPE at its default a
// missing MSG_NOSIGNAL would end this test program instead.
struct DefaultSigpipe
{
    DefaultSigpipe() { previous = std::signal(SIGPIPE, SIG_DFL); }
    ~DefaultSigpipe() { std::signal(SIGPIPE, previous); }
    // The handler found on entry, put back so that later tests run with the signal setting they
    // had.
    void (*previous)(int);
};
} // namespace

TEST(MSocketStream, AddressTexts)
{
    uint32_t address = 0;
    EXPECT_FALSE(ParseIPv4Address(address, "127.0.0.1"));
    // The parsed address is kept in network byte order, so it can be compared with htonl of the
    // constant.
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    MString text;
    FormatIPv4Address(address, text);
    EXPECT_EQ(Str(text), "127.0.0.1");
    EXPECT_TRUE(ParseIPv4Address(address, "localhost"));
    // This address has all bits set, the same value as INADDR_NONE, so a parser that signalled
    // errors by that value would refuse it.
    EXPECT_FALSE(ParseIPv4Address(address, "255.255.255.255"));

    MHostAddress host;
    MHostAddress::ResolveName(host, "localhost");
    EXPECT_TRUE(host.Resolved);
    EXPECT_EQ(host.Address, htonl(INADDR_LOOPBACK));
    try
    {
        // The top-level name "invalid" is reserved and never resolves, so the failure does not
        // depend on the network.
        MHostAddress::ResolveName(host, "no-such-host.invalid");
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(Str(e.GetMessage()), "Could not resolve network name \"no-such-host.invalid\".");
        EXPECT_EQ(e.GetCode(), 512);
    }
}

TEST(MSocketStream, ExchangeAndPeerClose)
{
    LoopbackServer server(1, [](LoopbackServer&, int fd, int) {
        char buffer[5];
        size_t got = 0;
        // TCP may deliver the five bytes in pieces, so the handler reads on until it has them all
        // or the client is gone.
        while (got < 5)
        {
            const ssize_t n = ::recv(fd, buffer + got, 5 - got, 0);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        thrumwell::test::SendAll(fd, std::string(buffer, got) + " back");
        ::close(fd);
    });
    MTCPStream stream;
    ConnectLoopback(stream, server.Port());
    EXPECT_FALSE(stream.IsDisconnected());
    stream.Write("", 0); // nothing to send
    stream.Write("hello", 5);
    // The room is larger than the reply of 10 bytes ("hello" plus " back"), so Read goes on until
    // the peer closes and then returns the short count.
    char reply[32] = {};
    // Asking for more than the peer sends: the bytes so far, then -1 once nothing is left.
    EXPECT_EQ(stream.Read(reply, sizeof(reply)), 10);
    EXPECT_EQ(std::string(reply, 10), "hello back");
    EXPECT_TRUE(stream.IsDisconnected());
    EXPECT_EQ(stream.Read(reply, 4), -1);
}

TEST(MSocketStream, ConnectFailuresAndReuse)
{
    const uint16_t closedPort = thrumwell::test::UnusedPort();
    MTCPStream stream;
    try
    {
        ConnectLoopback(stream, closedPort);
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(Str(e.GetMessage()), "Could not connect to a TCP server (host 127.0.0.1, port " +
                                           std::to_string(closedPort) + ", code -1).");
        EXPECT_EQ(e.GetCode(), 512);
    }

    // Connect(0) takes the stored port; a second Create drops the first connection.
    std::atomic<int> firstSawEnd{0};
    // Connection 0 waits in recv until the client lets go of it. Connections are served one after
    // the other, so the second is accepted only after that.
    LoopbackServer server(2, [&](LoopbackServer&, int fd, int index) {
        char c;
        if (index == 0)
            firstSawEnd = ::recv(fd, &c, 1, 0) == 0 ? 1 : 2;
        ::close(fd);
    });
    MTCPStream reused;
    ConnectLoopback(reused, server.Port());
    EXPECT_EQ(reused.GetPort(), server.Port());
    reused.Create();
    // The host resolved for the first connection is used again too, not only the port.
    reused.Connect(0);
    // Both handlers have returned after this, so the flag and the count below are final.
    server.Join();
    EXPECT_EQ(firstSawEnd.load(), 1);
    EXPECT_EQ(server.Accepted(), 2);

    // Create was never called on this stream, so there is no socket behind it.
    MSocketStream unopened;
    char c;
    EXPECT_THROW(unopened.Read(&c, 1), MException);
    try
    {
        unopened.Write("x", 1);
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(Str(e.GetMessage()), "Could not write to socket stream.");
    }
}

TEST(MSocketStream, PeerGoneDuringWrite)
{
    DefaultSigpipe sigpipe;
    // The peer resets the connection before anything is sent.
    {
        LoopbackServer server(1, [](LoopbackServer&, int fd, int) { CloseWithReset(fd); });
        MTCPStream stream;
        ConnectLoopback(stream, server.Port());
        // Waits until the handler has reset the connection, so the calls below meet a dead one and
        // not one about to die.
        server.Join();
        char c;
        // A reset connection reads as -1, like an orderly end; the unopened stream in the test
        // above throws instead.
        EXPECT_EQ(stream.Read(&c, 1), -1);
        try
        {
            stream.Write("x", 1);
            FAIL();
        }
        catch (const MException& e)
        {
            EXPECT_EQ(Str(e.GetMessage()), "All data were not sent before target disconnected.");
            EXPECT_EQ(e.GetCode(), 512);
        }
        EXPECT_TRUE(stream.IsDisconnected());
    }
    // The peer reads a little and resets in the middle of a large write.
    {
        // MSG_WAITALL holds the handler until 16 bytes have arrived, so the reset cannot come
        // before the write has begun.
        LoopbackServer server(1, [](LoopbackServer&, int fd, int) {
            char buffer[16];
            ::recv(fd, buffer, sizeof(buffer), MSG_WAITALL);
            CloseWithReset(fd);
        });
        MTCPStream stream;
        ConnectLoopback(stream, server.Port());
        // 32 << 20 is 33554432 bytes, far more than the socket buffers usually hold, so Write is
        // still busy when the reset arrives.
        const std::string big(32 << 20, 'x');
        try
        {
            stream.Write(big.data(), int64_t(big.size()));
            FAIL();
        }
        catch (const MException& e)
        {
            // The message differs from the one above, which came from a write to a connection that
            // was already gone.
            EXPECT_EQ(Str(e.GetMessage()), "Not all data have been sent.");
            EXPECT_EQ(e.GetCode(), 512);
        }
        EXPECT_TRUE(stream.IsDisconnected());
    }
}
