#include "audio/sound_card.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <array>
#include <cerrno>
#include <optional>

namespace takahe::audio {

namespace {

// ALSA's own lines on standard error ("ALSA lib pcm.c:2666: Unknown PCM"), written at every
// attempt to open a missing card, would flood a station's log for as long as it is unplugged;
// the reason comes back as an error code, and the caller tells it once in its own words.
void ignoreAlsaMessage(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                       const char* /*format*/, ...) {}

// The rates a card is asked for when it cannot give the one wanted, to tell the user which it
// can: those of telephony, CD, DAT and studio gear.
inline constexpr std::array<unsigned, 11> CommonRates = {8000,  11025, 16000, 22050,  32000, 44100,
                                                         48000, 88200, 96000, 176400, 192000};

// Samples per read: small enough for the stack of a poll loop's caller to stay warm in cache,
// large enough that a read of a whole buffer is a few calls.
constexpr snd_pcm_uframes_t BlockFrames = 1024;

snd_pcm_format_t alsaFormatOf(SampleFormat format) noexcept {
    switch (format) {
    case SampleFormat::S16LE:
        return SND_PCM_FORMAT_S16_LE;
    case SampleFormat::S32LE:
        return SND_PCM_FORMAT_S32_LE;
    case SampleFormat::S24Packed3LE:
        return SND_PCM_FORMAT_S24_3LE;
    case SampleFormat::FloatLE:
        return SND_PCM_FORMAT_FLOAT_LE;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

std::string named(const std::string& device) {
    return "sound card \"" + device + "\"";
}

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* params) const noexcept { snd_pcm_hw_params_free(params); }
};
struct SwParamsFree {
    void operator()(snd_pcm_sw_params_t* params) const noexcept { snd_pcm_sw_params_free(params); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;
using SwParams = std::unique_ptr<snd_pcm_sw_params_t, SwParamsFree>;

HwParams allocatedHwParams() {
    snd_pcm_hw_params_t* params = nullptr;
    return HwParams(snd_pcm_hw_params_malloc(&params) < 0 ? nullptr : params);
}

SwParams allocatedSwParams() {
    snd_pcm_sw_params_t* params = nullptr;
    return SwParams(snd_pcm_sw_params_malloc(&params) < 0 ? nullptr : params);
}

// "it can at 44100 Hz", "it can at 44100, 48000 Hz" or, when none of the common rates will do,
// "it can from 4000 to 6000 Hz".
std::string ratesItCan(snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
    std::string rates;
    for (const unsigned rate : CommonRates) {
        if (snd_pcm_hw_params_test_rate(pcm, params, rate, 0) == 0) {
            rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
        }
    }
    if (!rates.empty()) return "it can at " + rates + " Hz";
    unsigned lowest = 0;
    unsigned highest = 0;
    int direction = 0;
    snd_pcm_hw_params_get_rate_min(params, &lowest, &direction);
    snd_pcm_hw_params_get_rate_max(params, &highest, &direction);
    return "it can from " + std::to_string(lowest) + " to " + std::to_string(highest) + " Hz";
}

std::optional<SampleFormat> firstFormatItGives(snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
    for (const SampleFormat format : SampleFormatsByPreference) {
        if (snd_pcm_hw_params_test_format(pcm, params, alsaFormatOf(format)) == 0) return format;
    }
    return std::nullopt;
}

std::string formatNames() {
    std::string names;
    for (const SampleFormat format : SampleFormatsByPreference) {
        names += (names.empty() ? "" : ", ") + std::string(sampleFormatName(format));
    }
    return names;
}

// Settles the card's hardware parameters for capture as settings ask; the format it was given,
// or nothing with the reason in why.
std::optional<CaptureFormat> configured(snd_pcm_t* pcm, const SoundCardSettings& settings,
                                        std::string& why) {
    const std::string card = named(settings.device);
    HwParams params = allocatedHwParams();
    if (!params) {
        why = card + ": out of memory";
        return std::nullopt;
    }
    int error = snd_pcm_hw_params_any(pcm, params.get());
    if (error >= 0) {
        error = snd_pcm_hw_params_set_access(pcm, params.get(), SND_PCM_ACCESS_RW_INTERLEAVED);
    }
    if (error < 0) {
        why = card + ": cannot capture: " + snd_strerror(error);
        return std::nullopt;
    }

    const auto rate = static_cast<unsigned>(settings.rate);
    if (snd_pcm_hw_params_test_rate(pcm, params.get(), rate, 0) != 0 ||
        snd_pcm_hw_params_set_rate(pcm, params.get(), rate, 0) < 0) {
        why = card + " cannot capture at " + std::to_string(rate) + " Hz; " +
              ratesItCan(pcm, params.get());
        return std::nullopt;
    }

    const std::optional<SampleFormat> format = firstFormatItGives(pcm, params.get());
    if (!format || snd_pcm_hw_params_set_format(pcm, params.get(), alsaFormatOf(*format)) < 0) {
        why = card + " gives none of the sample formats " + formatNames();
        return std::nullopt;
    }

    const auto needed = static_cast<unsigned>(settings.channel) + 1U;
    unsigned most = 0;
    if (snd_pcm_hw_params_get_channels_max(params.get(), &most) < 0 || most < needed) {
        why = card + " has no channel " + std::to_string(settings.channel) +
              " (counted from 0): it gives " + std::to_string(most) + " channels at most";
        return std::nullopt;
    }
    // The fewest channels that hold the one wanted: a card may give no fewer than two.
    unsigned channels = needed;
    snd_pcm_hw_params_set_channels_min(pcm, params.get(), &channels);
    error = snd_pcm_hw_params_set_channels_first(pcm, params.get(), &channels);
    if (error < 0) {
        why = card + ": cannot capture: " + snd_strerror(error);
        return std::nullopt;
    }

    // Near, not exact: a card or a sound server has sizes of its own, and any will do.
    auto bufferUs = static_cast<unsigned>(settings.bufferMs) * 1000U;
    auto periodUs = static_cast<unsigned>(settings.periodMs) * 1000U;
    snd_pcm_hw_params_set_buffer_time_near(pcm, params.get(), &bufferUs, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, params.get(), &periodUs, nullptr);

    error = snd_pcm_hw_params(pcm, params.get());
    if (error < 0) {
        why = card + ": cannot capture: " + snd_strerror(error);
        return std::nullopt;
    }

    CaptureFormat result;
    result.rate = settings.rate;
    result.channels = static_cast<int>(channels);
    result.format = *format;
    snd_pcm_uframes_t frames = 0;
    snd_pcm_hw_params_get_buffer_size(params.get(), &frames);
    result.bufferFrames = frames;
    int direction = 0;
    snd_pcm_hw_params_get_period_size(params.get(), &frames, &direction);
    result.periodFrames = frames;
    return result;
}

// Wakes the caller once a period is there rather than on every sample.
void wakeEachPeriod(snd_pcm_t* pcm, const CaptureFormat& format) {
    SwParams params = allocatedSwParams();
    if (!params || snd_pcm_sw_params_current(pcm, params.get()) < 0) return;
    snd_pcm_sw_params_set_avail_min(pcm, params.get(), format.periodFrames);
    snd_pcm_sw_params(pcm, params.get());
}

} // namespace

struct SoundCard::Handle {
    snd_pcm_t* pcm = nullptr;

