// The status line is shared with imports, exports and the screenshot, so it is written only
// when something changed, at most once a second, and only while live frames are submitted.
#include "view/live_submission.h"

#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <string>
#include <utility>

namespace takahe::view {
namespace {

// Builds the QString from pointer and length, so the view needs no terminating zero and the bytes
// are read as UTF-8.
QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Members are built in declaration order, so settings.url is read for the submitter before
// settings is moved into the tap; m_shownStatus starts as the all-zero counts text, so ticks
// before any frame write nothing.
LiveSubmission::LiveSubmission(uplink::SidsSettings settings, QLineEdit& statusLine,
                               uplink::SidsLimits limits, QObject* parent)
    : QObject(parent), m_statusLine(statusLine), m_submitter(settings.url, limits),
      m_tap(std::move(settings), *this, station::SubmissionTap::Roads::Live),
      m_statusTimer(new QTimer(this)),
      m_shownStatus(submissionStatusText({}, {})) { // silent until a frame comes
    m_statusTimer->setInterval(SubmissionStatusIntervalMs);
    connect(m_statusTimer, &QTimer::timeout, this, &LiveSubmission::showStatus);
    m_statusTimer->start();
}

// The queue is retried and then drained for at most CloseWait (3 s) before the submitter stops;
// abandoned is read after stop, so it counts what the drain left.
LiveSubmission::~LiveSubmission() {
    m_submitter.retryNow();
    m_submitter.drain(std::chrono::steady_clock::now() + CloseWait);
    m_submitter.stop();
    // One abandoned frame prints "frame", any other count prints "frames".
    if (const std::uint64_t abandoned = m_submitter.counts().abandoned; abandoned > 0)
        std::fprintf(stderr, "takahe7: %llu SiDS %s not submitted at exit\n",
                     static_cast<unsigned long long>(abandoned),
                     abandoned == 1 ? "frame" : "frames");
}

void LiveSubmission::send(std::string formBody) {
    m_submitter.submit(std::move(formBody));
}

// Reports win over the counts: a tick with two reports shows "SiDS: a; SiDS: b". The comparison
// with m_shownStatus leaves the shared status line alone when nothing changed, so an import's
// message stays until submission has something new.
void LiveSubmission::showStatus() {
    QStringList reports;
    for (const std::string& report : m_submitter.takeReports())
        reports.append(QStringLiteral("SiDS: ") + textOf(report));
    QString status = reports.isEmpty()
                         ? submissionStatusText(m_submitter.counts(), m_submitter.waitingReason())
                         : reports.join(QStringLiteral("; "));
    if (status == m_shownStatus) return;
    m_shownStatus = status;
    m_statusLine.setText(status);
}

std::unique_ptr<LiveSubmission> startLiveSubmission(const context::SidsKeys& keys,
                                                    QLineEdit& statusLine) {
    // Without SIDS_SUBMIT=YES the status line is not touched.
    if (!keys.isSubmitWanted) return nullptr;
    uplink::SidsSettingsCheck check = uplink::checkSidsSettings(keys);
    // Every problem found is named, joined by "; ", and no submission object exists, so nothing is
    // sent.
    if (!check.settings) {
        QStringList problems;
        for (const std::string& problem : check.problems) problems.append(textOf(problem));
        statusLine.setText(QStringLiteral("SiDS submission off: ") +
                           problems.join(QStringLiteral("; ")));
        return nullptr;
    }
    // The submitter takes the default SidsLimits here.
    return std::make_unique<LiveSubmission>(std::move(*check.settings), statusLine);
}

// With counts 12 sent, 1 failed, 3 queued and a waiting reason, this gives "SiDS: 12 sent, 1
// failed, 3 queued (waiting: …)"; with nothing queued the reason is dropped even when one is
// given.
QString submissionStatusText(const uplink::SidsCounts& counts, std::string_view waitingReason) {
    QString text = QStringLiteral("SiDS: %1 sent, %2 failed, %3 queued")
                       .arg(counts.sent)
                       .arg(counts.failed())
                       .arg(counts.queued);
    if (!waitingReason.empty() && counts.queued > 0)
        text += QStringLiteral(" (waiting: %1)").arg(textOf(waitingReason));
    return text;
}

} // namespace takahe::view
