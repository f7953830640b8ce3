// Live frames to the SiDS server while the window receives, and their counts in the status line.
#pragma once

#include "context/config_ini.h"
#include "station/submission_tap.h"
#include "uplink/sids_form.h"
#include "uplink/sids_submitter.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QLineEdit;
class QTimer;

namespace takahe::view {

// How long closing the window waits for the queue; what is left then is dropped.
inline constexpr std::chrono::seconds CloseWait{3};
inline constexpr int SubmissionStatusIntervalMs = 1000;

class LiveSubmission final : public QObject, private station::FormOutlet {
    Q_OBJECT
public:
    LiveSubmission(uplink::SidsSettings settings, QLineEdit& statusLine,
                   uplink::SidsLimits limits = {}, QObject* parent = nullptr);
    // Gives the queue at most CloseWait, then drops the rest and names their number on
    // standard error.
    ~LiveSubmission() override;
    LiveSubmission(const LiveSubmission&) = delete;
    LiveSubmission& operator=(const LiveSubmission&) = delete;

    // What the pipeline hands live frames to.
    [[nodiscard]] station::SubmissionTap& tap() noexcept { return m_tap; }

    // The timer's tick: the counts or a new report, when they changed since the last tick.
    void showStatus();

    [[nodiscard]] uplink::SidsCounts counts() const { return m_submitter.counts(); }
    // Why the queue waits, when it does.
    [[nodiscard]] std::string waitingReason() const { return m_submitter.waitingReason(); }

private:
    // Never waits: a full queue drops the frame, which the counts then show.
    void send(std::string formBody) override;

    QLineEdit& m_statusLine;
    uplink::SidsSubmitter m_submitter;
    station::SubmissionTap m_tap;
    QTimer* m_statusTimer; // child of this
    QString m_shownStatus;
};

// Nothing without SIDS_SUBMIT=YES. With it, a submission when every setting is valid; otherwise
// the status line names what is missing or invalid, and nothing is sent.
[[nodiscard]] std::unique_ptr<LiveSubmission> startLiveSubmission(const context::SidsKeys& keys,
                                                                  QLineEdit& statusLine);

// "SiDS: 12 sent, 1 failed, 3 queued", and why the queue waits when it does.
[[nodiscard]] QString submissionStatusText(const uplink::SidsCounts& counts,
                                           std::string_view waitingReason);

} // namespace takahe::view
