// takahe7-decode's sound card, on the command line or in a station: opened and read by the live
// road's one poll, opened again after the reconnect backoff, its troubles told on standard error
// once per new reason, its level and counts kept for the status lines and the summary.
#pragma once

#include "app/decode_options.h"
#include "app/loop_ticker.h"
#include "audio/audio_level.h"
#include "station/sound_card_reception.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <poll.h>
#include <string>
#include <vector>

namespace takahe::app {

// Fills options.soundCard for --audio-device (the name given, else AUDIO_DEVICE of conf.ini,
// else "default") or a station's AUDIO_DEVICE: AUDIO_RATE, the channel, and options.audioMode
// from --audio-mode or AUDIO_MODE. False, said on errors, when AUDIO_MODE names no mode.
[[nodiscard]] bool prepareSoundCard(DecodeOptions& options, std::ostream& errors);

struct SoundCardStatus {
    std::string device;
    bool isOpen = false;
    std::string problem;     // the last failure to open or to read; kept after a reopening
    audio::AudioLevel level; // since the level was last restarted
    station::SoundCardCounts counts;
    std::uint64_t overruns = 0;
};

class HeadlessSoundCard final : public LoopTicker {
public:
    // isReceptionOfItsOwn: no KISS server is connected to in this run, so each opening of the
    // card is the pipeline's connection, and a station records each capture in a file of its own.
    HeadlessSoundCard(station::ReceptionPipeline& pipeline,
                      const audio::SoundCardSettings& settings, demodulation::Mode mode,
                      bool isReceptionOfItsOwn, std::ostream& errors);
    HeadlessSoundCard(const HeadlessSoundCard&) = delete;
    HeadlessSoundCard& operator=(const HeadlessSoundCard&) = delete;

    // Due when the closed card is to be opened (at once the first time), never while it is open.
    [[nodiscard]] std::chrono::steady_clock::time_point due() const override;
    void tick() override;

    // Empty while the card is closed; read() once poll saw any event on them.
    [[nodiscard]] std::vector<pollfd> pollDescriptors() const {
        return m_reception.pollDescriptors();
    }
    void read();
    // The run ends: a capture of its own ends with it.
    void finish();

    // Called when the card opens or is lost, for whoever shows its state.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    [[nodiscard]] const SoundCardStatus& status() const noexcept { return m_status; }
    [[nodiscard]] std::string_view modeName() const noexcept;
    [[nodiscard]] int rate() const noexcept { return m_rate; }
    // The status's level starts afresh, after a status line told it.
    void restartLevel() noexcept { m_status.level = {}; }
    // The summary's lines: the device, frames, overruns and the level of the whole run.
    [[nodiscard]] std::string summaryText() const;

private:
    // The card's state since the last look; the trouble told when it is new.
    void takeState(std::int64_t nowMs);
    void tellTrouble(std::int64_t nextAttemptMs, std::int64_t nowMs);

    station::ReceptionPipeline& m_pipeline;
    station::SoundCardReception m_reception;
    demodulation::Mode m_mode;
    int m_rate;
    bool m_isReceptionOfItsOwn;
    std::ostream& m_errors;
    std::function<void()> m_onChange;
    std::chrono::steady_clock::time_point m_nextAttempt;
    std::string m_toldProblem;
    SoundCardStatus m_status;
    audio::AudioLevel m_runLevel;
    bool m_hasOpened = false;
};

} // namespace takahe::app
