/*
 * Reads a file through stdio in blocks handed to a callback; readWholeFile builds on that by
 * appending every block to one vector.
 */
#include "system/file_reading.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace takahe::system {

std::error_code readFileInBlocks(const std::filesystem::path& path,
                                 const std::function<void(std::span<const std::uint8_t>)>& onBlock,
                                 std::size_t blockBytes) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) return {errno, std::generic_category()};
    // On the stack and of a fixed size: the runtime length is checked against it (fortified
    // fread) should a caller ever ask for more.
    std::array<std::uint8_t, ReadBlockBytes> block;
    // A blockBytes of 0 becomes 1 and anything above ReadBlockBytes is cut to it, so asking for
    // 100000 reads 65536 bytes at a time.
    const std::size_t wanted = std::clamp<std::size_t>(blockBytes, 1, block.size());
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, wanted, file.get())) > 0)
        onBlock(std::span<const std::uint8_t>(block).first(got));
    // fread returns 0 both at the end of the file and on an error, so ferror tells the two apart;
    // EIO is reported when errno was left at 0.
    if (std::ferror(file.get())) return {errno != 0 ? errno : EIO, std::generic_category()};
    return {};
}

FileBytes readWholeFile(const std::filesystem::path& path) {
    FileBytes result;
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    // The reserve only saves reallocations: when the size cannot be read, the vector still grows
    // block by block.
    if (!sizeError) result.bytes.reserve(static_cast<std::size_t>(size));
    result.error = readFileInBlocks(path, [&result](std::span<const std::uint8_t> block) {
        result.bytes.insert(result.bytes.end(), block.begin(), block.end());
    });
    // Partial bytes are dropped on a read error, so bytes is empty whenever error is set.
    if (result.error) result.bytes.clear();
    return result;
}

} // namespace takahe::system
