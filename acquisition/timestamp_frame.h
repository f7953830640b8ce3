// Timestamp frames (KISS command 9), which date the frames of a file that follow them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace takahe::acquisition {

inline constexpr std::uint8_t TimestampCommand = 9;

// Sets rxTimestamp, and rxUtcMs to the time it stands for, from an un-escaped timestamp frame,
// command byte included: 9 bytes is a big-endian millisecond count, anything else is text whose
// 27 characters end in "UTC". rxUtcMs is none for a text that is no valid time and for a count
// past year 9999. A text without "UTC" where it could end leaves both as they were.
void takeTimestampFrame(std::span<const std::uint8_t> frame, std::string& rxTimestamp,
                        std::optional<std::int64_t>& rxUtcMs);

// "yyyy-MM-dd HH:mm:ss.fff UTC" for a millisecond count since 1970-01-01 00:00:00 UTC; past
// year 9999 the date-and-time text is empty, leaving ".fff UTC".
[[nodiscard]] std::string numericTimestampText(std::uint64_t milliseconds);

// KISS command 9 with the count as an 8-byte big-endian number, the form other KISS tools write.
[[nodiscard]] std::vector<std::uint8_t> numericTimestampFrame(std::uint64_t milliseconds);

} // namespace takahe::acquisition
