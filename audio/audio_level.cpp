#include "audio/audio_level.h"

#include <algorithm>
#include <cmath>

namespace takahe::audio {

namespace {

double dbfs(double magnitude) noexcept {
    return magnitude > 1e-10 ? 20.0 * std::log10(magnitude) : -200.0;
}

} // namespace

void LevelMeter::add(std::span<const float> samples) noexcept {
    for (const float sample : samples) {
        const float magnitude = std::fabs(sample);
        m_peak = std::max(m_peak, magnitude);
        m_sumOfSquares += static_cast<double>(sample) * sample;
        m_clipped += magnitude >= ClippingMagnitude ? 1U : 0U;
    }
    m_samples += samples.size();
}

AudioLevel LevelMeter::level() const noexcept {
    AudioLevel level;
    level.samples = m_samples;
    level.clippedSamples = m_clipped;
    level.peakDbfs = dbfs(m_peak);
    if (m_samples > 0) {
        level.rmsDbfs = dbfs(std::sqrt(m_sumOfSquares / static_cast<double>(m_samples)));
    }
    return level;
}

} // namespace takahe::audio
