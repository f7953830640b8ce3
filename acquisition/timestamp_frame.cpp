// Timestamp frames as modems write them: a millisecond count, or the text of one.
#include "acquisition/timestamp_frame.h"

#include "system/utc_time.h"

#include <string_view>

namespace takahe::acquisition {
namespace {

constexpr std::size_t NumericFrameBytes = 9;
constexpr std::size_t StampCharacters = 27;     // "yyyy-MM-dd HH:mm:ss.fff UTC"
constexpr std::size_t EarliestUtcPosition = 25; // 1-based, command byte at 1
constexpr std::uint64_t MillisecondsPerDay = 86'400'000;

// Past year 9999 a count has no four-digit date, and stands for no time the program keeps.
constexpr bool hasFourDigitYear(std::uint64_t milliseconds) noexcept {
    return milliseconds / MillisecondsPerDay <=
           static_cast<std::uint64_t>(system::LastDayOfYear9999);
}

} // namespace

void takeTimestampFrame(std::span<const std::uint8_t> frame, std::string& rxTimestamp,
                        std::optional<std::int64_t>& rxUtcMs) {
    if (frame.size() == NumericFrameBytes) {
        std::uint64_t count = 0;
        for (std::size_t i = 1; i < NumericFrameBytes; ++i) count = (count << 8U) | frame[i];
        rxTimestamp = numericTimestampText(count);
        rxUtcMs.reset();
        if (hasFourDigitYear(count)) rxUtcMs = static_cast<std::int64_t>(count);
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(frame.data()), frame.size());
    const auto utc = text.find("UTC");
    if (utc == std::string_view::npos) return;
    const std::size_t position = utc + 1;
    if (position < EarliestUtcPosition) return;
    // Counted back from "UTC", so extra bytes ahead of a regular stamp do no harm.
    rxTimestamp.assign(text.substr(position - EarliestUtcPosition, StampCharacters));
    // The one place a frame's time is read from text: everything after carries it as a value.
    rxUtcMs.reset();
    if (const std::optional<system::UtcTime> time = system::parseRxTimestamp(rxTimestamp))
        rxUtcMs = system::millisecondsOf(*time);
}

std::string numericTimestampText(std::uint64_t milliseconds) {
    if (hasFourDigitYear(milliseconds))
        return system::utcText(system::utcTimeOf(static_cast<std::int64_t>(milliseconds)),
                               system::UtcShape::RxTimestamp);
    // Past year 9999 the date and time have no four-digit form; the milliseconds still do.
    std::string text =
        system::utcText(system::utcTimeOf(static_cast<std::int64_t>(milliseconds % 1000)),
                        system::UtcShape::RxTimestamp);
    return text.substr(19);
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

} // namespace takahe::acquisition
