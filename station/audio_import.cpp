// A file is read a block at a time and each block goes straight through the demodulator, so a
// pass of any length streams in the memory of one block.
#include "station/audio_import.h"

#include "system/utc_time.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

namespace takahe::station {
namespace {

// Samples of one channel per read; the block vector has this size and is reused for every read.
constexpr std::size_t BlockSamples = 16384;

struct DatingRow {
    AudioDating dating;
    std::string_view text;
};

// audioDatingText indexes this table by the enumerator's number, so row i must hold the dating
// whose value is i.
constexpr std::array<DatingRow, 3> DatingTable{{
    {AudioDating::SatnogsName, "the SatNOGS file name"},
    {AudioDating::StartOption, "--start"},
    {AudioDating::ModificationTime, "the file's modification time less its length"},
}};

bool endsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    // Compares characters through tolower on unsigned char, so bytes above 127 are never passed to
    // it as negative values.
    return std::equal(tail.begin(), tail.end(),
                      text.end() - static_cast<std::ptrdiff_t>(tail.size()), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

std::optional<std::int64_t> modificationMs(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    // Converts the file clock to the system clock so the result is milliseconds since the Unix
    // epoch, like utcNowMs. Any failure to read the time gives nullopt.
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

std::int64_t samplesToMs(std::uint64_t samples, int rate) {
    // Rounds to the nearest millisecond: 48000 samples at 48000 Hz give 1000 ms, while 1 sample at
    // 44100 Hz gives 0.0227 ms, which rounds to 0.
    return static_cast<std::int64_t>(
        std::llround(static_cast<double>(samples) * 1000.0 / static_cast<double>(rate)));
}

} // namespace

std::string_view audioDatingText(AudioDating dating) noexcept {
    return DatingTable[static_cast<std::size_t>(dating)].text;
}

std::optional<std::int64_t> satnogsAudioStartMs(std::string_view path) noexcept {
    const std::size_t slash = path.find_last_of('/');
    // Only the part after the last '/' is matched, so folder names play no part.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.starts_with("satnogs_")) return std::nullopt;
    // satnogs_<observation>_YYYY-MM-DDTHH-MM-SS.<extension>
    constexpr std::size_t StampLength = 19;
    const std::size_t dot = name.rfind('.');
    // With no dot, rfind gives npos and substr keeps the whole name as the stem.
    const std::string_view stem = name.substr(0, dot);
    const std::size_t underscore = stem.rfind('_');
    // Rejects a last underscore at index 7 (the one in "satnogs_") or at index 8 (an empty
    // observation), so the observation has at least one character.
    if (underscore == std::string_view::npos || underscore <= 8) return std::nullopt;
    const std::string_view observation = stem.substr(8, underscore - 8);
    if (!std::all_of(observation.begin(), observation.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    const std::string_view stamp = stem.substr(underscore + 1);
    // The stamp must have 19 characters, with 'T' at index 10 and '-' at indexes 13 and 16. Those
    // two dashes become colons so parseUtcTime sees ordinary time separators.
    if (stamp.size() != StampLength || stamp[10] != 'T' || stamp[13] != '-' || stamp[16] != '-')
        return std::nullopt;
    std::string text(stamp);
    text[13] = ':';
    text[16] = ':';
    const auto time = system::parseUtcTime(text);
    if (!time) return std::nullopt;
    return system::millisecondsOf(*time);
}

bool isAudioFile(const std::string& path) {
    std::string why;
    // Opens the file only to test it and closes it again at once; why is discarded.
    return audio::AudioFile::open(path, why) != nullptr;
}

bool hasAudioFileName(std::string_view path) noexcept {
    constexpr std::array<std::string_view, 6> Extensions{".wav", ".flac", ".ogg",
                                                         ".oga", ".opus", ".aiff"};
    return std::any_of(Extensions.begin(), Extensions.end(),
                       [path](std::string_view tail) { return endsWithNoCase(path, tail); });
}

AudioFileReport importAudioFile(const std::string& path, const AudioSettings& settings,
                                acquisition::FrameHandler& handler, const AudioProgress& progress) {
    AudioFileReport report;
    std::string why;
    const std::unique_ptr<audio::AudioFile> file = audio::AudioFile::open(path, why);
    if (!file) {
        report.problem = "not audio (" + why + ")";
        report.isUnreadable = true;
        return report;
    }
    report.format = file->format();
    const int rate = report.format.sampleRate;
    // The channel is counted from 0, but the message counts from 1: channel 1 of a mono file reads
    // "has no channel 2 (it has 1)".
    if (settings.channel >= report.format.channels) {
        report.problem = "has no channel " + std::to_string(settings.channel + 1) + " (it has " +
                         std::to_string(report.format.channels) + ")";
        report.isUnreadable = true;
        return report;
    }
    const auto demodulator = demodulation::Demodulator::create(settings.mode, rate, &why);
    if (!demodulator) {
        report.problem = why;
        report.isUnreadable = true;
        return report;
    }

    // Precedence: a SatNOGS file name wins over --start, and both win over the modification time.
    if (const auto named = satnogsAudioStartMs(path)) {
        report.dating = AudioDating::SatnogsName;
        report.startMs = *named;
    } else if (settings.startMs) {
        report.dating = AudioDating::StartOption;
        report.startMs = *settings.startMs;
    } else {
        report.dating = AudioDating::ModificationTime;
        // A negative frame count is clamped to 0, in which case nothing is subtracted. Example: a
        // 10 s file at 48000 Hz has 480000 frames, so its start is 10000 ms before its
        // modification time, or before now if that time can't be read.
        const auto length =
            static_cast<std::uint64_t>(std::max<std::int64_t>(report.format.frames, 0));
        report.startMs =
            modificationMs(path).value_or(system::utcNowMs()) - samplesToMs(length, rate);
    }

    audio::LevelMeter meter;
    // Each frame is timed at its last bit: the start plus that sample's offset in milliseconds.
    const demodulation::FrameSink toHandler = [&](const demodulation::DemodulatedFrame& frame) {
        ++report.frames;
        if (frame.repairedBits > 0) ++report.repairedFrames;
        handler.handleDemodulatedFrame(path,
                                       report.startMs + samplesToMs(frame.lastBitSample, rate),
                                       frame.ax25, frame.repairedBits);
    };
    // Zero when the length is not known, which also turns off the truncation check below.
    const auto total = static_cast<std::uint64_t>(std::max<std::int64_t>(report.format.frames, 0));
    std::vector<float> block(BlockSamples);
    while (true) {
        // Reads only the chosen channel; a read of 0 samples ends the loop, whether at the end of
        // the file or after an error.
        const std::size_t read = file->read(settings.channel, block);
        if (read == 0) break;
        const std::span<const float> samples(block.data(), read);
        meter.add(samples);
        demodulator->process(samples, toHandler);
        report.samplesRead += read;
        // A progress callback that returns false cancels the import. The loop stops after the
        // current block.
        if (progress && !progress(report.samplesRead, total)) {
            report.isCancelled = true;
            break;
        }
    }
    // Called after a cancel too, so frames still held in the demodulator reach the handler.
    demodulator->finish(toHandler);
    report.level = meter.level();
    // Checks run in order, and only the first that matches is reported. Read errors and truncation
    // mark the file unreadable. Silence and emptiness give a problem text but leave isUnreadable
    // false.
    if (!file->error().empty()) {
        report.problem = "read failed after " + std::to_string(report.samplesRead) + " samples (" +
                         file->error() + ")";
        report.isUnreadable = true;
    } else if (!report.isCancelled && total > 0 && report.samplesRead < total) {
        report.problem = "truncated: " + std::to_string(report.samplesRead) + " of " +
                         std::to_string(total) + " samples";
        report.isUnreadable = true;
    } else if (report.level.samples > 0 && report.level.peakDbfs <= -200.0) {
        report.problem = "silent: every sample is zero";
    } else if (report.level.samples == 0) {
        report.problem = "holds no samples";
    }
    return report;
}

} // namespace takahe::station
