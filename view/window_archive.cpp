/*
 * Opens the archive file the window is given and puts an ArchiveTap between it and the station, so
 * frames the station hands on are stored there. It also keeps the archive line, its tooltip and
 * the status bar's archive field in step with what the archive holds, or why there is none. open
 * always closes the previous archive first and emits archiveReplaced, then ends in one of three
 * states: off, refused or open. While one is open, the station's readEnded calls arm a single-shot
 * timer; its timeout refreshes the line and emits framesStored once for the whole burst of reads.
 */
#include "view/window_archive.h"

#include "system/utc_time.h"
#include "view/qt_text.h"
#include "view/station_status.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

namespace takahe::view {
namespace {

// Counting what the archive holds is cheap, but a live pass or an import asks after every
// read: once a second is enough for a line that people read.
constexpr int LineDelayMs = 1000;

// Date-only UTC text for a millisecond timestamp, used for the first and last frame in the line.
QString dateText(std::int64_t utcMs) {
    return utf8Text(system::utcText(system::utcTimeOf(utcMs), system::UtcShape::Date));
}

} // namespace

WindowArchive::WindowArchive(station::Station& station, const ArchiveControls& controls,
                             QObject* parent)
    : QObject(parent), m_station(station), m_controls(controls), m_lineDelay(new QTimer(this)) {
    // Registers for readEnded; the destructor removes the registration only after close has
    // detached the tap.
    m_station.addCommitWatcher(*this);
    m_lineDelay->setSingleShot(true);
    m_lineDelay->setInterval(LineDelayMs);
    // readEnded never restarts a running timer, so a steady stream of reads gives at most one
    // recount and one framesStored per second; the flag is cleared so a timeout with no new frames
    // emits nothing.
    connect(m_lineDelay, &QTimer::timeout, this, [this] {
        showLine();
        if (m_isStored) emit framesStored();
        m_isStored = false;
    });
    setLine(QStringLiteral("No archive"), false, QStringLiteral("No archive"));
}

WindowArchive::~WindowArchive() {
    // Detaches and commits before the watcher goes, so the station keeps no pointer to the tap
    // that is about to be destroyed.
    close();
    m_station.removeCommitWatcher(*this);
}

void WindowArchive::close() {
    // open sets m_archive and m_tap together, so without a tap there is nothing to release.
    if (!m_tap) return;
    // Releases in the reverse order of open: the station stops using the tap, then the tap built
    // on *m_archive goes, then the archive.
    m_station.setArchive(nullptr);
    m_tap.reset();
    m_archive.reset(); // commits what is pending
}

void WindowArchive::open(const std::optional<std::filesystem::path>& path,
                         const QString& offReason) {
    close();
    // Emitted before the outcome is known, so listeners drop old data even when the new path is
    // none or cannot be opened.
    emit archiveReplaced();
    if (!path) {
        setLine(QStringLiteral("No archive: %1").arg(offReason), false,
                QStringLiteral("Archive off"));
        return;
    }
    auto opened = archive::Archive::open(*path);
    // A refused file shows as a warning in both the archive line and the status line.
    if (!opened) {
        const QString message = utf8Text(opened.error().message);
        setLine(QStringLiteral("No archive: %1").arg(message), true, QStringLiteral("No archive"));
        m_controls.statusLine.setText(message);
        return;
    }
    m_archive.emplace(std::move(opened).value());
    m_tap = std::make_unique<station::ArchiveTap>(*m_archive, [this](const std::string& message) {
        // Told once per trouble; the line keeps the warning until the archive takes frames again.
        m_controls.statusLine.setText(utf8Text(message));
        setLine(QStringLiteral("Archive failing: %1").arg(utf8Text(message)), true,
                QStringLiteral("Archive failing"));
    });
    m_station.setArchive(m_tap.get());
    showLine();
}

archive::Archive* WindowArchive::archive() noexcept {
    return m_archive ? &*m_archive : nullptr;
}

const station::ArchiveCounts* WindowArchive::counts() const noexcept {
    return m_tap ? &m_tap->counts() : nullptr;
}

// The archive has committed the read by now.
void WindowArchive::readEnded() {
    if (!m_tap) return;
    m_isStored = true;
    if (!m_lineDelay->isActive()) m_lineDelay->start();
}

void WindowArchive::showLine() {
    // Leaves the failure message in place until the tap stops failing; m_tap is non-null whenever
    // m_archive holds a value.
    if (!m_archive || m_tap->isFailing()) return;
    const auto stats = m_archive->stats();
    if (!stats) {
        setLine(QStringLiteral("Archive unreadable: %1").arg(utf8Text(stats.error().message)), true,
                QStringLiteral("Archive unreadable"));
        return;
    }
    // The C locale writes the count the same way on every system.
    const QString frames = QLocale::c().toString(static_cast<qlonglong>(stats.value().frames));
    QString text = QStringLiteral("Archive: %1 frames").arg(frames);
    // The range is shown only when both ends are known, as they are not in an empty archive.
    if (stats.value().firstMs && stats.value().lastMs)
        text += QStringLiteral(", %1 to %2")
                    .arg(dateText(*stats.value().firstMs), dateText(*stats.value().lastMs));
    text += QStringLiteral(" (%1)").arg(utf8Text(m_archive->path().string()));
    setLine(text, false, QStringLiteral("Archive %1 frames").arg(frames));
}

void WindowArchive::setLine(const QString& text, bool isWarning, const QString& fieldText) {
    m_lineText = text;
    m_controls.archiveLine.setText(text);
    m_controls.archiveLine.setToolTip(text);
    m_controls.status.setArchive(fieldText, isWarning);
}

} // namespace takahe::view
