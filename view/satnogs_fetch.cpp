/*
 * Runs a SatNOGS DB fetch on a separate std::thread and brings its results back to the window's
 * thread. start checks the settings and the archive, asks for the span, opens a progress dialog,
 * and creates the runner and receiver that the thread uses. The receiver posts pages and waits as
 * queued calls, and the thread's last step posts end, which joins it, drops the runner, receiver
 * and dialog, and reports a summary. A joinable thread marks a fetch as running.
 */
#include "view/satnogs_fetch.h"

#include "decoding/road.h"
#include "station/fetch_start.h"
#include "system/utc_time.h"
#include "uplink/satnogs_db_query.h"
#include "view/qt_text.h"
#include "view/window_archive.h"
#include "view/window_import.h"

#include <QLineEdit>
#include <QProgressDialog>
#include <QStringList>
#include <chrono>

namespace takahe::view {

// On the fetch's thread: each page goes to the window's thread by the event loop, so the
// window stays with its own thread and the fetch never waits for it.
class SatnogsFetch::Receiver final : public uplink::SatnogsDbReceiver {
public:
    explicit Receiver(SatnogsFetch& fetch) : m_fetch(fetch) {}

    void page(std::string_view pageUrl, const uplink::SatnogsDbPage& page,
              const uplink::SatnogsDbProgress& progress) override {
        // Skipped members are numbered from 1 in the text, so index 0 reads as member 1.
        QStringList skipped;
        for (const uplink::SkippedMember& member : page.skipped)
            skipped.append(QStringLiteral("%1: member %2 skipped: %3")
                               .arg(utf8Text(pageUrl))
                               .arg(member.index + 1)
                               .arg(utf8Text(uplink::satnogsDbMemberErrorText(member.reason))));
        // The lambda captures page and progress by value, so the queued call holds its own copies
        // after page() returns on the fetch's thread.
        QMetaObject::invokeMethod(
            &m_fetch,
            [fetch = &m_fetch, page, progress, text = skipped.join("; ")] {
                fetch->takePage(page, progress, text);
            },
            Qt::QueuedConnection);
    }

