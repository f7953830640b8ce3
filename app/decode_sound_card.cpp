// A station's card may be unplugged for days: the same reason is told once, not at every
// attempt, and told again only after the card was open in between.
#include "app/decode_sound_card.h"

#include "app/audio_options.h"
#include "app/decode_live.h"
#include "system/utc_time.h"

#include <utility>

namespace takahe::app {

// The mode is resolved first, so a bad mode returns false with options.soundCard left untouched.
// The device comes from the option's name, else the settings' AUDIO_DEVICE, else
// context::DefaultAudioDevice.
bool prepareSoundCard(DecodeOptions& options, std::ostream& errors) {
    std::string modeError;
    // When no mode comes back, resolveAudioMode's reason is in modeError and is written with the
    // decode prefix.
    const auto mode = resolveAudioMode(options.audioMode, options.settings, modeError);
    if (!mode) {
        errors << DecodeMessagePrefix << modeError << '\n';
        return false;
    }
    // The resolved mode is stored back, so later readers of options see the mode that was actually
    // chosen.
    options.audioMode = mode;
    audio::SoundCardSettings card;
    card.device = options.audioDeviceName.value_or(
        options.settings.audioDevice.value_or(std::string(context::DefaultAudioDevice)));
    card.rate = static_cast<int>(options.settings.audioRate.value_or(context::DefaultAudioRate));
    card.channel = options.audioChannel;
    options.soundCard = std::move(card);
    return true;
}

// m_nextAttempt starts at now, so the first due() asks for an opening at once. The reception gets
// reconnectBackoff() for its own retry times.
HeadlessSoundCard::HeadlessSoundCard(station::ReceptionPipeline& pipeline,
                                     const audio::SoundCardSettings& settings,
                                     demodulation::Mode mode, bool isReceptionOfItsOwn,
                                     std::ostream& errors)
    : m_pipeline(pipeline), m_reception(pipeline, settings, mode, reconnectBackoff()), m_mode(mode),
      m_rate(settings.rate), m_isReceptionOfItsOwn(isReceptionOfItsOwn), m_errors(errors),
      m_nextAttempt(std::chrono::steady_clock::now()) {
    m_status.device = settings.device;
}

// While the card is open the loop never ticks it; data then arrives only through pollDescriptors()
// and read().
std::chrono::steady_clock::time_point HeadlessSoundCard::due() const {
    return m_reception.isOpen() ? std::chrono::steady_clock::time_point::max() : m_nextAttempt;
}

void HeadlessSoundCard::tick() {
    const std::int64_t nowMs = system::utcNowMs();
    // True only when this attempt opened the card. Clearing m_toldProblem lets tellTrouble report
    // a reason again even if it matches the one told before the opening.
    if (m_reception.tick(nowMs)) {
        m_hasOpened = true;
        m_toldProblem.clear();
        m_errors << "Listening to sound card \"" << m_status.device << "\" at " << m_rate << " Hz ("
                 << modeName() << " bd)" << std::endl;
        if (m_isReceptionOfItsOwn) m_pipeline.connectionOpened(m_status.device);
        // takeState records the open state and counts; because the card is open, no retry time is
        // set.
        takeState(nowMs);
        if (m_onChange) m_onChange();
        return;
    }
    if (m_reception.isOpen()) return;
    // A failed attempt: takeState reaches tellTrouble, which sets when due() asks again.
    takeState(nowMs);
}

void HeadlessSoundCard::read() {
    const std::int64_t nowMs = system::utcNowMs();
    const audio::CaptureRead read = m_reception.readAvailable(nowMs);
    // Saved before takeState overwrites m_status.overruns. With 3 before and 2 in this read, the
    // message says "overrun 5".
    const std::uint64_t overrunsBefore = m_status.overruns;
    takeState(nowMs);
    if (read.overruns > 0)
        m_errors << DecodeMessagePrefix << "sound card \"" << m_status.device
                 << "\": samples lost, the card was not read in time (overrun "
                 << overrunsBefore + read.overruns << "); capture goes on" << std::endl;
    // takeState has already run, so the status shows the card closed and a retry time is set
    // before m_onChange runs.
    if (read.isLost) {
        if (m_isReceptionOfItsOwn) m_pipeline.connectionEnded();
        if (m_onChange) m_onChange();
    }
}

void HeadlessSoundCard::finish() {
    // A card lost in read() has already ended the pipeline's connection, so it is ended here only
    // while still open.
    if (m_isReceptionOfItsOwn && m_reception.isOpen()) m_pipeline.connectionEnded();
}

std::string_view HeadlessSoundCard::modeName() const noexcept {
    return demodulation::modeRow(m_mode).name;
}

std::string HeadlessSoundCard::summaryText() const {
    std::string text = "Sound card: " + m_status.device + "\n";
    if (!m_hasOpened) return text + "  Never opened: " + m_status.problem + "\n";
    text += "  Frames: " + std::to_string(m_status.counts.frames) + " (" +
            std::to_string(m_status.counts.repairedFrames) + " repaired)\n";
    text += "  Overruns: " + std::to_string(m_status.overruns) + "\n";
    // m_runLevel is never reset by restartLevel, so this is the level of the whole run.
    return text + "  Level: " + levelText(m_runLevel) + "\n";
}

void HeadlessSoundCard::takeState(std::int64_t nowMs) {
    audio::SoundCardState state = m_reception.takeState();
    m_status.isOpen = state.isOpen;
    m_status.problem = std::move(state.lastError);
    m_status.overruns = state.overruns;
    m_status.counts = m_reception.counts();
    // A look with no samples leaves both levels unchanged.
    if (state.level.samples > 0) {
        m_status.level = audio::combinedLevel(m_status.level, state.level);
        m_runLevel = audio::combinedLevel(m_runLevel, state.level);
    }
    if (!state.isOpen) tellTrouble(state.nextAttemptMs, nowMs);
}

void HeadlessSoundCard::tellTrouble(std::int64_t nextAttemptMs, std::int64_t nowMs) {
    // The UTC-millisecond gap is turned into a steady-clock time and clamped at zero, so a past
    // attempt time is due at once. Next at 12000 ms and now 10500 gives 1500 ms, told as "2 s" by
    // ceil.
    const auto wait = std::chrono::milliseconds(std::max<std::int64_t>(nextAttemptMs - nowMs, 0));
    m_nextAttempt = std::chrono::steady_clock::now() + wait;
    // The retry time above is updated even when nothing is printed.
    if (m_status.problem.empty() || m_status.problem == m_toldProblem) return;
    m_toldProblem = m_status.problem;
    m_errors << DecodeMessagePrefix << m_status.problem << "; trying again in "
             << std::chrono::ceil<std::chrono::seconds>(wait).count() << " s" << std::endl;
}

} // namespace takahe::app
