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

std::string hexText(std::span<const std::uint8_t> bytes) {
    std::string text;
    appendHex(text, bytes);
    return text;
}

} // namespace takahe::system
