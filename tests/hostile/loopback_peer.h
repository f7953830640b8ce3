// A KISS server that the test plays on 127.0.0.1 for one client, the way a hostile server
// might: floods, single-byte writes, silence. Every wait is bounded, so a decoder that stops
// reading fails the test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <span>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace takahe::hostile::test {

// Long enough for a loaded build machine; reached only when something is broken.
constexpr std::chrono::milliseconds PeerWait{60000};

class SocketFd {
public:
    explicit SocketFd(int fd = -1) noexcept : m_fd(fd) {}
    ~SocketFd() { reset(); }
    SocketFd(SocketFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    SocketFd& operator=(SocketFd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;

    [[nodiscard]] int get() const noexcept { return m_fd; }
    void reset() noexcept {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

class LoopbackPeer {
public:
    LoopbackPeer() : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_listener.get() < 0 ||
            ::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener.get(), 1) != 0) {
            m_listener.reset();
            return;
        }
        socklen_t size = sizeof address;
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }

    [[nodiscard]] bool isListening() const noexcept { return m_listener.get() >= 0; }
    // What takahe7-decode is given after --connect.
    [[nodiscard]] std::string endpoint() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Waits for the decoder to connect. Writes then leave at once, however small they are.
    [[nodiscard]] bool acceptClient() {
        pollfd watched{m_listener.get(), POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(PeerWait.count())) != 1) return false;
        m_client =
            SocketFd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (m_client.get() < 0) return false;
        const int enabled = 1;
        ::setsockopt(m_client.get(), IPPROTO_TCP, TCP_NODELAY, &enabled, sizeof enabled);
        return true;
    }

    // False when the client went away or took no byte for PeerWait.
    [[nodiscard]] bool send(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(m_client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                bytes = bytes.subspan(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            pollfd watched{m_client.get(), POLLOUT, 0};
            if (::poll(&watched, 1, static_cast<int>(PeerWait.count())) != 1) return false;
        }
        return true;
    }

    void closeClient() { m_client.reset(); }

private:
    SocketFd m_listener;
    SocketFd m_client;
    std::uint16_t m_port = 0;
};

} // namespace takahe::hostile::test
