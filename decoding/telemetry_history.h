// Decoded frames per type, records 1..1000, allocated once for the whole run.
#pragma once

#include "decoding/channel_table.h"
#include "decoding/frame_type.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::decoding {

inline constexpr std::size_t HistoryCapacity = 1000;

struct TelemetryRecord {
    std::array<double, ChannelCount> values{};
    std::string rxTimestamp; // bytes as the timestamp frame carried them
};

enum class Retention : std::uint8_t {
    // The window: the first HistoryCapacity records of a type since the last clear; further
    // frames of that type are refused.
    FirstThousand,
    // A decoder that writes every record out as soon as it is filled: one slot per type, reused
    // by every frame, so no cap ever refuses one.
    LatestOnly,
};

class TelemetryHistory {
public:
    explicit TelemetryHistory(Retention retention = Retention::FirstThousand);

    // Resets the four counts; the records keep their old contents until appended again.
    void clearHistory() noexcept;

    // Starts record count+1 of the type with the given timestamp and returns it for the decoder
    // to fill, or nullptr when the history is full (nothing changes then).
    [[nodiscard]] TelemetryRecord* appendRecord(FrameType type, std::string_view rxTimestamp);

    [[nodiscard]] std::size_t count(FrameType type) const noexcept;

    // Record n (1..HistoryCapacity) of a type, whether or not n lies within the count;
    // nullptr outside the slots the history keeps.
    [[nodiscard]] const TelemetryRecord* find(FrameType type, long long n) const noexcept;

private:
    Retention m_retention;
    std::array<std::vector<TelemetryRecord>, 4> m_records;
    std::array<std::size_t, 4> m_counts{};
};

} // namespace takahe::decoding
