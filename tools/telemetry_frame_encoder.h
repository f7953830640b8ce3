// The inverse of the decoder, for generated recordings: channel values into telemetry frames,
// and the text timestamp frames that date them.
#pragma once

#include "decoding/channel_table.h"
#include "decoding/frame_type.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace takahe::tools {

using ChannelValues = std::array<double, decoding::ChannelCount>;

struct Ax25Address {
    std::string_view callsign; // up to six characters
    std::uint8_t ssid = 0;     // 0..15
};

// The satellite's downlink: TAKAHE-7 to CQ.
inline constexpr Ax25Address SatelliteAddress{"TAKAHE", 7};
inline constexpr Ax25Address BroadcastAddress{"CQ", 0};

// A data frame as it lies between two FENDs before escaping: KISS command byte 0, the AX.25
// UI frame with its two addresses, then the housekeeping block and the type's own fields,
// each value scaled back and rounded to the field's integer, clamped to the field's range.
// The frame ends with the type's last field.
[[nodiscard]] std::vector<std::uint8_t>
encodeTelemetryFrame(decoding::FrameType type, const ChannelValues& values, std::uint16_t sequence);

// KISS command 9 with "yyyy-MM-dd HH:mm:ss.fff UTC".
[[nodiscard]] std::vector<std::uint8_t> textTimestampFrame(std::uint64_t milliseconds);

} // namespace takahe::tools
