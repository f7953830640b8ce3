// The program's one backoff: how long to wait before trying again after a failure, doubling
// from a first wait up to a longest one. Reconnecting to a KISS server and retrying a request
// to a telemetry server both follow it.
#pragma once

#include <algorithm>
#include <chrono>

namespace takahe::system {

class Backoff {
public:
    constexpr Backoff(std::chrono::milliseconds first, std::chrono::milliseconds longest) noexcept
        : m_first(first), m_longest(longest), m_next(first) {}

    // The wait before the next attempt; each call doubles the one after, up to the longest.
    constexpr std::chrono::milliseconds next() noexcept {
        const std::chrono::milliseconds wait = m_next;
        m_next = std::min(m_next * 2, m_longest);
        return wait;
    }
    // The attempt succeeded: the next failure waits the first wait again.
    constexpr void reset() noexcept { m_next = m_first; }

    [[nodiscard]] constexpr std::chrono::milliseconds longest() const noexcept { return m_longest; }

private:
    std::chrono::milliseconds m_first;
    std::chrono::milliseconds m_longest;
    std::chrono::milliseconds m_next;
};

// A modem restarts in seconds, a sound card is plugged back in as quickly; a station whose
// modem or card stays away for hours should not knock every second, nor wait long once it is
// back. After a connection that brought data the waits start again; one that closed at once
// without a byte keeps them growing, so a server that accepts and drops every connection is
// not hammered.
[[nodiscard]] constexpr Backoff reconnectBackoff() noexcept {
    return {std::chrono::seconds(1), std::chrono::seconds(60)};
}

} // namespace takahe::system
