// The discriminator's audio is the symbol stream already; what is left is the filter matched to
// it. Noise out of an FM discriminator rises with frequency, so a low-pass a little above half
// the bit rate keeps nearly all of the pulse's energy and cuts the loudest noise. A lossy codec
// (Ogg Vorbis) or a poor channel smears the pulses instead, and a wider filter adds less of its
// own smear to theirs: the second stream.
#include "demodulation/fir_filter.h"
#include "demodulation/front_end.h"

#include <array>
#include <cmath>

namespace takahe::demodulation {

namespace {

constexpr double Baud = 9600.0;
constexpr double SpanBits = 3.0;
constexpr std::array CutoffsOfBaud = {0.55, 1.0};

class G3ruhFrontEnd final : public FrontEnd {
public:
    explicit G3ruhFrontEnd(double sampleRate) {
        const auto length = static_cast<std::size_t>(std::lround(SpanBits * sampleRate / Baud));
        for (const double cutoff : CutoffsOfBaud) {
            m_filters.emplace_back(lowPassTaps(cutoff * Baud, sampleRate, length));
        }
    }

    std::size_t streamCount() const noexcept override { return m_filters.size(); }
    double delaySamples() const noexcept override { return m_filters.front().delaySamples(); }
    void step(float sample, std::span<float> streams) noexcept override {
        for (std::size_t i = 0; i < m_filters.size(); ++i) {
            streams[i] = m_filters[i].step(sample);
        }
    }

private:
    std::vector<FirFilter> m_filters; // of one length, so of one delay
};

} // namespace

std::unique_ptr<FrontEnd> makeG3ruhFrontEnd(double sampleRate) {
    return std::make_unique<G3ruhFrontEnd>(sampleRate);
}

} // namespace takahe::demodulation
