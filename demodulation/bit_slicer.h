// Clock recovery and decision for one stream of symbols: a phase accumulator that runs at the
// nominal bit rate and is pulled towards each crossing of the threshold, a sample interpolated
// at the middle of each bit, and a threshold that follows the levels of the ones and the zeros
// (so a DC offset, its drift and the level of the audio do not matter).
#pragma once

namespace takahe::demodulation {

struct SlicerSettings {
    float pllGain;        // how far one crossing pulls the bit clock (of its error)
    float levelRate;      // how fast the levels of ones and zeros follow, per bit
    float thresholdShift; // the threshold moved by this fraction of the half eye
};

struct SlicedBit {
    unsigned bit;
    float confidence; // distance from the threshold in half eyes
};

class BitSlicer {
public:
    BitSlicer(double samplesPerBit, SlicerSettings settings);

    // One sample of the symbol stream; true when a bit was decided at it. Inline: it runs for
    // every sample in every slicer.
    [[nodiscard]] bool step(float sample, SlicedBit& out) noexcept {
        const float previousPhase = m_phase;
        m_phase += m_phaseStep;
        bool isDecided = false;
        if (m_phase >= 1.0F) {
            const float fraction = (1.0F - previousPhase) / m_phaseStep;
            m_phase -= 1.0F;
            decide(m_previous + fraction * (sample - m_previous), out);
            isDecided = true;
        }
        if ((m_previous > m_threshold) != (sample > m_threshold)) {
            // The crossing should fall half a bit from the sampling instants.
            const float fraction = (m_threshold - m_previous) / (sample - m_previous);
            float crossingPhase = previousPhase + fraction * m_phaseStep;
            if (crossingPhase >= 1.0F) {
                crossingPhase -= 1.0F;
            }
            m_phase -= m_settings.pllGain * (crossingPhase - 0.5F);
        }
        m_previous = sample;
        return isDecided;
    }

private:
    void decide(float value, SlicedBit& out) noexcept;
    void followLevels() noexcept;

    SlicerSettings m_settings;
    float m_phaseStep;
    float m_phase = 0.0F;
    float m_previous = 0.0F;
    float m_high = 0.01F; // the level of a one, then of a zero
    float m_low = -0.01F;
    float m_threshold = 0.0F;
    float m_halfEyeInverse = 1.0F;
};

} // namespace takahe::demodulation
