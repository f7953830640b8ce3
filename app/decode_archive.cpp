// The tap tries every frame, so the archive takes frames again as soon as it can be written:
// its trouble is told when it starts, and what it cost in the summary.
#include "app/decode_archive.h"

#include <string_view>
#include <utility>

namespace takahe::app {
namespace {} // namespace

bool prepareArchive(DecodeOptions& options, const context::ConfigEnvironment& environment,
                    std::ostream& errors) {
    if (!options.isArchiveWanted) return true;
    if (options.archiveFile) {
        options.archive = *options.archiveFile;
        return true;
    }
    // Asked for by name: ARCHIVE=NO, which keeps the window and the station from archiving on
    // their own, does not refuse it.
    context::ConfigIni settings = options.settings;
    settings.isArchiving = true;
    options.archive = context::archivePath(settings, environment);
    if (options.archive) return true;
    errors << DecodeMessagePrefix
           << "--archive: no archive to store into: set ARCHIVE_PATH in conf.ini, or give "
              "--archive=FILE (without XDG_DATA_HOME and HOME there is no default one)\n";
    return false;
}

HeadlessArchive::HeadlessArchive(const std::filesystem::path& path, std::ostream& errors)
    : m_errors(errors) {
    archive::Result<archive::Archive> opened = archive::Archive::open(path);
    if (!opened) {
        m_error = opened.error().message;
        return;
    }
    m_archive.emplace(std::move(opened).value());
    m_tap.emplace(*m_archive, [&errors](const std::string& message) {
        errors << DecodeMessagePrefix << message
               << "; frames are not archived until it can be written "
               << "again" << std::endl;
    });
}

bool HeadlessArchive::finish() {
    if (!m_archive) return false;
    m_tap->readEnded(); // commits what a run cut short left pending
    const station::ArchiveCounts& counts = m_tap->counts();
    m_errors << archiveSummaryText(counts, m_archive->path());
    if (counts.framesLost > 0) m_errors << "Frames not archived: " << counts.framesLost << '\n';
    return counts.framesLost == 0;
}

std::string archiveSummaryText(const station::ArchiveCounts& counts,
                               const std::filesystem::path& path) {
    return "Archive: " + std::to_string(counts.framesAdded) + " frames added, " +
           std::to_string(counts.receptionsAdded) + " receptions added, " +
           std::to_string(counts.alreadyKnown) + " already archived (" + path.string() + ")\n";
}

} // namespace takahe::app
