// The worker reports through an eventfd, so the thread that decodes waits for the server, its
// answers and the stop signals in one poll and never on a lock held across the network.
#include "app/decode_submission.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace takahe::app {
namespace {

// 1 gives "1 frame"; 0 and 2 give "0 frames" and "2 frames".
std::string framesText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

} // namespace

// Without --submit or --submit-dry-run nothing is checked. On failure each problem is printed,
// then one closing line, and options.sids stays unset.
bool prepareSubmission(DecodeOptions& options, std::ostream& errors) {
    if (!options.isSubmitWanted && !options.isSubmitDryRun) return true;
    uplink::SidsSettingsCheck check = uplink::checkSidsSettings(options.settings.sids);
    if (!check.settings) {
        for (const std::string& problem : check.problems)
            errors << DecodeMessagePrefix << problem << '\n';
        errors << DecodeMessagePrefix << "nothing submitted: the SiDS settings of conf.ini are "
               << "missing or invalid\n";
        return false;
    }
    options.sids = std::move(check.settings);
    return true;
}

// Without options.sids, default SiDS settings are used. The tap takes only live frames on the live
// road and every frame on the files road.
HeadlessSubmission::HeadlessSubmission(const DecodeOptions& options, Road road,
                                       system::StopSignals* stopSignals, std::ostream& out,
                                       std::ostream& errors, uplink::SidsLimits limits,
                                       std::chrono::milliseconds patience)
    : m_settings(options.sids.value_or(uplink::SidsSettings{})), m_road(road), m_patience(patience),
      m_isDryRun(options.isSubmitDryRun), m_stopSignals(stopSignals), m_out(out), m_errors(errors),
      m_tap(m_settings, *this,
            road == Road::Live ? station::SubmissionTap::Roads::Live
                               : station::SubmissionTap::Roads::All) {
    // A dry run has no eventfd and no submitter: changeFd() is -1 and counts() is empty.
    if (m_isDryRun) return;
    // Non-blocking, so showNews's read loop ends once the counter is emptied.
    m_changes.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!m_changes.isOpen()) {
        // m_submitter stays null, so finish() returns false.
        m_error = std::string("cannot wait for the SiDS submission: ") + std::strerror(errno);
        return;
    }
    // Each change in the worker adds one to the eventfd, waking waitForChange or any poll watching
    // changeFd().
    m_submitter =
        std::make_unique<uplink::SidsSubmitter>(m_settings.url, limits, [fd = m_changes.get()] {
            const std::uint64_t one = 1;
            // A full counter already wakes the reader; nothing is lost when this write fails.
            (void)!::write(fd, &one, sizeof one);
        });
}

void HeadlessSubmission::send(std::string formBody) {
    if (m_isDryRun) {
        m_out << formBody << '\n';
        // The live road flushes every body, so each frame shows as soon as it is decoded.
        if (m_road == Road::Live) m_out.flush();
        ++m_framesShown;
        return;
    }
    if (m_road == Road::Files) {
        // A file decode has no stream to fall behind, so it looks for a stop between frames.
        if (!m_stoppedBy && m_stopSignals != nullptr)
            if (std::optional<std::string> signalName = m_stopSignals->takeSignalName())
                stopOffering(*signalName);
        if (m_stoppedBy) {
            ++m_framesAfterStop;
            return;
        }
        // Checked again after waitForRoom, since a signal during the wait sets m_stoppedBy.
        waitForRoom();
        if (m_stoppedBy) {
            ++m_framesAfterStop;
            return;
        }
    }
    // On the live road nothing waits here; a full queue is left to the submitter.
    m_submitter->submit(std::move(formBody));
}

void HeadlessSubmission::stopOffering(const std::string& signalName) {
    m_stoppedBy = signalName;
    m_errors << "Stopped by " << signalName << ": no more frames are submitted\n";
}

// The server taking frames is what the wait is for: it lasts as long as frames keep leaving the
// queue, and ends when none has left for the whole patience; then a frame finding the queue full is
// dropped, as on the live road, until the server takes frames again.
void HeadlessSubmission::waitForRoom() {
    while (!m_submitter->hasRoom()) {
        // With 30 s patience and the last answer 12 s ago, the poll lasts at most 18 s. An answer
        // in between moves m_lastProgress in showNews and renews the time.
        const auto sinceProgress = std::chrono::steady_clock::now() - m_lastProgress;
        if (sinceProgress >= m_patience) return;
        if (!waitForChange(
                std::chrono::ceil<std::chrono::milliseconds>(m_patience - sinceProgress)))
            return;
    }
}

