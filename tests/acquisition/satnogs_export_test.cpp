// SatNOGS DB frame exports: every kind of line cut into blocks of every size, and a line's
// frame against the same frame from a KISS file.
#include "acquisition/frame_handler.h"
#include "acquisition/satnogs_export.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace takahe::test {
namespace {

using takahe::acquisition::FrameHandler;
using takahe::acquisition::SatnogsExportReader;
using takahe::acquisition::SatnogsLineError;
using takahe::acquisition::SkippedLine;
using takahe::context::Context;
using takahe::decoding::FrameType;

// A frame the reader should hand on: its time as the RxTimestamp and its bytes as hex.
struct ExpectedFrame {
    // Time as the handler writes it, with milliseconds and UTC, for example 2026-11-03
    // 14:02:17.000 UTC.
    std::string stamp;
    // Bytes in upper-case hex, as the debug log shows them.
    std::string hex;
};

// One export text, the frames it must yield in order, and each skipped line's number with the
// reason the reader gives for it.
struct LineCase {
    std::string_view name;
    std::string text;
    std::vector<ExpectedFrame> frames;
    // Line numbers count from 1 and include blank lines.
    std::vector<std::pair<std::uint64_t, SatnogsLineError>> skipped;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// A time in the plain export shape, which the reader turns into Stamp.
constexpr std::string_view Time = "2026-11-03 14:02:17";
constexpr std::string_view Stamp = "2026-11-03 14:02:17.000 UTC";
// Hex text of a 45-byte OBC frame, long enough to be decoded into a record.
const std::string ObcHex = hexText(ax25Frame(1, 45));

// Builds one export line: time, a bar, hex, then the line end, which may be CR LF, a lone CR or
// nothing.
std::string line(std::string_view time, std::string_view hex, std::string_view end = "\n") {
    return std::string(time) + "|" + std::string(hex) + std::string(end);
}

// Most lines use Time, so the expected stamp defaults to Stamp.
ExpectedFrame frame(std::string_view hex, std::string_view stamp = Stamp) {
    return {std::string(stamp), std::string(hex)};
}

// The good lines before and after show that a bad line neither stops reading nor spoils its
// neighbours.
LineCase badLine(std::string_view name, std::string text, SatnogsLineError reason) {
    // The bad line stands between two good ones: both are decoded, the report names line 2.
    return {name,
            line(Time, "0102") + text + line("2026-11-03 14:02:18", "0304"),
            {frame("0102"), frame("0304", "2026-11-03 14:02:18.000 UTC")},
            {{2, reason}}};
}

// Every case is read whole and cut into blocks of these sizes, so that a line end, a CR or a
// hex pair may fall on a block's end.
constexpr std::size_t WholeInput = 0;
// Sizes of 1 to 3 split hex pairs, CR LF and the bar across blocks; 5 and 64 split lines
// elsewhere.
const std::vector<std::size_t> BlockSizes{WholeInput, 1, 2, 3, 5, 64};

// Every LineCase runs at every block size; the reader's output must not depend on where blocks
// end.
class SatnogsLines : public testing::TestWithParam<std::tuple<LineCase, std::size_t>> {
protected:
    // Feeds text to a fresh reader in blocks of blockSize, then collects what it reported.
    void read(const std::string& text, std::size_t blockSize) {
        // Records each skipped line through the callback, to compare against the reader's own
        // counters afterwards.
        SatnogsExportReader reader(handler, [this](const SkippedLine& skipped) {
            skipped_.emplace_back(skipped.lineNumber, skipped.reason);
        });
        const auto bytes = bytesOf(text);
        // WholeInput gives one step past the end, so the loop runs once with all bytes; for 5
        // bytes in blocks of 2 the blocks are [0,2), [2,4) and [4,5). Empty input feeds nothing
        // and only finish runs.
        const std::size_t step = blockSize == WholeInput ? bytes.size() + 1 : blockSize;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            // An exact-size copy, so that a read past a block's end is caught.
            const Bytes block(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() +
                                  static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + step)));
            // The reader must carry a partial line, CR or hex digit over to the next feed.
            reader.feed(block);
        }
        // Needed for a last line without a line end, which only finish can complete.
        reader.finish();
        // Read after finish so that a bad last line is counted.
        linesSkipped = reader.linesSkipped();
        firstSkipped = reader.firstSkipped();
    }

    std::unique_ptr<Context> context = std::make_unique<Context>();
    RecordingSink sink;
    FrameHandler handler{*context, sink};
    // Skips in the order the callback reported them.
    std::vector<std::pair<std::uint64_t, SatnogsLineError>> skipped_;
    std::uint64_t linesSkipped = 0;
    // Must match the first entry of skipped_ and be empty when nothing was skipped.
    std::optional<SkippedLine> firstSkipped;
};

