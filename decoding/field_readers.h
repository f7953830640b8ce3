// Big-endian field readers over the FrameBuffer, built on AssembleInteger.
#pragma once

#include "context/frame_buffer.h"

#include <cstdint>
#include <span>

namespace takahe::decoding {

class TelemetrySink;

enum class Reader : std::uint8_t { U8, U16BE, S16BE, U24BE, U32BE };

[[nodiscard]] constexpr std::size_t readerWidth(Reader reader) noexcept {
    switch (reader) {
    case Reader::U8: return 1;
    case Reader::U16BE:
    case Reader::S16BE: return 2;
    case Reader::U24BE: return 3;
    case Reader::U32BE: return 4;
    }
    return 0;
}

// bytes holds elements 1..n as bytes[0..n-1], least significant first; first and last are
// 1-based, and a last at or below 0 stands for n. Only the element at last may carry a sign.
// A reversed or negative range reports "Start record can not be greater then End record...!"
// through the sink and yields -1; a range outside the sequence yields 0 silently.
[[nodiscard]] double assembleInteger(std::span<const std::uint8_t> bytes, int first, int last,
                                     bool isUnsigned, TelemetrySink& sink);

// The readers take a field index whose bytes lie inside the FrameBuffer (the layouts are
// checked at compile time for that).
[[nodiscard]] double readU8(const context::FrameBuffer& fb, std::size_t index) noexcept;
[[nodiscard]] double readU16BE(const context::FrameBuffer& fb, std::size_t index) noexcept;
[[nodiscard]] double readS16BE(const context::FrameBuffer& fb, std::size_t index) noexcept;
[[nodiscard]] double readU24BE(const context::FrameBuffer& fb, std::size_t index) noexcept;
[[nodiscard]] double readU32BE(const context::FrameBuffer& fb, std::size_t index) noexcept;

[[nodiscard]] double readField(Reader reader, const context::FrameBuffer& fb,
                               std::size_t index) noexcept;

} // namespace takahe::decoding
