// The one loop that reads a file: block by block into a callback, or whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>
#include <vector>

namespace takahe::system {

inline constexpr std::size_t ReadBlockBytes = 64 * 1024;

// Hands the file's bytes to onBlock in blocks of at most blockBytes (1 to ReadBlockBytes), in
// order; the span is valid only during the call. The error says why the file could not be opened or
// read to its end; the blocks before a read error have been handed on.
[[nodiscard]] std::error_code
readFileInBlocks(const std::filesystem::path& path,
                 const std::function<void(std::span<const std::uint8_t>)>& onBlock,
                 std::size_t blockBytes = ReadBlockBytes);

struct FileBytes {
    std::vector<std::uint8_t> bytes; // empty when the file could not be read
    std::error_code error;
};
[[nodiscard]] FileBytes readWholeFile(const std::filesystem::path& path);

} // namespace takahe::system
