// Bytes as hexadecimal text and back: the debug log, SiDS forms and the sample exports write
// it, SatNOGS exports and SatNOGS DB answers are read from it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace takahe::system {

// The value of a hex digit (either case), or NotHexDigit.
inline constexpr std::uint8_t NotHexDigit = 0xFF;
inline constexpr std::array<std::uint8_t, 256> HexDigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(NotHexDigit);
    for (unsigned digit = 0; digit < 10; ++digit)
        values['0' + digit] = static_cast<std::uint8_t>(digit);
    for (unsigned letter = 0; letter < 6; ++letter) {
        values['A' + letter] = static_cast<std::uint8_t>(10 + letter);
        values['a' + letter] = static_cast<std::uint8_t>(10 + letter);
    }
    return values;
}();

// Appends the byte of each pair of hex digits in hex (an even count of characters). False at
// the first pair with a character that is no hex digit; bytes then holds what came before it
// and may hold more, to be dropped.
[[nodiscard]] bool appendHexPairs(std::span<const std::uint8_t> hex,
                                  std::vector<std::uint8_t>& bytes);

// Appends two upper-case digits a byte (0 -> "00", 171 -> "AB"), no separator.
void appendHex(std::string& text, std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string hexText(std::span<const std::uint8_t> bytes);

} // namespace takahe::system