    // Waits are rounded up to whole seconds, so 1500 ms shows as 2 s.
    void waiting(std::chrono::milliseconds wait, std::string_view reason) override {
        const QString text = QStringLiteral("SatNOGS DB: %1; asking again in %2 s")
                                 .arg(utf8Text(reason))
                                 .arg(std::chrono::ceil<std::chrono::seconds>(wait).count());
        QMetaObject::invokeMethod(
            &m_fetch, [fetch = &m_fetch, text] { fetch->takeWait(text); }, Qt::QueuedConnection);
    }

private:
    SatnogsFetch& m_fetch;
};

SatnogsFetch::SatnogsFetch(const FetchControls& controls, WindowImport& import,
                           WindowArchive& archive, SpanAsker askSpan, QObject* parent)
    : QObject(parent), m_controls(controls), m_import(import), m_archive(archive),
      m_askSpan(std::move(askSpan)) {}

// Stop comes before the join because the thread stays inside m_runner->run until that returns.
SatnogsFetch::~SatnogsFetch() {
    if (m_runner) m_runner->stop();
    if (m_thread.joinable()) m_thread.join();
}

void SatnogsFetch::start() {
    // A second use of the menu entry during a fetch only brings the dialog back.
    if (isRunning()) {
        if (m_progress != nullptr) m_progress->show();
        return;
    }
    const uplink::SatnogsDbSettingsCheck check = uplink::checkSatnogsDbSettings(m_settings);
    // Settings that fail the check put each problem on the status line and start nothing.
    if (!check.settings) {
        QStringList problems;
        for (const std::string& problem : check.problems) problems.append(utf8Text(problem));
        m_controls.statusLine.setText(QStringLiteral("Fetch from SatNOGS DB: %1 in conf.ini")
                                          .arg(problems.join(QStringLiteral("; "))));
        return;
    }
    archive::Archive* store = m_archive.archive();
    if (store == nullptr) {
        m_controls.statusLine.setText(
            QStringLiteral("Fetch from SatNOGS DB: %1").arg(m_archive.lineText()));
        return;
    }
    AskedSpan initial;
    // The span dialog opens at the start the archive gives for the last fetch, and is left
    // open-ended where it gives none.
    if (const auto start = station::satnogsDbFetchStartMs(*store); start)
        initial.fromMs = start.value();
    const std::optional<AskedSpan> asked = m_askSpan(&m_controls.window, initial);
    if (!asked) return;
    uplink::SatnogsDbSpan span;
    if (asked->fromMs) span.start = system::utcTimeOf(*asked->fromMs);
    if (asked->toMs) span.end = system::utcTimeOf(*asked->toMs);

    // framesAdded before the fetch is the baseline for the new-frame counts: 120 before and 150
    // now reads as 30 new.
    m_framesAddedBefore = m_archive.counts()->framesAdded;
    m_isFirstPage = true;
    // A range of 0 to 0 makes the dialog a busy indicator. It is non-modal, shown at once, and
    // never closes or resets itself.
    m_progress = new QProgressDialog(QStringLiteral("Asking SatNOGS DB for the first page..."),
                                     QStringLiteral("Cancel"), 0, 0, &m_controls.window);
    m_progress->setWindowTitle(QStringLiteral("Fetch from SatNOGS DB"));
    m_progress->setAccessibleDescription(QStringLiteral("Fetch progress"));
    m_progress->setWindowModality(Qt::NonModal);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    connect(m_progress, &QProgressDialog::canceled, this, &SatnogsFetch::cancel);
    m_progress->show();

    // The runner and receiver must exist before the thread starts, since it reaches both through
    // this, and end resets them only after the join.
    m_runner = std::make_unique<uplink::SatnogsDbRunner>();
    m_receiver = std::make_unique<Receiver>(*this);
    // The settings and span are captured by value, so m_settings can change during the fetch.
    m_thread = std::thread([this, settings = *check.settings, span] {
        const uplink::SatnogsDbFetchResult result = m_runner->run(settings, span, *m_receiver);
        QMetaObject::invokeMethod(
            this, [this, result] { end(result); }, Qt::QueuedConnection);
    });
}

std::uint64_t SatnogsFetch::framesAddedSinceStart() const {
    const station::ArchiveCounts* counts = m_archive.counts();
    return counts != nullptr ? counts->framesAdded - m_framesAddedBefore : 0;
}

void SatnogsFetch::cancel() {
    // Once end has reset the runner, Cancel does nothing; otherwise stop only asks, and end still
    // comes from the thread.
    if (!m_runner) return;
    m_runner->stop();
    if (m_progress != nullptr)
        m_progress->setLabelText(QStringLiteral("Stopping; the frames fetched are kept..."));
}

void SatnogsFetch::takePage(const uplink::SatnogsDbPage& page,
                            const uplink::SatnogsDbProgress& progress, const QString& skipped) {
    if (m_isFirstPage) m_import.beginFetchedFrames();
    m_isFirstPage = false;
    m_import.importFetchedPage(page);
    if (!skipped.isEmpty()) m_controls.statusLine.setText(skipped);
    if (m_progress == nullptr) return;
    m_progress->setLabelText(QStringLiteral("Pages: %1\nFrames fetched: %2\nFrames new: %3")
                                 .arg(progress.pages)
                                 .arg(progress.frames)
                                 .arg(framesAddedSinceStart()));
}

void SatnogsFetch::takeWait(const QString& text) {
    if (m_progress != nullptr) m_progress->setLabelText(text);
}

void SatnogsFetch::end(const uplink::SatnogsDbFetchResult& result) {
    // Posting end is the thread's last step, so this join returns once that lambda finishes.
    if (m_thread.joinable()) m_thread.join();
    m_runner.reset();
    m_receiver.reset();
    if (m_progress != nullptr) {
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    QString summary = QStringLiteral("SatNOGS DB: %1 pages, %2 frames fetched, %3 new")
                          .arg(result.progress.pages)
                          .arg(result.progress.frames)
                          .arg(framesAddedSinceStart());
    // Failed adds the failure text and Stopped marks a cancel; any other end leaves the counts
    // alone.
    if (result.end == uplink::FetchEnd::Failed)
        summary += QStringLiteral("; stopped: %1; the frames fetched are kept")
                       .arg(utf8Text(result.failure));
    if (result.end == uplink::FetchEnd::Stopped)
        summary += QStringLiteral("; cancelled, the frames fetched are kept");
    m_archive.showLine();
    m_controls.statusLine.setText(summary);
    emit finished(summary);
}

} // namespace takahe::view
