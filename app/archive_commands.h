// The commands of takahe7-archive on the archive file chosen for them. Results go to the
// output stream, messages and progress to the error stream; each returns the exit status.
#pragma once

#include "app/archive_options.h"
#include "context/config_ini.h"
#include "context/config_search.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace takahe::app {

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1; // a file or the archive failed, or a check found faults
inline constexpr int ExitUsage = 2;   // the command line or the settings

struct ArchiveChoice {
    std::optional<std::filesystem::path> path;
    std::string refusal; // why there is none: a usage error
};

// --archive, else what the settings name (ARCHIVE_PATH or the user's data folder); none with
// ARCHIVE=NO or without a data folder.
[[nodiscard]] ArchiveChoice chooseArchiveFile(const ArchiveCommandLine& commandLine,
                                              const context::LoadedConfig& config,
                                              const context::ConfigEnvironment& environment);

struct ArchiveRun {
    const ArchiveCommandLine& commandLine;
    const std::filesystem::path& archivePath;
    const context::ConfigIni& settings;
    std::ostream& out;
    std::ostream& errors;
};

[[nodiscard]] int runArchiveCommand(const ArchiveRun& run);

[[nodiscard]] int runArchiveAdd(const ArchiveRun& run);
[[nodiscard]] int runArchiveStats(const ArchiveRun& run);
[[nodiscard]] int runArchiveExport(const ArchiveRun& run);
[[nodiscard]] int runArchiveSeries(const ArchiveRun& run);
[[nodiscard]] int runArchiveCheck(const ArchiveRun& run);
// In app/archive_fetch.cpp.
[[nodiscard]] int runArchiveFetch(const ArchiveRun& run);

// In app/archive_team.cpp.
[[nodiscard]] int runArchivePush(const ArchiveRun& run);
[[nodiscard]] int runArchiveTeamSetup(const ArchiveRun& run);

// "yyyy-MM-ddTHH:mm:ss.fffZ" of milliseconds since 1970 UTC.
[[nodiscard]] std::string isoTimeText(std::int64_t utcMs);

} // namespace takahe::app
