// A streaming FIR filter over floats, and the windowed-sinc low-pass the front ends use. The
// history is kept twice over so that each output is one straight dot product.
#pragma once

#include <cstddef>
#include <vector>

namespace takahe::demodulation {

// Odd length, Blackman window, unit gain at DC.
[[nodiscard]] std::vector<float> lowPassTaps(double cutoffHz, double sampleRate,
                                             std::size_t length);

class FirFilter {
public:
    explicit FirFilter(std::vector<float> taps);

    [[nodiscard]] float step(float sample) noexcept;
    // Samples from an input to the output that answers it most (the middle tap).
    [[nodiscard]] double delaySamples() const noexcept {
        return static_cast<double>(m_taps.size() - 1) / 2.0;
    }

private:
    std::vector<float> m_taps; // reversed, so the newest sample meets the first tap
    std::vector<float> m_history;
    std::size_t m_next = 0;
};

} // namespace takahe::demodulation
