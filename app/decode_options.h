// Command-line options of takahe7-decode.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::app {

struct DecodeOptions {
    std::optional<std::string> outDir; // --out: write the four per-type CSV files there
    bool isLogWanted = false;          // --log: debug log lines to standard output
    bool isHelpWanted = false;
    bool isVersionWanted = false;
    std::vector<std::string> files; // in the order given; decoding sorts them
};

struct ParsedOptions {
    DecodeOptions options;
    std::string error; // empty when the arguments are usable
};

// arguments excludes the program name. "--" ends the options, so a file may start with "-".
[[nodiscard]] ParsedOptions parseDecodeOptions(std::span<const std::string_view> arguments);

[[nodiscard]] std::string_view decodeUsageText();

} // namespace takahe::app
