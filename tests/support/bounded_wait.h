// How long a test waits for something another process or socket should do: long enough for a
// loaded build machine, reached only when something is broken.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace takahe::test {

// For an event that should come at once: a connection, a log line, a row.
inline constexpr std::chrono::seconds EventWait{20};
// For a whole run of a program, even under sanitizers: reaching it means the program hangs.
inline constexpr std::chrono::seconds HangGuard{120};

// Polls predicate every few milliseconds until it holds or wait has passed.
[[nodiscard]] inline bool waitUntil(const std::function<bool()>& predicate,
                                    std::chrono::milliseconds wait = EventWait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace takahe::test
