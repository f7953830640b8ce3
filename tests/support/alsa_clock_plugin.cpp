// A capture device with a clock of its own, for the tests and benchmarks of the sound card on a
// machine that has none: an external ALSA plugin (ioplug, the kind PipeWire's and PulseAudio's
// ALSA devices are) that gives a sine at one rate, paced by a timer, overruns when it is not
// read for longer than its buffer holds, and can be unplugged after a while. Loaded by the real
// ALSA library through a pcm_type of the test configuration.
//
// Configuration: rate (Hz, the only one it gives), frequency (Hz), amplitude (of full scale),
// unplug_after_ms (0: never).
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <numbers>
#include <string_view>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace {

struct ClockedSine {
    snd_pcm_ioplug_t io{};
    int timerFd = -1;
    unsigned rate = 48000;
    double frequency = 1000.0;
    double amplitude = 0.5;
    std::int64_t unplugAfterMs = 0;

    // One second of the sine, built at the opening: the benchmark measures the capture, not
    // this device's arithmetic. Whole-hertz frequencies repeat it seamlessly.
    std::vector<std::int16_t> oneSecond;

    timespec startedAt{};
    bool isRunning = false;
    snd_pcm_uframes_t transferred = 0;
    snd_pcm_sframes_t lastPointer = 0;

    ~ClockedSine() {
        if (timerFd >= 0) ::close(timerFd);
    }

    [[nodiscard]] std::int64_t elapsedNs() const {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return (now.tv_sec - startedAt.tv_sec) * 1'000'000'000LL +
               (now.tv_nsec - startedAt.tv_nsec);
    }
    [[nodiscard]] snd_pcm_uframes_t elapsedFrames() const {
        if (!isRunning) return 0;
        return static_cast<snd_pcm_uframes_t>(elapsedNs() * static_cast<std::int64_t>(rate) /
                                              1'000'000'000LL);
    }
    void armTimer(bool isArmed) const {
        itimerspec every{};
        if (isArmed) {
            const auto periodNs = static_cast<long>(io.period_size * 1'000'000'000ULL / io.rate);
            every.it_interval.tv_sec = periodNs / 1'000'000'000L;
            every.it_interval.tv_nsec = periodNs % 1'000'000'000L;
            every.it_value = every.it_interval;
        }
        ::timerfd_settime(timerFd, 0, &every, nullptr);
    }
};

ClockedSine& sineOf(snd_pcm_ioplug_t* io) {
    return *static_cast<ClockedSine*>(io->private_data);
}

int start(snd_pcm_ioplug_t* io) {
    ClockedSine& sine = sineOf(io);
    ::clock_gettime(CLOCK_MONOTONIC, &sine.startedAt);
    sine.isRunning = true;
    sine.armTimer(true);
    return 0;
}

int stop(snd_pcm_ioplug_t* io) {
    ClockedSine& sine = sineOf(io);
    sine.isRunning = false;
    sine.armTimer(false);
    return 0;
}

int prepare(snd_pcm_ioplug_t* io) {
    ClockedSine& sine = sineOf(io);
    sine.isRunning = false;
    sine.transferred = 0;
    sine.lastPointer = 0;
    sine.armTimer(false);
    return 0;
}

// Where a card's DMA would be in its buffer; an overrun, as a card tells it, once a whole
// buffer has been captured and not read.
snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io) {
    ClockedSine& sine = sineOf(io);
    if (sine.unplugAfterMs > 0 && sine.isRunning &&
        sine.elapsedNs() >= sine.unplugAfterMs * 1'000'000LL) {
        snd_pcm_ioplug_set_state(io, SND_PCM_STATE_DISCONNECTED);
        return sine.lastPointer;
    }
    const snd_pcm_uframes_t elapsed = sine.elapsedFrames();
    if (elapsed - sine.transferred >= io->buffer_size) return -EPIPE;
    sine.lastPointer = static_cast<snd_pcm_sframes_t>(elapsed % io->buffer_size);
    return sine.lastPointer;
}

snd_pcm_sframes_t transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    ClockedSine& sine = sineOf(io);
    for (snd_pcm_uframes_t i = 0; i < size; ++i) {
        const std::int16_t value = sine.oneSecond[(sine.transferred + i) % sine.oneSecond.size()];
        for (unsigned channel = 0; channel < io->channels; ++channel) {
            const snd_pcm_channel_area_t& area = areas[channel];
            auto* at = static_cast<char*>(area.addr) + (area.first + area.step * (offset + i)) / 8;
            std::memcpy(at, &value, sizeof value);
        }
    }
    sine.transferred += size;
    return static_cast<snd_pcm_sframes_t>(size);
}

