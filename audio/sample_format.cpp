/*
 * Decodes the card's interleaved samples into floats. A table holds the byte size and ALSA name of
 * each format and is indexed directly by the enum's value; compile-time checks keep that indexing
 * valid. channelToFloat steps one frame at a time from the wanted channel's offset and decodes
 * each sample with sampleAt.
 */
#include "audio/sample_format.h"

#include <bit>
#include <cstring>

namespace takahe::audio {

namespace {

// memcpy into int16, int32 and float reads the bytes in host order, which matches only on
// little-endian hosts.
static_assert(std::endian::native == std::endian::little,
              "the card's little-endian samples are copied as they are");

struct FormatRow {
    SampleFormat format;
    std::size_t bytes;
    std::string_view name;
};

inline constexpr FormatRow FormatRows[] = {
    {SampleFormat::S16LE, 2, "S16_LE"},
    {SampleFormat::S32LE, 4, "S32_LE"},
    {SampleFormat::S24Packed3LE, 3, "S24_3LE"},
    {SampleFormat::FloatLE, 4, "FLOAT_LE"},
};

constexpr const FormatRow& rowOf(SampleFormat format) noexcept {
    return FormatRows[static_cast<std::size_t>(format)];
}

// A row out of enum order fails the static_assert below, so rowOf can never pick another format's
// row.
constexpr bool rowsFollowTheEnum() {
    for (std::size_t i = 0; i < std::size(FormatRows); ++i) {
        if (static_cast<std::size_t>(FormatRows[i].format) != i) return false;
    }
    return true;
}
static_assert(rowsFollowTheEnum());

float sampleAt(SampleFormat format, const std::byte* at) noexcept {
    switch (format) {
    case SampleFormat::S16LE: {
        std::int16_t value = 0;
        std::memcpy(&value, at, sizeof value);
        // Dividing by 32768 maps -32768 to -1.0 and 32767 to about 0.99997, keeping samples in
        // [-1, 1).
        return static_cast<float>(value) * (1.0F / 32768.0F);
    }
    case SampleFormat::S32LE: {
        std::int32_t value = 0;
        std::memcpy(&value, at, sizeof value);
        // Scaling happens in double, so a 32-bit value is rounded to float only once.
        return static_cast<float>(static_cast<double>(value) * (1.0 / 2147483648.0));
    }
    case SampleFormat::S24Packed3LE: {
        // The three bytes go to the top of a 32-bit word so that its sign is theirs.
        const auto word = static_cast<std::uint32_t>(std::to_integer<std::uint8_t>(at[0])) << 8U |
                          static_cast<std::uint32_t>(std::to_integer<std::uint8_t>(at[1])) << 16U |
                          static_cast<std::uint32_t>(std::to_integer<std::uint8_t>(at[2])) << 24U;
        // With the low byte zero, the word scales like an S32 sample: bytes 00 00 80 give -2^31,
        // which is -1.0.
        return static_cast<float>(static_cast<double>(std::bit_cast<std::int32_t>(word)) *
                                  (1.0 / 2147483648.0));
    }
    case SampleFormat::FloatLE: {
        float value = 0.0F;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    }
    // Reached only for a value outside the four enumerators.
    return 0.0F;
}

} // namespace

std::size_t bytesPerSample(SampleFormat format) noexcept {
    return rowOf(format).bytes;
}

std::string_view sampleFormatName(SampleFormat format) noexcept {
    return rowOf(format).name;
}

void channelToFloat(SampleFormat format, std::span<const std::byte> bytes, int channels,
                    int channel, std::span<float> out) noexcept {
    const std::size_t sampleBytes = bytesPerSample(format);
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(channels);
    // Start at the channel's offset in the first frame. For S16LE with 2 channels and channel 1,
    // reads fall at bytes 2, 6, 10 and so on.
    const std::byte* at = bytes.data() + sampleBytes * static_cast<std::size_t>(channel);
    for (float& sample : out) {
        sample = sampleAt(format, at);
        at += frameBytes;
    }
}

} // namespace takahe::audio
