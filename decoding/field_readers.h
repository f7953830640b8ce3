// Big-endian field readers over the FrameBuffer.
#pragma once

#include "decoding/frame_buffer.h"

#include <cstdint>
#include <span>

namespace takahe::decoding {

enum class Reader : std::uint8_t { U8, U16BE, S16BE, U24BE, U32BE };

[[nodiscard]] constexpr std::size_t readerWidth(Reader reader) noexcept {
    switch (reader) {
    case Reader::U8:
        return 1;
    case Reader::U16BE:
    case Reader::S16BE:
        return 2;
    case Reader::U24BE:
        return 3;
    case Reader::U32BE:
        return 4;
    }
    return 0;
}

// The readers take a field index whose bytes lie inside the FrameBuffer (the layouts are
// checked at compile time for that).
[[nodiscard]] double readU8(const FrameBuffer& fb, std::size_t index) noexcept;
[[nodiscard]] double readU16BE(const FrameBuffer& fb, std::size_t index) noexcept;
[[nodiscard]] double readS16BE(const FrameBuffer& fb, std::size_t index) noexcept;
[[nodiscard]] double readU24BE(const FrameBuffer& fb, std::size_t index) noexcept;
[[nodiscard]] double readU32BE(const FrameBuffer& fb, std::size_t index) noexcept;

[[nodiscard]] double readField(Reader reader, const FrameBuffer& fb, std::size_t index) noexcept;

} // namespace takahe::decoding
