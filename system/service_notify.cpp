// sd_notify sends each message as one datagram to the socket NOTIFY_SOCKET names; the manager
// reads it as newline-separated assignments, which is why status texts lose their line breaks.
#include "system/service_notify.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <systemd/sd-daemon.h>

namespace takahe::system {
namespace {

constexpr std::size_t LongestStatusBytes = 1024;

bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

bool isControl(char byte) {
    const auto code = static_cast<unsigned char>(byte);
    return code < 0x20U || code == 0x7FU;
}

std::string statusAssignment(std::string_view text) {
    if (text.size() > LongestStatusBytes) {
        // The character the cut would split is left out whole: the manager ignores a status
        // that is not valid UTF-8.
        std::size_t kept = LongestStatusBytes;
        while (kept > 0 && isUtf8Continuation(text[kept])) --kept;
        text = text.substr(0, kept);
    }
    std::string assignment = "STATUS=";
    std::transform(text.begin(), text.end(), std::back_inserter(assignment),
                   [](char byte) { return isControl(byte) ? ' ' : byte; });
    return assignment;
}

// sd_watchdog_enabled also checks WATCHDOG_PID, so a child that inherited the variables of its
// parent's watchdog does not take it for its own.
std::optional<std::chrono::milliseconds> watchdogKeepAliveInterval() {
    std::uint64_t watchdogUs = 0;
    if (::sd_watchdog_enabled(0, &watchdogUs) <= 0) return std::nullopt;
    // Rounded down and never 0: early is harmless, late is a restart, 0 would be a busy loop.
    const auto halfMs = static_cast<std::chrono::milliseconds::rep>(watchdogUs / 2 / 1000);
    return std::chrono::milliseconds(std::max<std::chrono::milliseconds::rep>(halfMs, 1));
}

} // namespace

ServiceNotifier::ServiceNotifier() {
    const char* socketName = std::getenv("NOTIFY_SOCKET");
    m_isManaged = socketName != nullptr && *socketName != '\0';
    if (m_isManaged) m_keepAliveInterval = watchdogKeepAliveInterval();
}

NotifyFailure ServiceNotifier::ready(std::string_view status) const {
    return send("READY=1\n" + statusAssignment(status));
}

NotifyFailure ServiceNotifier::status(std::string_view status) const {
    return send(statusAssignment(status));
}

NotifyFailure ServiceNotifier::keepAlive() const {
    if (!m_keepAliveInterval) return std::nullopt;
    return send("WATCHDOG=1");
}

NotifyFailure ServiceNotifier::stopping(std::string_view status) const {
    if (status.empty()) return send("STOPPING=1");
    return send("STOPPING=1\n" + statusAssignment(status));
}

NotifyFailure ServiceNotifier::send(const std::string& assignments) const {
    if (!m_isManaged) return std::nullopt;
    const int result = ::sd_notify(0, assignments.c_str());
    if (result < 0) return std::string(std::strerror(-result));
    return std::nullopt;
}

} // namespace takahe::system
