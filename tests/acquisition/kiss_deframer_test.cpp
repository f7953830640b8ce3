// The de-framer: every way a server delivers its bytes, and its own corners: both start states,
// empty frames skipped, oversize dropped and resynced at a small limit.
#include "acquisition/kiss_deframer.h"
#include "support/delivery_situations.h"
#include "support/kiss_frames.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using takahe::acquisition::KissDeframer;
using takahe::acquisition::MaxKissFrameBytes;
using State = KissDeframer::State;

std::vector<Bytes> feedAll(KissDeframer& deframer, const std::vector<Bytes>& reads) {
    std::vector<Bytes> frames;
    for (const Bytes& read : reads) {
        const Bytes exact = read; // exact-size copy per read
        deframer.feed(exact, [&](std::span<const std::uint8_t> frame) {
            frames.emplace_back(frame.begin(), frame.end());
        });
    }
    return frames;
}

struct DeframerCase {
    std::string_view name;
    State start;
    std::size_t maxFrameBytes;
    std::vector<Bytes> reads;
    std::vector<Bytes> expectedFrames;
    std::optional<std::size_t> expectedDropped;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const DeframerCase& c, std::ostream* os) {
    *os << c.name;
}

class Deframer : public testing::TestWithParam<DeframerCase> {};

TEST_P(Deframer, CutsFrames) {
    const DeframerCase& c = GetParam();
    KissDeframer deframer(c.start, c.maxFrameBytes);
    EXPECT_EQ(feedAll(deframer, c.reads), c.expectedFrames);
    if (c.expectedDropped) {
        EXPECT_EQ(deframer.droppedFrames(), *c.expectedDropped);
    }
    EXPECT_LE(deframer.pendingBytes(), c.maxFrameBytes);
}

constexpr std::size_t Small = 4;

Bytes run(std::size_t length, std::uint8_t byte = 0x11) {
    return Bytes(length, byte);
}

// The de-framer's own corners, on a small limit and from either start state. How a server's
// reads are cut into frames at the stream's limit is DeframerDelivery's below.
INSTANTIATE_TEST_SUITE_P(
    Streams, Deframer,
    testing::Values(
        DeframerCase{"HuntingIgnoresBytesBeforeFirstFend",
                     State::Hunting,
                     Small,
                     {{0x0A, 0xC0, 0x0B, 0xC0}},
                     {{0x0B}},
                     0},
        DeframerCase{"EmptyFramesSkipped",
                     State::Collecting,
                     Small,
                     {{0xC0, 0xC0, 0xC0, 0x0A, 0xC0, 0xC0}},
                     {{0x0A}},
                     0},
        DeframerCase{"TailWaitsForItsFend", State::Collecting, Small, {{0xC0, 0x0A}}, {}, 0},
        // A read may be empty; Hunting ends at the FEND of the first read.
        DeframerCase{"SplitAfterOpeningFend",
                     State::Hunting,
                     Small,
                     {{0xC0}, {0x0A, 0x0B}, {}, {0xC0}},
                     {{0x0A, 0x0B}},
                     0},
        DeframerCase{"FrameAtLimitKept",
                     State::Collecting,
                     Small,
                     {concat({{0xC0}, run(Small), {0xC0}})},
                     {run(Small)},
                     0},
        DeframerCase{"FrameOverLimitDropped",
                     State::Collecting,
                     Small,
                     {concat({{0xC0}, run(Small + 1), {0xC0, 0x0A, 0xC0}})},
                     {{0x0A}},
                     1},
        DeframerCase{"OverflowAcrossReadsDropped",
                     State::Collecting,
                     Small,
                     {{0xC0, 0x01, 0x02}, {0x03, 0x04, 0x05, 0x06}, {0x07, 0xC0, 0x0A, 0xC0}},
                     {{0x0A}},
                     1},
        DeframerCase{"EveryOversizeFrameCounted",
                     State::Collecting,
                     Small,
                     {concat({{0xC0}, run(9), {0xC0}, run(5), {0xC0}})},
                     {},
                     2},
        DeframerCase{"LongRunBeforeFirstFendWhileHunting",
                     State::Hunting,
                     Small,
                     {concat({run(9), {0xC0, 0x0A, 0xC0}})},
                     {{0x0A}},
                     std::nullopt}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Enough of a frame to tell it, not the tens of kilobytes of a long one.
std::string startOf(const Bytes& frame) {
    constexpr std::size_t Shown = 24;
    return hexText(std::span<const std::uint8_t>(frame).first(std::min(frame.size(), Shown)));
}

// A server's reads, as a TCP stream's de-framer takes them: from the first byte (Collecting) and
// at the stream's limit. Every frame a FEND closes is passed on as sent, escapes and command
// byte included, whether or not the receiver later finds it too short; a frame past the limit
// never is.
class DeframerDelivery : public testing::TestWithParam<DeliverySituation> {};

TEST_P(DeframerDelivery, PassesOnWhatEachFendCloses) {
    const DeliverySituation& situation = GetParam();
    KissDeframer deframer(State::Collecting);
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < situation.reads.size(); ++i) {
        const Bytes read = situation.reads[i].bytes; // exact-size copy per read
        deframer.feed(read, [&](std::span<const std::uint8_t> frame) {
            frames.emplace_back(frame.begin(), frame.end());
        });
        ASSERT_LE(deframer.pendingBytes(), MaxKissFrameBytes) << "read " << i;
    }

    std::vector<Bytes> expected;
    for (const ClosedFrame& closed : situation.closedFrames) expected.push_back(closed.kissBytes);
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(frames[i] == expected[i]) << "frame " << i << " begins " << startOf(frames[i]);
    EXPECT_EQ(deframer.droppedFrames(), situation.framesTooLong);
}

INSTANTIATE_TEST_SUITE_P(Situations, DeframerDelivery, testing::ValuesIn(deliverySituations()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(DeframerReset, ForgetsPartialFrame) {
    KissDeframer deframer(State::Collecting);
    EXPECT_TRUE(feedAll(deframer, {{0xC0, 0x0A, 0x0B}}).empty());
    EXPECT_EQ(deframer.pendingBytes(), 2U);

    deframer.reset();

    EXPECT_EQ(deframer.pendingBytes(), 0U);
    EXPECT_EQ(feedAll(deframer, {{0x0C, 0xC0}}), std::vector<Bytes>{{0x0C}});
}

TEST(DeframerReset, ReturnsToHunting) {
    KissDeframer deframer(State::Hunting);
    EXPECT_TRUE(feedAll(deframer, {{0xC0, 0x0A}}).empty());

    deframer.reset();

    EXPECT_EQ(feedAll(deframer, {{0x0B, 0xC0, 0x0C, 0xC0}}), std::vector<Bytes>{{0x0C}});
}

TEST(DeframerReset, DefaultStartIsCollecting) {
    KissDeframer deframer;
    EXPECT_EQ(feedAll(deframer, {{0x0A, 0xC0}}), std::vector<Bytes>{{0x0A}});
}

} // namespace
} // namespace takahe::test
