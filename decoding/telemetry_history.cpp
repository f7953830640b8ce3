// Fixed arrays: appending reuses a slot, so the only allocation is a longer timestamp text.
#include "decoding/telemetry_history.h"

namespace takahe::decoding {

TelemetryHistory::TelemetryHistory() {
    for (auto& records : m_records) records.resize(HistoryCapacity);
}

void TelemetryHistory::clearHistory() noexcept {
    m_counts.fill(0);
}

std::optional<std::size_t> TelemetryHistory::appendRecord(FrameType type,
                                                          std::string_view rxTimestamp) {
    std::size_t& count = m_counts[frameTypeSlot(type)];
    if (count >= HistoryCapacity) return std::nullopt;
    ++count;
    m_records[frameTypeSlot(type)][count - 1].rxTimestamp.assign(rxTimestamp);
    return count;
}

std::size_t TelemetryHistory::count(FrameType type) const noexcept {
    return m_counts[frameTypeSlot(type)];
}

const TelemetryRecord* TelemetryHistory::find(FrameType type, long long n) const noexcept {
    if (n < 1 || n > static_cast<long long>(HistoryCapacity)) return nullptr;
    return &m_records[frameTypeSlot(type)][static_cast<std::size_t>(n - 1)];
}

TelemetryRecord* TelemetryHistory::find(FrameType type, long long n) noexcept {
    const auto& self = *this;
    return const_cast<TelemetryRecord*>(self.find(type, n));
}

} // namespace takahe::decoding
