// The sound card on the road "Audio": its samples through the demodulator into the reception
// pipeline, each frame dated by the sample clock, so a stepped wall clock neither reorders nor
// loses frames. One for the window and the headless station alike; the caller owns the loop
// (a poll or socket notifiers on pollDescriptors) and the clock it ticks with.
#pragma once

#include "audio/sound_card_session.h"
#include "demodulation/demodulator.h"
#include "station/reception_pipeline.h"
#include "system/backoff.h"

#include <cstdint>
#include <memory>
#include <string>

namespace takahe::station {

struct SoundCardCounts {
    std::uint64_t frames = 0;
    std::uint64_t repairedFrames = 0;
};

class SoundCardReception final : private audio::SampleSink {
public:
    SoundCardReception(ReceptionPipeline& pipeline, audio::SoundCardSettings settings,
                       demodulation::Mode mode, system::Backoff backoff);

    // Opens the card when due; true when this call opened it (watch its new descriptors). A
    // card that cannot be demodulated at its rate stays closed with the reason in lastError.
    bool tick(std::int64_t nowMs);
    // What the card holds, demodulated; the taps are told the read ended.
    audio::CaptureRead readAvailable(std::int64_t nowMs);

    [[nodiscard]] bool isOpen() const noexcept { return m_session.isOpen(); }
    [[nodiscard]] std::vector<pollfd> pollDescriptors() const {
        return m_session.pollDescriptors();
    }
    [[nodiscard]] const SoundCardCounts& counts() const noexcept { return m_counts; }
    // The card's state now; its level covers the samples since the last call.
    [[nodiscard]] audio::SoundCardState takeState() { return m_session.takeState(); }
    [[nodiscard]] const std::string& device() const noexcept { return m_session.settings().device; }

private:
    void samples(std::span<const float> block, std::uint64_t firstSample) override;

    ReceptionPipeline& m_pipeline;
    audio::SoundCardSession m_session;
    demodulation::Mode m_mode;
    std::unique_ptr<demodulation::Demodulator> m_demodulator;
    demodulation::FrameSink m_toPipeline;
    SoundCardCounts m_counts;
};

} // namespace takahe::station
