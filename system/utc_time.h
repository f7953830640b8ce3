// The program's one unit of UTC time: calendar times read from text and written in the few
// shapes the outside world uses (timestamp frames, SatNOGS lines, SiDS forms, file names), and
// readings of the clock. Locale and time zone never enter.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace takahe::system {

struct UtcTime {
    unsigned year = 1970; // 0..9999
    unsigned month = 1;
    unsigned day = 1;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned millisecond = 0;

    friend bool operator==(const UtcTime&, const UtcTime&) = default;
};

// The day 9999-12-31, the last a four-digit year can write, in days since 1970-01-01.
inline constexpr std::int64_t LastDayOfYear9999 = 2932896;

// Milliseconds since 1970-01-01 00:00:00 UTC to a calendar time and back (proleptic Gregorian,
// no leap seconds). The milliseconds must lie in years 0..9999.
[[nodiscard]] UtcTime utcTimeOf(std::int64_t milliseconds) noexcept;
[[nodiscard]] std::int64_t millisecondsOf(const UtcTime& time) noexcept;

// Whole milliseconds since 1970 of a clock reading, rounded down; 0 for an earlier time.
[[nodiscard]] std::uint64_t utcMilliseconds(std::chrono::system_clock::time_point time) noexcept;

// The clock the programs read: the system's, or a test's.
using UtcClock = std::function<std::chrono::system_clock::time_point()>;
[[nodiscard]] UtcClock systemUtcClock();
// The clock's reading in whole milliseconds since 1970.
[[nodiscard]] std::int64_t utcNowMs(const UtcClock& clock = systemUtcClock());

// "YYYY-MM-DD HH:MM:SS", or "T" in place of the blank, then optionally "." and one or more
// digits (milliseconds from the first three, the rest cut off) and optionally "Z". Every field
// is checked against the calendar (Feb 29 only in leap years, no second 60); any other zone or
// trailing text is refused.
[[nodiscard]] std::optional<UtcTime> parseUtcTime(std::string_view text) noexcept;

// A RxTimestamp that is a full UTC time: "yyyy-MM-dd HH:mm:ss.fff" (a frame received live), or
// the same followed by " UTC" (a timestamp frame, a SatNOGS line), with a valid date and time.
[[nodiscard]] std::optional<UtcTime> parseRxTimestamp(std::string_view rxTimestamp) noexcept;

// A date "yyyy-MM-dd", a time "yyyy-MM-dd HH:mm:ss" or any form parseUtcTime takes: what a
// user types for the start or end of a span.
[[nodiscard]] std::optional<UtcTime> parseUserTime(std::string_view text) noexcept;

enum class UtcShape : std::uint8_t {
    Stamp,       // "yyyy-MM-dd HH:mm:ss.fff": a frame received live
    RxTimestamp, // "yyyy-MM-dd HH:mm:ss.fff UTC": a timestamp frame or a SatNOGS line
    Iso,         // "yyyy-MM-ddTHH:mm:ss.fffZ"
    IsoSeconds,  // "yyyy-MM-ddTHH:mm:ssZ"
    DateTime,    // "yyyy-MM-dd HH:mm:ss"
    Date,        // "yyyy-MM-dd"
    Compact,     // "yyyyMMdd-HHmmss": a file name's
};

// Replaces text with the time in the shape; no allocation once text has grown to it.
void writeUtcText(const UtcTime& time, UtcShape shape, std::string& text);
[[nodiscard]] std::string utcText(const UtcTime& time, UtcShape shape);
// The clock reading's whole milliseconds in the shape.
[[nodiscard]] std::string utcText(std::chrono::system_clock::time_point time, UtcShape shape);

} // namespace takahe::system
