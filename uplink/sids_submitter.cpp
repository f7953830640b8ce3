// The worker holds the lock except while a request is on its way, so submitting, counting and
// draining never wait on the network; the delivery decides everything else.
#include "uplink/sids_submitter.h"

#include "uplink/curl_transport.h"

#include <csignal>
#include <pthread.h>
#include <utility>

namespace takahe::uplink {
namespace {

// The worker is started with every signal blocked, so a SIGINT meant for the thread that waits
// for it on a signalfd cannot land in the worker and end the program.
class SignalsBlockedWhileAlive {
public:
    // The old mask is saved so the destructor can restore it. A thread created while this guard
    // lives inherits the all-blocked mask.
    SignalsBlockedWhileAlive() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &m_previous);
    }
    ~SignalsBlockedWhileAlive() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsBlockedWhileAlive(const SignalsBlockedWhileAlive&) = delete;
    SignalsBlockedWhileAlive& operator=(const SignalsBlockedWhileAlive&) = delete;

private:
    sigset_t m_previous{};
};

// A transport that is passed in is used as it is. Otherwise a CurlTransport with the limits'
// connect and request timeouts is built.
std::unique_ptr<HttpTransport> transportOrCurl(std::unique_ptr<HttpTransport> transport,
                                               const SidsLimits& limits) {
    if (transport) return transport;
    return std::make_unique<CurlTransport>(
        TransferTimeouts{limits.connectTimeout, limits.requestTimeout});
}

} // namespace

SidsSubmitter::SidsSubmitter(std::string url, SidsLimits limits, ChangeHandler onChange,
                             std::unique_ptr<HttpTransport> transport)
    : m_onChange(std::move(onChange)), m_transport(transportOrCurl(std::move(transport), limits)),
      m_delivery(std::move(url), limits) {
    // The guard spans only the worker's creation, so the worker keeps every signal blocked while
    // the constructing thread gets its own mask back.
    const SignalsBlockedWhileAlive blocked;
    m_worker = std::thread([this] { run(); });
}

SidsSubmitter::~SidsSubmitter() {
    stop();
}

bool SidsSubmitter::submit(std::string formBody) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_delivery.offer(std::move(formBody))) return false;
    }
    // The notify comes after the lock is released, so the woken worker does not at once block on
    // the mutex. A refused body wakes nobody.
    m_wake.notify_one();
    return true;
}

bool SidsSubmitter::hasRoom() const {
    const std::lock_guard lock(m_mutex);
    return m_delivery.hasRoom();
}

void SidsSubmitter::retryNow() {
    {
        const std::lock_guard lock(m_mutex);
        m_delivery.retryNow();
    }
    m_wake.notify_one();
}

bool SidsSubmitter::drain(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    // The predicate is checked again on each notify of m_changed. The result comes from isDrained,
    // so a timeout with bodies still queued, or a stop that abandoned some, gives false.
    m_changed.wait_until(lock, deadline, [this] {
        return m_delivery.counts().queued == 0 || m_delivery.isStopped();
    });
    return m_delivery.isDrained();
}

void SidsSubmitter::stop() {
    {
        const std::lock_guard lock(m_mutex);
        // Only the first stop goes past this point and joins. A later call returns at once.
        if (m_delivery.isStopped()) return;
        m_delivery.stop();
    }
    // The transport is stopped outside the lock, which aborts a perform() the worker is running
    // without the lock. Both condition variables are then woken so the worker and any drain() see
    // the stop.
    m_transport->stop();
    m_wake.notify_all();
    m_changed.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

SidsCounts SidsSubmitter::counts() const {
    const std::lock_guard lock(m_mutex);
    return m_delivery.counts();
}

std::vector<std::string> SidsSubmitter::takeReports() {
    const std::lock_guard lock(m_mutex);
    return m_delivery.takeReports();
}

std::string SidsSubmitter::waitingReason() const {
    const std::lock_guard lock(m_mutex);
    return m_delivery.waitingReason();
}

void SidsSubmitter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // On each pass the delivery decides at the current time. The waits release the lock, and a
        // spurious wakeup just asks again.
        const NextDelivery next = m_delivery.next(std::chrono::steady_clock::now());
        switch (next.step) {
        case DeliveryStep::Stopped:
            return;
        case DeliveryStep::WaitForFrames:
            m_wake.wait(lock);
            continue;
        case DeliveryStep::WaitForRetry:
            // retryNow() clears the retry time and notifies m_wake, so the next pass returns
            // SendHead.
            m_wake.wait_until(lock, next.retryAt);
            continue;
        case DeliveryStep::SendHead:
            break;
        }
        const HttpRequest request = m_delivery.headRequest();
        // The request is copied under the lock and the body stays queued. While the request is on
        // its way, submit and counts run freely.
        lock.unlock();
        const HttpResponse response = m_transport->perform(request);
        lock.lock();
        // A stop during the transfer ends the loop without answered(), so the stop's count of the
        // body as abandoned stands.
        if (m_delivery.isStopped() || response.outcome == HttpOutcome::Stopped) return;
        m_delivery.answered(response, std::chrono::steady_clock::now());

        // The lock is released before notifying and calling onChange, so onChange may call
        // counts() or takeReports() without deadlocking.
        lock.unlock();
        m_changed.notify_all();
        if (m_onChange) m_onChange();
        lock.lock();
    }
}

} // namespace takahe::uplink
