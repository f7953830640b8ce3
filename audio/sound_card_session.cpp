/*
 * Keeps one sound card open for a station. tick opens the card once it is closed and its wait is
 * over, and the backoff sets the next wait after each failure. readAvailable passes the caller's
 * sink through a metering wrapper so the level meter sees every sample. It ties the sample clock
 * again after overruns and closes a lost card. takeState gives a snapshot and restarts the level.
 */
#include "audio/sound_card_session.h"

#include <utility>

namespace takahe::audio {

namespace {

// The caller's sink, with every sample measured on the way.
class MeteredSink : public SampleSink {
public:
    MeteredSink(LevelMeter& meter, SampleSink& next) : m_meter(meter), m_next(next) {}
    // The block is measured first and then passed on unchanged with the same first-sample count.
    void samples(std::span<const float> block, std::uint64_t firstSample) override {
        m_meter.add(block);
        m_next.samples(block, firstSample);
    }

private:
    LevelMeter& m_meter;
    SampleSink& m_next;
};

} // namespace

std::int64_t SampleClock::utcMsOf(std::uint64_t sampleCount) const noexcept {
    // A default clock has rate 0, so before the first opening every count maps to utcMs.
    if (rate <= 0) return utcMs;
    // A count below sample wraps in unsigned arithmetic and becomes a negative offset when cast.
    const auto offset = static_cast<std::int64_t>(sampleCount - sample);
    // Rounded down, also for a sample before the tie (offset below 0).
    const std::int64_t scaled = offset * 1000;
    const std::int64_t whole = scaled / rate;
    // This is floor division: at 48000 Hz an offset of -1 gives -1000 / 48000 = 0 with remainder
    // -1000, so -1 ms; an offset of 48000 gives +1000 ms.
    return utcMs + (scaled % rate < 0 ? whole - 1 : whole);
}

SoundCardSession::SoundCardSession(SoundCardSettings settings, system::Backoff backoff)
    : m_settings(std::move(settings)), m_backoff(backoff) {}

bool SoundCardSession::tick(std::int64_t nowMs) {
    // m_nextAttemptMs starts at the int64 minimum, so the first tick always tries.
    if (m_card || nowMs < m_nextAttemptMs) return false;
    std::string why;
    m_card = SoundCard::open(m_settings, why);
    if (!m_card) {
        m_lastError = std::move(why);
        // The wait from the backoff is added to nowMs as milliseconds.
        m_nextAttemptMs = nowMs + m_backoff.next().count();
        return false;
    }
    // A freshly opened card counts from 0, so sample 0 is tied to the time of opening.
    m_clock = SampleClock{0, nowMs, m_card->format().rate};
    return true;
}

CaptureRead SoundCardSession::readAvailable(SampleSink& sink, std::int64_t nowMs) {
    if (!m_card) return {};
    MeteredSink metered(m_level, sink);
    const CaptureRead read = m_card->readAvailable(metered);
    // A card that gave samples was well: its next failure starts the waits from the first.
    if (read.samples > 0) m_backoff.reset();
    m_overruns += read.overruns;
    // The read stopped at the overrun, so the next sample, numbered samplesCaptured, is tied to
    // nowMs.
    if (read.overruns > 0) m_clock = SampleClock{m_card->samplesCaptured(), nowMs, m_clock.rate};
    // closeAfter takes its reason by value, so the card's error is copied before closeAfter
    // destroys the card.
    if (read.isLost) closeAfter(m_card->error(), nowMs);
    return read;
}

std::vector<pollfd> SoundCardSession::pollDescriptors() const {
    return m_card ? m_card->pollDescriptors() : std::vector<pollfd>{};
}

SoundCardState SoundCardSession::takeState() {
    SoundCardState state;
    state.device = m_settings.device;
    state.rate = m_settings.rate;
    state.isOpen = isOpen();
    state.lastError = m_lastError;
    state.overruns = m_overruns;
    state.level = m_level.level();
    state.samplesCaptured = m_card ? m_card->samplesCaptured() : 0;
    // It stays 0 while the card is open.
    state.nextAttemptMs = m_card ? 0 : m_nextAttemptMs;
    // The meter is reset after reading, so the next state covers only later samples.
    m_level.reset();
    return state;
}

void SoundCardSession::closeAfter(std::string why, std::int64_t nowMs) {
    m_card.reset();
    m_lastError = std::move(why);
    m_nextAttemptMs = nowMs + m_backoff.next().count();
}

} // namespace takahe::audio
