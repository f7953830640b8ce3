/*
 * Keeps a running peak, sum of squares, sample count and clipped count as blocks arrive, and turns
 * them into dBFS figures only when a level is asked for. combinedLevel merges two finished levels
 * by weighting each one's mean square by its sample count, so a run's level can be built from the
 * levels of its reads.
 */
#include "audio/audio_level.h"

#include <algorithm>
#include <cmath>

namespace takahe::audio {

namespace {

double dbfs(double magnitude) noexcept {
    // A magnitude of 1e-10 or less (below -200 dBFS) is reported as the -200 floor that stands for
    // silence; for example 0.5 gives about -6.02.
    return magnitude > 1e-10 ? 20.0 * std::log10(magnitude) : -200.0;
}

// The mean square a level's RMS stands for; silence stands for none.
double meanSquare(const AudioLevel& level) noexcept {
    // This undoes dbfs on an RMS figure: dividing by 10 instead of 20 gives the square, so -20
    // dBFS gives 0.01.
    return level.rmsDbfs <= -200.0 ? 0.0 : std::pow(10.0, level.rmsDbfs / 10.0);
}

} // namespace

AudioLevel combinedLevel(const AudioLevel& first, const AudioLevel& second) noexcept {
    AudioLevel level;
    level.samples = first.samples + second.samples;
    level.clippedSamples = first.clippedSamples + second.clippedSamples;
    level.peakDbfs = std::max(first.peakDbfs, second.peakDbfs);
    if (level.samples > 0) {
        // Each mean square is weighted by its samples. For example, 100 samples at -20 dBFS (0.01)
        // and 300 of silence give a sum of 1; divided by 400 that is 0.0025, whose root 0.05 is
        // about -26 dBFS.
        const double sum = meanSquare(first) * static_cast<double>(first.samples) +
                           meanSquare(second) * static_cast<double>(second.samples);
        level.rmsDbfs = dbfs(std::sqrt(sum / static_cast<double>(level.samples)));
    }
    return level;
}

void LevelMeter::add(std::span<const float> samples) noexcept {
    for (const float sample : samples) {
        const float magnitude = std::fabs(sample);
        m_peak = std::max(m_peak, magnitude);
        m_sumOfSquares += static_cast<double>(sample) * sample;
        // The test is on the magnitude, so full scale in either direction counts as clipped.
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
