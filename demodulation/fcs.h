// The AX.25 frame check sequence: CRC-16 CCITT as HDLC sends it (register preset to ones, the
// reflected polynomial 0x8408 because bytes go out least significant bit first, the result
// inverted and sent low byte first).
#pragma once

#include <cstdint>
#include <span>

namespace takahe::demodulation {

[[nodiscard]] std::uint16_t ax25Fcs(std::span<const std::uint8_t> bytes) noexcept;

// True when the last two bytes are the FCS of the bytes before them.
[[nodiscard]] bool hasGoodFcs(std::span<const std::uint8_t> frameWithFcs) noexcept;

} // namespace takahe::demodulation
