// What both headless programs take for audio files: the mode, the channel, a start time; and
// what they say about each audio file read.
#pragma once

#include "audio/audio_level.h"
#include "context/config_ini.h"
#include "demodulation/demodulator.h"
#include "station/audio_import.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace takahe::app {

inline constexpr std::string_view AudioModeNeeds = "9600 or 1200";
inline constexpr std::string_view ChannelNeeds = "a channel number from 1";
inline constexpr std::string_view StartNeeds = "a UTC time: YYYY-MM-DDTHH:MM:SSZ";

// "N" from 1 up, as the user counts channels, to a 0-based channel.
[[nodiscard]] std::optional<int> audioChannelOf(std::string_view text);
[[nodiscard]] std::optional<std::int64_t> audioStartOf(std::string_view text);

// The mode the option gives, else AUDIO_MODE of conf.ini, else 9600; a value of AUDIO_MODE that
// names no mode leaves none and the reason in error.
[[nodiscard]] std::optional<demodulation::Mode>
resolveAudioMode(std::optional<demodulation::Mode> option, const context::ConfigIni& settings,
                 std::string& error);

// "peak -6.0 dBFS, RMS -9.0 dBFS, 0 samples clipped", as summaries and status lines give a level.
[[nodiscard]] std::string levelText(const audio::AudioLevel& level);

// The lines a summary gives an audio file read: how it was dated, what was heard, its level.
[[nodiscard]] std::string audioReportText(std::string_view path,
                                          const station::AudioFileReport& report);

} // namespace takahe::app
