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

    // One sample of the symbol stream; true when a bit was decided at it.
    [[nodiscard]] bool step(float sample, SlicedBit& out) noexcept;

private:
    SlicerSettings m_settings;
    float m_phaseStep;
    float m_phase = 0.0F;
    float m_previous = 0.0F;
    float m_high = 0.01F; // the level of a one, then of a zero
    float m_low = -0.01F;
};

} // namespace takahe::demodulation
