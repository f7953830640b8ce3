// Writing hostile inputs and reading what the decoder left, without holding either in the test
// process: a child's peak memory starts from what the test holds when it starts the child.
#pragma once

#include "support/kiss_frames.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {

// 1.5 times the input's size plus 50 MB: the input read once, and every part a view into it.
[[nodiscard]] inline long memoryBoundKb(std::uintmax_t inputBytes) {
    return static_cast<long>(inputBytes / 1024 * 3 / 2) + 50 * 1024;
}

// Sanitizers keep freed memory in quarantine and shadow every byte, so a child built with
// them says nothing about the program's own footprint; its peak is reported, not bounded.
#if TAKAHE_HOSTILE_SANITIZED
inline constexpr bool IsMemoryBounded = false;
#else
inline constexpr bool IsMemoryBounded = true;
#endif

using FileCloser = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

[[nodiscard]] inline FileCloser openForWriting(const std::filesystem::path& path) {
    return {std::fopen(path.c_str(), "wb"), &std::fclose};
}

// Writes blocks produced by nextBlock until it returns an empty span; false on a write error.
[[nodiscard]] inline bool
writeBlocks(const std::filesystem::path& path,
            const std::function<std::span<const std::uint8_t>()>& nextBlock) {
    const FileCloser file = openForWriting(path);
    if (!file) return false;
    for (std::span<const std::uint8_t> block = nextBlock(); !block.empty(); block = nextBlock())
        if (std::fwrite(block.data(), 1, block.size(), file.get()) != block.size()) return false;
    return std::fflush(file.get()) == 0;
}

// A byte string written times times in a row.
struct ByteRun {
    Bytes bytes;
    std::size_t times = 1;
};

// Writes the runs one after the other, each copy a block of its own.
[[nodiscard]] inline bool writeRuns(const std::filesystem::path& path,
                                    const std::vector<ByteRun>& runs) {
    std::size_t run = 0;
    std::size_t copiesWritten = 0;
    return writeBlocks(path, [&]() -> std::span<const std::uint8_t> {
        while (run < runs.size() && (copiesWritten == runs[run].times || runs[run].bytes.empty())) {
            ++run;
            copiesWritten = 0;
        }
        if (run == runs.size()) return {};
        ++copiesWritten;
        return runs[run].bytes;
    });
}

// Calls onBlock with the file's bytes, one block at a time; false when it cannot be read.
[[nodiscard]] inline bool readBlocks(const std::filesystem::path& path,
                                     const std::function<void(std::string_view)>& onBlock) {
    const FileCloser file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    std::array<char, 64 * 1024> block{};
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0)
        onBlock({block.data(), got});
    return std::ferror(file.get()) == 0;
}

struct TextShape {
    std::uintmax_t bytes = 0;
    std::size_t crLfLines = 0;
};

[[nodiscard]] inline std::optional<TextShape> textShape(const std::filesystem::path& path) {
    TextShape shape;
    char previous = '\0';
    const bool isRead = readBlocks(path, [&](std::string_view block) {
        shape.bytes += block.size();
        for (const char c : block) {
            if (c == '\n' && previous == '\r') ++shape.crLfLines;
            previous = c;
        }
    });
    if (!isRead) return std::nullopt;
    return shape;
}

// The number after label at the start of a line of text, e.g. "Data frames: ".
[[nodiscard]] inline std::optional<std::size_t> countAfter(std::string_view text,
                                                           std::string_view label) {
    for (std::size_t at = text.find(label); at != std::string_view::npos;
         at = text.find(label, at + 1)) {
        if (at != 0 && text[at - 1] != '\n') continue;
        std::size_t value = 0;
        std::size_t digits = 0;
        for (std::size_t i = at + label.size(); i < text.size() && text[i] >= '0' && text[i] <= '9';
             ++i, ++digits)
            value = value * 10 + static_cast<std::size_t>(text[i] - '0');
        if (digits > 0) return value;
    }
    return std::nullopt;
}

} // namespace takahe::test
