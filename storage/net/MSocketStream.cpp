/*
 * Wraps one IPv4 TCP socket as a byte stream, together with the name and address lookups that
 * supply its target. A connection takes three steps in order: Create makes the socket, the remote
 * record gets its address, and Connect reads that address. After that Write and Read loop over
 * send and recv until the whole count is moved or the peer or a time-out stops them. They share
 * m_disconnected, which Connect clears and a lost peer sets, while an expired time-out leaves it
 * alone.
 */
#include "storage/net/MSocketStream.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/text/MFormatter.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace
{
[[noreturn]] void Fail(const MString& message)
{
    throw MException(MString(), message, MException::Network);
}

[[noreturn]] void Fail(const MFormatter& formatter)
{
    throw MException(MString(), formatter, MException::Network);
}

// Tells a wait that ran out from a lost peer: a blocking socket reports an expired SO_RCVTIMEO or
// SO_SNDTIMEO with these codes, and a non-blocking one uses them when it would have to wait.
bool IsWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

std::string Utf8(const MString& text)
{
    MBuffer bytes = MTextToUTF8(text, false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}
} // namespace

void MHostAddress::ResolveName(MHostAddress& record, const MString& name)
{
    const std::string host = Utf8(name);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
    {
        if (found)
            freeaddrinfo(found);
        Fail(MFormatter("Could not resolve network name \"{0}\".").Arg(name));
    }
    // The AF_INET hint limits the results to IPv4, which makes this cast valid. Only the first
    // result is used, and its address is already in network byte order.
    record.Address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    // The canonical name may point into the result list, so the list is freed only after its last
    // use.
    const char* canonical = found->ai_canonname ? found->ai_canonname : host.c_str();
    record.HostName = MTextFromUTF8(canonical, int64_t(std::strlen(canonical)));
    record.Resolved = true;
    freeaddrinfo(found);
}

void MHostAddress::ResolveAddress(MHostAddress& record, uint32_t address, int32_t family)
{
    record.Address = address;
    record.Resolved = true;
    sockaddr_in socketAddress{};
    socketAddress.sin_family = family == AF_UNSPEC ? AF_INET : sa_family_t(family);
    socketAddress.sin_addr.s_addr = address;
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes the lookup fail for an address without a name instead of giving back the
    // dotted text, so HostName ends up empty. Resolved is true either way.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof(socketAddress), name,
                    sizeof(name), nullptr, 0, NI_NAMEREQD) == 0)
        record.HostName = MTextFromUTF8(name, int64_t(std::strlen(name)));
    else
        record.HostName = MString();
}

bool ParseIPv4Address(uint32_t& address, const MString& text)
{
    MBuffer bytes = MTextToLatin1(text, true);
    in_addr parsed{};
    // inet_aton takes the same forms as inet_addr but tells 255.255.255.255 from a failure.
    if (inet_aton(reinterpret_cast<const char*>(bytes.GetData()), &parsed) == 0)
    {
        address = INADDR_NONE;
        return true;
    }
    address = parsed.s_addr;
    return false;
}

void FormatIPv4Address(uint32_t address, MString& text)
{
    // Bytes in memory order are already in written order for a network-order address: 7F 00 00 01
    // gives 127.0.0.1.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    text = MFormatter("{0}.{1}.{2}.{3}")
               .Arg(unsigned(b[0]))
               .Arg(unsigned(b[1]))
               .Arg(unsigned(b[2]))
               .Arg(unsigned(b[3]))
               .GetResult();
}

MSocketStream::~MSocketStream()
{
    CloseSocket();
}

void MSocketStream::CloseSocket() noexcept
{
    if (m_socket != -1)
        ::close(m_socket);
    m_socket = -1;
}

