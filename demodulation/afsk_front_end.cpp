// Bell 202 tones to symbols: each tone's amplitude in the audio, mark's minus space's. Radios tilt
// the two tones against each other (pre- and de-emphasis, or not), so several streams weigh space
// differently and the slicers on each see their own eye. Before the tone filters, a limiter a
// little above the tones' level takes the worst out of the clicks an FM receiver makes near its
// threshold, and a low-pass the discriminator's noise above the tones.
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
// Long and narrow: measured best near the receiver's threshold, where most bits are won or lost.
constexpr double ToneLowPassOfBaud = 0.5;
constexpr double ToneSpanBits = 5.0;
constexpr double MeanMagnitudeHz = 200.0; // how fast the limiter follows the level

std::size_t lengthOf(double bits, double sampleRate) {
    return static_cast<std::size_t>(std::lround(bits * sampleRate / Baud)) | 1U;
}

// A tone's amplitude in the audio: mixed down to zero and low-passed over a bit or so, with a
// window, so that the other tone and the noise off the tone's frequency leak in little.
class ToneFilter {
public:
    ToneFilter(double toneHz, double sampleRate)
        : m_rotation(std::polar(1.0, -2.0 * std::numbers::pi * toneHz / sampleRate)),
          m_inPhase(toneTaps(sampleRate)), m_quadrature(toneTaps(sampleRate)) {}

    float step(float sample) noexcept {
        const std::complex<double> mixed = static_cast<double>(sample) * m_oscillator;
        m_oscillator *= m_rotation;
        m_oscillator /= std::abs(m_oscillator); // no drift of its amplitude
        return std::hypot(m_inPhase.step(static_cast<float>(mixed.real())),
                          m_quadrature.step(static_cast<float>(mixed.imag())));
    }
    [[nodiscard]] double delaySamples() const noexcept { return m_inPhase.delaySamples(); }

private:
    static std::vector<float> toneTaps(double sampleRate) {
        return lowPassTaps(ToneLowPassOfBaud * Baud, sampleRate,
                           lengthOf(ToneSpanBits, sampleRate));
    }

    std::complex<double> m_rotation;
    std::complex<double> m_oscillator{1.0, 0.0};
    FirFilter m_inPhase;
    FirFilter m_quadrature;
};

class AfskFrontEnd final : public FrontEnd {
public:
    explicit AfskFrontEnd(double sampleRate)
        : m_magnitudeRate(static_cast<float>(MeanMagnitudeHz / sampleRate)),
          m_prefilter(
              lowPassTaps(PrefilterHz, sampleRate, lengthOf(PrefilterSpanBits, sampleRate))),
          m_mark(MarkHz, sampleRate), m_space(SpaceHz, sampleRate) {}

    std::size_t streamCount() const noexcept override { return SpaceWeights.size(); }
    double delaySamples() const noexcept override {
        return m_prefilter.delaySamples() + m_mark.delaySamples();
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
    ToneFilter m_mark;
    ToneFilter m_space;
};

} // namespace

std::unique_ptr<FrontEnd> makeAfskFrontEnd(double sampleRate) {
    return std::make_unique<AfskFrontEnd>(sampleRate);
}

} // namespace takahe::demodulation
