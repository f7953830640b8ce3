// A sample beyond the level of its side moves that level at once by half the way (the signal
// came back after a gap, or jumped); otherwise the level of the side decided moves slowly, so
// noise on single bits hardly moves it.
#include "demodulation/bit_slicer.h"

#include <algorithm>
#include <cmath>

namespace takahe::demodulation {

namespace {

constexpr float JumpRate = 0.5F;
constexpr float MinHalfEye = 1e-6F;

} // namespace

BitSlicer::BitSlicer(double samplesPerBit, SlicerSettings settings)
    : m_settings(settings), m_phaseStep(static_cast<float>(1.0 / samplesPerBit)) {}

bool BitSlicer::step(float sample, SlicedBit& out) noexcept {
    const float halfEye = std::max(0.5F * (m_high - m_low), MinHalfEye);
    const float threshold = 0.5F * (m_high + m_low) + m_settings.thresholdShift * halfEye;
    const float previousPhase = m_phase;
    m_phase += m_phaseStep;
    bool isDecided = false;
    if (m_phase >= 1.0F) {
        const float fraction = (1.0F - previousPhase) / m_phaseStep;
        const float value = m_previous + fraction * (sample - m_previous);
        m_phase -= 1.0F;
        out.bit = value > threshold ? 1U : 0U;
        out.confidence = std::abs(value - threshold) / halfEye;
        if (value > m_high) {
            m_high += JumpRate * (value - m_high);
        } else if (value < m_low) {
            m_low += JumpRate * (value - m_low);
        } else if (out.bit != 0) {
            m_high += m_settings.levelRate * (value - m_high);
        } else {
            m_low += m_settings.levelRate * (value - m_low);
        }
        isDecided = true;
    }
    if ((m_previous > threshold) != (sample > threshold)) {
        // The crossing should fall half a bit from the sampling instants.
        const float fraction = (threshold - m_previous) / (sample - m_previous);
        float crossingPhase = previousPhase + fraction * m_phaseStep;
        if (crossingPhase >= 1.0F) {
            crossingPhase -= 1.0F;
        }
        m_phase -= m_settings.pllGain * (crossingPhase - 0.5F);
    }
    m_previous = sample;
    return isDecided;
}

} // namespace takahe::demodulation
