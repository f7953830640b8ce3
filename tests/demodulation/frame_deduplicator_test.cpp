// What the deduplicator gives of the readings the slicers offer: each frame once, and a repair
// only when it is evident or a second reading from other bits confirms it, never when another
// reading of the same bits disagrees.
#include "demodulation/frame_deduplicator.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using demodulation::DemodulatedFrame;
using demodulation::FrameDeduplicator;
using demodulation::RecoveredFrame;

constexpr std::uint64_t Window = 100;

struct Reading {
    std::uint8_t content; // frames of one byte value told apart by it
    int repairedBits;
    bool isEvident;
    std::uint64_t heardDigest;
    std::uint64_t lastBitSample;
};

struct DedupCase {
    std::string_view name;
    std::vector<Reading> readings;
    std::vector<std::pair<std::uint8_t, int>> given; // content and repaired bits
};

void PrintTo(const DedupCase& c, std::ostream* os) {
    *os << c.name;
}

const DedupCase DedupCases[] = {
    {"copies of a clean frame", {{1, 0, false, 0, 1000}, {1, 0, false, 0, 1003}}, {{1, 0}}},
    {"the same bytes much later are another frame",
     {{1, 0, false, 0, 1000}, {1, 0, false, 0, 5000}},
     {{1, 0}, {1, 0}}},
    {"a repair alone", {{1, 1, false, 7, 1000}}, {}},
    {"a repair twice from the same bits", {{1, 1, false, 7, 1000}, {1, 1, false, 7, 1002}}, {}},
    {"a repair confirmed from other bits",
     {{1, 2, false, 7, 1000}, {1, 1, false, 8, 1002}},
     {{1, 1}}},
    {"an evident repair", {{1, 1, true, 7, 1000}}, {{1, 1}}},
    {"a repair and a clean copy", {{1, 1, false, 7, 1000}, {1, 0, false, 0, 1001}}, {{1, 0}}},
    {"repairs that disagree",
     {{1, 1, true, 7, 1000}, {2, 1, true, 8, 1001}, {1, 1, false, 9, 1002}},
     {}},
    {"a clean frame and a repair that disagrees",
     {{1, 0, false, 0, 1000}, {2, 1, true, 8, 1001}},
     {{1, 0}}},
};

class Deduplicator : public testing::TestWithParam<DedupCase> {};

TEST_P(Deduplicator, GivesEachFrameOnceAndOnlyRepairsToBeTrusted) {
    FrameDeduplicator deduplicator(Window);
    std::vector<std::pair<std::uint8_t, int>> given;
    const demodulation::FrameSink sink = [&given](const DemodulatedFrame& frame) {
        given.emplace_back(frame.ax25.front(), frame.repairedBits);
    };
    for (const Reading& reading : GetParam().readings) {
        deduplicator.offer(RecoveredFrame{std::vector<std::uint8_t>(20, reading.content),
                                          reading.repairedBits, reading.isEvident,
                                          reading.heardDigest},
                           reading.lastBitSample);
    }
    deduplicator.release(6000, false, sink);
    deduplicator.release(6000, true, sink);
    EXPECT_EQ(given, GetParam().given);
}

INSTANTIATE_TEST_SUITE_P(Cases, Deduplicator, testing::ValuesIn(DedupCases));

} // namespace
} // namespace takahe::test