void MSocketStream::Create()
{
    CloseSocket();
    // The protocol table may be missing on a minimal system; TCP's number is fixed anyway.
    protoent entry{};
    protoent* found = nullptr;
    char scratch[1024];
    if (getprotobyname_r("tcp", &entry, scratch, sizeof(scratch), &found) == 0 && found)
        m_protocol = found->p_proto;
    else
        m_protocol = IPPROTO_TCP;

    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, m_protocol);
    if (m_socket == -1)
        Fail("Could not create TCP socket.");
    // A time-out may be set before there is a socket; SetTimeout then only stores it, and it
    // reaches the new socket here.
    if (m_timeout > 0)
        SetTimeout(m_timeout);

    char name[256];
    if (gethostname(name, sizeof(name)) != 0)
        Fail("Could not resolve host network name.");
    // gethostname need not put a zero at the end of a name it had to cut short.
    name[sizeof(name) - 1] = 0;
    m_localHostName = MString::FromCString(name);
}

void MSocketStream::CheckOpen() const
{
    if (m_socket == -1)
        Fail("The network socket stream has not been initialized.");
}

void MSocketStream::SetBlocking(bool blocking)
{
    CheckOpen();
    const int flags = fcntl(m_socket, F_GETFL, 0);
    if (flags != -1)
        fcntl(m_socket, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

void MSocketStream::SetTimeout(int32_t milliseconds)
{
    m_timeout = milliseconds > 0 ? milliseconds : 0;
    if (m_socket == -1)
        return;
    // 2500 ms becomes 2 seconds and 500000 microseconds. With both fields zero the socket waits
    // without limit.
    timeval tv{};
    tv.tv_sec = m_timeout / 1000;
    tv.tv_usec = (m_timeout % 1000) * 1000;
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

void MSocketStream::Write(const void* data, int64_t count)
{
    if (m_socket == -1)
        Fail("Could not write to socket stream.");
    const char* bytes = static_cast<const char*>(data);
    int64_t sent = 0;
    while (sent < count)
    {
        // MSG_NOSIGNAL: a peer that has gone away must not end the host process.
        const ssize_t n = ::send(m_socket, bytes + sent, size_t(count - sent), MSG_NOSIGNAL);
        if (n > 0)
        {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Time ran out while the peer may still be there: m_disconnected stays as it is, and the
        // check after the loop throws because sent is below count.
        if (n < 0 && IsWouldBlock(errno))
            break;
        m_disconnected = 1;
        if (sent == 0)
            Fail("All data were not sent before target disconnected.");
        break;
    }
    if (sent < count)
        Fail("Not all data have been sent.");
}

// Loops because recv may deliver less than asked. If 60 of 100 bytes arrive before the peer
// closes, this call returns 60 and the next one -1. A time-out before the first byte gives 0, so 0
// and -1 tell a silent peer from a lost one.
int64_t MSocketStream::Read(void* buffer, int64_t count)
{
    CheckOpen();
    char* bytes = static_cast<char*>(buffer);
    int64_t total = 0;
    while (total < count)
    {
        const ssize_t n = ::recv(m_socket, bytes + total, size_t(count - total), 0);
        if (n > 0)
        {
            total += n;
            continue;
        }
        // errno counts only when recv gave -1. A result of 0 is the peer's orderly close and falls
        // through to the disconnect below.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && IsWouldBlock(errno))
            return total;
        m_disconnected = 1;
        return total > 0 ? total : -1;
    }
    return total;
}

MTCPStream::~MTCPStream() = default;

// Needs a socket from Create and an address in m_remote. A port other than 0 is stored and serves
// later calls that pass 0.
void MTCPStream::Connect(uint16_t port)
{
    if (port != 0)
        m_port = port;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = m_remote.Address;
    int result;
    do
        result = ::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        MString host;
        FormatIPv4Address(m_remote.Address, host);
        Fail(MFormatter("Could not connect to a TCP server (host {0}, port {1}, code {2}).")
                 .Arg(host)
                 .Arg(unsigned(m_port))
                 .Arg(result));
    }
    // Clears the mark that a lost peer on an earlier connection may have left.
    m_disconnected = 0;
}
