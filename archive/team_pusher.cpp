// The pusher keeps its connections between ticks and drops them on any failure: a broken
// connection or a server that restarted is met afresh on the next attempt.
#include "archive/team_pusher.h"

#include <algorithm>
#include <utility>

namespace takahe::archive {

TeamPusher::TeamPusher(TeamPusherSettings settings) : m_settings(std::move(settings)) {
    if (m_settings.batchesPerTick == 0) m_settings.batchesPerTick = 1;
}

void TeamPusher::failed(std::int64_t nowMs, std::string message) {
    m_push.reset();
    m_failure = std::move(message);
    m_retryWaitMs = m_backoff.next().count();
    m_dueMs = nowMs + m_retryWaitMs;
}

void TeamPusher::tick(std::int64_t nowMs) {
    if (nowMs < m_dueMs) return;
    if (!m_push) {
        auto opened = TeamPush::open(
            m_settings.archivePath, m_settings.teamConnection,
            {.station = m_settings.station, .mostBatches = m_settings.batchesPerTick});
        if (!opened) return failed(nowMs, opened.error().message);
        m_push.emplace(std::move(opened).value());
    }
    const auto waiting = m_push->framesWaiting();
    if (!waiting) return failed(nowMs, waiting.error().message);
    m_waiting = waiting.value();
    // A push also sends later receptions of frames pushed before, so it runs even when no new
    // frame waits; with nothing to send it costs a few reads.
    const auto pushed = m_push->push();
    if (!pushed) return failed(nowMs, pushed.error().message);
    m_pushed += pushed.value();
    m_backoff.reset();
    m_failure.clear();
    const auto left = m_push->framesWaiting();
    if (!left) return failed(nowMs, left.error().message);
    m_waiting = left.value();
    m_dueMs = m_waiting.value() > 0 ? nowMs : nowMs + m_settings.checkEvery.count();
}

std::string TeamPusher::statusText() const {
    const std::string waiting =
        m_waiting ? std::to_string(*m_waiting) + " frame(s) waiting for the team archive"
                  : std::string("frames not yet compared with the team archive");
    if (!m_failure.empty())
        return m_failure + "; " + waiting + ", tried again " +
               std::to_string(m_retryWaitMs / 1000) + " s after the failure";
    if (!m_waiting) return "Team archive: " + waiting;
    if (*m_waiting > 0) return waiting;
    return "Team archive up to date: " + std::to_string(m_pushed.framesSent) +
           " frame(s) pushed, " + std::to_string(m_pushed.framesNew) + " new to the team";
}

} // namespace takahe::archive
