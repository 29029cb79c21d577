#pragma once

// Byte streams over TCP sockets (IPv4). MSocketStream owns the socket and moves raw bytes;
// MTCPStream adds the remote host and port and connects to it. Every failure is an
// MException with code 512; a read never throws for a lost peer (it answers -1).

#include "core/streams/MStream.h"

#include <cstdint>

// A remote host: its name and IPv4 address (network byte order).
struct MHostAddress
{
    bool Resolved = false;
    MString HostName;
    uint32_t Address = 0;

    // Looks a host up by name; throws "Could not resolve network name "{0}"." when unknown.
    static void ResolveName(MHostAddress& record, const MString& name);
    // Takes the address and looks its name up (empty when it has none).
    static void ResolveAddress(MHostAddress& record, uint32_t address, int32_t family);
};

// True when the text is NOT a dotted IPv4 address (so it must be resolved as a name);
// otherwise fills address (network byte order).
bool ParseIPv4Address(uint32_t& address, const MString& text);
// "a.b.c.d", the first byte in network order first.
void FormatIPv4Address(uint32_t address, MString& text);

class MSocketStream : public MStream
{
public:
    MSocketStream() = default;
    ~MSocketStream() override;

    // Makes a new TCP socket, closing one already held.
    void Create();
    // Throws "The network socket stream has not been initialized." without a socket.
    void CheckOpen() const;

    // Sends all bytes; a peer that is gone fails the write (never SIGPIPE).
    void Write(const void* data, int64_t count) override;
    // Reads until count bytes arrived; fewer when the peer closed (or -1 when none came).
    int64_t Read(void* buffer, int64_t count) override;

    void SetBlocking(bool blocking);
    // Send and receive time-outs in milliseconds (0: wait for ever, the default). A receive
    // that times out ends like a peer that sent nothing more.
    void SetTimeout(int32_t milliseconds);

    bool IsDisconnected() const { return m_disconnected != 0; }
    int GetSocket() const { return m_socket; }
    const MString& GetLocalHostName() const { return m_localHostName; }

protected:
    void CloseSocket() noexcept;

    MString m_localHostName;
    int m_socket = -1;
    int32_t m_protocol = 0;
    uint8_t m_disconnected = 0;
    int32_t m_timeout = 0;
};

class MTCPStream : public MSocketStream
{
public:
    MTCPStream() = default;
    ~MTCPStream() override;

    // Connects to Remote at port (0: the stored port).
    void Connect(uint16_t port);

    MHostAddress& GetRemote() { return m_remote; }
    uint16_t GetPort() const { return m_port; }

protected:
    MHostAddress m_remote;
    uint16_t m_port = 0;
};
