// The live road: socket reads through the de-framer, each frame stamped, logged and decoded.
#include "acquisition/stream_receiver.h"
#include "acquisition/timestamp_frame.h"
#include "decoding/frame_buffer.h"
#include "support/delivery_situations.h"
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
using takahe::acquisition::StreamReceiver;
using takahe::context::Context;
using takahe::decoding::FrameBufferSize;
using takahe::decoding::FrameType;

// Fills the FrameBuffer before each test so that bytes a frame did not write can be told apart.
constexpr std::uint8_t Stale = 0xEE;
// The stamp before any frame arrives; it must survive when no frame is accepted.
constexpr std::string_view Before = "2022-01-21 10:15:30.250 UTC";

// A context with a known stamp and stale FrameBuffer, and a receiver feeding its handler; shared
// by the parameterized and plain tests.
class StreamFixture {
protected:
    StreamFixture() {
        context->rxTimestamp = Before;
        context->frameBuffer.fill(Stale);
    }

    // Hands one socket read to the receiver and returns the number of frames it accepted from that
    // read.
    std::size_t feed(const Bytes& read) {
        // An exact-size copy, so that a read past the end of the chunk is caught.
        const Bytes exact = read;
        return receiver.handleStreamChunk(exact);
    }

    // Only the types of the appended records, in order, for comparison against the expected
    // decodes.
    std::vector<FrameType> appendedTypes() const {
        std::vector<FrameType> types;
        for (const auto& [type, number] : sink.appendedRecords) types.push_back(type);
        return types;
    }

    std::unique_ptr<Context> context = std::make_unique<Context>();
    RecordingSink sink;
    FrameHandler handler{*context, sink};
    // Declared after handler, so it is built once handler exists.
    StreamReceiver receiver{handler};
};

// The stamp by regex, the hex text by hand: std::regex recurses per character and would
// overflow the stack on the hex text of a long frame.
bool isStampedLine(const std::string& line) {
    // Date, time with milliseconds, then the separator: the stream path writes no UTC suffix.
    static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| )");
    // 23 characters of date and time plus the three of the separator.
    constexpr std::size_t StampLength = 26;
    // Needs at least one hex pair after the stamp, and only whole pairs.
    if (line.size() <= StampLength || (line.size() - StampLength) % 2 != 0) return false;
    const std::string_view hex = std::string_view(line).substr(StampLength);
    return std::regex_match(line.substr(0, StampLength), stamp) &&
           std::ranges::all_of(hex, [](char ch) {
               return std::isdigit(static_cast<unsigned char>(ch)) || (ch >= 'A' && ch <= 'F');
           });
}

// A server's reads: each gives back the frames it completed that were accepted, each of those
// is logged with its stamp and its AX.25 bytes in order, decoded by its type, and the last one
// stays in the FrameBuffer from index 1; nothing else leaves a trace.
class StreamDelivery : public StreamFixture, public testing::TestWithParam<DeliverySituation> {};

