// Decoding and repair from the bits as heard, for both line codes: which flips a repair makes,
// and which frames it must refuse (confident errors, too many errors, bits that look like noise).
#include "demodulation/fcs.h"
#include "demodulation/frame_recovery.h"
#include "demodulation/scrambler.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using demodulation::FrameRecovery;
using demodulation::HistoryBits;

// "CQ" from "TK7", a UI frame, and a body with long runs.
std::vector<std::uint8_t> uiFrame() {
    std::vector<std::uint8_t> frame;
    for (const char c : std::string_view("CQ    TK7   ")) {
        frame.push_back(static_cast<std::uint8_t>(c << 1));
        if (frame.size() == 6) frame.push_back(0x60);
    }
    frame.push_back(0x61);
    frame.push_back(0x03);
    frame.push_back(0xF0);
    for (int i = 0; i < 60; ++i) frame.push_back(static_cast<std::uint8_t>(i < 30 ? 0xFF : i * 37));
    return frame;
}

// The bits on the air from HistoryBits before the frame's first bit to its closing flag: flags,
// the stuffed frame and its FCS, NRZI, and the scrambler for G3RUH.
std::vector<std::uint8_t> heardBits(const std::vector<std::uint8_t>& frame, bool isScrambled) {
    std::vector<std::uint8_t> bits;
    const auto append = [&bits](std::uint8_t byte) {
        for (unsigned i = 0; i < 8; ++i)
            bits.push_back(static_cast<std::uint8_t>((byte >> i) & 1U));
    };
    for (int i = 0; i < 8; ++i) append(0x7E);
    const std::size_t firstDataBit = bits.size();
    std::vector<std::uint8_t> body = frame;
    const std::uint16_t fcs = demodulation::ax25Fcs(frame);
    body.push_back(static_cast<std::uint8_t>(fcs & 0xFFU));
    body.push_back(static_cast<std::uint8_t>(fcs >> 8U));
    int ones = 0;
    for (const std::uint8_t byte : body) {
        for (unsigned i = 0; i < 8; ++i) {
            const auto bit = static_cast<std::uint8_t>((byte >> i) & 1U);
            bits.push_back(bit);
            ones = bit != 0 ? ones + 1 : 0;
            if (ones == 5) {
                bits.push_back(0);
                ones = 0;
            }
        }
    }
    demodulation::G3ruhScrambler scrambler;
    unsigned level = 0;
    for (std::uint8_t& bit : bits) {
        if (bit == 0) level ^= 1U;
        bit = static_cast<std::uint8_t>(isScrambled ? scrambler.scramble(level) : level);
    }
    return {bits.begin() + static_cast<long>(firstDataBit - HistoryBits), bits.end()};
}

struct RepairCase {
    std::string_view name;
    std::vector<std::size_t> wrongBits; // indexes after the history
    float wrongBitConfidence;
    double doubtfulShare;            // of the other bits, heard with confidence 0.1
    std::optional<int> repairedBits; // none: refused
};

void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.name;
}

const RepairCase RepairCases[] = {
    {"heard clean", {}, 1.0F, 0.0, 0},
    {"one doubtful error", {200}, 0.1F, 0.0, 1},
    {"an error in the first address", {3}, 0.2F, 0.0, 1},
    {"an error late in the body", {520}, 0.05F, 0.0, 1},
    {"two doubtful errors", {90, 300}, 0.1F, 0.0, 2},
    {"two doubtful errors among a few doubtful bits", {90, 300}, 0.1F, 0.01, 2},
    {"a confident error", {200}, 0.9F, 0.0, std::nullopt},
    {"three errors", {40, 200, 400}, 0.1F, 0.0, std::nullopt},
    {"bits as doubtful as noise", {200}, 0.1F, 0.3, std::nullopt},
};

class Recovery : public testing::TestWithParam<std::tuple<RepairCase, bool>> {};

TEST_P(Recovery, RepairsOnlyWhatTheDoubtfulBitsExplain) {
    const auto& [c, isScrambled] = GetParam();
    const std::vector<std::uint8_t> frame = uiFrame();
    std::vector<std::uint8_t> bits = heardBits(frame, isScrambled);
    std::vector<float> confidence(bits.size(), 1.0F);
    const auto everyDoubtful =
        static_cast<std::size_t>(c.doubtfulShare > 0 ? 1.0 / c.doubtfulShare : 0);
    for (std::size_t i = 7; everyDoubtful != 0 && i < bits.size(); i += everyDoubtful) {
        confidence[i] = 0.1F; // doubtful, but right
    }
    for (const std::size_t wrong : c.wrongBits) {
        bits[HistoryBits + wrong] ^= 1U;
        confidence[HistoryBits + wrong] = c.wrongBitConfidence;
    }

    FrameRecovery recovery(isScrambled);
    const demodulation::RecoveredFrame* recovered = recovery.recover(bits, confidence);
    if (!c.repairedBits) {
        EXPECT_EQ(recovered, nullptr);
        return;
    }
    ASSERT_NE(recovered, nullptr);
    EXPECT_EQ(recovered->ax25, frame);
    EXPECT_EQ(recovered->repairedBits, *c.repairedBits);
    EXPECT_EQ(recovered->isEvidentRepair, *c.repairedBits > 0 && c.doubtfulShare == 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Recovery,
                         testing::Combine(testing::ValuesIn(RepairCases), testing::Bool()));

} // namespace
} // namespace takahe::test
