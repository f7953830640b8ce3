/*
 * Wraps a demodulator so that every call into it is timed on the calling thread's processor clock.
 * feed cuts the samples into blocks of at most BlockSamples and adds each process call's processor
 * time and sample count; finish adds only the time of the closing call. audioSeconds divides the
 * samples fed by the demodulator's own rate, so cpuSeconds over audioSeconds gives the processor
 * share of each second of audio.
 */
#include "timed_demodulator.h"

#include <algorithm>
#include <ctime>

namespace takahe::bench {
namespace {

// 4096 samples: what a sound card's period or a file reader's block usually holds.
constexpr std::size_t BlockSamples = 4096;

} // namespace

// Only this thread is measured, so other threads or processes on the machine add nothing.
double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TimedDemodulator::TimedDemodulator(std::unique_ptr<demodulation::Demodulator> demodulator)
    : m_demodulator(std::move(demodulator)) {}

std::unique_ptr<TimedDemodulator> TimedDemodulator::create(demodulation::Mode mode,
                                                           double sampleRate, std::string& why) {
    // A null demodulator is passed on as null, with why filled in by Demodulator::create; the
    // constructor is private, hence new rather than make_unique.
    auto demodulator = demodulation::Demodulator::create(mode, sampleRate, &why);
    if (!demodulator) return nullptr;
    return std::unique_ptr<TimedDemodulator>(new TimedDemodulator(std::move(demodulator)));
}

void TimedDemodulator::feed(std::span<const float> samples, const demodulation::FrameSink& sink) {
    while (!samples.empty()) {
        // Example: 10,000 samples go as 4096, 4096 and 1808; an empty span makes no call at all.
        const auto block = samples.first(std::min(samples.size(), BlockSamples));
        const double start = threadCpuSeconds();
        m_demodulator->process(block, sink);
        m_cpuSeconds += threadCpuSeconds() - start;
        m_samples += block.size();
        samples = samples.subspan(block.size());
    }
}

// Only time is added here: finish feeds no samples, so audioSeconds stays as it was.
void TimedDemodulator::finish(const demodulation::FrameSink& sink) {
    const double start = threadCpuSeconds();
    m_demodulator->finish(sink);
    m_cpuSeconds += threadCpuSeconds() - start;
}

double TimedDemodulator::audioSeconds() const noexcept {
    return static_cast<double>(m_samples) / m_demodulator->sampleRate();
}

} // namespace takahe::bench
