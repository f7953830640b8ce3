// A recording that cannot be written never stops reception: the operator is told once, and the
// pass goes on being decoded and shown.
#include "view/live_recording.h"

#include "view/kiss_import.h"
#include "view/qt_text.h"

#include <QDir>
#include <QStandardPaths>
#include <utility>

namespace takahe::view {
namespace {

QString pathErrorText(const std::filesystem::path& path, std::error_code error) {
    return utf8Text(exporting::pathError(path, error));
}

} // namespace

QString defaultRecordingsFolder() {
    // The generic location, not the per-application one: the folder must not depend on the
    // organisation and application names Qt would add to it.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::toNativeSeparators(data + QStringLiteral("/takahe7/recordings/"));
}

LiveRecording::LiveRecording(const context::RecordingSettings& settings, StatusReport report)
    : m_settings(settings), m_report(std::move(report)) {}

LiveRecording::~LiveRecording() {
    // The window is closing: the file is synced and closed, and nobody is left to tell.
    (void)m_recording.close();
}

QString LiveRecording::start(std::chrono::system_clock::time_point start) {
    stop();
    if (!m_settings.isEnabled) return QStringLiteral("not recording (RECORD=NO)");
    const std::filesystem::path folder = pathFromUtf8(m_settings.folder);
    if (const std::error_code error = m_recording.openNew(folder, start))
        return QStringLiteral("not recording: ") + pathErrorText(m_recording.path(), error);
    return QStringLiteral("recording to ") + utf8Text(m_recording.path().string());
}

void LiveRecording::record(std::span<const std::uint8_t> frame,
                           std::chrono::system_clock::time_point receivedAt) {
    if (m_recording.isOpen()) stopOnFailure(m_recording.record(frame, receivedAt));
}

void LiveRecording::endOfRead() {
    if (m_recording.isOpen()) stopOnFailure(m_recording.syncIfDue());
}

void LiveRecording::stopOnFailure(std::error_code error) {
    if (!error) return;
    (void)m_recording.close();
    m_report(QStringLiteral("Recording stopped: %1; frames are still decoded and shown")
                 .arg(pathErrorText(m_recording.path(), error)));
}

void LiveRecording::stop() {
    if (!m_recording.isOpen()) return;
    if (const std::error_code error = m_recording.close())
        m_report(QStringLiteral("Recording not closed cleanly: ") +
                 pathErrorText(m_recording.path(), error));
}

} // namespace takahe::view
