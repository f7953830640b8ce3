// The command line of takahe7-archive: the archive and conf.ini to use, one command, and the
// options and operands that command takes.
#pragma once

#include "archive/archive.h"
#include "demodulation/demodulator.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::app {

// Before each message of takahe7-archive on standard error.
inline constexpr std::string_view ArchiveMessagePrefix = "takahe7-archive: ";

enum class ArchiveCommand : std::uint8_t {
    None,
    Add,
    Stats,
    Export,
    Series,
    Check,
    Fetch,
    Push,
    TeamSetup
};

struct ArchiveCommandLine {
    ArchiveCommand command = ArchiveCommand::None;
    std::optional<std::string> archiveFile{}; // --archive: this file instead of the settings' one
    std::optional<std::string> configFile{};  // --config: this conf.ini instead of the search
    bool isHelpWanted = false;
    bool isVersionWanted = false;

    std::vector<std::string> files{}; // add: in the order given; adding sorts them
    bool isSatnogsExport = false;     // add --satnogs
    // add --audio-mode, --channel (kept 0-based), --start: how audio files are demodulated.
    std::optional<demodulation::Mode> audioMode{};
    int audioChannel = 0;
    std::optional<std::int64_t> audioStartMs{};
    std::optional<std::string> outDir{}; // export --out
    // --from and --to in milliseconds since 1970 UTC, both ends included; a date given to --to
    // reaches to the end of that day.
    archive::TimeSpan span{};
    int channel = 0;                     // series CHANNEL
    std::optional<std::size_t> points{}; // series --points
    bool isFullCheck = false;            // check --full
    // push --team, or team-setup's operand: instead of TEAM_ARCHIVE of conf.ini
    std::optional<std::string> teamConnection{};
    std::optional<std::string> stationName{}; // push --station: instead of TEAM_STATION
};

struct ParsedArchiveCommandLine {
    ArchiveCommandLine commandLine;
    std::string error; // one line; empty when the arguments are usable
};

// arguments excludes the program name. --archive, --config, --help and --version may stand
// before or after the command; "--" ends the options, so a file may start with "-".
[[nodiscard]] ParsedArchiveCommandLine
parseArchiveCommandLine(std::span<const std::string_view> arguments);

// The command's name as typed: "add", "stats", ...
[[nodiscard]] std::string_view archiveCommandName(ArchiveCommand command);

[[nodiscard]] std::string_view archiveUsageText();

} // namespace takahe::app
