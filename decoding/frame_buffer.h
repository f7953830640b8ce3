// The frame being decoded: index 0 the KISS command byte, index k the k-th AX.25 byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace takahe::decoding {

inline constexpr std::size_t FrameBufferSize = 256;
using FrameBuffer = std::array<std::uint8_t, FrameBufferSize>;

// FrameBuffer index of the FrameType byte.
inline constexpr std::size_t FrameTypeIndex = 24;

} // namespace takahe::decoding
