// Our demodulator as the bench drives it: samples in blocks of a receiver's buffer size, the
// processor time of the calls added up (the demodulator runs on one thread, the caller's).
#pragma once

#include "demodulation/demodulator.h"

#include <memory>
#include <span>
#include <string>

namespace takahe::bench {

// The calling thread's processor time: on a machine shared with other work, the figure that
// says what one core does.
[[nodiscard]] double threadCpuSeconds();

class TimedDemodulator {
public:
    // Null with the reason in why when the demodulator refuses the mode and rate.
    [[nodiscard]] static std::unique_ptr<TimedDemodulator>
    create(demodulation::Mode mode, double sampleRate, std::string& why);

    void feed(std::span<const float> samples, const demodulation::FrameSink& sink);
    void finish(const demodulation::FrameSink& sink);

    [[nodiscard]] double cpuSeconds() const noexcept { return m_cpuSeconds; }
    [[nodiscard]] double audioSeconds() const noexcept;

private:
    explicit TimedDemodulator(std::unique_ptr<demodulation::Demodulator> demodulator);

    std::unique_ptr<demodulation::Demodulator> m_demodulator;
    double m_cpuSeconds = 0;
    std::uint64_t m_samples = 0;
};

} // namespace takahe::bench
