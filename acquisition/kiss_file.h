// The file road: a whole KISS file cut at FENDs; what stands before the first and after the
// last FEND is no frame.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace takahe::acquisition {

class FrameHandler;

// Calls onPart for every non-empty part between two FENDs, in file order. Parts are views
// into bytes, never copies.
void forEachKissFilePart(std::span<const std::uint8_t> bytes,
                         const std::function<void(std::span<const std::uint8_t>)>& onPart);

// Hands every part to handleFileFrame.
void importKissBytes(std::span<const std::uint8_t> bytes, FrameHandler& handler);

} // namespace takahe::acquisition
