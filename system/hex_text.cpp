/*
 * Converts bytes to upper-case hex and hex pairs back to bytes, growing the target once and then
 * writing through a pointer instead of appending per character.
 */
#include "system/hex_text.h"

namespace takahe::system {
namespace {
constexpr char HexDigits[] = "0123456789ABCDEF";
}

void appendHex(std::string& text, std::span<const std::uint8_t> bytes) {
    const std::size_t start = text.size();
    text.resize(start + 2 * bytes.size());
    char* out = text.data() + start;
    for (const std::uint8_t byte : bytes) {
        *out++ = HexDigits[byte >> 4U];
        *out++ = HexDigits[byte & 0x0FU];
    }
}

bool appendHexPairs(std::span<const std::uint8_t> hex, std::vector<std::uint8_t>& bytes) {
    // An odd last character is ignored: five characters give two bytes.
    const std::size_t pairs = hex.size() / 2;
    const std::size_t filled = bytes.size();
    bytes.resize(filled + pairs);
    std::uint8_t* out = bytes.data() + filled;
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        // HexDigitValues has 256 entries, so any input byte is a valid index.
        const std::uint8_t high = HexDigitValues[hex[2 * pair]];
        const std::uint8_t low = HexDigitValues[hex[2 * pair + 1]];
        if ((high | low) > 0x0F) return false; // either is NotHexDigit
        *out++ = static_cast<std::uint8_t>(high << 4U | low);
    }
    return true;
}

std::string hexText(std::span<const std::uint8_t> bytes) {
    std::string text;
    appendHex(text, bytes);
    return text;
}

} // namespace takahe::system
