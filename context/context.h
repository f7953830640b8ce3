// The one process-wide state: owned by the application, passed by reference, never global.
#pragma once

#include "decoding/frame_buffer.h"
#include "decoding/telemetry_history.h"

#include <cstdint>
#include <string>

namespace takahe::context {

struct SocketSettings {
    std::string host;      // empty: no host configured
    std::int32_t port = 0; // 0: no port configured
};

struct Context {
    explicit Context(decoding::Retention retention = decoding::Retention::FirstThousand)
        : history(retention) {}

    decoding::FrameBuffer frameBuffer{};
    std::string rxTimestamp; // empty at start, never cleared
    decoding::TelemetryHistory history;
    int selectedChannel = 0;
    std::string inputPath;        // the KISS file imported last, or "marten.tlm"
    std::string screenshotFolder; // a plain prefix: file names are appended directly
    SocketSettings socket;
};

} // namespace takahe::context
