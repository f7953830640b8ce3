// RxTimestamp sources: numeric and text timestamp frames, and the UTC clock.
#include "acquisition/timestamp_frame.h"
#include "support/kiss_frames.h"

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

struct NumericCase {
    std::string_view name;
    std::uint64_t milliseconds;
    std::string_view expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const NumericCase& c, std::ostream* os) {
    *os << c.name;
}

class NumericTimestamp : public testing::TestWithParam<NumericCase> {};

TEST_P(NumericTimestamp, WritesUtcDateTimeAndMilliseconds) {
    EXPECT_EQ(takahe::acquisition::numericTimestampText(GetParam().milliseconds),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, NumericTimestamp,
    testing::Values(
        NumericCase{"Epoch", 0, "1970-01-01 00:00:00.000 UTC"},
        NumericCase{"OneMillisecond", 1, "1970-01-01 00:00:00.001 UTC"},
        NumericCase{"LastMillisecondOfFirstSecond", 999, "1970-01-01 00:00:00.999 UTC"},
        NumericCase{"WholeSecond", 1000, "1970-01-01 00:00:01.000 UTC"},
        NumericCase{"Pass", 0x0000017E7C224ECAULL, "2022-01-21 10:15:30.250 UTC"},
        NumericCase{"MillisecondsPadded", 0x0000017E7C224DD5ULL, "2022-01-21 10:15:30.005 UTC"},
        NumericCase{"LeapDay", 951825600000ULL, "2000-02-29 12:00:00.000 UTC"},
        NumericCase{"CenturyWithoutLeapDay", 4107542400000ULL, "2100-03-01 00:00:00.000 UTC"},
        NumericCase{"LastMillisecondOfYear9999", 253402300799999ULL, "9999-12-31 23:59:59.999 UTC"},
        NumericCase{"FirstMillisecondBeyondYear9999", 253402300800000ULL, ".000 UTC"},
        NumericCase{"LargestCount", 18446744073709551615ULL, ".615 UTC"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

constexpr std::string_view Before = "before";
constexpr std::string_view Stamp = "2022-01-21 10:15:30.250 UTC";

struct FrameCase {
    std::string_view name;
    Bytes frame; // un-escaped, command byte 9 included
    std::string_view expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class TimestampFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(TimestampFrame, SetsOrKeepsRxTimestamp) {
    std::string rxTimestamp(Before);
    takahe::acquisition::takeTimestampFrame(GetParam().frame, rxTimestamp);
    EXPECT_EQ(rxTimestamp, GetParam().expected);
}

Bytes textFrame(std::string_view text) {
    return concat({{0x09}, bytesOf(text)});
}

INSTANTIATE_TEST_SUITE_P(
    Frames, TimestampFrame,
    testing::Values(
        FrameCase{"Numeric", {0x09, 0x00, 0x00, 0x01, 0x7E, 0x7C, 0x22, 0x4E, 0xCA}, Stamp},
        FrameCase{"NumericMillisecondsPadded",
                  {0x09, 0x00, 0x00, 0x01, 0x7E, 0x7C, 0x22, 0x4D, 0xD5},
                  "2022-01-21 10:15:30.005 UTC"},
        // Nine bytes are a count whatever they spell: "AAAAAUTC" is far beyond year 9999.
        FrameCase{"NineBytesAlwaysNumeric", textFrame("AAAAAUTC"), ".331 UTC"},
        FrameCase{"Text", textFrame(Stamp), Stamp},
        FrameCase{"TextWithExtraBytesBefore", textFrame("12345" + std::string(Stamp)), Stamp},
        FrameCase{"TextWithBytesAfterUtc", textFrame(std::string(Stamp) + "xyz"), Stamp},
        FrameCase{"TextBytesKeptRaw", textFrame("2022-01-21 10:15:30.25\xB0 UTC"),
                  "2022-01-21 10:15:30.25\xB0 UTC"},
        FrameCase{"TextWith22BytesBeforeUtcIgnored", textFrame("2022-01-21 10:15:30.2 UTC"),
                  Before},
        // "UTC" at position 25 reaches back to the command byte itself.
        FrameCase{"TextWith23BytesBeforeUtcIncludesCommandByte",
                  textFrame("2022-01-21 10:15:30.250UTC"),
                  "\x09"
                  "2022-01-21 10:15:30.250UTC"},
        FrameCase{"TextWithoutUtcIgnored", textFrame("2022-01-21 10:15:30.250 GMT"), Before},
        FrameCase{"TextWithLowerCaseUtcIgnored", textFrame("2022-01-21 10:15:30.250 utc"), Before},
        FrameCase{"TextWithMixedCaseUtcIgnored", textFrame("2022-01-21 10:15:30.250 UtC"), Before},
        FrameCase{"FirstUtcTooEarlyIgnored", textFrame("UTC 2022-01-21 10:15:30.250 UTC"), Before},
        FrameCase{"CommandByteAlone", {0x09}, Before},
        FrameCase{"EightBytesAreText", textFrame("ABCDUTC"), Before}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct UtcTextCase {
    std::string_view name;
    system_clock::time_point time;
    std::string_view expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const UtcTextCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr sys_days Jan21 = 2022y / January / 21;

class UtcText : public testing::TestWithParam<UtcTextCase> {};

TEST_P(UtcText, Writes23Characters) {
    EXPECT_EQ(takahe::acquisition::utcText(GetParam().time), GetParam().expected);
}

// A recorded live frame is dated by a numeric timestamp frame of the same clock reading: read
// back, it must give the text the frame was shown with, to the millisecond.
TEST_P(UtcText, IsWhatTheNumericFrameOfTheSameTimeGives) {
    const std::uint64_t count = takahe::acquisition::utcMilliseconds(GetParam().time);
    std::string rxTimestamp;
    takahe::acquisition::takeTimestampFrame(takahe::acquisition::numericTimestampFrame(count),
                                            rxTimestamp);
    EXPECT_EQ(rxTimestamp, std::string(GetParam().expected) + " UTC");
}

INSTANTIATE_TEST_SUITE_P(
    Times, UtcText,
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

TEST(NumericTimestampFrame, IsCommandNineAndABigEndianCount) {
    // 2022-01-21 10:15:30.250 UTC
    EXPECT_EQ(takahe::acquisition::numericTimestampFrame(0x0000017E7C224ECAULL),
              (Bytes{0x09, 0x00, 0x00, 0x01, 0x7E, 0x7C, 0x22, 0x4E, 0xCA}));
    EXPECT_EQ(takahe::acquisition::numericTimestampFrame(0xFFFFFFFFFFFFFFFFULL),
              (Bytes{0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(UtcNowText, IsTheUtcClockAsText) {
    const std::string before = takahe::acquisition::utcText(system_clock::now());
    const std::string now = takahe::acquisition::utcNowText();
    const std::string after = takahe::acquisition::utcText(system_clock::now());

    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")))
        << now;
    // Texts of this shape sort as the times they show.
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

// Sets TZ for one test and restores it, so the C library's zone follows.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

struct ZoneCase {
    std::string_view name;
    const char* zone;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.name;
}

// A live frame is stamped in UTC whatever zone the station's clock is set to.
class UtcNowTextInZone : public testing::TestWithParam<ZoneCase> {};

TEST_P(UtcNowTextInZone, IgnoresTheLocalTimeZone) {
    const ScopedTimeZone zone(GetParam().zone);
    const std::string before = takahe::acquisition::utcText(system_clock::now());
    const std::string now = takahe::acquisition::utcNowText();
    const std::string after = takahe::acquisition::utcText(system_clock::now());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

INSTANTIATE_TEST_SUITE_P(Zones, UtcNowTextInZone,
                         testing::Values(ZoneCase{"Utc", "UTC0"},
                                         ZoneCase{"UsEasternStandard", "EST5"},
                                         ZoneCase{"India", "IST-5:30"},
                                         ZoneCase{"Chatham", "<+1245>-12:45"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
