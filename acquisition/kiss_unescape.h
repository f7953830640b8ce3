// KISS escaping both ways (FESC TFEND <-> FEND, FESC TFESC <-> FESC).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace takahe::acquisition {

inline constexpr std::uint8_t Fend = 0xC0;
inline constexpr std::uint8_t Fesc = 0xDB;
inline constexpr std::uint8_t Tfend = 0xDC;
inline constexpr std::uint8_t Tfesc = 0xDD;

// Two passes, FEND pairs first: DB DD DC gives DB DC, and an FESC before any other byte stays.
[[nodiscard]] std::vector<std::uint8_t> kissUnescape(std::span<const std::uint8_t> bytes);
// The same into a caller's buffer, which is cleared first (no allocation once it is large).
void kissUnescapeInto(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

// Appends FEND, the frame with every FEND and FESC escaped, FEND: one frame as KISS carries it.
void appendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame);

} // namespace takahe::acquisition
