// The loopback server on plain POSIX sockets, non-blocking towards its client.
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace takahe::test {
namespace {

sockaddr_storage loopbackAddress(LoopbackServer::Family family, std::uint16_t port) {
    sockaddr_storage address{};
    if (family == LoopbackServer::Family::Ipv4) {
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(port);
        ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else {
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(port);
        ipv6->sin6_addr = in6addr_loopback;
    }
    return address;
}

} // namespace

LoopbackServer::LoopbackServer(Family family, std::chrono::milliseconds wait)
    : LoopbackServer(family, 0, wait) {}

// Port 0 asks bind for a free port. Port 0 is passed on by the other constructor.
LoopbackServer::LoopbackServer(Family family, std::uint16_t port, std::chrono::milliseconds wait)
    : m_family(family), m_wait(wait),
      m_listener(
          ::socket(family == Family::Ipv4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_storage address = loopbackAddress(family, port);
    const int enabled = 1;
    // SO_REUSEADDR lets a server bind the same port again while the last server's closed
    // connections still linger on it, as the restarting constructor needs.
    if (m_listener.isOpen())
        ::setsockopt(m_listener.get(), SOL_SOCKET, SO_REUSEADDR, &enabled, sizeof enabled);
    // On any failure the listener is closed and m_port stays 0, so isListening() is false and
    // port() is 0. The backlog of one matches serving one client at a time.
    if (!m_listener.isOpen() ||
        ::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener.get(), 1) != 0) {
        m_listener.reset();
        return;
    }
    // getsockname reads back the port that bind chose when 0 was asked. ntohs turns it into host
    // order for port().
    socklen_t size = sizeof address;
    ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(family == Family::Ipv4 ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                          : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

std::string LoopbackServer::endpoint() const {
    // The IPv6 address is bracketed so the colon before the port is unambiguous, for example
    // "[::1]:40000".
    return (m_family == Family::Ipv4 ? "127.0.0.1:" : "[::1]:") + std::to_string(m_port);
}

bool LoopbackServer::acceptClient() {
    pollfd watched{m_listener.get(), POLLIN, 0};
    // A timeout (0) and an error (-1) both give false. The wait is bounded by m_wait.
    if (::poll(&watched, 1, static_cast<int>(m_wait.count())) != 1) return false;
    // The client is non-blocking so that send() can bound each stall with poll instead of blocking
    // in ::send.
    m_client = system::UniqueFd(
        ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!m_client.isOpen()) return false;
    const int enabled = 1;
    ::setsockopt(m_client.get(), IPPROTO_TCP, TCP_NODELAY, &enabled, sizeof enabled);
    return true;
}

bool LoopbackServer::hasWaitingClient() const {
    pollfd watched{m_listener.get(), POLLIN, 0};
    // A zero timeout makes poll look without waiting.
    return ::poll(&watched, 1, 0) == 1;
}

void LoopbackServer::resetClient() {
    // Lingering on with a zero timeout makes the close that follows send a reset instead of an
    // orderly close.
    const linger abort{1, 0};
    ::setsockopt(m_client.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    m_client.reset();
}

bool LoopbackServer::send(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(m_client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            // A partial send advances the span and tries again with what is left.
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
            continue;
        }
        // MSG_NOSIGNAL turns a vanished client into an EPIPE error here rather than a SIGPIPE. Any
        // error other than would-block or interrupt ends with false.
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        pollfd watched{m_client.get(), POLLOUT, 0};
        // The socket buffer is full, so this waits for room up to m_wait. Each stall has its own
        // wait, so the whole send can take longer than m_wait.
        if (::poll(&watched, 1, static_cast<int>(m_wait.count())) != 1) return false;
    }
    return true;
}

std::uint16_t refusedLoopbackPort() {
    // Binding port 0 yields a free port. The server is closed on return, so that port then refuses
    // connections.
    const LoopbackServer closed;
    return closed.port();
}

} // namespace takahe::test
