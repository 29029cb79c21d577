#pragma once
// A scripted TCP server on 127.0.0.1 for the socket and HTTP tests: it accepts a number of
// connections on its own thread and hands each to a handler. Every wait is bounded, so a
// client that misbehaves fails the test instead of hanging it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace thrumwell::test
{
constexpr int kServerWaitMs = 5000;

inline void SetSocketTimeout(int fd, int milliseconds)
{
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

inline void SendAll(int fd, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += size_t(n);
    }
}

// Reads one HTTP request: the header up to the empty line and as many body bytes as its
// Content-Length says.
inline std::string ReadRequest(int fd)
{
    std::string data;
    char c;
    while (data.find("\n\n") == std::string::npos && data.find("\r\n\r\n") == std::string::npos)
    {
        if (::recv(fd, &c, 1, 0) != 1)
            return data;
        data.push_back(c);
    }
    size_t length = 0;
    const size_t at = data.find("Content-Length: ");
    if (at != std::string::npos)
        length = std::stoul(data.substr(at + 16));
    std::string body(length, '\0');
    size_t got = 0;
    while (got < length)
    {
        const ssize_t n = ::recv(fd, body.data() + got, length - got, 0);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    body.resize(got);
    return data + body;
}

// Closes with a reset instead of an orderly end, so the client's next send fails at once.
inline void CloseWithReset(int fd)
{
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    ::close(fd);
}

class LoopbackServer
{
public:
    // handler(server, fd, index of the connection) owns the connection and closes it.
    using Handler = std::function<void(LoopbackServer&, int, int)>;

    LoopbackServer(int connections, Handler handler) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t size = sizeof(address);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        ::listen(m_listen, 16);
        m_thread = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i)
            {
                pollfd p{m_listen, POLLIN, 0};
                if (poll(&p, 1, kServerWaitMs) != 1)
                    return;
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    return;
                SetSocketTimeout(fd, kServerWaitMs);
                m_accepted.fetch_add(1);
                m_handler(*this, fd, i);
            }
        });
    }
    ~LoopbackServer() { Stop(); }
    // Waits until the scripted connections were served (or the server gave up waiting).
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void Stop()
    {
        if (m_thread.joinable())
        {
            ::shutdown(m_listen, SHUT_RDWR);
            m_thread.join();
        }
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
    }

    uint16_t Port() const { return m_port; }
    int Accepted() const { return m_accepted.load(); }

    void Record(const std::string& request)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(request);
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    Handler m_handler;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<int> m_accepted{0};
    std::mutex m_lock;
    std::vector<std::string> m_requests;
};

// A port on 127.0.0.1 where nobody listens (bound and released again).
inline uint16_t UnusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}
} // namespace thrumwell::test