bool HeadlessSubmission::waitForChange(std::chrono::milliseconds timeout) {
    // When there are no stop signals the first fd is -1, which poll ignores.
    pollfd watched[2] = {{m_stopSignals != nullptr ? m_stopSignals->fd() : -1, POLLIN, 0},
                         {m_changes.get(), POLLIN, 0}};
    const int pollTimeout =
        pollTimeoutMs(m_ticker, std::chrono::steady_clock::now() +
                                    std::max(timeout, std::chrono::milliseconds{}));
    const int polled = ::poll(watched, 2, pollTimeout);
    // errno is saved at once, before tickIfDue can change it.
    const int pollError = errno;
    // The ticker's work goes on during long waits for the server.
    tickIfDue(m_ticker);
    // A poll error counts as no signal; the callers' deadlines still end their loops.
    if (polled < 0 && pollError != EINTR) return true;
    if ((watched[0].revents & POLLIN) != 0 && m_stopSignals != nullptr) {
        if (std::optional<std::string> signalName = m_stopSignals->takeSignalName()) {
            // While draining, a signal only ends the wait, because no more frames will be offered
            // anyway.
            if (m_isDraining)
                m_errors << "Stopped waiting by " << *signalName << '\n';
            else
                stopOffering(*signalName);
            return false;
        }
    }
    if ((watched[1].revents & POLLIN) != 0) showNews();
    return true;
}

void HeadlessSubmission::showNews() {
    if (!m_submitter) return;
    std::uint64_t changes = 0;
    // Read until the non-blocking read fails, which empties the counter.
    while (::read(m_changes.get(), &changes, sizeof changes) > 0) {
    }
    for (const std::string& report : m_submitter->takeReports())
        m_errors << DecodeMessagePrefix << "SiDS " << report << '\n';
    const uplink::SidsCounts counts = m_submitter->counts();
    // Refused frames count as progress too, because the server answered them.
    if (counts.sent + counts.refused > m_framesAnswered) {
        m_framesAnswered = counts.sent + counts.refused;
        m_lastProgress = std::chrono::steady_clock::now();
    }
}

uplink::SidsCounts HeadlessSubmission::counts() const {
    return m_submitter ? m_submitter->counts() : uplink::SidsCounts{};
}

bool HeadlessSubmission::finish() {
    // With 2 frames lacking UTC and 3 after a stop, this reads "Not submitted: 5 (...2, after a
    // stop 3)".
    const std::string notSubmitted =
        "Not submitted: " + std::to_string(m_tap.framesWithoutUtc() + m_framesAfterStop) +
        " (no UTC time of reception " + std::to_string(m_tap.framesWithoutUtc()) +
        ", after a stop " + std::to_string(m_framesAfterStop) + ")\n";
    if (m_isDryRun) {
        m_out.flush();
        m_errors << "Frames shown, not submitted: " << m_framesShown << '\n' << notSubmitted;
        // A dry run always succeeds.
        return true;
    }
    if (!m_submitter) return false;

    if (const std::uint64_t queued = m_submitter->counts().queued; queued > 0) {
        m_errors << "Submitting " << framesText(queued) << " still queued, for at most "
                 << std::chrono::ceil<std::chrono::seconds>(m_patience).count()
                 << " s; SIGINT or SIGTERM ends the wait" << std::endl;
        // Frames waiting out a backoff are tried at once, within the drain.
        m_submitter->retryNow();
        m_isDraining = true;
        // Unlike waitForRoom, this deadline is fixed: progress does not extend it.
        const auto deadline = std::chrono::steady_clock::now() + m_patience;
        while (m_submitter->counts().queued > 0) {
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (remaining.count() <= 0 || !waitForChange(remaining)) break;
        }
    }
    // The reason is read before stop() and is added to the abandoned line only when it is not
    // empty.
    const std::string reason = m_submitter->waitingReason();
    m_submitter->stop();
    // After stop, this collects the final reports and counts.
    showNews();

    const uplink::SidsCounts counts = m_submitter->counts();
    if (counts.abandoned > 0)
        m_errors << DecodeMessagePrefix << framesText(counts.abandoned) << " could not be submitted"
                 << (reason.empty() ? std::string() : ": " + reason) << '\n';
    m_errors << "Frames submitted: " << counts.sent << '\n'
             << "Submission failed: " << counts.failed() << " (refused by the server "
             << counts.refused << ", queue full " << counts.queueFull << ", not sent in time "
             << counts.abandoned << ")\n"
             << notSubmitted;
    // Frames without a UTC time do not make the run fail; failed frames or frames offered after a
    // stop do.
    return counts.failed() == 0 && m_framesAfterStop == 0;
}

} // namespace takahe::app
