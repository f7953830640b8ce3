// The headless file road: the given KISS files (or SatNOGS exports) through one Context, in
// the order of their full paths, rows and log lines out as frames are decoded.
#pragma once

#include "app/decode_options.h"

#include <ostream>

namespace takahe::app {

// Writes the log to log (when wanted), failures, skipped export lines and the summary to errors.
// Returns the exit status: 0 when every file was read and every output written, 1 otherwise.
[[nodiscard]] int runDecode(const DecodeOptions& options, std::ostream& log, std::ostream& errors);

} // namespace takahe::app
