/*
 * Keeps the status bar's connection, recording and SiDS fields current. A one-second timer, the
 * constructor and setSubmission each call refresh, which reads the reception, the recording tap
 * and the submission afresh and writes each field with its warning flag. The archive field is
 * written only by setArchive; refresh leaves it alone.
 */
#include "view/station_status.h"

#include "station/recording_tap.h"
#include "view/live_reception.h"
#include "view/live_submission.h"
#include "view/qt_text.h"
#include "view/status_bar.h"

#include <QLocale>
#include <QTimer>
#include <filesystem>
#include <system_error>
#include <utility>

namespace takahe::view {
namespace {

constexpr int RefreshIntervalMs = 1000;

QString connectionText(const LiveReception& reception, const QString& state) {
    // Without a server no connection state is shown at all.
    if (!reception.hasServer()) return QStringLiteral("No KISS server configured");
    QString text = QStringLiteral("%1: %2").arg(reception.serverText(), state);
    // The frame count appears only while the state is "Connected"; any other state shows the
    // server and state alone.
    if (state == QStringLiteral("Connected"))
        text += QStringLiteral(", %1 frames").arg(reception.framesThisConnection());
    return text;
}

QString recordingText(const station::RecordingTap& recording, bool isEnabled) {
    if (recording.isRecording()) {
        const std::filesystem::path& path = recording.recording().path();
        std::error_code error;
        // The error_code overload does not throw: a size that cannot be read shows as zero bytes.
        const auto bytes = std::filesystem::file_size(path, error);
        return QStringLiteral("Recording %1, %2")
            .arg(utf8Text(path.filename().string()),
                 QLocale::c().formattedDataSize(error ? 0 : static_cast<qint64>(bytes)));
    }
    // An active recording is reported first; a recording disabled in the settings is reported
    // before a failure.
    if (!isEnabled) return QStringLiteral("Not recording (RECORD=NO)");
    if (recording.isFailing()) return QStringLiteral("Recording failed");
    return QStringLiteral("Not recording");
}

} // namespace

StationStatus::StationStatus(StatusBar& bar, const context::Context& context,
                             const station::RecordingTap& recording, QObject* parent)
    : QObject(parent), m_bar(bar), m_context(context), m_recording(recording),
      m_timer(new QTimer(this)) {
    m_timer->setInterval(RefreshIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &StationStatus::refresh);
    m_timer->start();
    // Filled once at construction so the fields are right before the first tick.
    refresh();
}

void StationStatus::setSubmission(const LiveSubmission* submission, QString settingsProblem) {
    m_submission = submission;
    m_sidsProblem = std::move(settingsProblem);
    refresh();
}

void StationStatus::setArchive(QString text, bool isWarning) {
    m_bar.setField(StatusField::Archive, text, isWarning);
}

void StationStatus::refresh() {
    // Until setLiveReception is given a reception, or after it is given null, the field says there
    // is none and never warns.
    if (m_reception != nullptr) {
        const QString state = m_reception->stateText();
        m_bar.setField(StatusField::Connection, connectionText(*m_reception, state),
                       state == QStringLiteral("Error"));
    } else {
        m_bar.setField(StatusField::Connection, QStringLiteral("No live reception"), false);
    }
    m_bar.setField(StatusField::Recording,
                   recordingText(m_recording, m_context.recording.isEnabled),
                   m_recording.isFailing());
    if (m_submission != nullptr) {
        const auto counts = m_submission->counts();
        // The field warns while the submission reports any reason for waiting.
        m_bar.setField(StatusField::Sids, submissionStatusText(counts, {}),
                       !m_submission->waitingReason().empty());
    } else if (!m_sidsProblem.isEmpty()) {
        m_bar.setField(StatusField::Sids, QStringLiteral("SiDS off: settings invalid"), true);
    } else {
        // Empty text hides the SiDS field, since setField hides a field without text.
        m_bar.setField(StatusField::Sids, QString(), false);
    }
}

} // namespace takahe::view
