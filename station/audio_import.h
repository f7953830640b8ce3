// Audio files on the road "Audio": read in blocks through the demodulator, each frame dated by
// where its last bit lies in the file, from the file's start.
#pragma once

#include "acquisition/frame_handler.h"
#include "audio/audio_file.h"
#include "audio/audio_level.h"
#include "demodulation/demodulator.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace takahe::station {

struct AudioSettings {
    demodulation::Mode mode = demodulation::Mode::G3ruh9600;
    int channel = 0; // 0-based: the first channel of a file of several
    // The start of every audio file, when the user gave it (--start); otherwise each file says.
    std::optional<std::int64_t> startMs;
};

// Where an audio file's start time came from, strongest first.
enum class AudioDating : std::uint8_t {
    SatnogsName,      // satnogs_<observation>_<YYYY-MM-DDTHH-MM-SS>.ogg, in UTC
    StartOption,      // the time the user gave
    ModificationTime, // the file's modification time less its length
};

[[nodiscard]] std::string_view audioDatingText(AudioDating dating) noexcept;

// The UTC start a SatNOGS audio file's name gives, or none; the folder does not count.
[[nodiscard]] std::optional<std::int64_t> satnogsAudioStartMs(std::string_view path) noexcept;

struct AudioFileReport {
    audio::AudioFormat format;
    AudioDating dating = AudioDating::ModificationTime;
    std::int64_t startMs = 0;
    std::uint64_t samplesRead = 0;
    std::uint64_t frames = 0;
    std::uint64_t repairedFrames = 0;
    audio::AudioLevel level;
    bool isCancelled = false;
    // Why the file gave no frames or stopped early (not audio, truncated, a rate too low, a
    // channel it lacks, silence); empty when it was read whole.
    std::string problem;
    // The problem ended the file's reading (it counts as unreadable); silence does not.
    bool isUnreadable = false;
};

// Told now and then while a file is read: false cancels the file.
using AudioProgress = std::function<bool(std::uint64_t samplesRead, std::uint64_t samplesTotal)>;

// Whether libsndfile takes the file as audio, by its content.
[[nodiscard]] bool isAudioFile(const std::string& path);
// A name that only an audio file would carry: a file by that name that is no audio is refused
// as audio rather than read as a KISS recording.
[[nodiscard]] bool hasAudioFileName(std::string_view path) noexcept;

// Reads path to its end (or until progress cancels), handing every frame to handler.
[[nodiscard]] AudioFileReport importAudioFile(const std::string& path,
                                              const AudioSettings& settings,
                                              acquisition::FrameHandler& handler,
                                              const AudioProgress& progress);

} // namespace takahe::station
