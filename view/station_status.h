// Fills the status bar once a second from whoever knows: live reception, the recording, SiDS
// submission and the archive. Each field says its state in words and turns the warning colour
// while its condition is a failure.
#pragma once

#include "context/context.h"

#include <QObject>
#include <QString>

class QTimer;

namespace takahe::station {
class RecordingTap;
}

namespace takahe::view {

class LiveReception;
class LiveSubmission;
class StatusBar;

class StationStatus : public QObject {
    Q_OBJECT
public:
    StationStatus(StatusBar& bar, const context::Context& context,
                  const station::RecordingTap& recording, QObject* parent);

    void setLiveReception(const LiveReception* reception) noexcept { m_reception = reception; }
    // Submission on (a submission), asked for but off (the settings' problems), or not asked for.
    void setSubmission(const LiveSubmission* submission, QString settingsProblem);
    // What the archive says of itself: its frames, or why there is none.
    void setArchive(QString text, bool isWarning);

    void refresh();

private:
    StatusBar& m_bar;
    const context::Context& m_context;
    const station::RecordingTap& m_recording;
    const LiveReception* m_reception = nullptr;
    const LiveSubmission* m_submission = nullptr;
    QString m_sidsProblem;
    QTimer* m_timer; // child of this
};

} // namespace takahe::view
