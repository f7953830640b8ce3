// Parses the few options of the headless decoder; anything else is a usage error.
#include "app/decode_options.h"

namespace takahe::app {

ParsedOptions parseDecodeOptions(std::span<const std::string_view> arguments) {
    ParsedOptions parsed;
    DecodeOptions& options = parsed.options;
    bool isOptionsEnd = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (isOptionsEnd || argument.empty() || argument.front() != '-' || argument == "-") {
            options.files.emplace_back(argument);
        } else if (argument == "--") {
            isOptionsEnd = true;
        } else if (argument == "--help" || argument == "-h") {
            options.isHelpWanted = true;
        } else if (argument == "--version") {
            options.isVersionWanted = true;
        } else if (argument == "--log") {
            options.isLogWanted = true;
        } else if (argument == "--out") {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                parsed.error = "--out needs a folder";
                return parsed;
            }
            options.outDir = std::string(arguments[++i]);
        } else if (argument.starts_with("--out=") && argument.size() > 6) {
            options.outDir = std::string(argument.substr(6));
        } else {
            parsed.error = "unknown option " + std::string(argument);
            return parsed;
        }
    }
    if (!options.isHelpWanted && !options.isVersionWanted && options.files.empty())
        parsed.error = "no KISS file given";
    return parsed;
}

std::string_view decodeUsageText() {
    return "Usage: takahe7-decode [--out DIR] [--log] FILE...\n"
           "Decodes TAKAHE-7 telemetry from KISS files (.kss), taken in the order of their\n"
           "full paths; a file's frames are dated by the timestamp frames before them, in it or\n"
           "in an earlier file.\n"
           "\n"
           "  --out DIR   write DIR/obc.csv, adb.csv, comms.csv and eps.csv (DIR is created when\n"
           "              missing, existing files are replaced): one line per decoded frame\n"
           "  --log       print the debug log (two lines per data frame) to standard output\n"
           "  --help      show this text\n"
           "  --version   show the version\n"
           "\n"
           "A summary goes to standard error. The exit status is 0 when every file was read\n"
           "and every output written, 1 otherwise, 2 for a usage error.\n";
}

} // namespace takahe::app
