// Live capture from a sound card through ALSA: one channel of the card as float samples, read
// without blocking whenever its poll descriptors say there is something, so that the window's
// event loop and the headless poll loop both drive it, and no thread of its own is needed.
#pragma once

#include "audio/sample_format.h"

#include <cstdint>
#include <memory>
#include <poll.h>
#include <span>
#include <string>
#include <vector>

namespace takahe::audio {

struct SoundCardSettings {
    std::string device = "default"; // an ALSA PCM name: "default", "hw:1,0", "plughw:CARD=Device"
    int rate = 48000;               // the card must give exactly this; no resampling
    int channel = 0;                // counted from 0; the card is opened with enough for it
    // Half a second rides out a busy machine; a receiver's telemetry does not need low latency.
    int bufferMs = 500;
    int periodMs = 20; // how often the card wakes the caller
};

// What the card was opened with.
struct CaptureFormat {
    int rate = 0;
    int channels = 0;
    SampleFormat format = SampleFormat::S16LE;
    std::uint64_t bufferFrames = 0;
    std::uint64_t periodFrames = 0;
};

class SampleSink {
public:
    virtual ~SampleSink() = default;
    // firstSample: how many samples were captured since the card was opened before this block.
    virtual void samples(std::span<const float> block, std::uint64_t firstSample) = 0;
};

struct CaptureRead {
    std::uint64_t samples = 0; // handed to the sink by this read
    // Samples were lost since the last read (the card's buffer filled up) and capture was
    // restarted; the read stopped there. What follows is not continuous with what came before.
    std::uint32_t overruns = 0;
    bool isLost = false; // the card failed or went away; error() says why; close it
};

class SoundCard {
public:
    // Opens settings.device for capture and starts it; on failure null with the reason in why:
    // the device's name and ALSA's words, or the rates it can give when it cannot give the one
    // asked for.
    [[nodiscard]] static std::unique_ptr<SoundCard> open(const SoundCardSettings& settings,
                                                         std::string& why);
    ~SoundCard();
    SoundCard(const SoundCard&) = delete;
    SoundCard& operator=(const SoundCard&) = delete;

    [[nodiscard]] const std::string& device() const noexcept { return m_device; }
    [[nodiscard]] const CaptureFormat& format() const noexcept { return m_format; }

    // Wait for POLLIN (or the events given) on these, then call readAvailable; they stay the
    // same while the card is open.
    [[nodiscard]] std::vector<pollfd> pollDescriptors() const;

    // Reads what the card holds now, in blocks, into sink; never waits. A card that never runs
    // dry (a plugin without a clock) gives at most one buffer per call.
    [[nodiscard]] CaptureRead readAvailable(SampleSink& sink);

    [[nodiscard]] std::uint64_t samplesCaptured() const noexcept { return m_captured; }
    [[nodiscard]] const std::string& error() const noexcept { return m_error; }

private:
    struct Handle;
    SoundCard(std::unique_ptr<Handle> handle, std::string device, CaptureFormat format,
              int channel);

    void clearPollEvents();
    // After a failed call into ALSA: restarts capture after an overrun or a suspend, or tells
    // why the card is lost.
    void recover(long alsaError, CaptureRead& read);

    std::unique_ptr<Handle> m_handle;
    std::string m_device;
    CaptureFormat m_format;
    int m_channel;
    std::vector<std::byte> m_raw;
    std::vector<float> m_block;
    std::vector<pollfd> m_polled; // the descriptors, for ALSA to read the events poll saw
    std::uint64_t m_captured = 0;
    std::string m_error;
};

} // namespace takahe::audio
