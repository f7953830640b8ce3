// takahe7-decode's side of the archive: which file --archive means, opening it before anything
// is decoded, its trouble on standard error as it comes, and the summary lines.
#pragma once

#include "app/decode_options.h"
#include "archive/archive.h"
#include "context/config_search.h"
#include "station/archive_tap.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace takahe::app {

// Sets options.archive when --archive asks for an archive: the file it names, else ARCHIVE_PATH
// of conf.ini, else the default one in the user's data folder. False when there is none to be
// had (no data folder): said on errors, a settings error.
[[nodiscard]] bool prepareArchive(DecodeOptions& options,
                                  const context::ConfigEnvironment& environment,
                                  std::ostream& errors);

class HeadlessArchive {
public:
    // Opens the archive at path; error() says why not, naming the file.
    HeadlessArchive(const std::filesystem::path& path, std::ostream& errors);
    HeadlessArchive(const HeadlessArchive&) = delete;
    HeadlessArchive& operator=(const HeadlessArchive&) = delete;

    // "" when the archive is open.
    [[nodiscard]] const std::string& error() const noexcept { return m_error; }

    // What the pipeline hands the frames to; needs the archive open.
    [[nodiscard]] station::ArchiveTap& tap() noexcept { return *m_tap; }
    [[nodiscard]] const station::ArchiveTap& tap() const noexcept { return *m_tap; }

    // Commits what is pending and writes the summary lines on errors. True when every frame
    // handed on is in the archive.
    [[nodiscard]] bool finish();

private:
    std::ostream& m_errors;
    std::string m_error;
    std::optional<archive::Archive> m_archive;
    std::optional<station::ArchiveTap> m_tap;
};

// "Archive: 12 frames added, 3 receptions added, 0 already archived (<path>)".
[[nodiscard]] std::string archiveSummaryText(const station::ArchiveCounts& counts,
                                             const std::filesystem::path& path);

} // namespace takahe::app
