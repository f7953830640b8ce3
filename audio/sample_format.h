// The sample formats the sound card is read in, and one channel of interleaved frames of any of
// them as floats in [-1, 1): the demodulator and the level meter see the same samples whatever
// the card gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace takahe::audio {

// In the order the card is asked for them: 16 bits are plenty for a receiver's audio and what
// nearly every card gives; USB cards that give only 24 or 32 bits come next; float last.
enum class SampleFormat : std::uint8_t { S16LE, S32LE, S24Packed3LE, FloatLE };

inline constexpr SampleFormat SampleFormatsByPreference[] = {
    SampleFormat::S16LE, SampleFormat::S32LE, SampleFormat::S24Packed3LE, SampleFormat::FloatLE};

[[nodiscard]] std::size_t bytesPerSample(SampleFormat format) noexcept;
// ALSA's name for it ("S16_LE", ...), as a user sees it in arecord --dump-hw-params.
[[nodiscard]] std::string_view sampleFormatName(SampleFormat format) noexcept;

// Channel (0-based) of the interleaved frames in bytes into out, one float per frame; the
// frames are out.size() and bytes holds at least out.size() * channels samples.
void channelToFloat(SampleFormat format, std::span<const std::byte> bytes, int channels,
                    int channel, std::span<float> out) noexcept;

} // namespace takahe::audio
