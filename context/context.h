// The one process-wide state: owned by the application, passed by reference, never global.
#pragma once

#include "decoding/frame_buffer.h"
#include "decoding/telemetry_history.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace takahe::context {

struct SocketSettings {
    std::string host;      // empty: no host configured
    std::int32_t port = 0; // 0: no port configured
};

// Where live frames are recorded; the folder is the default one until conf.ini names another.
struct RecordingSettings {
    bool isEnabled = true; // RECORD=NO turns it off
    std::string folder;    // RECORD_PATH, or the user's data folder
};

// Where the configuration came from, for messages that send the user to it: the conf.ini file
// read, or, when none was found, the folders it was looked for in.
struct ConfigSource {
    std::string filePath; // empty when no conf.ini was read
    std::vector<std::string> searchedFolders;
};

struct Context {
    explicit Context(decoding::Retention retention = decoding::Retention::FirstThousand)
        : history(retention) {}

    decoding::FrameBuffer frameBuffer{};
    std::string rxTimestamp; // empty at start, never cleared
    // The UTC time rxTimestamp stands for, in milliseconds since 1970; none while it is free text.
    std::optional<std::int64_t> rxUtcMs;
    decoding::TelemetryHistory history;
    int selectedChannel = 0;
    std::string inputPath;        // the KISS file imported last, or "marten.tlm"
    std::string screenshotFolder; // a plain prefix: file names are appended directly
    SocketSettings socket;
    RecordingSettings recording;
    ConfigSource configSource;
};

} // namespace takahe::context
