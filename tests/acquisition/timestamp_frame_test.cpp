// Timestamp frames, numeric and text, and what they make of the RxTimestamp.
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

// One count of milliseconds since the Unix epoch and the text numericTimestampText must make of
// it; PrintTo and the instantiation's name generator both show the case by its name.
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

// The whole expected text is compared, so the date, the time, the zero-padded milliseconds and the
// ' UTC' ending must all match.
TEST_P(NumericTimestamp, WritesUtcDateTimeAndMilliseconds) {
    EXPECT_EQ(takahe::acquisition::numericTimestampText(GetParam().milliseconds),
              GetParam().expected);
}

// 999 and 1000 show that the milliseconds are kept apart from the seconds. LeapDay and
// CenturyWithoutLeapDay test the calendar: 2100 is no leap year, so 28 February is followed by 1
// March. The two counts beyond year 9999 give only the milliseconds and ' UTC', with no date; for
// the largest count, its last three digits, 615, are those milliseconds.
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

// Every frame meets this text and time first, so a case that expects them back shows the frame was
// ignored.
constexpr std::string_view Before = "before";
constexpr std::string_view Stamp = "2022-01-21 10:15:30.250 UTC";

constexpr std::int64_t BeforeMs = 7;
// The count behind Stamp, the same value the Numeric frame carries as eight big-endian bytes after
// its command byte.
constexpr std::int64_t StampMs = 0x0000017E7C224ECA;

struct FrameCase {
    std::string_view name;
    Bytes frame; // un-escaped, command byte 9 included
    std::string_view expected;
    // nullopt means rxUtcMs was cleared, even in cases where the text itself was changed.
    std::optional<std::int64_t> expectedMs; // the time it stands for; none for free text
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class TimestampFrame : public testing::TestWithParam<FrameCase> {};

// takeTimestampFrame changes both in place, so each run starts from Before and BeforeMs and checks
// both afterwards.
TEST_P(TimestampFrame, SetsOrKeepsRxTimestampAndItsTime) {
    std::string rxTimestamp(Before);
    std::optional<std::int64_t> rxUtcMs = BeforeMs;
    takahe::acquisition::takeTimestampFrame(GetParam().frame, rxTimestamp, rxUtcMs);
    EXPECT_EQ(rxTimestamp, GetParam().expected);
    EXPECT_EQ(rxUtcMs, GetParam().expectedMs);
}

// Puts command byte 0x09 ahead of the text, so text frames have the same shape as numeric ones.
Bytes textFrame(std::string_view text) {
    return concat({{0x09}, bytesOf(text)});
}

// Together the cases give the rule. Exactly nine bytes are read as a count. Otherwise the first
// "UTC", matched case-sensitively, is taken together with the 24 frame bytes before it, command
// byte included; extra bytes before or after are dropped. With fewer bytes before it, the frame is
// ignored: "2022-01-21 10:15:30.2 UTC" has 22 text bytes plus the command byte, which is 23.
INSTANTIATE_TEST_SUITE_P(
    Frames, TimestampFrame,
    testing::Values(
        FrameCase{
            "Numeric", {0x09, 0x00, 0x00, 0x01, 0x7E, 0x7C, 0x22, 0x4E, 0xCA}, Stamp, StampMs},
        FrameCase{"NumericMillisecondsPadded",
                  {0x09, 0x00, 0x00, 0x01, 0x7E, 0x7C, 0x22, 0x4D, 0xD5},
                  "2022-01-21 10:15:30.005 UTC",
                  StampMs - 245},
        // Nine bytes are a count whatever they spell: "AAAAAUTC" is far beyond year 9999.
        FrameCase{"NineBytesAlwaysNumeric", textFrame("AAAAAUTC"), ".331 UTC", std::nullopt},
        FrameCase{"Text", textFrame(Stamp), Stamp, StampMs},
        FrameCase{"TextWithExtraBytesBefore", textFrame("12345" + std::string(Stamp)), Stamp,
                  StampMs},
        FrameCase{"TextWithBytesAfterUtc", textFrame(std::string(Stamp) + "xyz"), Stamp, StampMs},
        FrameCase{"TextBytesKeptRaw", textFrame("2022-01-21 10:15:30.25\xB0 UTC"),
                  "2022-01-21 10:15:30.25\xB0 UTC", std::nullopt},
        FrameCase{"TextWith22BytesBeforeUtcIgnored", textFrame("2022-01-21 10:15:30.2 UTC"), Before,
                  BeforeMs},
        // "UTC" at position 25 reaches back to the command byte itself.
        FrameCase{"TextWith23BytesBeforeUtcIncludesCommandByte",
                  textFrame("2022-01-21 10:15:30.250UTC"),
                  "\x09"
                  "2022-01-21 10:15:30.250UTC",
                  std::nullopt},
        FrameCase{"TextWithoutUtcIgnored", textFrame("2022-01-21 10:15:30.250 GMT"), Before,
                  BeforeMs},
        FrameCase{"TextWithLowerCaseUtcIgnored", textFrame("2022-01-21 10:15:30.250 utc"), Before,
                  BeforeMs},
        FrameCase{"TextWithMixedCaseUtcIgnored", textFrame("2022-01-21 10:15:30.250 UtC"), Before,
                  BeforeMs},
        FrameCase{"FirstUtcTooEarlyIgnored", textFrame("UTC 2022-01-21 10:15:30.250 UTC"), Before,
                  BeforeMs},
        FrameCase{"CommandByteAlone", {0x09}, Before, BeforeMs},
        FrameCase{"EightBytesAreText", textFrame("ABCDUTC"), Before, BeforeMs}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Writing is the reverse of the Numeric case: command byte 9, then the count in eight bytes, most
// significant first.
TEST(NumericTimestampFrame, IsCommandNineAndABigEndianCount) {
    // 2022-01-21 10:15:30.250 UTC
    EXPECT_EQ(takahe::acquisition::numericTimestampFrame(0x0000017E7C224ECAULL),
              (Bytes{0x09, 0x00, 0x00, 0x01, 0x7E, 0x7C, 0x22, 0x4E, 0xCA}));
    // The largest count fills all eight bytes, so writing is not limited to year 9999 the way the
    // text is.
    EXPECT_EQ(takahe::acquisition::numericTimestampFrame(0xFFFFFFFFFFFFFFFFULL),
              (Bytes{0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

} // namespace
} // namespace takahe::test
