// The mode's own part of the demodulator: audio samples in, one or more symbol streams out
// (positive for a one as heard, negative for a zero), each at the audio's rate, for the bit
// slicers to decide on.
#pragma once

#include "demodulation/demodulator.h"

#include <cstddef>
#include <memory>
#include <span>

namespace takahe::demodulation {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    [[nodiscard]] virtual std::size_t streamCount() const noexcept = 0;
    // How many samples the streams lag the audio.
    [[nodiscard]] virtual double delaySamples() const noexcept = 0;
    virtual void step(float sample, std::span<float> streams) noexcept = 0;
};

[[nodiscard]] std::unique_ptr<FrontEnd> makeG3ruhFrontEnd(double sampleRate);
[[nodiscard]] std::unique_ptr<FrontEnd> makeAfskFrontEnd(double sampleRate);

} // namespace takahe::demodulation
