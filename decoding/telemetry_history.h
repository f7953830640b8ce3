// Decoded frames per type, records 1..1000, allocated once for the whole run.
#pragma once

#include "decoding/channel_table.h"
#include "decoding/frame_type.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::decoding {

inline constexpr std::size_t HistoryCapacity = 1000;

struct TelemetryRecord {
    std::array<double, ChannelCount> values{};
    std::string rxTimestamp; // bytes as the timestamp frame carried them
};

class TelemetryHistory {
public:
    TelemetryHistory();

    // Resets the four counts; the records keep their old contents until appended again.
    void clearHistory() noexcept;

    // Starts record count+1 of the type with the given timestamp and returns its number, or
    // nullopt when the history already holds HistoryCapacity records (nothing changes then).
    [[nodiscard]] std::optional<std::size_t> appendRecord(FrameType type,
                                                          std::string_view rxTimestamp);

    [[nodiscard]] std::size_t count(FrameType type) const noexcept;

    // Record n (1..HistoryCapacity) of a type, whether or not n lies within the count;
    // nullptr outside 1..HistoryCapacity.
    [[nodiscard]] const TelemetryRecord* find(FrameType type, long long n) const noexcept;
    [[nodiscard]] TelemetryRecord* find(FrameType type, long long n) noexcept;

private:
    std::array<std::vector<TelemetryRecord>, 4> m_records;
    std::array<std::size_t, 4> m_counts{};
};

} // namespace takahe::decoding
