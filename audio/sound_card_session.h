// A sound card kept open for a station: opened when due, reopened after the reconnect backoff
// when it fails or is unplugged, its samples dated by the sample clock and measured by the
// level meter, and its state told to whoever shows it.
#pragma once

#include "audio/audio_level.h"
#include "audio/sound_card.h"
#include "system/backoff.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace takahe::audio {

// Ties the count of samples captured since the card was opened to UTC: a sample was captured
// at utcMs when the count was sample. Tied again at each opening and after each overrun, since
// samples were lost there.
struct SampleClock {
    std::uint64_t sample = 0;
    std::int64_t utcMs = 0;
    int rate = 0;

    [[nodiscard]] std::int64_t utcMsOf(std::uint64_t sampleCount) const noexcept;
};

struct SoundCardState {
    std::string device;
    int rate = 0;
    bool isOpen = false;
    std::string lastError;      // the last failure to open or to read, kept after a reopening
    std::uint64_t overruns = 0; // since the session began
    AudioLevel level;           // over the samples since the state was last taken
    std::uint64_t samplesCaptured = 0; // since the card was last opened
    std::int64_t nextAttemptMs = 0;    // while closed: when tick opens it again
};

class SoundCardSession {
public:
    // backoff: the program's reconnect backoff, the waits between attempts to open.
    SoundCardSession(SoundCardSettings settings, system::Backoff backoff);

    // Every nowMs is UTC in milliseconds since 1970 (system::utcNowMs()), to tie the sample
    // clock to. Opens the card when it is closed and its wait is over (at once the first time);
    // true when this call opened it: watch its new poll descriptors.
    bool tick(std::int64_t nowMs);

    // Reads what the open card holds into sink. A lost card is closed (its poll descriptors are
    // gone) and opened again by a tick after the backoff's wait; an overrun ties the sample
    // clock again.
    [[nodiscard]] CaptureRead readAvailable(SampleSink& sink, std::int64_t nowMs);

    [[nodiscard]] bool isOpen() const noexcept { return m_card != nullptr; }
    // Empty while closed.
    [[nodiscard]] std::vector<pollfd> pollDescriptors() const;
    [[nodiscard]] const SampleClock& sampleClock() const noexcept { return m_clock; }
    [[nodiscard]] const SoundCardSettings& settings() const noexcept { return m_settings; }

    // The state now; its level covers the samples since the last call, and starts afresh.
    [[nodiscard]] SoundCardState takeState();

private:
    void closeAfter(std::string why, std::int64_t nowMs);

    SoundCardSettings m_settings;
    system::Backoff m_backoff;
    std::unique_ptr<SoundCard> m_card;
    std::int64_t m_nextAttemptMs = std::numeric_limits<std::int64_t>::min();
    std::string m_lastError;
    std::uint64_t m_overruns = 0;
    LevelMeter m_level;
    SampleClock m_clock;
};

} // namespace takahe::audio
