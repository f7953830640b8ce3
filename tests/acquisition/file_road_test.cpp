// The file road: one part between two FENDs through FrameHandler::handleFileFrame.
#include "acquisition/frame_handler.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace takahe::test {
namespace {

using takahe::acquisition::FrameHandler;
using takahe::context::Context;
using takahe::decoding::FrameBufferSize;
using takahe::decoding::FrameType;

// Set as the RxTimestamp before each case. A data frame leaves it in place and is logged and dated
// with it; a timestamp frame replaces it.
constexpr std::string_view Previous = "2022-01-21 10:15:30.250 UTC";
// A fill byte that no case writes, so the test can tell bytes left untouched from bytes the
// handler zeroed.
constexpr std::uint8_t Stale = 0xEE;

// One part fed to handleFileFrame and everything it should leave behind: log lines, frame buffer,
// history records, types reported as not decoded, and RxTimestamp.
struct FileFrameCase {
    std::string_view name;
    Bytes part;  // as it stood between two FENDs
    Bytes frame; // un-escaped; empty for a timestamp frame, which is neither logged nor stored
    std::optional<FrameType> decodedAs;
    std::vector<std::uint8_t> notDecodedTypes;
    std::string expectedRx;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const FileFrameCase& c, std::ostream* os) {
    *os << c.name;
}

// The part escapes only the AX.25 bytes and not the command byte. The expected frame is the
// command byte plus the raw bytes, which is what should be logged and stored.
FileFrameCase dataFrame(std::string_view name, std::uint8_t command, const Bytes& ax25,
                        std::optional<FrameType> decodedAs,
                        std::vector<std::uint8_t> notDecodedTypes = {}) {
    return {name,
            concat({{command}, kissEscape(ax25)}),
            concat({{command}, ax25}),
            decodedAs,
            std::move(notDecodedTypes),
            std::string(Previous)};
}

// An empty frame marks the case as a timestamp frame: nothing may be logged or stored.
FileFrameCase timestampFrame(std::string_view name, Bytes part, std::string expectedRx) {
    return {name, std::move(part), {}, std::nullopt, {}, std::move(expectedRx)};
}

// 45 AX.25 bytes whose un-escaped form holds a FEND and an FESC.
Bytes withEscapes(std::size_t ax25Length) {
    // kissEscape turns each of these two bytes into two, so the part grows by two while the
    // un-escaped frame keeps its length.
    Bytes ax25 = ax25Frame(1, ax25Length);
    ax25[29] = 0xC0;
    ax25[30] = 0xDB;
    return ax25;
}

// handler holds the context and the sink, so it is declared after them and built once both exist.
class FileFrame : public testing::TestWithParam<FileFrameCase> {
protected:
    void SetUp() override {
        context->rxTimestamp = Previous;
        context->frameBuffer.fill(Stale);
    }

