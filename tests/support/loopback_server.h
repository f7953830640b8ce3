// A KISS server that the test plays on the loopback interface for one client at a time, over
// IPv4 or IPv6: plain frames, floods, single-byte writes, silence. Every wait is bounded, so a
// client that stops reading fails the test instead of hanging it.
#pragma once

#include "support/bounded_wait.h"
#include "system/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace takahe::test {

class LoopbackServer {
public:
    enum class Family : std::uint8_t { Ipv4, Ipv6 };

    // Listens on a free port of the loopback address; no port when that fails.
    explicit LoopbackServer(Family family = Family::Ipv4,
                            std::chrono::milliseconds wait = EventWait);
    // Listens on the given port again, as a restarted server does, though the last server's
    // closed connections may still linger on it.
    LoopbackServer(Family family, std::uint16_t port, std::chrono::milliseconds wait = EventWait);

    [[nodiscard]] bool isListening() const noexcept { return m_listener.isOpen(); }
    [[nodiscard]] std::uint16_t port() const noexcept { return m_port; }
    // What takahe7-decode is given after --connect.
    [[nodiscard]] std::string endpoint() const;

    // Waits for the client to connect. Writes then leave at once, however small they are.
    [[nodiscard]] bool acceptClient();
    // Whether a client has connected and waits to be accepted; does not wait.
    [[nodiscard]] bool hasWaitingClient() const;
    // False when the client went away or took no byte for the server's wait.
    [[nodiscard]] bool send(std::span<const std::uint8_t> bytes);
    void closeClient() { m_client.reset(); }
    // Ends the connection with a reset instead of a close, as a server that is killed does.
    void resetClient();

private:
    Family m_family;
    std::chrono::milliseconds m_wait;
    system::UniqueFd m_listener;
    system::UniqueFd m_client;
    std::uint16_t m_port = 0;
};

// A port on which nothing listens: bound once, then released.
[[nodiscard]] std::uint16_t refusedLoopbackPort();

} // namespace takahe::test
