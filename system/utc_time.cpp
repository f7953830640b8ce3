// Dates are computed from day counts with the standard library's civil calendar, so a recording
// decodes to the same text on every machine, whatever its locale and time zone.
#include "system/utc_time.h"

#include "system/table_order.h"

#include <array>

namespace takahe::system {
namespace {

// 24 h × 60 min × 60 s × 1000 ms; a day count times this gives the day's first millisecond since
// 1970-01-01 00:00:00.
constexpr std::int64_t MillisecondsPerDay = 86'400'000;

namespace chrono = std::chrono;

// Builds a sys_days from the civil date and returns its count, which is negative before
// 1970-01-01; the year is cast to int for chrono::year.
constexpr std::int64_t daysFromCivil(unsigned year, unsigned month, unsigned day) noexcept {
    const chrono::sys_days date =
        chrono::year(static_cast<int>(year)) / chrono::month(month) / chrono::day(day);
    return date.time_since_epoch().count();
}

// The inverse of daysFromCivil: a day count since 1970-01-01 back to a year, month and day.
constexpr chrono::year_month_day civilFromDays(std::int64_t days) noexcept {
    return chrono::year_month_day(chrono::sys_days(chrono::days(days)));
}

// Checks at compile time that the header's constant and the chrono calendar agree, in both
// directions; any disagreement fails the build.
static_assert(daysFromCivil(9999, 12, 31) == LastDayOfYear9999);
static_assert(civilFromDays(LastDayOfYear9999).year() == chrono::year(9999));

// The value of count digits at text[at], or nullopt when one of them is no digit.
constexpr std::optional<unsigned> digitsAt(std::string_view text, std::size_t at,
                                           std::size_t count) noexcept {
    // The bounds check comes before any index, so a short text yields nullopt and is never read
    // past its end.
    if (at + count > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        // Digits accumulate left to right: "2023" gives 2, 20, 202, 2023.
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

// "yyyy-MM-dd" followed by dateTimeSeparator "HH:mm:ss" when withTime; the calendar checked.
std::optional<UtcTime> parseDateAndTime(std::string_view text, bool withTime) noexcept {
    // The length check comes first, so indexes 4 and 7, and 10 to 18 when withTime, all exist.
    // Text after those characters is not looked at here; parseUtcTime checks it.
    if (text.size() < (withTime ? 19U : 10U) || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    // ok() refuses month 13, day 0 and a February 29 outside a leap year: 2024-02-29 passes,
    // 2023-02-29 does not. Four digits keep the year in 0..9999.
    if (!year || !month || !day ||
        !chrono::year_month_day(chrono::year(static_cast<int>(*year)), chrono::month(*month),
                                chrono::day(*day))
             .ok())
        return std::nullopt;
    // The time of day and milliseconds start at zero, so a date alone means midnight; parseUtcTime
    // fills in the milliseconds later.
    UtcTime time{*year, *month, *day, 0, 0, 0, 0};
    if (!withTime) return time;
    if ((text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto hour = digitsAt(text, 11, 2);
    const auto minute = digitsAt(text, 14, 2);
    const auto second = digitsAt(text, 17, 2);
    // Hour 24 and second 60 are refused, so no leap second is ever read.
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    time.hour = *hour;
    time.minute = *minute;
    time.second = *second;
    return time;
}

// Where each field of a shape goes: its first character and its digit count (0: not written).
struct FieldPlace {
    // Index of the field's first digit in the pattern; the row's width of 0 makes writeUtcText
    // skip the field.
    std::uint8_t at;
    std::uint8_t width;
};

// One row per UtcShape: writeUtcText copies the pattern and overwrites each digit run in place.
struct ShapeRow {
    UtcShape shape;
    std::string_view pattern;         // the separators in place, digits as '0'
    std::array<FieldPlace, 7> fields; // year, month, day, hour, minute, second, millisecond
};

// In Compact the fields are packed: month at 4, day at 6, and hour at 9, just past the '-' at 8.
inline constexpr std::array<ShapeRow, 7> ShapeTable{{
    {UtcShape::Stamp,
     "0000-00-00 00:00:00.000",
     {{{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 3}}}},
    {UtcShape::RxTimestamp,
     "0000-00-00 00:00:00.000 UTC",
     {{{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 3}}}},
    {UtcShape::Iso,
     "0000-00-00T00:00:00.000Z",
     {{{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 3}}}},
    {UtcShape::IsoSeconds,
     "0000-00-00T00:00:00Z",
     {{{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {0, 0}}}},
    {UtcShape::DateTime,
     "0000-00-00 00:00:00",
     {{{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {0, 0}}}},
    {UtcShape::Date, "0000-00-00", {{{0, 4}, {5, 2}, {8, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
    {UtcShape::Compact,
     "00000000-000000",
     {{{0, 4}, {4, 2}, {6, 2}, {9, 2}, {11, 2}, {13, 2}, {0, 0}}}},
}};

// writeUtcText picks a row by the shape's numeric value, which is right only while this check
// holds.
static_assert(isInKeyOrder(ShapeTable, &ShapeRow::shape),
              "row i of the shape table must describe shape i");

// Writes right to left, so small values are zero-padded (7 at width 2 gives "07") and digits
// beyond the width are lost (12345 at width 4 gives "2345").
void putDigits(char* at, unsigned value, unsigned width) noexcept {
    for (unsigned i = width; i-- > 0;) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

UtcTime utcTimeOf(std::int64_t milliseconds) noexcept {
    // Division truncates toward zero, so a negative remainder is moved into the day before. For
    // example, -1 ms gives days 0 and rest -1, which becomes rest 86,399,999 on day -1, that is
    // 1969-12-31 23:59:59.999.
    std::int64_t days = milliseconds / MillisecondsPerDay;
    std::int64_t rest = milliseconds % MillisecondsPerDay;
    if (rest < 0) {
        rest += MillisecondsPerDay;
        --days;
    }
    const chrono::year_month_day date = civilFromDays(days);
    // rest is now in [0, 86,400,000), so it fits an unsigned. For example, 45,296,789 ms splits
    // into 12 h, 34 min, 56 s and 789 ms.
    const auto millisecondOfDay = static_cast<unsigned>(rest);
    return {static_cast<unsigned>(static_cast<int>(date.year())),
            static_cast<unsigned>(date.month()),
            static_cast<unsigned>(date.day()),
            millisecondOfDay / 3'600'000,
            millisecondOfDay / 60'000 % 60,
            millisecondOfDay / 1000 % 60,
            millisecondOfDay % 1000};
}

// Fields are not range-checked here: hour 25 simply adds another hour's milliseconds. The hour is
// widened to 64 bits before the products are formed.
std::int64_t millisecondsOf(const UtcTime& time) noexcept {
    const std::int64_t days = daysFromCivil(time.year, time.month, time.day);
    return days * MillisecondsPerDay +
           ((static_cast<std::int64_t>(time.hour) * 60 + time.minute) * 60 + time.second) * 1000 +
           time.millisecond;
}

std::uint64_t utcMilliseconds(std::chrono::system_clock::time_point time) noexcept {
    // floor rounds toward negative infinity, so half a millisecond before 1970 gives -1, which the
    // clamp then turns into 0.
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return milliseconds > 0 ? static_cast<std::uint64_t>(milliseconds) : 0;
}

UtcClock systemUtcClock() {
    // Reads the system clock anew on each call of the returned function.
    return [] { return std::chrono::system_clock::now(); };
}

std::int64_t utcNowMs(const UtcClock& clock) {
    return static_cast<std::int64_t>(utcMilliseconds(clock()));
}

std::optional<UtcTime> parseUtcTime(std::string_view text) noexcept {
    constexpr std::size_t WholeSecondsLength = 19; // "YYYY-MM-DD HH:MM:SS"
    // parseDateAndTime has checked the first 19 characters; what follows is read here.
    std::optional<UtcTime> time = parseDateAndTime(text, true);
    if (!time) return std::nullopt;
    std::size_t at = WholeSecondsLength;
    if (at < text.size() && text[at] == '.') {
        const std::size_t firstDigit = ++at;
        // Each digit is weighted 100, 10, 1 and then 0, and 0/10 stays 0: ".25" gives 250 ms,
        // ".2509" gives 250 ms, and ".5" gives 500 ms.
        unsigned scale = 100;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Digits past the milliseconds are cut off, as the RxTimestamp has three.
            time->millisecond += static_cast<unsigned>(text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        // A '.' with no digit after it is refused.
        if (at == firstDigit) return std::nullopt;
    }
    if (at < text.size() && text[at] == 'Z') ++at;
    // Any other trailing text is refused here, including " UTC"; parseRxTimestamp strips that tail
    // before calling.
    if (at != text.size()) return std::nullopt;
    return time;
}

std::optional<UtcTime> parseRxTimestamp(std::string_view rxTimestamp) noexcept {
    constexpr std::size_t StampLength = 23; // "yyyy-MM-dd HH:mm:ss.fff"
    constexpr std::string_view RecordedTail = " UTC";
    // Only two lengths pass: exactly 23, or 27 when the text ends in " UTC".
    if (rxTimestamp.size() != StampLength &&
        !(rxTimestamp.size() == StampLength + RecordedTail.size() &&
          rxTimestamp.ends_with(RecordedTail)))
        return std::nullopt;
    const std::string_view stamp = rxTimestamp.substr(0, StampLength);
    // The blank and the '.' are required here, so the "T" form that parseUtcTime takes is refused,
    // and so is a stamp without milliseconds.
    if (stamp[10] != ' ' || stamp[19] != '.') return std::nullopt;
    // Within 23 characters the fraction must be three digits: a non-digit stops the loop early and
    // leaves text over, so the parse fails.
    return parseUtcTime(stamp);
}

std::optional<UtcTime> parseUserTime(std::string_view text) noexcept {
    // Ten characters can only be a bare date, read as midnight. Anything else needs at least whole
    // seconds, so "yyyy-MM-dd HH:mm" is refused.
    if (text.size() == 10) return parseDateAndTime(text, false);
    return parseUtcTime(text);
}

void writeUtcText(const UtcTime& time, UtcShape shape, std::string& text) {
    const ShapeRow& row = ShapeTable[static_cast<std::size_t>(shape)];
    // assign reuses the string's capacity, so writing the same shape again does not allocate.
    text.assign(row.pattern);
    const std::array<unsigned, 7> values{time.year,   time.month,  time.day,        time.hour,
                                         time.minute, time.second, time.millisecond};
    // Fields of width 0 are skipped: Date writes no time, and IsoSeconds and Compact write no
    // milliseconds.
    for (std::size_t field = 0; field < values.size(); ++field)
        if (row.fields[field].width > 0)
            putDigits(&text[row.fields[field].at], values[field], row.fields[field].width);
}

std::string utcText(const UtcTime& time, UtcShape shape) {
    std::string text;
    writeUtcText(time, shape, text);
    return text;
}

std::string utcText(std::chrono::system_clock::time_point time, UtcShape shape) {
    // utcMilliseconds clamps times before 1970 to 0, so such a time is written as 1970-01-01
    // 00:00:00.000.
    return utcText(utcTimeOf(static_cast<std::int64_t>(utcMilliseconds(time))), shape);
}

} // namespace takahe::system
