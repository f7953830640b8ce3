// The discriminator's audio is the symbol stream already; what is left is the filter matched to
// it. Noise out of an FM discriminator rises with frequency, so a low-pass a little above half
// the bit rate keeps nearly all of the pulse's energy and cuts the loudest noise.
#include "demodulation/fir_filter.h"
#include "demodulation/front_end.h"

#include <cmath>

namespace takahe::demodulation {

namespace {

constexpr double Baud = 9600.0;
constexpr double CutoffOfBaud = 0.55;
constexpr double SpanBits = 3.0;

class G3ruhFrontEnd final : public FrontEnd {
public:
    explicit G3ruhFrontEnd(double sampleRate)
        : m_filter(
              lowPassTaps(CutoffOfBaud * Baud, sampleRate,
                          static_cast<std::size_t>(std::lround(SpanBits * sampleRate / Baud)))) {}

    std::size_t streamCount() const noexcept override { return 1; }
    double delaySamples() const noexcept override { return m_filter.delaySamples(); }
    void step(float sample, std::span<float> streams) noexcept override {
        streams[0] = m_filter.step(sample);
    }

private:
    FirFilter m_filter;
};

} // namespace

std::unique_ptr<FrontEnd> makeG3ruhFrontEnd(double sampleRate) {
    return std::make_unique<G3ruhFrontEnd>(sampleRate);
}

} // namespace takahe::demodulation
