// Fixed arrays: appending reuses a slot, so the only allocation is a longer timestamp text.
#include "decoding/telemetry_history.h"

#include "decoding/frame_type_table.h"

namespace takahe::decoding {

// Every slot is allocated here. The vectors never grow afterwards, so pointers handed out by
// appendRecord and find stay valid for the history's lifetime.
TelemetryHistory::TelemetryHistory(Retention retention) : m_retention(retention) {
    const std::size_t slots = retention == Retention::LatestOnly ? 1 : HistoryCapacity;
    for (auto& records : m_records) records.resize(slots);
}

void TelemetryHistory::clearHistory() noexcept {
    m_counts.fill(0);
}

// With LatestOnly the count drops to 0 before each append, so slot 0 is reused and the cap is
// never reached. With FirstThousand the 1001st frame of a type returns nullptr and leaves the
// count at 1000. Only the timestamp is reset: values keep their earlier contents until the decoder
// overwrites them.
TelemetryRecord* TelemetryHistory::appendRecord(FrameType type, std::string_view rxTimestamp) {
    std::size_t& count = m_counts[frameTypeSlot(type)];
    if (m_retention == Retention::LatestOnly) count = 0;
    if (count >= HistoryCapacity) return nullptr;
    ++count;
    TelemetryRecord& record = m_records[frameTypeSlot(type)][count - 1];
    record.rxTimestamp.assign(rxTimestamp);
    return &record;
}

std::size_t TelemetryHistory::count(FrameType type) const noexcept {
    return m_counts[frameTypeSlot(type)];
}

// Bounded by the allocated slots, not by the count. With LatestOnly only n = 1 is found.
const TelemetryRecord* TelemetryHistory::find(FrameType type, long long n) const noexcept {
    const std::vector<TelemetryRecord>& records = m_records[frameTypeSlot(type)];
    if (n < 1 || n > static_cast<long long>(records.size())) return nullptr;
    return &records[static_cast<std::size_t>(n - 1)];
}

} // namespace takahe::decoding
