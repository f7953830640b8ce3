// Non-blocking connect and poll: a server that never answers costs timeoutMs per address, and a
// signal during the wait ends it at once.
#include "system/tcp_connect.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <utility>

namespace takahe::system {
namespace {

// Lets the unique_ptr free the resolver's list with freeaddrinfo on every return from connectTcp.
struct AddressListDeleter {
    void operator()(addrinfo* list) const noexcept { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

enum class WaitOutcome : std::uint8_t { Connected, Failed, Stopped };

// Waits for a connect in progress; on failure errorNumber holds the socket's reason.
WaitOutcome waitForConnect(int socketFd, int stopFd, int timeoutMs, int& errorNumber) {
    pollfd watched[2] = {{socketFd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
    // With no stop descriptor (-1) only the socket is polled.
    const nfds_t count = stopFd >= 0 ? 2 : 1;
    int ready = 0;
    // An interrupted poll starts again with the full timeoutMs, not the time left.
    do {
        ready = ::poll(watched, count, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        errorNumber = errno;
        return WaitOutcome::Failed;
    }
    if (ready == 0) {
        errorNumber = ETIMEDOUT;
        return WaitOutcome::Failed;
    }
    // The stop descriptor wins even when the socket became writable in the same poll.
    if (count == 2 && (watched[1].revents & POLLIN) != 0) return WaitOutcome::Stopped;
    socklen_t size = sizeof errorNumber;
    // Writability alone does not mean success: SO_ERROR holds the connect's outcome, 0 when
    // connected.
    if (::getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &errorNumber, &size) != 0) errorNumber = errno;
    return errorNumber == 0 ? WaitOutcome::Connected : WaitOutcome::Failed;
}

} // namespace

TcpConnectResult connectTcp(const std::string& host, const std::string& port, int stopFd,
                            int timeoutMs) {
    TcpConnectResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV makes the port a number only, so no service name is looked up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookupError = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (lookupError != 0) {
        result.error =
            lookupError == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(lookupError);
        return result;
    }
    const AddressList addresses(found);

    int errorNumber = 0;
    // A failure only records its errno and moves to the next address, so the reason reported is
    // that of the last address tried.
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = address->ai_next) {
        UniqueFd socketFd(::socket(address->ai_family,
                                   address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                   address->ai_protocol));
        if (!socketFd.isOpen()) {
            errorNumber = errno;
            continue;
        }
        // A non-blocking connect usually fails with EINPROGRESS; an immediate 0 skips the wait and
        // goes straight to keepalive.
        if (::connect(socketFd.get(), address->ai_addr, address->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                errorNumber = errno;
                continue;
            }
            const WaitOutcome outcome =
                waitForConnect(socketFd.get(), stopFd, timeoutMs, errorNumber);
            // A stop returns at once without trying the remaining addresses; the socket closes as
            // socketFd leaves scope.
            if (outcome == WaitOutcome::Stopped) {
                result.isStopped = true;
                return result;
            }
            if (outcome == WaitOutcome::Failed) continue;
        }
        // A modem's KISS server may sit silent for hours between passes; keepalive lets a peer
        // that vanished without closing be noticed eventually.
        const int enabled = 1;
        ::setsockopt(socketFd.get(), SOL_SOCKET, SO_KEEPALIVE, &enabled, sizeof enabled);
        result.socket = std::move(socketFd);
        return result;
    }
    // errorNumber is still 0 only when the loop had no address to try.
    result.error = errorNumber != 0 ? std::strerror(errorNumber) : "no address to connect to";
    return result;
}

} // namespace takahe::system
