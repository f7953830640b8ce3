// The FCS against the published check value of CRC-16/X.25 and a frame as it goes on the air;
// the scrambler's self-synchronisation and what one wrong bit on the air does after it.
#include "demodulation/fcs.h"
#include "demodulation/scrambler.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using demodulation::G3ruhScrambler;

// Builds the byte vector from the view's characters through the iterator-range constructor, one
// byte per character; an empty view gives an empty vector.
std::vector<std::uint8_t> bytesOfText(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Fcs, MatchesTheCrc16X25CheckValueAndChecksFramesWithIt) {
    // "123456789" is the standard check input of CRC-16/X.25 and 0x906E its published check value;
    // empty input gives 0x0000 because the all-ones start value is complemented again at the end.
    EXPECT_EQ(demodulation::ax25Fcs(bytesOfText("123456789")), 0x906E);
    EXPECT_EQ(demodulation::ax25Fcs({}), 0x0000);

    std::vector<std::uint8_t> frame = bytesOfText("CQ TK7 telemetry");
    const std::uint16_t fcs = demodulation::ax25Fcs(frame);
    // Appending the FCS in the order it is sent lets hasGoodFcs check the whole frame with its
    // FCS. The swap below makes that check fail, so byte order matters.
    frame.push_back(static_cast<std::uint8_t>(fcs & 0xFFU)); // low byte first, as sent
    frame.push_back(static_cast<std::uint8_t>(fcs >> 8U));
    EXPECT_TRUE(demodulation::hasGoodFcs(frame));
    std::swap(frame[frame.size() - 1], frame[frame.size() - 2]);
    EXPECT_FALSE(demodulation::hasGoodFcs(frame));
    // The FCS bytes are still swapped, so this adds a second error: bit 4 of the fourth byte.
    frame[3] ^= 0x10U;
    EXPECT_FALSE(demodulation::hasGoodFcs(frame));
    EXPECT_FALSE(demodulation::hasGoodFcs(std::vector<std::uint8_t>{0x12}));
}

// A fixed seed makes every run draw the same bits. Only the lowest bit of each draw is kept, so
// each value is 0 or 1.
std::vector<unsigned> randomBits(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<unsigned> bits(count);
    for (unsigned& bit : bits) bit = random() & 1U;
    return bits;
}

TEST(G3ruhScrambler, TheDescramblerFindsItsWayFromAnyStateAfterSeventeenBits) {
    const std::vector<unsigned> data = randomBits(400, 3);
    G3ruhScrambler transmitter;
    // A thousand scrambled ones leave the transmitter's register away from its starting state, so
    // the receiver below starts out of step.
    for (int i = 0; i < 1000; ++i) (void)transmitter.scramble(1); // somewhere mid-stream
    std::vector<unsigned> onAir;
    for (const unsigned bit : data) onAir.push_back(transmitter.scramble(bit));

    G3ruhScrambler receiver; // knows nothing of the transmitter's state
    for (std::size_t i = 0; i < onAir.size(); ++i) {
        const unsigned out = receiver.descramble(onAir[i]);
        // Outputs before bit 17 come from a register not yet filled with heard bits and are not
        // checked. ASSERT stops at the first mismatch and names its index.
        if (i >= 17) {
            ASSERT_EQ(out, data[i]) << "bit " << i;
        }
    }
}

TEST(G3ruhScrambler, OneWrongBitOnTheAirSpoilsExactlyThatBitAndTheTwelfthAndSeventeenthAfter) {
    const std::vector<unsigned> data = randomBits(200, 4);
    G3ruhScrambler transmitter;
    std::vector<unsigned> onAir;
    for (const unsigned bit : data) onAir.push_back(transmitter.scramble(bit));
    // The wrong bit leaves the receiver's register 12 and 17 bits later. Bit 100 is past the first
    // 17, and 117 still lies inside the 200 bits.
    constexpr std::size_t Wrong = 100;
    onAir[Wrong] ^= 1U;

    G3ruhScrambler receiver;
    std::vector<std::size_t> spoiled;
    for (std::size_t i = 0; i < onAir.size(); ++i) {
        if (receiver.descramble(onAir[i]) != data[i] && i >= 17) {
            spoiled.push_back(i);
        }
    }
    EXPECT_EQ(spoiled, (std::vector<std::size_t>{Wrong, Wrong + 12, Wrong + 17}));
}

} // namespace
} // namespace takahe::test