    std::unique_ptr<Context> context = std::make_unique<Context>();
    RecordingSink sink;
    FrameHandler handler{*context, sink};
};

TEST_P(FileFrame, LogsStoresAndDispatches) {
    const FileFrameCase& c = GetParam();

    handler.handleFileFrame(c.part);

    // A timestamp frame must leave the buffer all Stale, not even zeroed.
    if (c.frame.empty()) {
        EXPECT_TRUE(sink.debugLines.empty());
        EXPECT_TRUE(std::ranges::all_of(context->frameBuffer, [](auto b) { return b == Stale; }));
    } else {
        // The length line counts the command byte (a 45-byte AX.25 frame shows 46), while the hex
        // line leaves it out.
        const std::vector<std::string> lines{" | len:  | " + std::to_string(c.frame.size()),
                                             std::string(Previous) + " | " +
                                                 hexText(std::span(c.frame).subspan(1))};
        EXPECT_EQ(sink.debugLines, lines);
        // A frame longer than the buffer keeps only its first FrameBufferSize bytes; the
        // ThreeHundredBytes case exercises this.
        const std::size_t stored = std::min(c.frame.size(), FrameBufferSize);
        for (std::size_t i = 0; i < stored; ++i)
            ASSERT_EQ(context->frameBuffer[i], c.frame[i]) << "index " << i;
        // Nothing of an earlier frame survives beyond the end of this one.
        for (std::size_t i = stored; i < FrameBufferSize; ++i)
            ASSERT_EQ(context->frameBuffer[i], 0) << "index " << i;
    }

    // A decoded frame adds exactly one record of its type; every other case adds none.
    std::vector<std::pair<FrameType, std::size_t>> appended;
    if (c.decodedAs) appended.emplace_back(*c.decodedAs, 1);
    EXPECT_EQ(sink.appendedRecords, appended);
    EXPECT_EQ(sink.notDecodedTypes, c.notDecodedTypes);
    EXPECT_EQ(context->rxTimestamp, c.expectedRx);
    if (c.decodedAs) {
        EXPECT_EQ(context->history.find(*c.decodedAs, 1)->rxTimestamp, Previous);
    }
}

// These cases pin the edges. A 46-byte frame with its command byte is decoded, and a 45-byte one
// is not. An unknown type is reported only at a decodable length. The length counts after
// un-escaping. In EscapedNumericTimestamp, DB DC un-escapes to C0, so the eight bytes read as 192
// ms.
INSTANTIATE_TEST_SUITE_P(
    Parts, FileFrame,
    testing::Values(
        dataFrame("ThreeBytesLoggedNotDecoded", 0x00, {0x41, 0x42}, std::nullopt),
        dataFrame("FortySixBytesDecoded", 0x00, ax25Frame(1, 45), FrameType::Obc),
        dataFrame("FortyFiveBytesNotDecoded", 0x00, ax25Frame(1, 44), std::nullopt),
        dataFrame("TypeTwoIsEps", 0x00, ax25Frame(2, 134), FrameType::Eps),
        dataFrame("TypeThreeIsAdb", 0x00, ax25Frame(3, 47), FrameType::Adb),
        dataFrame("TypeFourIsComms", 0x00, ax25Frame(4, 59), FrameType::Comms),
        dataFrame("TypeSevenNotDecoded", 0x00, ax25Frame(7, 45), std::nullopt, {7}),
        dataFrame("TypeZeroNotDecoded", 0x00, ax25Frame(0, 45), std::nullopt, {0}),
        dataFrame("Type255NotDecoded", 0x00, ax25Frame(255, 45), std::nullopt, {255}),
        dataFrame("ShortFrameOfUnknownTypeNotReported", 0x00, ax25Frame(7, 44), std::nullopt),
        dataFrame("OtherCommandByteIsData", 0x10, ax25Frame(1, 45), FrameType::Obc),
        dataFrame("LengthCountedAfterUnescaping", 0x00, withEscapes(45), FrameType::Obc),
        dataFrame("EscapedPartBelowMinimum", 0x00, withEscapes(44), std::nullopt),
        dataFrame("ThreeHundredBytesStoreFirst256", 0x00, ax25Frame(7, 299), std::nullopt, {7}),
        dataFrame("BeyondKissLimitHandledAlike", 0x00, ax25Frame(1, 39999), FrameType::Obc),
        timestampFrame("TextTimestamp", concat({{0x09}, bytesOf("2023-06-30 23:59:59.999 UTC")}),
                       "2023-06-30 23:59:59.999 UTC"),
        timestampFrame("EscapedNumericTimestamp",
                       {0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xDB, 0xDC},
                       "1970-01-01 00:00:00.192 UTC"),
        timestampFrame("TimestampCommandWithDataLength", concat({{0x09}, ax25Frame(1, 45)}),
                       std::string(Previous))),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// No SetUp: a default Context, with no RxTimestamp or buffer seeded.
class FileRoad : public testing::Test {
protected:
    std::unique_ptr<Context> context = std::make_unique<Context>();
    RecordingSink sink;
    FrameHandler handler{*context, sink};
};

TEST_F(FileRoad, ShortFrameAfterLongFrameReadsZerosBeyondItsEnd) {
    // Fills the buffer with 0x55 well past the ADB frame's end, so a tail that was not cleared
    // would show up in the decoded values.
    handler.handleFileFrame(concat({{0x00}, Bytes(22, 0x55), {0x07}, Bytes(176, 0x55)}));
    const Bytes adb = ax25Frame(3, 45); // its "ADB Temp" field at 46..47 lies beyond its end

    handler.handleFileFrame(concat({{0x00}, adb}));

    ASSERT_EQ(context->history.count(FrameType::Adb), 1U);
    const auto& values = context->history.find(FrameType::Adb, 1)->values;
    // Read from beyond the short frame's end: it must be zero, not a 0x55 left from the long
    // frame.
    EXPECT_EQ(values[21], 0.0);
    // A big-endian pair of the frame's own bytes 43 and 44, scaled by 1/1000.
    EXPECT_EQ(values[20], (adb[43] * 256 + adb[44]) / 1000.0);
}

TEST_F(FileRoad, EachDataFrameCarriesTheLastTimestampBeforeIt) {
    // The first data frame comes before any timestamp frame, so it takes whatever RxTimestamp the
    // context already holds.
    context->rxTimestamp = "left by the stream";
    handler.handleFileFrame(concat({{0x00}, ax25Frame(1, 45)}));
    handler.handleFileFrame(concat({{0x09}, bytesOf("2022-01-21 10:15:30.250 UTC")}));
    handler.handleFileFrame(concat({{0x00}, ax25Frame(1, 45)}));
    handler.handleFileFrame(concat({{0x00}, ax25Frame(4, 59)}));

    const auto& history = context->history;
    EXPECT_EQ(history.find(FrameType::Obc, 1)->rxTimestamp, "left by the stream");
    EXPECT_EQ(history.find(FrameType::Obc, 2)->rxTimestamp, "2022-01-21 10:15:30.250 UTC");
    EXPECT_EQ(history.find(FrameType::Comms, 1)->rxTimestamp, "2022-01-21 10:15:30.250 UTC");
    // Two lines for each of the three data frames and none for the timestamp frame; index 1 and
    // index 5 are the hex lines of the first and third frames.
    ASSERT_EQ(sink.debugLines.size(), 6U);
    EXPECT_TRUE(sink.debugLines[1].starts_with("left by the stream | "));
    EXPECT_TRUE(sink.debugLines[5].starts_with("2022-01-21 10:15:30.250 UTC | "));
}

// A front-end that shows no log gets no lines built, yet every data frame is still told and
// decoded, on both roads.
TEST_F(FileRoad, HiddenLogBuildsNoLinesButStoresAndDecodes) {
    sink.isLogShown = false;
    handler.handleFileFrame(concat({{0x00}, ax25Frame(1, 45)}));
    handler.handleFileFrame(concat({{0x00}, ax25Frame(2, 20)}));
    EXPECT_TRUE(handler.handleStreamFrame(concat({{0x00}, ax25Frame(4, 59)}),
                                          std::chrono::system_clock::now()));

    EXPECT_TRUE(sink.debugLines.empty());
    // Stored sizes are of the AX.25 bytes without the command byte, and they include the 20-byte
    // frame, which is too short to decode.
    EXPECT_EQ(sink.storedFrameBytes, (std::vector<std::size_t>{45, 20, 59}));
    EXPECT_EQ(context->history.count(FrameType::Obc), 1U);
    EXPECT_EQ(context->history.count(FrameType::Comms), 1U);
}

} // namespace
} // namespace takahe::test
