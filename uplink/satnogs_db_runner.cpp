// The runner owns no thread: the window runs it on a worker of its own, the command line on
// its main thread, and either stops it with stop().
#include "uplink/satnogs_db_runner.h"

#include "uplink/curl_transport.h"

#include <utility>

namespace takahe::uplink {

// When no transport is given, a CurlTransport is made with the limits' connect and request
// timeouts.
SatnogsDbRunner::SatnogsDbRunner(SatnogsDbLimits limits, std::unique_ptr<HttpTransport> transport)
    : m_limits(limits),
      m_transport(transport ? std::move(transport)
                            : std::make_unique<CurlTransport>(
                                  TransferTimeouts{limits.connectTimeout, limits.requestTimeout})) {
}

SatnogsDbFetchResult SatnogsDbRunner::run(const SatnogsDbSettings& settings,
                                          const SatnogsDbSpan& span, SatnogsDbReceiver& receiver) {
    SatnogsDbFetch fetch(settings, span, m_limits);
    // Only a failed end carries the failure text; progress is given for every end.
    const auto ended = [&fetch](FetchEnd end) {
        return SatnogsDbFetchResult{end, end == FetchEnd::Failed ? fetch.failure() : std::string(),
                                    fetch.progress()};
    };
    for (;;) {
        // A stop is seen before each step, including between pages.
        if (isStopped()) return ended(FetchEnd::Stopped);
        const SteadyTime now = std::chrono::steady_clock::now();
        const NextFetch next = fetch.next(now);
        switch (next.step) {
        case FetchStep::Complete:
            return ended(FetchEnd::Complete);
        case FetchStep::Failed:
            return ended(FetchEnd::Failed);
        case FetchStep::Wait:
            // The receiver gets the remaining time rounded up to whole milliseconds, so 1500.2 ms
            // is shown as 1501 ms.
            receiver.waiting(std::chrono::ceil<std::chrono::milliseconds>(next.retryAt - now),
                             fetch.waitingReason());
            if (!waitUntil(next.retryAt)) return ended(FetchEnd::Stopped);
            continue;
        case FetchStep::Request:
            break;
        }
        // The URL is copied before answered(), which may move the fetch on to the next link, so
        // the receiver is told the URL the page came from.
        const std::string pageUrl = fetch.pageUrl();
        const HttpResponse response = m_transport->perform(fetch.request());
        // A stop during perform() discards whatever answer arrived.
        if (response.outcome == HttpOutcome::Stopped || isStopped())
            return ended(FetchEnd::Stopped);
        // The time is taken afresh, so a retry wait counts from when the answer came, not from
        // when it was asked for.
        if (const std::optional<SatnogsDbPage> page =
                fetch.answered(response, std::chrono::steady_clock::now()))
            receiver.page(pageUrl, *page, fetch.progress());
    }
}

void SatnogsDbRunner::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_isStopped = true;
    }
    // Called outside the lock so that a perform() in progress is interrupted; notify_all then
    // wakes any waitUntil.
    m_transport->stop();
    m_stopAsked.notify_all();
}

bool SatnogsDbRunner::isStopped() const {
    const std::lock_guard lock(m_mutex);
    return m_isStopped;
}

bool SatnogsDbRunner::waitUntil(SteadyTime until) {
    std::unique_lock lock(m_mutex);
    // wait_until with a predicate returns true when stopped, so this is true only when the time
    // passed without a stop.
    return !m_stopAsked.wait_until(lock, until, [this] { return m_isStopped; });
}

} // namespace takahe::uplink
