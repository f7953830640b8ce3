// What listening to a sound card costs a station, demodulator included: the path of
// takahe7-decode --audio-device (SoundCardReception into the reception pipeline, a poll loop as
// the headless program runs it) through the real ALSA library, on the tests' devices.
//
//   audio_live_bench cpu  [--seconds 20] [--mode 9600|1200]
//       CPU % of one core while listening at 48 kHz to the clocked sine, which gives samples at
//       the pace of a card.
//   audio_live_bench soak [--hours 24] [--mode 9600|1200]
//       Hours of receiver noise with a pass every ten minutes, read as fast as the machine
//       demodulates them through a file device fed by a pipe: frames heard, and resident memory
//       (VmRSS, VmHWM) as the hours go by; flat is the goal.
#include "app/decode_sink.h"
#include "context/context.h"
#include "process_sampling.h"
#include "station/sound_card_reception.h"
#include "station/station.h"
#include "support/alsa_test_devices.h"
#include "support/channel_simulator.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "system/utc_time.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using takahe::demodulation::Mode;

constexpr int Rate = 48000;

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Options {
    bool isSoak = false;
    double seconds = 20.0;
    double hours = 24.0;
    Mode mode = Mode::G3ruh9600;
};

std::optional<Options> parsed(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    Options options;
    const std::string_view what = argv[1];
    if (what != "cpu" && what != "soak") return std::nullopt;
    options.isSoak = what == "soak";
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        if (name == "--seconds") {
            options.seconds = std::atof(argv[i + 1]);
        } else if (name == "--hours") {
            options.hours = std::atof(argv[i + 1]);
        } else if (name == "--mode") {
            const auto mode = takahe::demodulation::modeOfName(argv[i + 1]);
            if (!mode) return std::nullopt;
            options.mode = *mode;
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 != 0 || options.seconds <= 0 || options.hours <= 0) return std::nullopt;
    return options;
}

// The station the headless program assembles, without outputs: the decoder, the pipeline.
struct Listener {
    Listener(const std::string& device, Mode mode)
        : reception(station.pipeline(), {.device = device, .rate = Rate}, mode,
                    takahe::system::Backoff{1s, 60s}) {}

    takahe::context::Context context{takahe::decoding::Retention::LatestOnly};
    takahe::app::DecodeSink sink{nullptr, nullptr};
    takahe::station::Station station{context, sink};
    takahe::station::SoundCardReception reception;
};

// Polls and reads until until() says to stop; the wakeups.
template <typename Until> std::uint64_t listen(Listener& listener, Until until) {
    std::uint64_t wakeups = 0;
    while (!until() && listener.reception.isOpen()) {
        std::vector<pollfd> descriptors = listener.reception.pollDescriptors();
        if (::poll(descriptors.data(), descriptors.size(), 100) <= 0) continue;
        ++wakeups;
        (void)listener.reception.readAvailable(takahe::system::utcNowMs());
    }
    return wakeups;
}

int measureCpu(const Options& options) {
    takahe::test::TemporaryFolder folder;
    takahe::test::AlsaTestConfig config(folder / "asound.conf");
    config.write(takahe::test::clockedSineDevice("radio", {.rate = Rate, .amplitude = 0.3}));
    Listener listener("radio", options.mode);
    if (!listener.reception.tick(takahe::system::utcNowMs())) {
        std::fprintf(stderr, "%s\n", listener.reception.takeState().lastError.c_str());
        return 1;
    }
    const double cpuBefore = cpuSeconds();
    const auto startedAt = std::chrono::steady_clock::now();
    const auto endsAt = startedAt + std::chrono::duration<double>(options.seconds);
    const std::uint64_t wakeups =
        listen(listener, [&] { return std::chrono::steady_clock::now() >= endsAt; });
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    const takahe::audio::SoundCardState state = listener.reception.takeState();
    std::printf("listening at %d Hz, mode %s, for %.1f s\n", Rate,
                std::string(takahe::demodulation::modeRow(options.mode).name).c_str(), wall);
    std::printf("samples captured     %llu (%.4f of the rate)\n",
                static_cast<unsigned long long>(state.samplesCaptured),
                static_cast<double>(state.samplesCaptured) / (wall * Rate));
    std::printf("wakeups              %.0f per second\n", static_cast<double>(wakeups) / wall);
    std::printf("overruns             %llu\n", static_cast<unsigned long long>(state.overruns));
    std::printf("CPU                  %.3f s, %.2f %% of one core\n", cpu, 100.0 * cpu / wall);
    return 0;
}