int pollRevents(snd_pcm_ioplug_t* io, struct pollfd* /*descriptors*/, unsigned int /*count*/,
                unsigned short* events) {
    std::uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t drained =
        ::read(sineOf(io).timerFd, &expirations, sizeof expirations);
    *events = POLLIN;
    return 0;
}

int closeDevice(snd_pcm_ioplug_t* io) {
    // Handed over to ALSA at the opening, and back here at the closing.
    const std::unique_ptr<ClockedSine> owned(&sineOf(io));
    return 0;
}

const snd_pcm_ioplug_callback_t Callbacks = [] {
    snd_pcm_ioplug_callback_t callbacks{};
    callbacks.start = start;
    callbacks.stop = stop;
    callbacks.pointer = pointer;
    callbacks.transfer = transfer;
    callbacks.close = closeDevice;
    callbacks.prepare = prepare;
    callbacks.poll_revents = pollRevents;
    return callbacks;
}();

int readSettings(snd_config_t* conf, ClockedSine& sine) {
    snd_config_iterator_t i = nullptr;
    snd_config_iterator_t next = nullptr;
    snd_config_for_each(i, next, conf) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) < 0) continue;
        const std::string_view key = id;
        long number = 0;
        double real = 0.0;
        if (key == "comment" || key == "type" || key == "hint") continue;
        if (key == "rate" && snd_config_get_integer(entry, &number) == 0 && number > 0) {
            sine.rate = static_cast<unsigned>(number);
        } else if (key == "frequency" && snd_config_get_ireal(entry, &real) == 0) {
            sine.frequency = real;
        } else if (key == "amplitude" && snd_config_get_ireal(entry, &real) == 0) {
            sine.amplitude = real;
        } else if (key == "unplug_after_ms" && snd_config_get_integer(entry, &number) == 0) {
            sine.unplugAfterMs = number;
        } else {
            SNDERR("Unknown or bad field %s", id);
            return -EINVAL;
        }
    }
    return 0;
}

int constrain(snd_pcm_ioplug_t* io, unsigned rate) {
    const unsigned accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    const unsigned formats[] = {SND_PCM_FORMAT_S16_LE};
    const unsigned rates[] = {rate};
    int error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, accesses);
    if (error >= 0) error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats);
    if (error >= 0) error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_RATE, 1, rates);
    if (error >= 0) error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 8);
    if (error >= 0) {
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20);
    }
    if (error >= 0) error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024);
    return error;
}

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(takahe_clocked_sine) {
    (void)root;
    if (stream != SND_PCM_STREAM_CAPTURE) return -EINVAL;
    auto sine = std::make_unique<ClockedSine>();
    int error = readSettings(conf, *sine);
    if (error < 0) return error;
    sine->oneSecond.resize(sine->rate);
    const double step = 2.0 * std::numbers::pi * sine->frequency / sine->rate;
    for (std::size_t i = 0; i < sine->oneSecond.size(); ++i) {
        sine->oneSecond[i] = static_cast<std::int16_t>(
            std::lround(32767.0 * sine->amplitude * std::sin(step * static_cast<double>(i))));
    }
    sine->timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (sine->timerFd < 0) return -errno;

    sine->io.version = SND_PCM_IOPLUG_VERSION;
    sine->io.name = "takahe clocked sine";
    sine->io.callback = &Callbacks;
    sine->io.private_data = sine.get();
    sine->io.poll_fd = sine->timerFd;
    sine->io.poll_events = POLLIN;
    error = snd_pcm_ioplug_create(&sine->io, name, stream, mode);
    if (error < 0) return error;
    // From here ALSA owns it and frees it through closeDevice.
    ClockedSine* owned = sine.release();
    error = constrain(&owned->io, owned->rate);
    if (error < 0) {
        snd_pcm_ioplug_delete(&owned->io);
        return error;
    }
    *pcmp = owned->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(takahe_clocked_sine)

} // extern "C"
