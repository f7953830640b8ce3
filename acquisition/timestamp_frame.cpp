// Dates are computed from day counts (proleptic Gregorian), independent of the user's locale
// and time zone, so a recording decodes to the same text on every machine.
#include "acquisition/timestamp_frame.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace takahe::acquisition {
namespace {

constexpr std::size_t NumericFrameBytes = 9;
constexpr std::size_t StampCharacters = 27;         // "yyyy-MM-dd HH:mm:ss.fff UTC"
constexpr std::size_t EarliestUtcPosition = 25;     // 1-based, command byte at 1
constexpr std::int64_t LastDayOfYear9999 = 2932896; // days from 1970-01-01 to 9999-12-31

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a calendar date (H. Hinnant's civil_from_days).
CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day};
}

void appendDigits(std::string& text, std::uint64_t value, int width) {
    std::array<char, 24> digits{};
    int count = 0;
    do {
        digits[static_cast<std::size_t>(count++)] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || count < width);
    while (count > 0) text += digits[static_cast<std::size_t>(--count)];
}

// "yyyy-MM-dd HH:mm:ss" of whole seconds since the epoch (non-negative, up to year 9999).
void appendDateTime(std::string& text, std::int64_t seconds) {
    const std::int64_t days = seconds / 86400;
    const auto secondOfDay = static_cast<std::uint64_t>(seconds % 86400);
    const CivilDate date = civilFromDays(days);
    appendDigits(text, static_cast<std::uint64_t>(date.year), 4);
    text += '-';
    appendDigits(text, date.month, 2);
    text += '-';
    appendDigits(text, date.day, 2);
    text += ' ';
    appendDigits(text, secondOfDay / 3600, 2);
    text += ':';
    appendDigits(text, secondOfDay / 60 % 60, 2);
    text += ':';
    appendDigits(text, secondOfDay % 60, 2);
}

} // namespace

void takeTimestampFrame(std::span<const std::uint8_t> frame, std::string& rxTimestamp) {
    if (frame.size() == NumericFrameBytes) {
        std::uint64_t count = 0;
        for (std::size_t i = 1; i < NumericFrameBytes; ++i) count = (count << 8U) | frame[i];
        rxTimestamp = numericTimestampText(count);
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(frame.data()), frame.size());
    const auto utc = text.find("UTC");
    if (utc == std::string_view::npos) return;
    const std::size_t position = utc + 1;
    if (position < EarliestUtcPosition) return;
    // Counted back from "UTC", so extra bytes ahead of a regular stamp do no harm.
    rxTimestamp.assign(text.substr(position - EarliestUtcPosition, StampCharacters));
}

std::string numericTimestampText(std::uint64_t milliseconds) {
    const std::uint64_t seconds = milliseconds / 1000;
    std::string text;
    if (seconds / 86400 <= static_cast<std::uint64_t>(LastDayOfYear9999))
        appendDateTime(text, static_cast<std::int64_t>(seconds));
    text += '.';
    appendDigits(text, milliseconds % 1000, 3);
    text += " UTC";
    return text;
}

std::vector<std::uint8_t> numericTimestampFrame(std::uint64_t milliseconds) {
    std::vector<std::uint8_t> frame(NumericFrameBytes);
    frame[0] = TimestampCommand;
    for (std::size_t i = NumericFrameBytes; i-- > 1;) {
        frame[i] = static_cast<std::uint8_t>(milliseconds & 0xFFU);
        milliseconds >>= 8U;
    }
    return frame;
}

std::uint64_t utcMilliseconds(std::chrono::system_clock::time_point time) {
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return milliseconds > 0 ? static_cast<std::uint64_t>(milliseconds) : 0;
}

// From the same whole milliseconds as a numeric timestamp frame of the time, so a recorded
// frame imports with the reception time it was shown with live.
std::string utcText(std::chrono::system_clock::time_point time) {
    const std::uint64_t milliseconds = utcMilliseconds(time);
    std::string text;
    appendDateTime(text, static_cast<std::int64_t>(milliseconds / 1000));
    text += '.';
    appendDigits(text, milliseconds % 1000, 3);
    return text;
}

std::string utcNowText() {
    return utcText(std::chrono::system_clock::now());
}

} // namespace takahe::acquisition
