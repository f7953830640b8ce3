// The four telemetry frame types, each named by its byte at FrameBuffer[24]; what else a type
// brings (name, history slot, CSV file, channels, layout) stands in its row of FrameTypeTable.
#pragma once

#include <cstdint>

namespace takahe::decoding {

enum class FrameType : std::uint8_t { Obc = 1, Eps = 2, Adb = 3, Comms = 4 };

inline constexpr std::size_t FrameTypeCount = 4;

} // namespace takahe::decoding
