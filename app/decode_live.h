// The headless live road: a KISS server's stream through one Context, each frame's row and log
// line out as soon as it is decoded.
#pragma once

#include "app/decode_options.h"

#include <algorithm>
#include <chrono>
#include <ostream>

namespace takahe::app {

// A modem restarts in seconds; a station whose modem stays down for hours should not knock
// on it every second, nor wait long once it is back.
class ReconnectBackoff {
public:
    static constexpr std::chrono::seconds First{1};
    static constexpr std::chrono::seconds Longest{60};

    // The wait before the next attempt; each call doubles the one after, up to Longest.
    std::chrono::seconds next() {
        const std::chrono::seconds wait = m_next;
        m_next = std::min(m_next * 2, Longest);
        return wait;
    }
    // After a connection that brought data the server was well: start again from First. One
    // that closed at once without a byte keeps doubling, so a server that accepts and drops
    // every connection is not hammered.
    void reset() { m_next = First; }

private:
    std::chrono::seconds m_next = First;
};

// Needs options.connect. Runs until the server closes or resets the connection or SIGINT or
// SIGTERM arrives, then returns 0; with options.isReconnecting only a signal ends it. Returns 1
// when the connection cannot be made (without reconnecting), fails on the way or an output
// cannot be written. Failures, the attempts to reconnect and the summary go to errors.
[[nodiscard]] int runLiveDecode(const DecodeOptions& options, std::ostream& log,
                                std::ostream& errors);

} // namespace takahe::app
