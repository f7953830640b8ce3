// Builders for the byte strings that the acquisition tests feed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::acquisition::test {

using Bytes = std::vector<std::uint8_t>;

// An AX.25 frame of ax25Length bytes (FrameBuffer indexes 1..ax25Length) whose FrameType
// byte is typeByte. The other bytes never hold FEND or FESC and differ from their neighbours.
inline Bytes ax25Frame(std::uint8_t typeByte, std::size_t ax25Length, std::uint8_t seed = 0) {
    Bytes frame(ax25Length);
    for (std::size_t k = 0; k < ax25Length; ++k)
        frame[k] = static_cast<std::uint8_t>(0x10 + (k * 7 + seed) % 0x40);
    if (ax25Length >= 24) frame[23] = typeByte;
    return frame;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// KISS escaping, the inverse of what the receiver undoes.
inline Bytes kissEscape(std::span<const std::uint8_t> bytes) {
    Bytes escaped;
    for (const std::uint8_t b : bytes) {
        if (b == 0xC0) {
            escaped.insert(escaped.end(), {0xDB, 0xDC});
        } else if (b == 0xDB) {
            escaped.insert(escaped.end(), {0xDB, 0xDD});
        } else {
            escaped.push_back(b);
        }
    }
    return escaped;
}

// FEND, command byte, escaped AX.25 bytes, FEND: one frame as a KISS server sends it.
inline Bytes kissFrame(std::uint8_t command, std::span<const std::uint8_t> ax25) {
    return concat({{0xC0, command}, kissEscape(ax25), {0xC0}});
}

inline std::string hexText(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += Digits[b >> 4];
        text += Digits[b & 0x0F];
    }
    return text;
}

} // namespace takahe::acquisition::test
