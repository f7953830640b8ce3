// conf.ini beside the program: screenshot folder, KISS server, screenshot button, recordings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace takahe::context {

struct ConfigIni {
    std::optional<std::string> imagePath;       // IMAGE_PATH, in the case it was written in
    std::string tcpServer;                      // TCP_SERVER, upper case
    std::int32_t tcpPort = 0;                   // TCP_PORT; 0 when absent or not a valid port
    bool isScreenshotVisible = true;            // SCREENSHOT=YES (any case), true when absent
    std::optional<std::string> connectionLabel; // "[SERVER:PORT]" once either key was read
    std::optional<std::string> recordPath;      // RECORD_PATH, a folder, in the case written
    bool isRecording = true;                    // false for RECORD=NO (any case)
};

// Lines end at CR LF, LF or a lone CR; "#" in the very first column makes a comment; keys are
// matched case-insensitively; a later line with the same key wins.
[[nodiscard]] ConfigIni parseConfigIni(std::string_view text);

} // namespace takahe::context
