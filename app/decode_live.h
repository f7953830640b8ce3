// The headless live road: a KISS server's stream through one Context, each frame's row and log
// line out as soon as it is decoded.
#pragma once

#include "app/decode_options.h"

#include <ostream>

namespace takahe::app {

// Needs options.connect. Runs until the server closes or resets the connection or SIGINT or
// SIGTERM arrives, then returns 0; with options.isReconnecting only a signal ends it. Returns 1
// when the connection cannot be made (without reconnecting), fails on the way or an output
// cannot be written. Failures, the attempts to reconnect and the summary go to errors.
[[nodiscard]] int runLiveDecode(const DecodeOptions& options, std::ostream& log,
                                std::ostream& errors);

} // namespace takahe::app
