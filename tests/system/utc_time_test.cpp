// The one UTC time unit: texts of every shape read strictly and written exactly, calendar
// arithmetic, and the clock read in UTC whatever the local zone.
#include "acquisition/timestamp_frame.h"
#include "system/utc_time.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>

namespace takahe::test {
namespace {

using namespace std::chrono;

struct TimeCase {
    std::string_view name;
    std::string_view text;
    std::optional<std::string_view> expectedStamp; // nullopt: a bad time
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.name;
}

class UtcTimeParse : public testing::TestWithParam<TimeCase> {};

// Parses each text strictly, then writes the result in the RxTimestamp shape. The case passes only
// if both the accept-or-refuse decision and the written text match.
TEST_P(UtcTimeParse, ParsesStrictlyIntoAnRxTimestamp) {
    const TimeCase& c = GetParam();
    const auto time = system::parseUtcTime(c.text);
    // ASSERT rather than EXPECT, so a mismatch stops the test before `*time` or `*c.expectedStamp`
    // is read from an empty optional.
    ASSERT_EQ(time.has_value(), c.expectedStamp.has_value()) << c.text;
    if (!time) return;
    // The buffer starts non-empty so the check also shows that writeUtcText replaces the whole
    // string rather than appending to it.
    std::string stamp = "left over from an earlier line";
    system::writeUtcText(*time, system::UtcShape::RxTimestamp, stamp);
    EXPECT_EQ(stamp, *c.expectedStamp);
}

// Accepted forms take a space or an upper-case T between date and time, an optional upper-case Z,
// and one to nine fraction digits. Digits past the third are cut, not rounded: ".999999" gives
// ".999" and ".000999999" gives ".000". Refused forms include out-of-range fields, second 60,
// missing seconds, lower-case t or z, numeric offsets or zone names, blanks at either end and a
// bare dot. The last argument names each generated test after its case, so names hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Times, UtcTimeParse,
    testing::Values(
        TimeCase{"WholeSeconds", "2026-11-03 14:02:17", "2026-11-03 14:02:17.000 UTC"},
        TimeCase{"TSeparatorAndZ", "2026-11-03T14:02:17Z", "2026-11-03 14:02:17.000 UTC"},
        TimeCase{"OnlyZ", "2026-11-03 14:02:17Z", "2026-11-03 14:02:17.000 UTC"},
        TimeCase{"OnlyT", "2026-11-03T14:02:17", "2026-11-03 14:02:17.000 UTC"},
        TimeCase{"Milliseconds", "2026-11-03 14:02:17.250", "2026-11-03 14:02:17.250 UTC"},
        TimeCase{"OneFractionDigit", "2026-11-03 14:02:17.5", "2026-11-03 14:02:17.500 UTC"},
        TimeCase{"TwoFractionDigits", "2026-11-03 14:02:17.07", "2026-11-03 14:02:17.070 UTC"},
        TimeCase{"MicrosecondsCutOff", "2026-11-03 14:02:17.999999Z",
                 "2026-11-03 14:02:17.999 UTC"},
        TimeCase{"NanosecondsCutOff", "2026-11-03T14:02:17.000999999",
                 "2026-11-03 14:02:17.000 UTC"},
        TimeCase{"LastSecondOfYear", "1999-12-31 23:59:59", "1999-12-31 23:59:59.000 UTC"},
        TimeCase{"LeapDay", "2024-02-29 00:00:00", "2024-02-29 00:00:00.000 UTC"},
        TimeCase{"LeapDayOfCenturyDivisibleBy400", "2000-02-29 12:00:00",
                 "2000-02-29 12:00:00.000 UTC"},
        TimeCase{"LastDayOfApril", "2026-04-30 00:00:00", "2026-04-30 00:00:00.000 UTC"},
        TimeCase{"FirstYear", "0001-01-01 00:00:00", "0001-01-01 00:00:00.000 UTC"},
        TimeCase{"LeapDayOfCommonYear", "2023-02-29 00:00:00", std::nullopt},
        TimeCase{"LeapDayOfCenturyNotDivisibleBy400", "1900-02-29 00:00:00", std::nullopt},
        TimeCase{"ThirtyFirstOfApril", "2026-04-31 00:00:00", std::nullopt},
        TimeCase{"MonthZero", "2026-00-10 00:00:00", std::nullopt},
        TimeCase{"MonthThirteen", "2026-13-10 00:00:00", std::nullopt},
        TimeCase{"DayZero", "2026-01-00 00:00:00", std::nullopt},
        TimeCase{"Hour24", "2026-01-01 24:00:00", std::nullopt},
        TimeCase{"Minute60", "2026-01-01 00:60:00", std::nullopt},
        TimeCase{"LeapSecond", "2016-12-31 23:59:60", std::nullopt},
        TimeCase{"NoSeconds", "2026-11-03 14:02", std::nullopt},
        TimeCase{"OneDigitMonth", "2026-1-03 14:02:17", std::nullopt},
        TimeCase{"SlashesInDate", "2026/11/03 14:02:17", std::nullopt},
        TimeCase{"LowerCaseT", "2026-11-03t14:02:17", std::nullopt},
        TimeCase{"LowerCaseZ", "2026-11-03T14:02:17z", std::nullopt},
        TimeCase{"EmptyFraction", "2026-11-03 14:02:17.", std::nullopt},
        TimeCase{"OtherZone", "2026-11-03 14:02:17+00:00", std::nullopt},
        TimeCase{"ZoneName", "2026-11-03 14:02:17 UTC", std::nullopt},
        TimeCase{"GarbageAfterZ", "2026-11-03 14:02:17Zx", std::nullopt},
        TimeCase{"TwoZs", "2026-11-03 14:02:17ZZ", std::nullopt},
        TimeCase{"TrailingBlank", "2026-11-03 14:02:17 ", std::nullopt},
        TimeCase{"LeadingBlank", " 2026-11-03 14:02:17", std::nullopt},
        TimeCase{"SignInField", "2026-+1-03 14:02:17", std::nullopt},
        TimeCase{"Empty", "", std::nullopt}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A clock reading paired with the Stamp text it must print as.
struct UtcTextCase {
    std::string_view name;
    system_clock::time_point time;
    std::string_view expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const UtcTextCase& c, std::ostream* os) {
    *os << c.name;
}

// Midnight UTC of the day that three of the cases below add hours, minutes and sub-second parts
// to.
constexpr sys_days Jan21 = 2022y / January / 21;

class UtcStampText : public testing::TestWithParam<UtcTextCase> {};

// The Stamp shape is 10 date characters, a space, 8 time characters, a dot and 3 millisecond
// digits, which makes 23.
TEST_P(UtcStampText, Writes23Characters) {
    EXPECT_EQ(system::utcText(GetParam().time, system::UtcShape::Stamp), GetParam().expected);
}

// A recorded live frame is dated by a numeric timestamp frame of the same clock reading: read
// back, it must give the text the frame was shown with, to the millisecond.
TEST_P(UtcStampText, IsWhatTheNumericFrameOfTheSameTimeGives) {
    // utcMilliseconds gives the unsigned millisecond count since the epoch. numericTimestampFrame
    // builds the frame a station would record for that count, and takeTimestampFrame decodes it
    // into the text and the count.
    const std::uint64_t count = system::utcMilliseconds(GetParam().time);
    std::string rxTimestamp;
    std::optional<std::int64_t> rxUtcMs;
    takahe::acquisition::takeTimestampFrame(takahe::acquisition::numericTimestampFrame(count),
                                            rxTimestamp, rxUtcMs);
    // The frame's text is the Stamp text with " UTC" appended, the RxTimestamp shape.
    EXPECT_EQ(rxTimestamp, std::string(GetParam().expected) + " UTC");
    // The count survives the trip through the frame unchanged. For SubMillisecondsCut that count
    // has already lost the 0.6 ms past .999.
    EXPECT_EQ(rxUtcMs, static_cast<std::int64_t>(count));
}

// MillisecondsPadded checks that 7 ms prints as ".007", keeping the text 23 characters long.
INSTANTIATE_TEST_SUITE_P(
    Times, UtcStampText,
    testing::Values(
        UtcTextCase{"Epoch", system_clock::time_point{}, "1970-01-01 00:00:00.000"},
        UtcTextCase{"Pass", Jan21 + 10h + 15min + 30s + 250ms, "2022-01-21 10:15:30.250"},
        UtcTextCase{"MillisecondsPadded", Jan21 + 10h + 15min + 30s + 7ms,
                    "2022-01-21 10:15:30.007"},
        // One reading: the fraction is cut, never rounded into the next second.
        UtcTextCase{"SubMillisecondsCut", Jan21 + 23h + 59min + 59s + 999600us,
                    "2022-01-21 23:59:59.999"},
        UtcTextCase{"LeapDay", sys_days{2024y / February / 29} + 1h, "2024-02-29 01:00:00.000"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The UTC clock is read between two reads of system_clock. Its text must therefore fall between
// theirs, which fails if systemUtcClock returned some other time base.
TEST(UtcClock, ReadsTheSystemClockInUtc) {
    const std::string before = system::utcText(system_clock::now(), system::UtcShape::Stamp);
    const std::string now = system::utcText(system::systemUtcClock()(), system::UtcShape::Stamp);
    const std::string after = system::utcText(system_clock::now(), system::UtcShape::Stamp);

    // The same 23-character pattern the Stamp shape promises.
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")))
        << now;
    // Texts of this shape sort as the times they show.
    EXPECT_LE(before, now);
    // EXPECT_LE rather than EXPECT_LT, since reads within one millisecond print the same text.
    EXPECT_LE(now, after);
}

// Sets TZ for one test and restores it, so the C library's zone follows.
class ScopedTimeZone {
public:
    // TZ is saved only when set, so the destructor can tell "was unset" apart from "was set to an
    // empty value". setenv's third argument 1 overwrites any current value, and tzset makes the C
    // library reread TZ now rather than at its next call.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts back the saved value, or unsets TZ if there was none, then calls tzset again so later
    // tests see the zone from before.
    ~ScopedTimeZone() {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Copying is deleted because two copies would each restore TZ on destruction.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    // nullopt when TZ was not set at construction.
    std::optional<std::string> m_old;
};

struct ZoneCase {
    std::string_view name;
    // A POSIX TZ string, handed unchanged to setenv.
    const char* zone;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.name;
}

// A live frame is stamped in UTC whatever zone the station's clock is set to.
class UtcClockInZone : public testing::TestWithParam<ZoneCase> {};

// The same ordering check as the plain clock test, made under a foreign zone. Had systemUtcClock
// applied the local zone, the middle text would be shifted hours away from its neighbours, and one
// comparison would fail.
TEST_P(UtcClockInZone, IgnoresTheLocalTimeZone) {
    const ScopedTimeZone zone(GetParam().zone);
    const std::string before = system::utcText(system_clock::now(), system::UtcShape::Stamp);
    const std::string now = system::utcText(system::systemUtcClock()(), system::UtcShape::Stamp);
    const std::string after = system::utcText(system_clock::now(), system::UtcShape::Stamp);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

// POSIX offsets count west as positive. "EST5" is five hours behind UTC, while "IST-5:30" and
// "<+1245>-12:45" are ahead of it by non-whole hours. The angle brackets quote a zone name that
// holds a sign and digits.
INSTANTIATE_TEST_SUITE_P(Zones, UtcClockInZone,
                         testing::Values(ZoneCase{"Utc", "UTC0"},
                                         ZoneCase{"UsEasternStandard", "EST5"},
                                         ZoneCase{"India", "IST-5:30"},
                                         ZoneCase{"Chatham", "<+1245>-12:45"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct ShapeCase {
    std::string_view name;
    system::UtcShape shape;
    std::string_view expected;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class UtcShapeText : public testing::TestWithParam<ShapeCase> {};

// Every field padded to its width, whatever the shape; the text replaces what stood there.
TEST_P(UtcShapeText, WritesEveryFieldPadded) {
    // Fields in order are year, month, day, hour, minute, second and millisecond. The single-digit
    // values show the padding, for example 9 ms printing as "009".
    const system::UtcTime time{2026, 3, 7, 4, 5, 6, 9};
    // The longer earlier text checks that the written text is not padded out to, or mixed with,
    // the old length.
    std::string text = "an earlier, longer text that must not show through";
    system::writeUtcText(time, GetParam().shape, text);
    EXPECT_EQ(text, GetParam().expected);
}

// All seven shapes, each written from the same time.
INSTANTIATE_TEST_SUITE_P(
    Shapes, UtcShapeText,
    testing::Values(ShapeCase{"Stamp", system::UtcShape::Stamp, "2026-03-07 04:05:06.009"},
                    ShapeCase{"RxTimestamp", system::UtcShape::RxTimestamp,
                              "2026-03-07 04:05:06.009 UTC"},
                    ShapeCase{"Iso", system::UtcShape::Iso, "2026-03-07T04:05:06.009Z"},
                    ShapeCase{"IsoSeconds", system::UtcShape::IsoSeconds, "2026-03-07T04:05:06Z"},
                    ShapeCase{"DateTime", system::UtcShape::DateTime, "2026-03-07 04:05:06"},
                    ShapeCase{"Date", system::UtcShape::Date, "2026-03-07"},
                    ShapeCase{"Compact", system::UtcShape::Compact, "20260307-040506"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Milliseconds since 1970 and calendar times are one-to-one over the four-digit years, before
// 1970 as after it.
TEST(UtcMilliseconds, TurnIntoCalendarTimesAndBack) {
    // One day is 24 × 60 × 60 × 1000 = 86,400,000 ms.
    const std::int64_t day = 86'400'000;
    // The values cover zero, times before the epoch, leap days, the last millisecond of year 9999
    // and the first of year 0.
    for (const std::int64_t milliseconds :
         {std::int64_t{0}, std::int64_t{-1}, -day, 951'782'400'000 /* 2000-02-29 */,
          1'709'164'800'000 /* 2024-02-29 */, 4'102'444'799'999 /* 2099-12-31 end */,
          (system::LastDayOfYear9999 + 1) * day - 1, -62'167'219'200'000 /* 0000-01-01 */}) {
        const system::UtcTime time = system::utcTimeOf(milliseconds);
        EXPECT_EQ(system::millisecondsOf(time), milliseconds) << milliseconds;
    }
    // −1 ms falls in the previous day, not in a day counted toward zero. So the day is taken by
    // flooring the division, not by truncating it.
    EXPECT_EQ(system::utcTimeOf(-1), (system::UtcTime{1969, 12, 31, 23, 59, 59, 999}));
    EXPECT_EQ(system::utcTimeOf((system::LastDayOfYear9999 + 1) * day - 1),
              (system::UtcTime{9999, 12, 31, 23, 59, 59, 999}));
    // A time 1 ms before the epoch gives an unsigned count of 0 rather than wrapping to a huge
    // value.
    EXPECT_EQ(system::utcMilliseconds(system_clock::time_point{} - 1ms), 0U);
}

// A text for parseRxTimestamp and, when it should be accepted, the ISO text of the time read from
// it.
struct RxTimestampCase {
    std::string_view name;
    std::string_view text;
    std::optional<std::string_view> iso; // nullopt: no full UTC time
};

void PrintTo(const RxTimestampCase& c, std::ostream* os) {
    *os << c.name;
}

class RxTimestampParse : public testing::TestWithParam<RxTimestampCase> {};

// Only the two shapes a RxTimestamp takes when it is a full UTC time; anything a SatNOGS line
// would also take is refused here.
TEST_P(RxTimestampParse, TakesOnlyTheStampShapes) {
    // Accepted times are compared through the Iso shape, which shows the milliseconds and marks
    // UTC.
    const auto time = system::parseRxTimestamp(GetParam().text);
    ASSERT_EQ(time.has_value(), GetParam().iso.has_value()) << GetParam().text;
    if (time) {
        EXPECT_EQ(system::utcText(*time, system::UtcShape::Iso), *GetParam().iso);
    }
}

// Only the Stamp shape, with or without a trailing " UTC", is taken. A missing fraction, the ISO
// form, another zone word, an impossible day or free text each give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Stamps, RxTimestampParse,
    testing::Values(RxTimestampCase{"Live", "2026-11-03 14:02:17.250", "2026-11-03T14:02:17.250Z"},
                    RxTimestampCase{"Recorded", "2026-11-03 14:02:17.250 UTC",
                                    "2026-11-03T14:02:17.250Z"},
                    RxTimestampCase{"Empty", "", std::nullopt},
                    RxTimestampCase{"NoMilliseconds", "2026-11-03 14:02:17 UTC", std::nullopt},
                    RxTimestampCase{"IsoShape", "2026-11-03T14:02:17.250Z", std::nullopt},
                    RxTimestampCase{"OtherTail", "2026-11-03 14:02:17.250 GMT", std::nullopt},
                    RxTimestampCase{"PastYear9999", ".250 UTC", std::nullopt},
                    RxTimestampCase{"BadDay", "2026-02-30 14:02:17.250 UTC", std::nullopt},
                    RxTimestampCase{"FreeText", "pass of 3 November, 14:02", std::nullopt}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// What an operator types for a span: a date, a time, or any ISO form.
TEST(UserTime, TakesADateATimeOrAnIsoForm) {
    // A date alone gives midnight with zero milliseconds.
    EXPECT_EQ(system::parseUserTime("2026-11-03"), (system::UtcTime{2026, 11, 3, 0, 0, 0, 0}));
    EXPECT_EQ(system::parseUserTime("2026-11-03 14:02:17"),
              (system::UtcTime{2026, 11, 3, 14, 2, 17, 0}));
    // A one-digit fraction ".5" stands for 500 ms.
    EXPECT_EQ(system::parseUserTime("2026-11-03T14:02:17.5Z"),
              (system::UtcTime{2026, 11, 3, 14, 2, 17, 500}));
    // Refused: a day the month lacks, a date in another field order, and a time without seconds.
    EXPECT_FALSE(system::parseUserTime("2026-11-31"));
    EXPECT_FALSE(system::parseUserTime("03.11.2026"));
    EXPECT_FALSE(system::parseUserTime("2026-11-03 14:02"));
}

} // namespace
} // namespace takahe::test
