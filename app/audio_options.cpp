/*
 * Parses the audio options given on a command line, picks the demodulation mode from the option or
 * conf.ini, and turns an audio file's level and read report into lines of text. The parsers return
 * nullopt for text they cannot use. resolveAudioMode instead writes its reason into the caller's
 * error string.
 */
#include "app/audio_options.h"

#include "system/utc_time.h"

#include <charconv>
#include <cstdio>

namespace takahe::app {

// Takes a 1-based channel from 1 to 1024 and returns it 0-based, so "2" gives 1. Signs, empty
// text, trailing characters and numbers out of range give nullopt.
std::optional<int> audioChannelOf(std::string_view text) {
    int channel = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), channel);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        text.front() == '+' || channel < 1 || channel > 1024)
        return std::nullopt;
    return channel - 1;
}

std::optional<std::int64_t> audioStartOf(std::string_view text) {
    const auto time = system::parseUserTime(text);
    if (!time) return std::nullopt;
    return system::millisecondsOf(*time);
}

// An option that was given wins. Otherwise AUDIO_MODE is used, or DefaultAudioMode when it is
// unset. An unknown name gives nullopt and fills error; error is left as it was otherwise.
std::optional<demodulation::Mode> resolveAudioMode(std::optional<demodulation::Mode> option,
                                                   const context::ConfigIni& settings,
                                                   std::string& error) {
    if (option) return option;
    const std::string written = settings.audioMode.value_or(std::string(context::DefaultAudioMode));
    const auto mode = demodulation::modeOfName(written);
    if (!mode)
        error = "AUDIO_MODE of conf.ini is \"" + std::string(written) + "\"; it must be " +
                std::string(AudioModeNeeds);
    return mode;
}

namespace {

std::string decibels(double dbfs) {
    // Levels at or below -200 dBFS are written as "silent" rather than as a number.
    if (dbfs <= -200.0) return "silent";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", dbfs);
    return text;
}

} // namespace

std::string levelText(const audio::AudioLevel& level) {
    return "peak " + decibels(level.peakDbfs) + ", RMS " + decibels(level.rmsDbfs) + ", " +
           std::to_string(level.clippedSamples) + " samples clipped";
}

std::string audioReportText(std::string_view path, const station::AudioFileReport& report) {
    const int rate = report.format.sampleRate;
    char seconds[32];
    // Seconds read are samples divided by the rate: 480000 samples at 48000 Hz give "10.0". A rate
    // of 0 gives 0.0 rather than a division by zero.
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  rate > 0 ? static_cast<double>(report.samplesRead) / rate : 0.0);
    std::string text = "Audio: " + std::string(path) + "\n";
    text += "  Read: " + std::string(seconds) + " s at " + std::to_string(rate) + " Hz (" +
            report.format.container + ", " + report.format.encoding + ")" +
            (report.isCancelled ? ", cancelled" : "") + "\n";
    text += "  Dated by: " + std::string(station::audioDatingText(report.dating)) + ", start " +
            system::utcText(system::utcTimeOf(report.startMs), system::UtcShape::RxTimestamp) +
            "\n";
    text += "  Frames: " + std::to_string(report.frames) + " (" +
            std::to_string(report.repairedFrames) + " repaired)\n";
    text += "  Level: " + levelText(report.level) + "\n";
    return text;
}

} // namespace takahe::app
