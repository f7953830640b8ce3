// How loud the audio is and whether it clips: peak and RMS in dBFS and the samples at full scale,
// the figures an operator sets the receiver's volume by, for files and the sound card alike.
#pragma once

#include <cstdint>
#include <span>

namespace takahe::audio {

// A sample at or beyond this magnitude is taken as clipped: converters and codecs stop a hair
// short of 1.0.
inline constexpr float ClippingMagnitude = 0.999F;

struct AudioLevel {
    double peakDbfs = -200.0; // -200: silence
    double rmsDbfs = -200.0;
    std::uint64_t samples = 0;
    std::uint64_t clippedSamples = 0;
};

// The level of two stretches of audio taken as one: a station keeps the whole run's level from
// the levels of its reads.
[[nodiscard]] AudioLevel combinedLevel(const AudioLevel& first, const AudioLevel& second) noexcept;

class LevelMeter {
public:
    void add(std::span<const float> samples) noexcept;
    [[nodiscard]] AudioLevel level() const noexcept;
    void reset() noexcept { *this = LevelMeter{}; }

private:
    float m_peak = 0.0F;
    double m_sumOfSquares = 0.0;
    std::uint64_t m_samples = 0;
    std::uint64_t m_clipped = 0;
};

} // namespace takahe::audio
