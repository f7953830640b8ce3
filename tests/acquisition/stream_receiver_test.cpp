// The live road: socket reads through the de-framer, each frame stamped, logged and decoded.
#include "acquisition/stream_receiver.h"
#include "acquisition/timestamp_frame.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"
#include "system/utc_time.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using takahe::acquisition::FrameHandler;
using takahe::acquisition::MaxKissFrameBytes;
using takahe::acquisition::StreamReceiver;
using takahe::context::Context;
using takahe::decoding::FrameBufferSize;
using takahe::decoding::FrameType;

constexpr std::uint8_t Stale = 0xEE;
constexpr std::string_view Before = "2022-01-21 10:15:30.250 UTC";

class StreamFixture {
protected:
    StreamFixture() {
        context->rxTimestamp = Before;
        context->frameBuffer.fill(Stale);
    }

    std::size_t feed(const Bytes& read) {
        const Bytes exact = read;
        return receiver.handleStreamChunk(exact);
    }

    std::vector<FrameType> appendedTypes() const {
        std::vector<FrameType> types;
        for (const auto& [type, number] : sink.appendedRecords) types.push_back(type);
        return types;
    }

    std::unique_ptr<Context> context = std::make_unique<Context>();
    RecordingSink sink;
    FrameHandler handler{*context, sink};
    StreamReceiver receiver{handler};
};

// The stamp by regex, the hex text by hand: std::regex recurses per character and would
// overflow the stack on the hex text of a long frame.
bool isStampedLine(const std::string& line) {
    static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| )");
    constexpr std::size_t StampLength = 26;
    if (line.size() <= StampLength || (line.size() - StampLength) % 2 != 0) return false;
    const std::string_view hex = std::string_view(line).substr(StampLength);
    return std::regex_match(line.substr(0, StampLength), stamp) &&
           std::ranges::all_of(hex, [](char ch) {
               return std::isdigit(static_cast<unsigned char>(ch)) || (ch >= 'A' && ch <= 'F');
           });
}

