// The de-framer: frames across reads, empty frames skipped, oversize dropped and resynced.
#include "acquisition/kiss_deframer.h"
#include "support/kiss_frames.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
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

INSTANTIATE_TEST_SUITE_P(
    Streams, Deframer,
    testing::Values(
        DeframerCase{"CollectingKeepsBytesBeforeFirstFend",
                     State::Collecting,
                     Small,
                     {{0x0A, 0x0B, 0xC0}},
                     {{0x0A, 0x0B}},
                     0},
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
        DeframerCase{"SplitFrameJoined",
                     State::Collecting,
                     Small,
                     {{0xC0, 0x0A}, {0x0B, 0xC0}},
                     {{0x0A, 0x0B}},
                     0},
        DeframerCase{"SplitAfterOpeningFend",
                     State::Hunting,
                     Small,
                     {{0xC0}, {0x0A, 0x0B}, {}, {0xC0}},
                     {{0x0A, 0x0B}},
                     0},
        DeframerCase{"SeveralFramesInOneRead",
                     State::Collecting,
                     Small,
                     {{0xC0, 0x0A, 0xC0, 0xC0, 0x0B, 0xC0, 0x0C, 0xC0}},
                     {{0x0A}, {0x0B}, {0x0C}},
                     0},
        DeframerCase{"EscapesPassedOnRaw",
                     State::Collecting,
                     Small,
                     {{0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}},
                     {{0xDB, 0xDC, 0xDB, 0xDD}},
                     0},
        DeframerCase{"EscapeSplitAcrossReads",
                     State::Collecting,
                     Small,
                     {{0xC0, 0xDB}, {0xDC, 0xC0}},
                     {{0xDB, 0xDC}},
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
                     std::nullopt},
        DeframerCase{"DefaultLimitKeeps32767Bytes",
                     State::Collecting,
                     MaxKissFrameBytes,
                     {concat({{0xC0}, run(MaxKissFrameBytes), {0xC0}})},
                     {run(MaxKissFrameBytes)},
                     0},
        DeframerCase{"DefaultLimitDrops32768Bytes",
                     State::Collecting,
                     MaxKissFrameBytes,
                     {concat({{0xC0}, run(MaxKissFrameBytes + 1), {0xC0}})},
                     {},
                     1}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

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
