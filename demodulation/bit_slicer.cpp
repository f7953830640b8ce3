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
    : m_settings(settings), m_phaseStep(static_cast<float>(1.0 / samplesPerBit)) {
    followLevels();
}

void BitSlicer::decide(float value, SlicedBit& out) noexcept {
    out.bit = value > m_threshold ? 1U : 0U;
    out.confidence = std::abs(value - m_threshold) * m_halfEyeInverse;
    if (value > m_high) {
        m_high += JumpRate * (value - m_high);
    } else if (value < m_low) {
        m_low += JumpRate * (value - m_low);
    } else if (out.bit != 0) {
        m_high += m_settings.levelRate * (value - m_high);
    } else {
        m_low += m_settings.levelRate * (value - m_low);
    }
    followLevels();
}

void BitSlicer::followLevels() noexcept {
    const float halfEye = std::max(0.5F * (m_high - m_low), MinHalfEye);
    m_halfEyeInverse = 1.0F / halfEye;
    m_threshold = 0.5F * (m_high + m_low) + m_settings.thresholdShift * halfEye;
}

} // namespace takahe::demodulation
