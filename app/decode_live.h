// The headless live road: a KISS server's stream through one Context, each frame's row and log
// line out as soon as it is decoded.
#pragma once

#include "app/decode_options.h"
#include "system/backoff.h"

#include <chrono>
#include <ostream>

namespace takahe::app {

// A modem restarts in seconds; a station whose modem stays down for hours should not knock
// on it every second, nor wait long once it is back. After a connection that brought data the
// server was well and the waits start again; one that closed at once without a byte keeps
// them growing, so a server that accepts and drops every connection is not hammered.
[[nodiscard]] constexpr system::Backoff reconnectBackoff() noexcept {
    return {std::chrono::seconds(1), std::chrono::seconds(60)};
}

// Needs options.connect. Runs until the server closes or resets the connection or SIGINT or
// SIGTERM arrives, then returns 0; with options.isReconnecting only a signal ends it. Returns 1
// when the connection cannot be made (without reconnecting), fails on the way or an output
// cannot be written. Failures, the attempts to reconnect and the summary go to errors.
[[nodiscard]] int runLiveDecode(const DecodeOptions& options, std::ostream& log,
                                std::ostream& errors);

} // namespace takahe::app
