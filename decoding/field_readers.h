// Big-endian field readers over the FrameBuffer.
#pragma once

#include "decoding/frame_buffer.h"
#include "system/table_order.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace takahe::decoding {

enum class Reader : std::uint8_t { U8, U16BE, S16BE, U24BE, U32BE };

// What each reader takes from the FrameBuffer and the values it can give: the decoder checks
// its layouts with the widths, the sample encoder clamps to the range.
struct ReaderRow {
    Reader reader;
    std::size_t width; // bytes
    double minimum;
    double maximum;
};

inline constexpr std::array<ReaderRow, 5> ReaderTable{{
    {Reader::U8, 1, 0, 255},
    {Reader::U16BE, 2, 0, 65535},
    {Reader::S16BE, 2, -32768, 32767},
    {Reader::U24BE, 3, 0, 16777215},
    {Reader::U32BE, 4, 0, 4294967295.0},
}};

static_assert(system::isInKeyOrder(ReaderTable, &ReaderRow::reader),
              "row i of the reader table must describe reader i");

[[nodiscard]] constexpr const ReaderRow& readerRow(Reader reader) noexcept {
    return ReaderTable[static_cast<std::size_t>(reader)];
}

[[nodiscard]] constexpr std::size_t readerWidth(Reader reader) noexcept {
    return readerRow(reader).width;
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