// Ten minutes of receiver noise with a pass of a few frames at its start, as 16-bit samples.
std::vector<std::int16_t> tenMinutes(Mode mode, int framesPerPass) {
    std::vector<takahe::test::Bytes> frames;
    for (int i = 0; i < framesPerPass; ++i) {
        const takahe::test::Bytes part = takahe::test::telemetryPart(
            static_cast<takahe::decoding::FrameType>(1 + i % 4), static_cast<std::uint8_t>(i));
        frames.emplace_back(part.begin() + 1, part.end());
    }
    takahe::test::SimulatedChannel channel;
    channel.mode = mode;
    channel.sampleRate = Rate;
    channel.ebN0Db = 20.0;
    std::vector<float> audio = takahe::test::simulatePass(frames, channel).audio;
    const std::vector<float> noise =
        takahe::test::receiverNoise(600.0 - static_cast<double>(audio.size()) / Rate, Rate, 3);
    audio.insert(audio.end(), noise.begin(), noise.end());
    std::vector<std::int16_t> samples(audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            std::lround(std::clamp(audio[i], -1.0F, 0.99996F) * 32768.0F));
    return samples;
}

// Writes every byte, however the pipe takes them; false once the reader is gone.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int soak(const Options& options) {
    constexpr int FramesPerPass = 8;
    takahe::test::TemporaryFolder folder;
    const std::filesystem::path pipe = folder / "receiver.pipe";
    if (::mkfifo(pipe.c_str(), 0600) != 0) {
        std::perror("mkfifo");
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN); // a reader gone is a failed write
    const std::vector<std::int16_t> block = tenMinutes(options.mode, FramesPerPass);
    const auto blocks = static_cast<std::uint64_t>(std::ceil(options.hours * 6.0));
    std::atomic<bool> isWritten{false};
    // The receiver's side: ten-minute blocks into the pipe, then silence to flush the last. The
    // file device takes a short read as a whole one with silence after it, so the pipe holds
    // far more than a read, and the writer, faster than the demodulator, keeps it full.
    std::thread receiver([&] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        if (fd < 0) return;
        (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
        for (std::uint64_t i = 0; i < blocks; ++i)
            if (!writeAll(fd, bytes, block.size() * sizeof(std::int16_t))) break;
        const std::vector<std::int16_t> silence(2 * Rate, 0);
        (void)writeAll(fd, reinterpret_cast<const std::uint8_t*>(silence.data()),
                       silence.size() * sizeof(std::int16_t));
        ::close(fd);
        isWritten.store(true);
    });

    takahe::test::AlsaTestConfig config(folder / "asound.conf");
    config.write(takahe::test::fileCaptureDevice("radio", pipe));
    Listener listener("radio", options.mode);
    if (!listener.reception.tick(takahe::system::utcNowMs())) {
        std::fprintf(stderr, "%s\n", listener.reception.takeState().lastError.c_str());
        // The writer waits for a reader to open the pipe: one that goes at once lets it end.
        ::close(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
        receiver.join();
        return 1;
    }
    // The peak of making the audio is not the listener's: the high-water mark starts again here.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long hwmAtStart = takahe::bench::procStatusField("self", "VmHWM");
    std::printf("%8s %10s %10s %10s %10s\n", "hours", "frames", "VmRSS kB", "VmHWM kB", "CPU s");
    const auto startedAt = std::chrono::steady_clock::now();
    const double cpuBefore = cpuSeconds();
    double nextReportHours = 0.0;
    std::uint64_t samplesRead = 0;
    (void)listen(listener, [&] {
        samplesRead = listener.reception.takeState().samplesCaptured;
        const double hours = static_cast<double>(samplesRead) / Rate / 3600.0;
        if (hours >= nextReportHours) {
            std::printf("%8.2f %10llu %10ld %10ld %10.1f\n", hours,
                        static_cast<unsigned long long>(listener.reception.counts().frames),
                        takahe::bench::procStatusField("self", "VmRSS"),
                        takahe::bench::procStatusField("self", "VmHWM"), cpuSeconds() - cpuBefore);
            std::fflush(stdout);
            nextReportHours += std::max(1.0, options.hours / 12.0);
        }
        return isWritten.load();
    });
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    const std::uint64_t frames = listener.reception.counts().frames;
    std::printf("audio                %.2f h in %.0f s (%.0f times real time)\n",
                static_cast<double>(samplesRead) / Rate / 3600.0, wall,
                static_cast<double>(samplesRead) / Rate / wall);
    std::printf("frames heard         %llu of %llu sent\n", static_cast<unsigned long long>(frames),
                static_cast<unsigned long long>(blocks * FramesPerPass));
    std::printf("VmHWM                %ld kB at the start, %ld kB at the end\n", hwmAtStart,
                takahe::bench::procStatusField("self", "VmHWM"));
    receiver.join();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parsed(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s cpu [--seconds 20] [--mode 9600|1200]\n"
                     "       %s soak [--hours 24] [--mode 9600|1200]\n",
                     argv[0], argv[0]);
        return 2;
    }
    return options->isSoak ? soak(*options) : measureCpu(*options);
}