TEST_P(SatnogsLines, HandsOnGoodLinesAndNamesBadOnes) {
    const auto& [c, blockSize] = GetParam();
    // Each good line must produce exactly two debug lines and nothing else.
    read(c.text, blockSize);

    std::vector<std::string> expectedLog;
    for (const ExpectedFrame& expected : c.frames) {
        // The length line counts one byte more than the frame: hex 0102 gives 1 + 4 / 2 = 3, as on
        // the KISS file path, where a command byte precedes the frame.
        expectedLog.push_back(" | len:  | " + std::to_string(1 + expected.hex.size() / 2));
        // Lower-case hex in the export is logged in upper case.
        expectedLog.push_back(expected.stamp + " | " + expected.hex);
    }
    EXPECT_EQ(sink.debugLines, expectedLog);
    // Compares number and reason of every skip, in order.
    EXPECT_EQ(skipped_, c.skipped);
    EXPECT_EQ(linesSkipped, c.skipped.size());
    ASSERT_EQ(firstSkipped.has_value(), !c.skipped.empty());
    if (firstSkipped) {
        EXPECT_EQ(firstSkipped->lineNumber, c.skipped.front().first);
        EXPECT_EQ(firstSkipped->reason, c.skipped.front().second);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SatnogsLines,
    testing::Combine(
        testing::Values(
            LineCase{"OneLine", line(Time, "0102"), {frame("0102")}, {}},
            LineCase{"CrLf",
                     line(Time, "0102", "\r\n") + line(Time, "0304", "\r\n"),
                     {frame("0102"), frame("0304")},
                     {}},
            LineCase{"LfAndCrLfMixed",
                     line(Time, "0102", "\r\n") + line(Time, "0304"),
                     {frame("0102"), frame("0304")},
                     {}},
            LineCase{"LastLineWithoutLineEnd",
                     line(Time, "0102") + line(Time, "0304", ""),
                     {frame("0102"), frame("0304")},
                     {}},
            LineCase{"LastLineEndsInCrOnly", line(Time, "0102", "\r"), {frame("0102")}, {}},
            LineCase{"LowerAndMixedCaseHex",
                     line(Time, "abcdef") + line(Time, "aBcD"),
                     {frame("ABCDEF"), frame("ABCD")},
                     {}},
            LineCase{"EveryTimeShape",
                     line("2026-11-03T14:02:17Z", "01") + line("2026-11-03 14:02:17.5", "02") +
                         line("2026-11-03T14:02:17.123456789Z", "03"),
                     {frame("01"), frame("02", "2026-11-03 14:02:17.500 UTC"),
                      frame("03", "2026-11-03 14:02:17.123 UTC")},
                     {}},
            LineCase{"BlankLinesSkippedButCounted",
                     "\n\r\n" + line(Time, "01") + " \t\n\n" + line(Time, "zz"),
                     {frame("01")},
                     {{6, SatnogsLineError::NonHexCharacter}}},
            LineCase{"ByteOrderMarkBeforeFirstLine",
                     "\xEF\xBB\xBF" + line(Time, "01"),
                     {frame("01")},
                     {}},
            LineCase{"ByteOrderMarkOnLaterLine",
                     line(Time, "01") + "\xEF\xBB\xBF" + line(Time, "02"),
                     {frame("01")},
                     {{2, SatnogsLineError::BadTime}}},
            LineCase{"EmptyInput", "", {}, {}}, LineCase{"NothingButLineEnds", "\n\n\r\n", {}, {}},
            LineCase{"TelemetryFrame", line(Time, ObcHex), {frame(ObcHex)}, {}},
            badLine("NoBar", std::string(Time) + " 0102\n", SatnogsLineError::NoSeparator),
            badLine("HeaderLine", "timestamp,frame\n", SatnogsLineError::NoSeparator),
            badLine("BadDate", line("2026-13-03 14:02:17", "01"), SatnogsLineError::BadTime),
            badLine("BadTimeOfDay", line("2026-11-03 25:02:17", "01"), SatnogsLineError::BadTime),
            badLine("LeapDayOfCommonYear", line("2023-02-29 00:00:00", "01"),
                    SatnogsLineError::BadTime),
            badLine("OtherZone", line("2026-11-03 14:02:17+01:00", "01"),
                    SatnogsLineError::BadTime),
            badLine("GarbageAfterZ", line("2026-11-03 14:02:17Z!", "01"),
                    SatnogsLineError::BadTime),
            badLine("BlanksAroundBar", std::string(Time) + " | 0102\n", SatnogsLineError::BadTime),
            badLine("EmptyTime", line("", "0102"), SatnogsLineError::BadTime),
            badLine("TimeFieldTooLong", line(std::string(200, '9'), "01"),
                    SatnogsLineError::BadTime),
            // Regular in its first 64 characters, but longer than any time field may be.
            badLine("FractionPastTheLongestTimeField",
                    line(std::string(Time) + "." + std::string(60, '1'), "01"),
                    SatnogsLineError::BadTime),
            badLine("TooLongAndNoBar", std::string(200, '9') + "\n", SatnogsLineError::NoSeparator),
            badLine("OddHexLength", line(Time, "01020"), SatnogsLineError::OddHexDigits),
            badLine("OneHexDigit", line(Time, "A"), SatnogsLineError::OddHexDigits),
            badLine("NonHexCharacter", line(Time, "01G2"), SatnogsLineError::NonHexCharacter),
            badLine("NonHexInSecondDigit", line(Time, "0G"), SatnogsLineError::NonHexCharacter),
            badLine("TrailingBlankAfterHex", line(Time, "0102 "),
                    SatnogsLineError::NonHexCharacter),
            badLine("SecondBar", line(Time, "01|02"), SatnogsLineError::NonHexCharacter),
            badLine("CrInsideLine", line(Time, "01\r02"), SatnogsLineError::NonHexCharacter),
            badLine("ByteAbove127",
                    line(Time, "01\xC0"
                               "2"),
                    SatnogsLineError::NonHexCharacter),
            badLine("EmptyHex", line(Time, ""), SatnogsLineError::NoFrame),
            badLine("EmptyHexWithCrLf", line(Time, "", "\r\n"), SatnogsLineError::NoFrame),
            LineCase{"EveryLineBad",
                     "a\n" + line("2026-02-30 00:00:00", "01") + line(Time, "0") +
                         line(Time, "x", ""),
                     {},
                     {{1, SatnogsLineError::NoSeparator},
                      {2, SatnogsLineError::BadTime},
                      {3, SatnogsLineError::OddHexDigits},
                      {4, SatnogsLineError::NonHexCharacter}}}),
        testing::ValuesIn(BlockSizes)),
    [](const auto& paramInfo) {
        // Test names get _Whole or _Blocks followed by the size, for example OneLine_Blocks3.
        const std::size_t blockSize = std::get<1>(paramInfo.param);
        return std::string(std::get<0>(paramInfo.param).name) + "_" +
               (blockSize == WholeInput ? std::string("Whole")
                                        : "Blocks" + std::to_string(blockSize));
    });

// A line far longer than the read block: its frame still arrives whole, and a bad digit deep
// inside it costs nothing after it.
TEST(SatnogsLongLine, FrameLongerThanManyBlocksArrivesWhole) {
    // Seven bytes more than three blocks; as hex, twice that, so the line spans at least six
    // blocks.
    const Bytes ax25 = ax25Frame(1, 3 * takahe::acquisition::SatnogsReadBlockBytes + 7);
    auto context = std::make_unique<Context>();
    RecordingSink sink;
    FrameHandler handler(*context, sink);
    // Given an empty skip callback; skips are then only counted, as linesSkipped shows.
    SatnogsExportReader reader(handler, {});
    // The second line has 200001 hex digits, an odd count, so it is skipped; it is the one skip
    // counted below.
    const std::string text = line(Time, hexText(ax25)) + line(Time, std::string(200'001, 'A'));
    const Bytes bytes = bytesOf(text);
    // Feeds views of SatnogsReadBlockBytes each into the one buffer, the last block shorter.
    for (std::size_t at = 0; at < bytes.size(); at += takahe::acquisition::SatnogsReadBlockBytes)
        reader.feed(std::span(bytes).subspan(
            at, std::min(takahe::acquisition::SatnogsReadBlockBytes, bytes.size() - at)));
    reader.finish();

    // One frame was stored and it kept its full length, though its text came in many blocks.
    ASSERT_EQ(sink.storedFrameBytes, std::vector<std::size_t>{ax25.size()});
    EXPECT_EQ(sink.debugLines.back(), std::string(Stamp) + " | " + hexText(ax25));
    EXPECT_EQ(context->history.count(FrameType::Obc), 1U);
    // Only the very long second line was skipped.
    EXPECT_EQ(reader.linesSkipped(), 1U);
}

// The same frame from an export line and from a KISS file (command byte 0, dated by a
// timestamp frame of that time) leaves the same log, FrameBuffer, RxTimestamp and records.
struct SameFrameCase {
    // The AX.25 bytes, without any command byte.
    std::string_view name;
    Bytes ax25;
};

void PrintTo(const SameFrameCase& c, std::ostream* os) {
    *os << c.name;
}

class SatnogsLikeKiss : public testing::TestWithParam<SameFrameCase> {};

// Both paths start from the same stale FrameBuffer and must leave identical sink output, buffer,
// stamp and records.
TEST_P(SatnogsLikeKiss, LogsStoresAndDecodesAsTheKissFileFrame) {
    const Bytes& ax25 = GetParam().ax25;
    const std::string stamp = "2026-11-03 14:02:17.250 UTC";
    // 0xEE in every byte of both buffers, so a byte one path writes and the other leaves shows up
    // when the buffers are compared.
    const Bytes stale(takahe::decoding::FrameBufferSize, 0xEE);

    auto kissContext = std::make_unique<Context>();
    std::copy(stale.begin(), stale.end(), kissContext->frameBuffer.begin());
    RecordingSink kissSink;
    FrameHandler kissHandler(*kissContext, kissSink);
    // Command byte 0x09 followed by the stamp text dates the next data frame on the KISS path.
    kissHandler.handleFileFrame(concat({{0x09}, bytesOf(stamp)}));
    // handleFileFrame receives the bytes between FENDs still escaped, so the frame is escaped here
    // as a file would hold it.
    kissHandler.handleFileFrame(kissEscape(concat({{0x00}, ax25})));

    auto satnogsContext = std::make_unique<Context>();
    std::copy(stale.begin(), stale.end(), satnogsContext->frameBuffer.begin());
    RecordingSink satnogsSink;
    FrameHandler satnogsHandler(*satnogsContext, satnogsSink);
    SatnogsExportReader reader(satnogsHandler, {});
    // The same time in the export's T and Z shape, 250 ms included.
    reader.feed(bytesOf(line("2026-11-03T14:02:17.250Z", hexText(ax25))));
    reader.finish();

    EXPECT_EQ(satnogsSink.debugLines, kissSink.debugLines);
    EXPECT_EQ(satnogsSink.appendedRecords, kissSink.appendedRecords);
    EXPECT_EQ(satnogsSink.notDecodedTypes, kissSink.notDecodedTypes);
    EXPECT_EQ(satnogsSink.addressLines, kissSink.addressLines);
    EXPECT_EQ(satnogsSink.storedFrameBytes, kissSink.storedFrameBytes);
    // The whole FrameBuffer must match, bytes past the frame included.
    EXPECT_EQ(satnogsContext->frameBuffer, kissContext->frameBuffer);
    // Both sides share the stamp, and it is the exact one the KISS path was given.
    EXPECT_EQ(satnogsContext->rxTimestamp, stamp);
    // Each record the KISS path appended must exist on the export side with the same stamp and
    // values.
    for (const auto& [type, number] : kissSink.appendedRecords) {
        const auto* kissRecord = kissContext->history.find(type, number);
        const auto* satnogsRecord = satnogsContext->history.find(type, number);
        ASSERT_NE(satnogsRecord, nullptr);
        EXPECT_EQ(satnogsRecord->rxTimestamp, kissRecord->rxTimestamp);
        EXPECT_EQ(satnogsRecord->values, kissRecord->values);
    }
}

// Covers frames too short to decode (44 bytes) and just long enough (45), another type, an unknown
// one, raw FEND and FESC inside, which the export holds as plain hex and the KISS file escapes,
// and 300 bytes, more than the FrameBuffer.
INSTANTIATE_TEST_SUITE_P(
    Frames, SatnogsLikeKiss,
    testing::Values(SameFrameCase{"TwoBytes", {0x41, 0x42}},
                    SameFrameCase{"FortyFourBytesNotDecoded", ax25Frame(1, 44)},
                    SameFrameCase{"FortyFiveBytesDecoded", ax25Frame(1, 45)},
                    SameFrameCase{"Eps", ax25Frame(2, 134)},
                    SameFrameCase{"UnknownType", ax25Frame(7, 60)},
                    SameFrameCase{"FendAndFescInside",
                                  concat({ax25Frame(3, 30), {0xC0, 0xDB}, ax25Frame(3, 30)})},
                    SameFrameCase{"LongerThanTheFrameBuffer", ax25Frame(4, 300)}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Holds a temporary folder for files written by the tests, with a handler ready to import them.
class SatnogsFile : public testing::Test {
protected:
    TemporaryFolder folder;
    std::unique_ptr<Context> context = std::make_unique<Context>();
    RecordingSink sink;
    FrameHandler handler{*context, sink};
};

TEST_F(SatnogsFile, ReadsEveryLineAndReportsTheSkippedOnes) {
    const std::filesystem::path path = folder / "frames.csv";
    writeWholeFile(path,
                   line(Time, ObcHex) + "no bar\n" + line(Time, "0") + line(Time, ObcHex, ""));
    std::vector<SkippedLine> reported;
    // The callback is reported to once for each skipped line, in file order.
    const auto outcome = takahe::acquisition::importSatnogsExport(
        path, handler, [&reported](const SkippedLine& skipped) { reported.push_back(skipped); });

    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(context->history.count(FrameType::Obc), 2U);
    EXPECT_EQ(outcome.linesSkipped, 2U);
    ASSERT_TRUE(outcome.firstSkipped);
    // The outcome keeps only the first skip; the second is only in reported.
    EXPECT_EQ(outcome.firstSkipped->lineNumber, 2U);
    EXPECT_EQ(outcome.firstSkipped->reason, SatnogsLineError::NoSeparator);
    ASSERT_EQ(reported.size(), 2U);
    EXPECT_EQ(reported[1].lineNumber, 3U);
    EXPECT_EQ(reported[1].reason, SatnogsLineError::OddHexDigits);
}

// A path that is missing or names a folder must give an error and no output at all.
TEST_F(SatnogsFile, MissingFileOrFolderIsAnErrorAndNoFrame) {
    // folder.path() is the folder itself, which exists but is not a file.
    for (const std::filesystem::path& path : {folder / "no-such.csv", folder.path()}) {
        const auto outcome = takahe::acquisition::importSatnogsExport(path, handler);
        EXPECT_TRUE(outcome.error) << path;
        // The sink is shared by both paths, so it must still be silent after the second.
        EXPECT_TRUE(sink.isSilent());
    }
}

// A skip is written as path, line and reason separated by colons; the summary says line for a
// count of 1 and lines otherwise.
TEST(SatnogsReport, NamesFileLineAndReason) {
    const SkippedLine first{12, SatnogsLineError::OddHexDigits};
    EXPECT_EQ(takahe::acquisition::skippedLineText("/passes/a.csv", first),
              "/passes/a.csv:12: odd number of hex digits");
    EXPECT_EQ(takahe::acquisition::skippedLinesSummary(3, "/passes/a.csv", first),
              "3 lines skipped; first: /passes/a.csv:12: odd number of hex digits");
    EXPECT_EQ(takahe::acquisition::skippedLinesSummary(1, "a.csv", first),
              "1 line skipped; first: a.csv:12: odd number of hex digits");
}

// Every reason has its own text.
TEST(SatnogsReport, ReasonsAreDistinct) {
    // One text for each reason.
    const auto& texts = takahe::acquisition::SatnogsLineErrorTexts;
    // Compares every pair once, j always after i, and requires each text to be non-empty.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_FALSE(texts[i].empty());
        for (std::size_t j = i + 1; j < texts.size(); ++j) EXPECT_NE(texts[i], texts[j]);
    }
}

} // namespace
} // namespace takahe::test
