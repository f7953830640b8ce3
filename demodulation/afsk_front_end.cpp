// Bell 202 tones to symbols: the audio's correlation with each tone over one bit, mark's
// magnitude minus space's. Radios tilt the two tones against each other (pre- and de-emphasis,
// or not), so several streams weigh space differently and the slicers on each see their own
// eye. Before the correlators, a limiter a little above the tones' level takes the worst out of
// the clicks an FM receiver makes near its threshold, and a low-pass the discriminator's noise
// above the tones.
#include "demodulation/fir_filter.h"
#include "demodulation/front_end.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace takahe::demodulation {

namespace {

constexpr double Baud = 1200.0;
constexpr double MarkHz = 1200.0;
constexpr double SpaceHz = 2200.0;
constexpr std::array SpaceWeights = {1.0F, 0.5F, 2.0F};
constexpr double PrefilterHz = 2400.0;
constexpr double PrefilterSpanBits = 2.0;
// A sine's peak is 1.57 times its mean magnitude; the wideband noise around the tones makes the
// mean larger, so the limit sits at about the tones' own peak.
constexpr float LimitOfMeanMagnitude = 1.2F;
constexpr double MeanMagnitudeHz = 200.0; // how fast the limiter follows the level

std::size_t lengthOf(double bits, double sampleRate) {
    return static_cast<std::size_t>(std::lround(bits * sampleRate / Baud)) | 1U;
}

// A tone's correlation with the audio over the last window of samples.
class ToneCorrelator {
public:
    ToneCorrelator(double toneHz, double sampleRate, std::size_t window)
        : m_rotation(std::polar(1.0, -2.0 * std::numbers::pi * toneHz / sampleRate)),
          m_products(window) {}

    float step(float sample) noexcept {
        const std::complex<double> product = static_cast<double>(sample) * m_oscillator;
        m_sum += product - m_products[m_next];
        m_products[m_next] = product;
        m_next = m_next + 1 == m_products.size() ? 0 : m_next + 1;
        m_oscillator *= m_rotation;
        m_oscillator /= std::abs(m_oscillator); // no drift of its amplitude
        if (m_next == 0) {
            m_sum = {}; // the running sum's rounding, wiped once a window
            for (const auto& p : m_products) m_sum += p;
        }
        return static_cast<float>(std::abs(m_sum));
    }

private:
    std::complex<double> m_rotation;
    std::complex<double> m_oscillator{1.0, 0.0};
    std::vector<std::complex<double>> m_products;
    std::complex<double> m_sum{};
    std::size_t m_next = 0;
};

class AfskFrontEnd final : public FrontEnd {
public:
    explicit AfskFrontEnd(double sampleRate)
        : m_magnitudeRate(static_cast<float>(MeanMagnitudeHz / sampleRate)),
          m_prefilter(
              lowPassTaps(PrefilterHz, sampleRate, lengthOf(PrefilterSpanBits, sampleRate))),
          m_window(static_cast<std::size_t>(std::lround(sampleRate / Baud))),
          m_mark(MarkHz, sampleRate, m_window), m_space(SpaceHz, sampleRate, m_window) {}

    std::size_t streamCount() const noexcept override { return SpaceWeights.size(); }
    double delaySamples() const noexcept override {
        return m_prefilter.delaySamples() + static_cast<double>(m_window) / 2.0;
    }
    void step(float sample, std::span<float> streams) noexcept override {
        const float limit = LimitOfMeanMagnitude * m_meanMagnitude;
        m_meanMagnitude += m_magnitudeRate * (std::abs(sample) - m_meanMagnitude);
        const float filtered = m_prefilter.step(std::clamp(sample, -limit, limit));
        const float mark = m_mark.step(filtered);
        const float space = m_space.step(filtered);
        for (std::size_t i = 0; i < SpaceWeights.size(); ++i) {
            streams[i] = mark - SpaceWeights[i] * space;
        }
    }

private:
    float m_meanMagnitude = 0.0F;
    float m_magnitudeRate;
    FirFilter m_prefilter;
    std::size_t m_window;
    ToneCorrelator m_mark;
    ToneCorrelator m_space;
};

} // namespace

std::unique_ptr<FrontEnd> makeAfskFrontEnd(double sampleRate) {
    return std::make_unique<AfskFrontEnd>(sampleRate);
}

} // namespace takahe::demodulation