struct StreamCase {
    std::string_view name;
    std::vector<Bytes> reads;
    std::size_t expectedAccepted;
    std::vector<FrameType> expectedDecoded;
    std::vector<std::uint8_t> expectedNotDecoded;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamReads : public StreamFixture, public testing::TestWithParam<StreamCase> {};

TEST_P(StreamReads, AcceptsWholeFramesOnly) {
    const StreamCase& c = GetParam();
    std::size_t accepted = 0;
    for (const Bytes& read : c.reads) accepted += feed(read);

    EXPECT_EQ(accepted, c.expectedAccepted);
    EXPECT_EQ(appendedTypes(), c.expectedDecoded);
    EXPECT_EQ(sink.notDecodedTypes, c.expectedNotDecoded);
    ASSERT_EQ(sink.debugLines.size(), c.expectedAccepted);
    for (const std::string& line : sink.debugLines)
        EXPECT_TRUE(isStampedLine(line)) << line.substr(0, 80);
    if (c.expectedAccepted == 0) {
        EXPECT_EQ(context->rxTimestamp, Before);
    }
}

Bytes withFend(const Bytes& ax25) {
    Bytes frame = ax25;
    frame[30] = 0xC0;
    return frame;
}

const Bytes Obc = ax25Frame(1, 45);
const Bytes Eps = ax25Frame(2, 134, 5);

INSTANTIATE_TEST_SUITE_P(
    Reads, StreamReads,
    testing::Values(
        StreamCase{"FortyFiveAx25BytesAccepted", {kissFrame(0, Obc)}, 1, {FrameType::Obc}, {}},
        StreamCase{"FortyFourAx25BytesIgnored", {kissFrame(0, ax25Frame(1, 44))}, 0, {}, {}},
        StreamCase{"OpeningFendOmitted", {concat({{0x00}, Obc, {0xC0}})}, 1, {FrameType::Obc}, {}},
        StreamCase{"FrameWithoutClosingFendWaits", {concat({{0xC0, 0x00}, Obc})}, 0, {}, {}},
        StreamCase{"CommandByteNineIsData", {kissFrame(9, Obc)}, 1, {FrameType::Obc}, {}},
        StreamCase{"UnknownTypeLoggedNotDecoded", {kissFrame(0, ax25Frame(7, 45))}, 1, {}, {7}},
        StreamCase{"SeveralFramesInOneRead",
                   {concat({kissFrame(0, Obc), kissFrame(0, Eps), kissFrame(0, Obc)})},
                   3,
                   {FrameType::Obc, FrameType::Eps, FrameType::Obc},
                   {}},
        StreamCase{"FramesSharingAFend",
                   {concat({{0xC0, 0x00}, Obc, {0xC0, 0x00}, Eps, {0xC0}})},
                   2,
                   {FrameType::Obc, FrameType::Eps},
                   {}},
        StreamCase{"FrameSplitOverThreeReads",
                   {{0xC0, 0x00},
                    Bytes(Eps.begin(), Eps.begin() + 60),
                    concat({Bytes(Eps.begin() + 60, Eps.end()), {0xC0}})},
                   1,
                   {FrameType::Eps},
                   {}},
        StreamCase{"GarbageBeforeFrame",
                   {{0x11, 0x22, 0xDB, 0xC0, 0xC0, 0x33}, kissFrame(0, Obc)},
                   1,
                   {FrameType::Obc},
                   {}},
        StreamCase{"LengthCountedAfterUnescaping",
                   {kissFrame(0, withFend(ax25Frame(1, 45)))},
                   1,
                   {FrameType::Obc},
                   {}},
        StreamCase{
            "EscapedFrameBelowMinimum", {kissFrame(0, withFend(ax25Frame(1, 44)))}, 0, {}, {}},
        StreamCase{"OversizeDroppedThenRecovers",
                   {{0xC0}, Bytes(20000, 0x11), Bytes(20000, 0x22), kissFrame(0, Obc)},
                   1,
                   {FrameType::Obc},
                   {}},
        StreamCase{"LongestFrameAccepted",
                   {kissFrame(0, ax25Frame(2, MaxKissFrameBytes - 1))},
                   1,
                   {FrameType::Eps},
                   {}},
        StreamCase{
            "FrameOverLimitDropped", {kissFrame(0, ax25Frame(2, MaxKissFrameBytes))}, 0, {}, {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

class StreamRoad : public StreamFixture, public testing::Test {};

TEST_F(StreamRoad, StampsLogsAndStoresFromIndexOne) {
    const Bytes ax25 = ax25Frame(1, 45);

    ASSERT_EQ(feed(kissFrame(0, ax25)), 1U);

    const std::string& rx = context->rxTimestamp;
    EXPECT_TRUE(std::regex_match(rx, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})"))) << rx;
    EXPECT_EQ(sink.debugLines, std::vector<std::string>{rx + " | " + hexText(ax25)});
    EXPECT_EQ(context->history.find(FrameType::Obc, 1)->rxTimestamp, rx);
    const auto& fb = context->frameBuffer;
    EXPECT_EQ(fb[0], Stale) << "the stream never writes the command byte's index";
    for (std::size_t k = 1; k <= ax25.size(); ++k) ASSERT_EQ(fb[k], ax25[k - 1]) << k;
    for (std::size_t k = ax25.size() + 1; k < FrameBufferSize; ++k) ASSERT_EQ(fb[k], 0) << k;
}

// The stamp is the reading of the clock the caller took for the frame, not a later one.
TEST_F(StreamRoad, StampIsTheGivenReceptionTime) {
    const auto receivedAt = std::chrono::sys_days{std::chrono::year{2026} / 11 / 3} +
                            std::chrono::hours{9} + std::chrono::milliseconds{7};
    const Bytes ax25 = ax25Frame(1, 45);

    ASSERT_TRUE(handler.handleStreamFrame(concat({{0x00}, ax25}), receivedAt));

    EXPECT_EQ(context->rxTimestamp, "2026-11-03 09:00:00.007");
    EXPECT_EQ(context->history.find(FrameType::Obc, 1)->rxTimestamp, "2026-11-03 09:00:00.007");
    EXPECT_EQ(sink.debugLines,
              std::vector<std::string>{"2026-11-03 09:00:00.007 | " + hexText(ax25)});
}

TEST_F(StreamRoad, LongFrameStoresFirst255AndLogsAll) {
    const Bytes ax25 = ax25Frame(7, 300);

    ASSERT_EQ(feed(kissFrame(0, ax25)), 1U);

    ASSERT_EQ(sink.debugLines.size(), 1U);
    EXPECT_TRUE(sink.debugLines[0].ends_with(" | " + hexText(ax25)));
    EXPECT_TRUE(std::equal(ax25.begin(), ax25.begin() + 255, context->frameBuffer.begin() + 1));
}

TEST_F(StreamRoad, ShortFrameLeavesNoTrace) {
    EXPECT_EQ(feed(kissFrame(0, ax25Frame(1, 44))), 0U);

    EXPECT_TRUE(sink.isSilent());
    EXPECT_EQ(context->rxTimestamp, Before);
    EXPECT_TRUE(std::ranges::all_of(context->frameBuffer, [](auto b) { return b == Stale; }));
}

TEST_F(StreamRoad, ResetDropsPartialFrame) {
    const Bytes wire = kissFrame(0, ax25Frame(1, 45));
    EXPECT_EQ(feed(Bytes(wire.begin(), wire.begin() + 22)), 0U);

    receiver.reset();

    EXPECT_EQ(feed(Bytes(wire.begin() + 22, wire.end())), 0U);
    EXPECT_TRUE(sink.isSilent());
}

TEST_F(StreamRoad, ByteByByteReadsGiveOneFrame) {
    const Bytes ax25 = withFend(ax25Frame(4, 59));
    std::size_t accepted = 0;
    for (const std::uint8_t b : kissFrame(0, ax25)) accepted += feed(Bytes{b});

    EXPECT_EQ(accepted, 1U);
    ASSERT_EQ(sink.debugLines.size(), 1U);
    EXPECT_TRUE(sink.debugLines[0].ends_with(" | " + hexText(ax25)));
}

// One frame with escapes, cut into two reads at every possible point.
const Bytes SplitAx25 = [] {
    Bytes ax25 = ax25Frame(3, 47);
    ax25[25] = 0xC0;
    ax25[40] = 0xDB;
    return ax25;
}();
const Bytes SplitWire = kissFrame(0, SplitAx25);

class StreamSplit : public StreamFixture, public testing::TestWithParam<std::size_t> {};

TEST_P(StreamSplit, JoinsTheTwoReads) {
    const auto cut = SplitWire.begin() + static_cast<std::ptrdiff_t>(GetParam());

    const std::size_t accepted =
        feed(Bytes(SplitWire.begin(), cut)) + feed(Bytes(cut, SplitWire.end()));

    EXPECT_EQ(accepted, 1U);
    ASSERT_EQ(sink.debugLines.size(), 1U);
    EXPECT_TRUE(sink.debugLines[0].ends_with(" | " + hexText(SplitAx25)));
    EXPECT_TRUE(std::equal(SplitAx25.begin(), SplitAx25.end(), context->frameBuffer.begin() + 1));
    EXPECT_EQ(appendedTypes(), std::vector<FrameType>{FrameType::Adb});
}

INSTANTIATE_TEST_SUITE_P(EverySplitPoint, StreamSplit,
                         testing::Range<std::size_t>(0, SplitWire.size() + 1));

} // namespace
} // namespace takahe::test
