// The first body stays in the queue while it is on its way, so the count of queued bodies
// includes it and a body that must be retried keeps its place.
#include "uplink/sids_delivery.h"

#include <algorithm>
#include <utility>

namespace takahe::uplink {
namespace {

// Enough for a status line's reason and the first line of an error page.
constexpr std::size_t KeptAnswerBytes = 4096;

// Servers that ask for patience say so with these; every other 4xx is about the frame itself.
bool isWorthRetrying(long status) {
    return status == 408 || status == 425 || status == 429 || status >= 500;
}

bool isSuccess(long status) {
    return status >= 200 && status < 300;
}

} // namespace

SidsDelivery::SidsDelivery(std::string url, const SidsLimits& limits)
    : m_url(std::move(url)), m_queueCapacity(limits.queueCapacity),
      m_backoff(limits.firstRetryWait, limits.longestRetryWait) {}

bool SidsDelivery::offer(std::string formBody) {
    if (m_isStopped) {
        ++m_counts.abandoned;
        return false;
    }
    if (m_queue.size() >= m_queueCapacity) {
        ++m_counts.queueFull;
        return false;
    }
    m_queue.push_back(std::move(formBody));
    return true;
}

bool SidsDelivery::hasRoom() const noexcept {
    return !m_isStopped && m_queue.size() < m_queueCapacity;
}

NextDelivery SidsDelivery::next(SteadyTime now) const noexcept {
    if (m_isStopped) return {DeliveryStep::Stopped, {}};
    if (m_queue.empty()) return {DeliveryStep::WaitForFrames, {}};
    if (m_retryAt && *m_retryAt > now) return {DeliveryStep::WaitForRetry, *m_retryAt};
    return {DeliveryStep::SendHead, {}};
}

HttpRequest SidsDelivery::headRequest() const {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = m_url;
    request.headerLines = {"Content-Type: application/x-www-form-urlencoded"};
    request.body = m_queue.empty() ? std::string() : m_queue.front();
    request.isRedirectFollowed = true;
    request.mostBodyBytes = KeptAnswerBytes;
    return request;
}

void SidsDelivery::answered(const HttpResponse& response, SteadyTime now) {
    if (m_isStopped || m_queue.empty() || response.outcome == HttpOutcome::Stopped) return;

    const bool isAnswered = response.outcome == HttpOutcome::Answered;
    if (isAnswered && !isWorthRetrying(response.status)) {
        if (isSuccess(response.status)) {
            ++m_counts.sent;
        } else {
            ++m_counts.refused;
            const std::string line = printableLine(response.body);
            report(line.empty() ? response.statusText : response.statusText + ": " + line);
        }
        m_queue.pop_front();
        m_waitingReason.clear();
        m_retryAt.reset();
        m_backoff.reset();
        return;
    }

    m_waitingReason = isAnswered ? response.statusText : response.failure;
    // The backoff moves on also when the server names its wait: a later failure without advice
    // waits as long as after any other failure.
    std::chrono::milliseconds wait = m_backoff.next();
    if (isAnswered && response.retryAfter) wait = *response.retryAfter;
    m_retryAt = now + std::min(wait, m_backoff.longest());
}

void SidsDelivery::retryNow() noexcept {
    m_retryAt.reset();
}

void SidsDelivery::stop() {
    if (m_isStopped) return;
    m_isStopped = true;
    m_counts.abandoned += m_queue.size();
    m_hasAbandonedQueued = !m_queue.empty();
    m_queue.clear();
    m_retryAt.reset();
}

bool SidsDelivery::isDrained() const noexcept {
    return m_queue.empty() && !m_hasAbandonedQueued;
}

SidsCounts SidsDelivery::counts() const noexcept {
    SidsCounts counts = m_counts;
    counts.queued = m_queue.size();
    return counts;
}

std::vector<std::string> SidsDelivery::takeReports() {
    return std::exchange(m_reports, {});
}

void SidsDelivery::report(const std::string& refusal) {
    if (m_refusalsReported.size() >= MostRefusalReports) return;
    if (m_refusalsReported.insert(refusal).second)
        m_reports.push_back("server refused a frame: " + refusal);
}

} // namespace takahe::uplink
