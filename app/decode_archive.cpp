// The tap tries every frame, so the archive takes frames again as soon as it can be written:
// its trouble is told when it starts, and what it cost in the summary. A station that cannot
// open its archive at the start keeps receiving and recording and tries it again as it
// reconnects to its modem: systemd's restarts are for crashes, not for a file that needs a moment
// or a person.
#include "app/decode_archive.h"

#include "app/decode_live.h"

#include <string_view>
#include <utility>

namespace takahe::app {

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

HeadlessArchive::HeadlessArchive(const std::filesystem::path& path, std::ostream& errors,
                                 ArchiveOpening opening)
    : m_path(path),
      m_errors(errors), m_voice{DecodeMessagePrefix,
                                "; frames are not archived until it can be written again"},
      m_backoff(reconnectBackoff()) {
    std::string reason = open();
    if (reason.empty()) return;
    if (opening == ArchiveOpening::Refuse) {
        m_error = std::move(reason);
        return;
    }
    const auto wait = m_backoff.next();
    m_nextAttempt = std::chrono::steady_clock::now() + wait;
    m_errors << DecodeMessagePrefix << reason
             << "; receiving without the archive, trying it again in "
             << std::chrono::duration_cast<std::chrono::seconds>(wait).count() << " s" << std::endl;
    m_waitReason = std::move(reason);
}

HeadlessArchive::HeadlessArchive(archive::Archive& archive, std::ostream& errors, Voice voice)
    : m_path(archive.path()), m_errors(errors), m_voice(voice), m_backoff(reconnectBackoff()) {
    attach(archive);
}

std::string HeadlessArchive::open() {
    archive::Result<archive::Archive> opened = archive::Archive::open(m_path);
    if (!opened) return opened.error().message;
    m_archive.emplace(std::move(opened).value());
    attach(*m_archive);
    return {};
}

void HeadlessArchive::attach(archive::Archive& store) {
    m_tap.emplace(store, [this](const std::string& message) {
        m_hasFailed = true;
        m_errors << m_voice.prefix << message << m_voice.troubleTail << std::endl;
    });
}

station::ArchiveCounts HeadlessArchive::counts() const {
    station::ArchiveCounts counts = m_tap ? m_tap->counts() : station::ArchiveCounts{};
    counts.framesLost += m_framesWhileWaiting;
    return counts;
}

void HeadlessArchive::frameReceived(const acquisition::ReceivedFrame& frame) {
    if (m_tap)
        m_tap->frameReceived(frame);
    else
        ++m_framesWhileWaiting;
}

void HeadlessArchive::readEnded() {
    if (m_tap) m_tap->readEnded();
}

std::chrono::steady_clock::time_point HeadlessArchive::due() const {
    // Each wait asks again, so a day stands for never.
    if (m_tap) return std::chrono::steady_clock::now() + std::chrono::hours(24);
    return m_nextAttempt;
}

void HeadlessArchive::tick() {
    if (m_tap) return;
    std::string reason = open();
    if (reason.empty()) {
        m_errors << DecodeMessagePrefix << "archive " << m_path.string() << " opened; frames are "
                 << "archived from now on (" << m_framesWhileWaiting << " received before are not)"
                 << std::endl;
        m_waitReason.clear();
        return;
    }
    const auto wait = m_backoff.next();
    m_nextAttempt = std::chrono::steady_clock::now() + wait;
    // A reason told once is not repeated at every attempt.
    if (reason == m_waitReason) return;
    m_errors << DecodeMessagePrefix << reason << "; trying the archive again in "
             << std::chrono::duration_cast<std::chrono::seconds>(wait).count() << " s" << std::endl;
    m_waitReason = std::move(reason);
}

bool HeadlessArchive::finish() {
    if (m_tap) m_tap->readEnded(); // commits what a run cut short left pending
    const station::ArchiveCounts all = counts();
    if (m_tap)
        m_errors << archiveSummaryText(all, m_path);
    else
        m_errors << "Archive: not opened (" << m_waitReason << ")\n";
    if (all.framesLost > 0) m_errors << "Frames not archived: " << all.framesLost << '\n';
    return m_tap && all.framesLost == 0;
}

std::string archiveSummaryText(const station::ArchiveCounts& counts,
                               const std::filesystem::path& path) {
    return "Archive: " + std::to_string(counts.framesAdded) + " frames added, " +
           std::to_string(counts.receptionsAdded) + " receptions added, " +
           std::to_string(counts.alreadyKnown) + " already archived (" + path.string() + ")\n";
}

} // namespace takahe::app
