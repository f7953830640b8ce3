// Work a waiting loop does at times of its own: an unattended station's status lines, the
// service manager's keep-alives and the attempts to open an archive that would not open. Every wait
// of the live road, and of the SiDS drain at its end, ends by the ticker's due time at the latest
// and then calls tick(). Times are steady: a wall clock stepped by NTP neither delays a keep-alive
// nor brings a status line early.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace takahe::app {

class LoopTicker {
public:
    virtual ~LoopTicker() = default;
    [[nodiscard]] virtual std::chrono::steady_clock::time_point due() const = 0;
    // Called once due() has passed; moves due() on.
    virtual void tick() = 0;
};

// The timeout for poll() until the earlier of deadline and the ticker's due time, rounded up so
// that the wait does not end just before it; -1 (no timeout) when there is neither.
[[nodiscard]] inline int
pollTimeoutMs(const LoopTicker* ticker,
              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    if (ticker != nullptr) deadline = std::min(deadline.value_or(ticker->due()), ticker->due());
    if (!deadline) return -1;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 1 << 30));
}

inline void tickIfDue(LoopTicker* ticker) {
    if (ticker != nullptr && std::chrono::steady_clock::now() >= ticker->due()) ticker->tick();
}

// Several tickers as one: due when the first of them is, each ticked when its own time comes.
class LoopTickers final : public LoopTicker {
public:
    void add(LoopTicker& ticker) { m_tickers.push_back(&ticker); }
    [[nodiscard]] bool isEmpty() const noexcept { return m_tickers.empty(); }
    // This group, or null when it has none, as the loops take it.
    [[nodiscard]] LoopTicker* orNull() noexcept { return isEmpty() ? nullptr : this; }

    [[nodiscard]] std::chrono::steady_clock::time_point due() const override {
        auto earliest = std::chrono::steady_clock::time_point::max();
        for (const LoopTicker* ticker : m_tickers) earliest = std::min(earliest, ticker->due());
        return earliest;
    }
    void tick() override {
        for (LoopTicker* ticker : m_tickers) tickIfDue(ticker);
    }

private:
    std::vector<LoopTicker*> m_tickers;
};

} // namespace takahe::app
