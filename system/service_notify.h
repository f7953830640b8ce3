// What the service manager (systemd) is told about an unattended station: that it has started,
// its status line, that it is still alive, that it is stopping. Without a service manager, that
// is without NOTIFY_SOCKET in the environment, every call does nothing and nothing fails.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace takahe::system {

// The OS reason when the manager could not be told; nullopt when it was, or when there is no
// manager to tell.
using NotifyFailure = std::optional<std::string>;

class ServiceNotifier {
public:
    // Looks at the environment once: whether a manager listens and the watchdog it asks for.
    ServiceNotifier();

    [[nodiscard]] bool isManaged() const noexcept { return m_isManaged; }
    // Half the watchdog interval the manager set (WatchdogSec=), so that a keep-alive sent late
    // by a busy loop still comes in time; nullopt when there is no watchdog for this process.
    [[nodiscard]] std::optional<std::chrono::milliseconds> keepAliveInterval() const noexcept {
        return m_keepAliveInterval;
    }

    // The status texts are shown by "systemctl status". Line breaks and other control
    // characters become blanks, so a text taken from a server's answer can never add an
    // assignment of its own (READY=1, MAINPID=), and a text over 1 KiB is cut at a character
    // boundary: the manager drops a whole datagram over 4 KiB, READY=1 with it.
    [[nodiscard]] NotifyFailure ready(std::string_view status) const;
    [[nodiscard]] NotifyFailure status(std::string_view status) const;
    // Does nothing without a watchdog.
    [[nodiscard]] NotifyFailure keepAlive() const;
    // An empty status sends no status line.
    [[nodiscard]] NotifyFailure stopping(std::string_view status = {}) const;

private:
    [[nodiscard]] NotifyFailure send(const std::string& assignments) const;

    bool m_isManaged = false;
    std::optional<std::chrono::milliseconds> m_keepAliveInterval;
};

} // namespace takahe::system
