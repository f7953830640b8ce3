// What the live benchmarks share: letting events run until something happened, and a 1 ms timer
// that measures how long the event loop was kept from running.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>

namespace takahe::bench {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// Lets events run until done() holds; false when it did not within limitMs. Some timer must be
// running, or a wait for events could outlast the limit.
inline bool runEventsUntil(const std::function<bool()>& done, qint64 limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A 1 ms timer that records the longest gap between its ticks.
class StallProbe {
public:
    StallProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            m_longestGapMs = std::max(m_longestGapMs, Milliseconds(now - m_lastTick).count());
            m_lastTick = now;
        });
    }
    void start() {
        m_lastTick = Clock::now();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    [[nodiscard]] double longestGapMs() const noexcept { return m_longestGapMs; }

private:
    QTimer m_timer;
    Clock::time_point m_lastTick = Clock::now();
    double m_longestGapMs = 0;
};

} // namespace takahe::bench
