// KISS escaping both ways (un-escaping in two passes, FEND pairs first) and the hex text of the
// debug log.
#include "acquisition/kiss_unescape.h"
#include "system/hex_text.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One un-escaping case: the escaped bytes as they sit between FENDs, and the frame that both
// kissUnescape and kissUnescapeInto must give back for them; the name becomes the test's suffix.
struct UnescapeCase {
    std::string_view name;
    Bytes escaped;
    Bytes expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const UnescapeCase& c, std::ostream* os) {
    *os << c.name;
}

class KissUnescape : public testing::TestWithParam<UnescapeCase> {};

TEST_P(KissUnescape, ReturnsTheFrame) {
    EXPECT_EQ(takahe::acquisition::kissUnescape(GetParam().escaped), GetParam().expected);
}

// kissUnescapeInto must leave in out exactly the result, whatever out held before.
TEST_P(KissUnescape, IntoReplacesWhatTheBufferHeld) {
    // Ten stale bytes, more than any case's result, so a call that appended to out or only
    // overwrote its front would leave some behind and fail the comparison.
    Bytes out{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    takahe::acquisition::kissUnescapeInto(GetParam().escaped, out);
    EXPECT_EQ(out, GetParam().expected);
}

// The cases trace the two passes: DB DD DB DC becomes DB DD C0 after the FEND pass and DB C0 after
// the FESC pass, while DB DD DC gives DB DC because the FEND pass finds no DB DC pair and runs
// before the FESC pass creates one. Pairs are consumed left to right, so DB DC DC gives C0 DC, and
// a lone DB, or one before another byte, is kept.
INSTANTIATE_TEST_SUITE_P(
    Escapes, KissUnescape,
    testing::Values(UnescapeCase{"Empty", {}, {}},
                    UnescapeCase{"PlainBytesUnchanged", {0x00, 0x41, 0x42}, {0x00, 0x41, 0x42}},
                    UnescapeCase{"FescTfendGivesFend", {0xDB, 0xDC}, {0xC0}},
                    UnescapeCase{"FescTfescGivesFesc", {0xDB, 0xDD}, {0xDB}},
                    UnescapeCase{"FendPassRunsFirst", {0xDB, 0xDD, 0xDC}, {0xDB, 0xDC}},
                    UnescapeCase{"FescBeforeOtherByteStays", {0xDB, 0x41}, {0xDB, 0x41}},
                    UnescapeCase{"TrailingFescStays", {0x41, 0xDB}, {0x41, 0xDB}},
                    UnescapeCase{"FescBeforeEscapedFend", {0xDB, 0xDB, 0xDC}, {0xDB, 0xC0}},
                    UnescapeCase{"FendPairsDoNotOverlap", {0xDB, 0xDC, 0xDC}, {0xC0, 0xDC}},
                    UnescapeCase{"FescPairsDoNotOverlap", {0xDB, 0xDD, 0xDD}, {0xDB, 0xDD}},
                    UnescapeCase{
                        "FescPassSeesFendPassResult", {0xDB, 0xDD, 0xDB, 0xDC}, {0xDB, 0xC0}},
                    UnescapeCase{"BareFendKept", {0x41, 0xC0, 0x42}, {0x41, 0xC0, 0x42}},
                    UnescapeCase{"EscapesAmongData",
                                 {0x01, 0xDB, 0xDC, 0x02, 0xDB, 0xDD, 0x03},
                                 {0x01, 0xC0, 0x02, 0xDB, 0x03}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// One writing case: a frame and the whole output appendKissFrame must add for it, opening and
// closing FEND included.
struct EscapeCase {
    std::string_view name;
    Bytes frame;
    Bytes expected; // FENDs included
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class KissFrameWriting : public testing::TestWithParam<EscapeCase> {};

// Checks that appendKissFrame adds after the existing content rather than replacing it.
TEST_P(KissFrameWriting, EscapesBetweenFends) {
    // The leading 0x41 stands for content already in the buffer and must still be first
    // afterwards.
    Bytes out{0x41};
    takahe::acquisition::appendKissFrame(out, GetParam().frame);
    Bytes expected{0x41};
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_EQ(out, expected) << "appends to what the buffer held";
}

// What the file road reads back between the FENDs is the frame written.
TEST_P(KissFrameWriting, UnescapesToTheFrame) {
    // Starts empty so that out holds only the written frame, FENDs at both ends.
    Bytes out;
    takahe::acquisition::appendKissFrame(out, GetParam().frame);
    // Even an empty frame gets its two FENDs; without them the inner range below would run
    // backwards.
    ASSERT_GE(out.size(), 2U);
    // Drops the first and last byte, the FENDs, leaving what the file cutter would pass on.
    const Bytes inner(out.begin() + 1, out.end() - 1);
    // A FEND left inside would make the file cutter split the frame there.
    EXPECT_EQ(std::count(inner.begin(), inner.end(), 0xC0), 0);
    // Round trip: frame DB DC is written DB DD DC; the FEND pass finds no DB DC pair, the FESC
    // pass turns DB DD into DB, and DB DC comes back.
    EXPECT_EQ(takahe::acquisition::kissUnescape(inner), GetParam().frame);
}

// Every FEND becomes DB DC and every FESC DB DD, all else unchanged: 09 C0 DB 00 is written C0 09
// DB DC DB DD 00 C0.
INSTANTIATE_TEST_SUITE_P(
    Frames, KissFrameWriting,
    testing::Values(EscapeCase{"Plain", {0x00, 0x41}, {0xC0, 0x00, 0x41, 0xC0}},
                    EscapeCase{"Fend", {0x00, 0xC0}, {0xC0, 0x00, 0xDB, 0xDC, 0xC0}},
                    EscapeCase{"Fesc", {0x00, 0xDB}, {0xC0, 0x00, 0xDB, 0xDD, 0xC0}},
                    // Each byte alone: DB DC in the frame must not come back as C0.
                    EscapeCase{"FescBeforeTfend", {0xDB, 0xDC}, {0xC0, 0xDB, 0xDD, 0xDC, 0xC0}},
                    EscapeCase{"FescBeforeTfesc", {0xDB, 0xDD}, {0xC0, 0xDB, 0xDD, 0xDD, 0xC0}},
                    EscapeCase{"TimestampCommand",
                               {0x09, 0xC0, 0xDB, 0x00},
                               {0xC0, 0x09, 0xDB, 0xDC, 0xDB, 0xDD, 0x00, 0xC0}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// One byte and the two hex digits appendHex must give for it.
struct HexCase {
    std::string_view name;
    std::uint8_t byte;
    std::string_view expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const HexCase& c, std::ostream* os) {
    *os << c.name;
}

class HexByte : public testing::TestWithParam<HexCase> {};

// Feeds appendHex a one-byte vector, since it takes a range of bytes, and checks that it writes
// exactly two digits.
TEST_P(HexByte, GivesTwoUpperCaseDigits) {
    std::string text;
    const Bytes byte{GetParam().byte};
    takahe::system::appendHex(text, byte);
    EXPECT_EQ(text, GetParam().expected);
}

// Covers the zero padding (9 gives 09), letter digits (10 gives 0A, 171 gives AB), a carry into
// the high digit (16 gives 10) and both ends of the range.
INSTANTIATE_TEST_SUITE_P(Bytes, HexByte,
                         testing::Values(HexCase{"Zero", 0, "00"}, HexCase{"Nine", 9, "09"},
                                         HexCase{"Ten", 10, "0A"}, HexCase{"Sixteen", 16, "10"},
                                         HexCase{"OneSeventyOne", 171, "AB"},
                                         HexCase{"Max", 255, "FF"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Several bytes are written back to back in input order, after whatever the text already held.
TEST(AppendHex, AppendsWithoutSeparator) {
    // Starts with the separator that debug lines use before the hex, which must stay in front.
    std::string text = " | ";
    const Bytes bytes{0x00, 0x41, 0xC0, 0xFF};
    takahe::system::appendHex(text, bytes);
    EXPECT_EQ(text, " | 0041C0FF");
}

} // namespace
} // namespace takahe::test