    Handle() = default;
    ~Handle() {
        if (pcm != nullptr) snd_pcm_close(pcm);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

std::unique_ptr<SoundCard> SoundCard::open(const SoundCardSettings& settings, std::string& why) {
    if (settings.rate <= 0 || settings.channel < 0) {
        why = named(settings.device) +
              ": no such rate or channel: " + std::to_string(settings.rate) + " Hz, channel " +
              std::to_string(settings.channel);
        return nullptr;
    }
    snd_lib_error_set_handler(&ignoreAlsaMessage);
    auto handle = std::make_unique<Handle>();
    int error = snd_pcm_open(&handle->pcm, settings.device.c_str(), SND_PCM_STREAM_CAPTURE,
                             SND_PCM_NONBLOCK);
    if (error < 0) {
        handle->pcm = nullptr;
        why = named(settings.device) + ": cannot open: " + snd_strerror(error);
        return nullptr;
    }
    const std::optional<CaptureFormat> format = configured(handle->pcm, settings, why);
    if (!format) return nullptr;
    wakeEachPeriod(handle->pcm, *format);
    error = snd_pcm_start(handle->pcm);
    if (error < 0) {
        why = named(settings.device) + ": cannot start: " + snd_strerror(error);
        return nullptr;
    }
    return std::unique_ptr<SoundCard>(
        new SoundCard(std::move(handle), settings.device, *format, settings.channel));
}

SoundCard::SoundCard(std::unique_ptr<Handle> handle, std::string device, CaptureFormat format,
                     int channel)
    : m_handle(std::move(handle)), m_device(std::move(device)), m_format(format),
      m_channel(channel), m_raw(BlockFrames * bytesPerSample(format.format) *
                                static_cast<std::size_t>(format.channels)),
      m_block(BlockFrames), m_polled(pollDescriptors()) {}

SoundCard::~SoundCard() = default;

std::vector<pollfd> SoundCard::pollDescriptors() const {
    const int count = snd_pcm_poll_descriptors_count(m_handle->pcm);
    std::vector<pollfd> descriptors(static_cast<std::size_t>(std::max(count, 0)));
    const int filled = snd_pcm_poll_descriptors(m_handle->pcm, descriptors.data(),
                                                static_cast<unsigned>(descriptors.size()));
    descriptors.resize(static_cast<std::size_t>(std::max(filled, 0)));
    return descriptors;
}

// Sound servers' plugins (PulseAudio's, PipeWire's) wake the caller through an event descriptor
// of their own that stays readable until ALSA is shown what poll saw; without this a caller
// that polls would spin.
void SoundCard::clearPollEvents() {
    if (m_polled.empty()) return;
    ::poll(m_polled.data(), m_polled.size(), 0);
    unsigned short events = 0;
    snd_pcm_poll_descriptors_revents(m_handle->pcm, m_polled.data(),
                                     static_cast<unsigned>(m_polled.size()), &events);
}

CaptureRead SoundCard::readAvailable(SampleSink& sink) {
    CaptureRead read;
    snd_pcm_t* pcm = m_handle->pcm;
    clearPollEvents();
    switch (snd_pcm_state(pcm)) {
    case SND_PCM_STATE_XRUN:
        recover(-EPIPE, read);
        return read;
    case SND_PCM_STATE_SUSPENDED:
        recover(-ESTRPIPE, read);
        return read;
    case SND_PCM_STATE_DISCONNECTED:
        recover(-ENODEV, read);
        return read;
    default:
        break;
    }
    const snd_pcm_sframes_t available = snd_pcm_avail_update(pcm);
    if (available < 0) {
        recover(available, read);
        return read;
    }
    // What is there now and no more: a plugin without a clock always has a full buffer.
    auto budget = std::min(static_cast<snd_pcm_uframes_t>(available),
                           static_cast<snd_pcm_uframes_t>(m_format.bufferFrames));
    while (budget > 0) {
        const snd_pcm_sframes_t frames =
            snd_pcm_readi(pcm, m_raw.data(), std::min(budget, BlockFrames));
        if (frames == -EAGAIN || frames == 0) break;
        if (frames < 0) {
            recover(frames, read);
            return read;
        }
        const std::span<float> block = std::span(m_block).first(static_cast<std::size_t>(frames));
        channelToFloat(m_format.format, m_raw, m_format.channels, m_channel, block);
        sink.samples(block, m_captured);
        m_captured += static_cast<std::uint64_t>(frames);
        read.samples += static_cast<std::uint64_t>(frames);
        budget -= static_cast<snd_pcm_uframes_t>(frames);
    }
    return read;
}

void SoundCard::recover(long alsaError, CaptureRead& read) {
    const auto error = static_cast<int>(alsaError);
    if (error == -EPIPE || error == -ESTRPIPE) {
        // Both lose samples: an overrun those the buffer had no room for, a suspend those of
        // the time asleep.
        int restarted = snd_pcm_recover(m_handle->pcm, error, 1);
        // A card that resumed from a suspend runs already; one prepared anew waits for a start.
        if (restarted >= 0 && snd_pcm_state(m_handle->pcm) == SND_PCM_STATE_PREPARED) {
            restarted = snd_pcm_start(m_handle->pcm);
        }
        if (restarted >= 0) {
            ++read.overruns;
            return;
        }
        m_error = named(m_device) + " cannot restart after an overrun: " + snd_strerror(restarted);
    } else {
        m_error = named(m_device) + " stopped: " + snd_strerror(error);
    }
    read.isLost = true;
}

} // namespace takahe::audio
