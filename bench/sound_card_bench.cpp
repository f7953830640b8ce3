// What live capture from a sound card costs: CPU time of one core while capturing, with a poll
// loop as the headless program runs it, from the test device (a sine with a clock of its own,
// through the real ALSA library) or from a real card. To be added to the demodulator's cost.
//
//   sound_card_bench [--seconds 20] [--rate 48000] [--device NAME]
#include "audio/sound_card_session.h"
#include "support/alsa_test_devices.h"
#include "support/files.h"
#include "system/utc_time.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Touches every sample, as the demodulator's first stage will: their mean is the card's DC
// offset.
class SummingSink : public takahe::audio::SampleSink {
public:
    void samples(std::span<const float> block, std::uint64_t /*firstSample*/) override {
        for (const float sample : block) m_sum += static_cast<double>(sample);
    }
    [[nodiscard]] double sum() const noexcept { return m_sum; }

private:
    double m_sum = 0.0;
};

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Options {
    double seconds = 20.0;
    int rate = 48000;
    std::optional<std::string> device;
};

std::optional<Options> parsed(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        if (name == "--seconds") {
            options.seconds = std::atof(argv[i + 1]);
        } else if (name == "--rate") {
            options.rate = std::atoi(argv[i + 1]);
        } else if (name == "--device") {
            options.device = argv[i + 1];
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || options.seconds <= 0 || options.rate <= 0) return std::nullopt;
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parsed(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--seconds 20] [--rate 48000] [--device NAME]\n", argv[0]);
        return 2;
    }
    // The test device lives in a configuration of its own, unless a real card is named.
    takahe::test::TemporaryFolder folder;
    std::unique_ptr<takahe::test::AlsaTestConfig> config;
    std::string device = options->device.value_or("clocked_sine");
    if (!options->device) {
        config = std::make_unique<takahe::test::AlsaTestConfig>(folder / "asound.conf");
        config->write(takahe::test::clockedSineDevice(device, {.rate = options->rate}));
    }

    takahe::audio::SoundCardSession session({.device = device, .rate = options->rate},
                                            takahe::system::Backoff{1s, 60s});
    if (!session.tick(takahe::system::utcNowMs())) {
        std::fprintf(stderr, "%s\n", session.takeState().lastError.c_str());
        return 1;
    }

    SummingSink sink;
    std::uint64_t wakeups = 0;
    std::uint64_t overruns = 0;
    const double cpuBefore = cpuSeconds();
    const auto startedAt = std::chrono::steady_clock::now();
    const auto endsAt = startedAt + std::chrono::duration<double>(options->seconds);
    while (std::chrono::steady_clock::now() < endsAt && session.isOpen()) {
        std::vector<pollfd> descriptors = session.pollDescriptors();
        if (::poll(descriptors.data(), descriptors.size(), 100) <= 0) continue;
        ++wakeups;
        overruns += session.readAvailable(sink, takahe::system::utcNowMs()).overruns;
    }
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    const takahe::audio::SoundCardState state = session.takeState();

    std::printf("device %s at %d Hz for %.1f s\n", device.c_str(), options->rate, wall);
    std::printf("samples captured     %llu (%.4f of the rate)\n",
                static_cast<unsigned long long>(state.samplesCaptured),
                static_cast<double>(state.samplesCaptured) / (wall * options->rate));
    std::printf("wakeups              %llu (%.0f per second)\n",
                static_cast<unsigned long long>(wakeups), static_cast<double>(wakeups) / wall);
    std::printf("overruns             %llu\n", static_cast<unsigned long long>(overruns));
    std::printf("level                peak %.2f dBFS, RMS %.2f dBFS\n", state.level.peakDbfs,
                state.level.rmsDbfs);
    std::printf("CPU                  %.3f s, %.3f %% of one core\n", cpu, 100.0 * cpu / wall);
    if (!state.lastError.empty()) std::printf("last error           %s\n", state.lastError.c_str());
    std::printf("DC offset            %.6f of full scale\n",
                state.samplesCaptured > 0 ? sink.sum() / static_cast<double>(state.samplesCaptured)
                                          : 0.0);
    return 0;
}
