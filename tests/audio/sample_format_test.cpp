// One channel of a card's interleaved frames as floats, in each format a card may give.
#include "audio/sample_format.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using audio::SampleFormat;

// One conversion: interleaved frames of channels samples in format, the channel taken from them,
// and one expected float per frame.
struct FormatCase {
    std::string_view name;
    SampleFormat format;
    int channels;
    int channel;
    std::vector<std::uint8_t> bytes;
    std::vector<float> expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelToFloat : public testing::TestWithParam<FormatCase> {};

// The extremes of each format, and a channel taken from between the others.
TEST_P(ChannelToFloat, GivesFullScaleAsOne) {
    const FormatCase& c = GetParam();
    // The cases hold uint8_t for readable hex, but channelToFloat takes std::byte, so each byte is
    // converted one by one.
    std::vector<std::byte> bytes(c.bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte{c.bytes[i]};
    // One slot per expected frame, filled with 99, a value none of these conversions gives, so any
    // slot left unwritten fails the comparison.
    std::vector<float> out(c.expected.size(), 99.0F);
    audio::channelToFloat(c.format, bytes, c.channels, c.channel, out);
    // Exact equality holds because every expected value, such as 32767/32768 = 1 − 2^-15 or
    // 8388607/8388608 = 1 − 2^-23, is a power-of-two fraction a float represents exactly.
    EXPECT_EQ(out, c.expected);
}

// A frame is channels samples of 2 bytes for S16LE, 3 for S24Packed3LE and 4 for S32LE and
// FloatLE. So S16SecondOfThree's 12 bytes are two 6-byte frames, with channel 1 at bytes 2 and 3
// of each. The divisors are 32768 for 16 bits and 8388608 for 24 bits, so the most negative value
// gives -1.0 and the largest gives just under 1.
INSTANTIATE_TEST_SUITE_P(
    Formats, ChannelToFloat,
    testing::Values(
        FormatCase{"S16Mono",
                   SampleFormat::S16LE,
                   1,
                   0,
                   {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0xFF},
                   {-1.0F, 32767.0F / 32768.0F, 0.0F, -1.0F / 32768.0F}},
        FormatCase{"S16SecondOfThree",
                   SampleFormat::S16LE,
                   3,
                   1,
                   {0x11, 0x11, 0x00, 0x40, 0x22, 0x22, 0x33, 0x33, 0x00, 0xC0, 0x44, 0x44},
                   {0.5F, -0.5F}},
        FormatCase{
            "S32SecondOfTwo",
            SampleFormat::S32LE,
            2,
            1,
            {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x40},
            {-1.0F, 0.5F}},
        FormatCase{"S24PackedMono",
                   SampleFormat::S24Packed3LE,
                   1,
                   0,
                   {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
                   {-1.0F, 8388607.0F / 8388608.0F, 1.0F / 8388608.0F, -1.0F / 8388608.0F}},
        FormatCase{"S24PackedFirstOfTwo",
                   SampleFormat::S24Packed3LE,
                   2,
                   0,
                   {0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF},
                   {0.5F}},
        FormatCase{"FloatMono",
                   SampleFormat::FloatLE,
                   1,
                   0,
                   {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0xBF},
                   {0.25F, -1.0F}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
