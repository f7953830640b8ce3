// Whether bytes that passed the FCS look like an AX.25 frame at all: the last defence against
// noise that happens to pass a 16-bit check, and the one that makes repair safe.
#pragma once

#include <cstdint>
#include <span>

namespace takahe::demodulation {

enum class HeaderCheck : std::uint8_t {
    AddressField, // the addresses are well formed (enough for a frame that passed as received)
    UiFrame,      // and the frame is a UI frame without layer 3 (asked of a repaired frame)
};

[[nodiscard]] bool isPlausibleAx25(std::span<const std::uint8_t> frame, HeaderCheck check) noexcept;

} // namespace takahe::demodulation
