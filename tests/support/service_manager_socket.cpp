/*
 * Binds a datagram socket at path() and starts a reader thread. Until the stop eventfd is written,
 * the thread drains the socket into m_datagrams under m_mutex. received() also drains what is
 * waiting before copying, so a datagram already sent is included even if the reader has not woken.
 * The destructor writes the eventfd and joins the reader.
 */
#include "support/service_manager_socket.h"

#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace takahe::test {

ServiceManagerSocket::ServiceManagerSocket() {
    system::UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path();
    // A path too long for sun_path leaves the socket unbound, so isListening() is false.
    if (!socket.isOpen() || name.size() >= sizeof address.sun_path) return;
    name.copy(address.sun_path, name.size());
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return;
    m_stopEvent.reset(::eventfd(0, EFD_CLOEXEC));
    if (!m_stopEvent.isOpen()) return;
    m_socket = std::move(socket);
    // The thread starts only once both descriptors it polls are in place.
    m_reader = std::thread([this] { readUntilStopped(); });
}

ServiceManagerSocket::~ServiceManagerSocket() {
    if (!m_reader.joinable()) return;
    const std::uint64_t one = 1;
    (void)!::write(m_stopEvent.get(), &one, sizeof one);
    m_reader.join();
}

std::vector<std::string> ServiceManagerSocket::received() {
    const std::lock_guard lock(m_mutex);
    if (m_socket.isOpen()) takeWaiting();
    return m_datagrams;
}

void ServiceManagerSocket::takeWaiting() {
    std::string buffer(8192, '\0');
    for (;;) {
        const ssize_t size = ::recv(m_socket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        // With MSG_DONTWAIT an empty socket fails with EAGAIN, which ends the drain.
        if (size < 0) break;
        m_datagrams.emplace_back(buffer.data(), static_cast<std::size_t>(size));
    }
}

void ServiceManagerSocket::readUntilStopped() {
    for (;;) {
        pollfd watched[2] = {{m_socket.get(), POLLIN, 0}, {m_stopEvent.get(), POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(watched, 2, -1) < 0) continue;
        if ((watched[1].revents & POLLIN) != 0) return;
        const std::lock_guard lock(m_mutex);
        takeWaiting();
    }
}

} // namespace takahe::test