// Each read must return its own count, and the log, records and FrameBuffer must reflect only
// frames that were accepted.
TEST_P(StreamDelivery, AcceptsWholeFramesOnly) {
    const DeliverySituation& situation = GetParam();
    for (std::size_t i = 0; i < situation.reads.size(); ++i)
        EXPECT_EQ(feed(situation.reads[i].bytes), situation.reads[i].framesAccepted)
            << "read " << i;

    // All accepted frames over all reads, in order.
    const std::vector<AcceptedFrame> accepted = situation.acceptedFrames();
    // One debug line per accepted frame: no length lines on the stream path.
    ASSERT_EQ(sink.debugLines.size(), accepted.size());
    std::vector<FrameType> decoded;
    std::vector<std::uint8_t> notDecoded;
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        const std::string& line = sink.debugLines[i];
        EXPECT_TRUE(isStampedLine(line)) << line.substr(0, 80);
        EXPECT_TRUE(line.ends_with(" | " + hexText(accepted[i].ax25))) << "frame " << i;
        // A frame that is not decoded is reported by its type byte; FrameTypeIndex counts from the
        // buffer, where the frame starts at index 1, so it is read at FrameTypeIndex - 1 in the
        // frame.
        if (accepted[i].decodedAs)
            decoded.push_back(*accepted[i].decodedAs);
        else
            notDecoded.push_back(accepted[i].ax25.at(decoding::FrameTypeIndex - 1));
    }
    EXPECT_EQ(appendedTypes(), decoded);
    EXPECT_EQ(sink.notDecodedTypes, notDecoded);

    // Only the last accepted frame remains in the buffer.
    const auto& fb = context->frameBuffer;
    // Nothing accepted: stamp and buffer must be exactly as the fixture left them.
    if (accepted.empty()) {
        EXPECT_EQ(context->rxTimestamp, Before);
        EXPECT_TRUE(std::ranges::all_of(fb, [](auto b) { return b == Stale; }));
        return;
    }
    const Bytes& last = accepted.back().ax25;
    // Index 0 is never written, so at most FrameBufferSize - 1 bytes fit; a 300-byte frame is cut
    // to that.
    const std::size_t stored = std::min(last.size(), FrameBufferSize - 1);
    EXPECT_TRUE(std::equal(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(stored),
                           fb.begin() + 1));
    // Everything after the stored bytes is zeroed, clearing what an earlier or stale frame left.
    EXPECT_TRUE(std::all_of(fb.begin() + 1 + static_cast<std::ptrdiff_t>(stored), fb.end(),
                            [](auto b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Situations, StreamDelivery, testing::ValuesIn(deliverySituations()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

class StreamRoad : public StreamFixture, public testing::Test {};

TEST_F(StreamRoad, StampsLogsAndStoresFromIndexOne) {
    const Bytes ax25 = ax25Frame(1, 45);

    // kissFrame wraps the frame with command byte 0 in FENDs, as a server sends it.
    ASSERT_EQ(feed(kissFrame(0, ax25)), 1U);

    const std::string& rx = context->rxTimestamp;
    // The stamp is taken from the clock and has millisecond precision.
    EXPECT_TRUE(std::regex_match(rx, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})"))) << rx;
    EXPECT_EQ(sink.debugLines, std::vector<std::string>{rx + " | " + hexText(ax25)});
    EXPECT_EQ(context->history.find(FrameType::Obc, 1)->rxTimestamp, rx);
    const auto& fb = context->frameBuffer;
    EXPECT_EQ(fb[0], Stale) << "the stream never writes the command byte's index";
    // The frame sits from index 1 and everything after it is zero.
    for (std::size_t k = 1; k <= ax25.size(); ++k) ASSERT_EQ(fb[k], ax25[k - 1]) << k;
    for (std::size_t k = ax25.size() + 1; k < FrameBufferSize; ++k) ASSERT_EQ(fb[k], 0) << k;
}

// The stamp is the reading of the clock the caller took for the frame, not a later one.
TEST_F(StreamRoad, StampIsTheGivenReceptionTime) {
    // 2026-11-03 plus 9 hours and 7 milliseconds, which must be written 09:00:00.007.
    const auto receivedAt = std::chrono::sys_days{std::chrono::year{2026} / 11 / 3} +
                            std::chrono::hours{9} + std::chrono::milliseconds{7};
    const Bytes ax25 = ax25Frame(1, 45);

    // handleStreamFrame gets the unescaped frame with its command byte and the time of reception.
    ASSERT_TRUE(handler.handleStreamFrame(concat({{0x00}, ax25}), receivedAt));

    // The given time, not the clock's, and again without a UTC suffix.
    EXPECT_EQ(context->rxTimestamp, "2026-11-03 09:00:00.007");
    EXPECT_EQ(context->history.find(FrameType::Obc, 1)->rxTimestamp, "2026-11-03 09:00:00.007");
    EXPECT_EQ(sink.debugLines,
              std::vector<std::string>{"2026-11-03 09:00:00.007 | " + hexText(ax25)});
}

// A live stream carries data frames only: command byte 9, a timestamp frame in a file, is data.
TEST_F(StreamRoad, CommandByteNineIsData) {
    // The frame after byte 9 is decoded as an ordinary OBC frame.
    ASSERT_EQ(feed(kissFrame(9, ax25Frame(1, 45))), 1U);
    EXPECT_EQ(appendedTypes(), std::vector<FrameType>{FrameType::Obc});
}

// 300 bytes exceeds the FrameBuffer: only the first 255 are stored from index 1, but the log line
// carries all 300.
TEST_F(StreamRoad, LongFrameStoresFirst255AndLogsAll) {
    const Bytes ax25 = ax25Frame(7, 300);

    ASSERT_EQ(feed(kissFrame(0, ax25)), 1U);

    ASSERT_EQ(sink.debugLines.size(), 1U);
    EXPECT_TRUE(sink.debugLines[0].ends_with(" | " + hexText(ax25)));
    EXPECT_TRUE(std::equal(ax25.begin(), ax25.begin() + 255, context->frameBuffer.begin() + 1));
}

// 44 bytes is too short for this handler: the read accepts nothing and nothing changes.
TEST_F(StreamRoad, ShortFrameLeavesNoTrace) {
    EXPECT_EQ(feed(kissFrame(0, ax25Frame(1, 44))), 0U);

    EXPECT_TRUE(sink.isSilent());
    EXPECT_EQ(context->rxTimestamp, Before);
    EXPECT_TRUE(std::ranges::all_of(context->frameBuffer, [](auto b) { return b == Stale; }));
}

TEST_F(StreamRoad, ResetDropsPartialFrame) {
    const Bytes wire = kissFrame(0, ax25Frame(1, 45));
    // The first 22 bytes stop inside the frame, so nothing is accepted yet.
    EXPECT_EQ(feed(Bytes(wire.begin(), wire.begin() + 22)), 0U);

    // Discards the bytes held from the first read.
    receiver.reset();

    // The rest of the frame alone is not a whole frame, so it too is not accepted and nothing
    // reaches the sink.
    EXPECT_EQ(feed(Bytes(wire.begin() + 22, wire.end())), 0U);
    EXPECT_TRUE(sink.isSilent());
}

} // namespace
} // namespace takahe::test
