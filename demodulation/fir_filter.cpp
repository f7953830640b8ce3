/*
 * Designs a Blackman-windowed sinc low-pass normalised to unit DC gain, and runs a FIR filter
 * whose history is written twice so that the newest samples always lie contiguously from m_next,
 * oldest first.
 */
#include "demodulation/fir_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace takahe::demodulation {

std::vector<float> lowPassTaps(double cutoffHz, double sampleRate, std::size_t length) {
    // Setting the low bit makes an even length odd (4 becomes 5), so there is a middle tap and the
    // delay is a whole number of samples.
    length |= 1U;
    const double pi = std::numbers::pi;
    const double middle = static_cast<double>(length - 1) / 2.0;
    const double x = 2.0 * cutoffHz / sampleRate;
    std::vector<double> taps(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) - middle;
        // x is the cutoff as a fraction of half the sample rate; at t = 0 the sinc takes its
        // limit, x.
        const double sinc = t == 0.0 ? x : std::sin(pi * x * t) / (pi * t);
        const double phase =
            length == 1 ? 0.0 : 2.0 * pi * static_cast<double>(i) / static_cast<double>(length - 1);
        taps[i] = sinc * (0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase));
    }
    // Dividing by the sum makes the taps add up to one, which is the unit gain at DC.
    const double sum = std::accumulate(taps.begin(), taps.end(), 0.0);
    std::vector<float> out(length);
    std::transform(taps.begin(), taps.end(), out.begin(),
                   [sum](double tap) { return static_cast<float>(tap / sum); });
    return out;
}

FirFilter::FirFilter(std::vector<float> taps)
    : m_taps(taps.rbegin(), taps.rend()), m_history(2 * taps.size(), 0.0F) {}

float FirFilter::step(float sample) noexcept {
    const std::size_t length = m_taps.size();
    m_history[m_next] = sample;
    // With length 3, s0 to s2 land at 0 to 2 and 3 to 5; s3 then goes to 0 and 3 and m_next
    // becomes 1, so history[1..3] holds s1, s2, s3.
    m_history[m_next + length] = sample;
    m_next = m_next + 1 == length ? 0 : m_next + 1;
    // Oldest first from m_next on; the taps are reversed to match.
    const float* window = m_history.data() + m_next;
    const float* taps = m_taps.data();
    // Four sums side by side: the additions need not wait for each other.
    float sums[4] = {};
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) sums[k] += window[i + k] * taps[i + k];
    }
    for (; i < length; ++i) sums[0] += window[i] * taps[i];
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

} // namespace takahe::demodulation
