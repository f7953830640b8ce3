/*
 * Benchmarks the demodulators on streams of simulated audio, each run printing its results to
 * stdout. passBlock turns the frame list into blocks of pass audio; each block's channel seed
 * comes from the settings seed and the block index, so a run can be repeated. runReceiverNoise
 * feeds pure noise to one demodulator per mode and counts any frame decoded as false. runSpeedPass
 * decodes blocks for the asked minutes, writes the same samples to a WAV, and can have direwolf's
 * atest decode that file for comparison. runLongStream repeats about a minute of pass audio for
 * hours and reads the process's peak memory early on and at the end.
 */
#include "stream_runs.h"

#include "channel_points.h"
#include "frame_tally.h"
#include "recorded_audio.h"
#include "support/channel_simulator.h"
#include "timed_demodulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace takahe::bench {
namespace {

namespace fs = std::filesystem;
using demodulation::Mode;

// Noise is made a minute at a time, so memory does not grow with the hours asked. The count rounds
// up: 0.5 h gives 30 blocks, and 0.01 h (36 s) still gives one full block.
constexpr double NoiseBlockSeconds = 60;
// Block b takes frames b*15 onward, wrapping round the list: with 40 frames, block 2 takes frames
// 30 to 39 and then 0 to 4.
constexpr std::size_t FramesPerBlock = 15;

std::string_view nameOf(Mode mode) {
    return demodulation::modeRow(mode).name;
}

// A good pass: a few dB above where the impairments are measured.
double passEbN0Db(Mode mode) {
    return moderateEbN0Db(mode) + 4;
}

// The sending satellite's rhythm: a frame every two seconds or so.
double gapSecondsOf(Mode mode) {
    return mode == Mode::G3ruh9600 ? 1.8 : 1.0;
}

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); 0 when it cannot be read.
long statusKb(std::string_view field) {
    // Takes the number after "field:". stol skips the blanks and stops at " kB", so "VmHWM:
    // 51200 kB" gives 51200. The colon check keeps a field whose name merely begins with field
    // from matching.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

// Linux sets the high-water mark back to the present resident size when "5" is written here,
// so what the bench held before does not hide the stream's own peak.
bool resetPeakMemory() {
    // Returns false when the file cannot be opened or written. runLongStream then reports the peak
    // as not reset.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

double megabytes(long kb) {
    return static_cast<double>(kb) / 1024.0;
}

// The next frames of the endless pass, in a block of its own channel seed.
struct PassBlock {
    std::vector<Bytes> sent;
    std::vector<std::int16_t> samples;
};

// The seed mixes the settings seed with the block index: with seed 3, block 2 gets 3 * 7919 + 2 =
// 23759.
PassBlock passBlock(Mode mode, const StreamSettings& settings, std::size_t blockIndex) {
    PassBlock block;
    for (std::size_t i = 0; i < FramesPerBlock; ++i)
        block.sent.push_back(
            settings.frames[(blockIndex * FramesPerBlock + i) % settings.frames.size()]);
    const test::SimulatedChannel channel{.mode = mode,
                                         .sampleRate = settings.sampleRate,
                                         .ebN0Db = passEbN0Db(mode),
                                         .lowPassHz = std::nullopt,
                                         .gapSeconds = gapSecondsOf(mode),
                                         .seed = settings.seed * 7919U +
                                                 static_cast<std::uint32_t>(blockIndex)};
    block.samples = recordedSamples(test::simulatePass(block.sent, channel).audio);
    return block;
}

// Prints why no demodulator could be made and returns null; each caller then returns false.
std::unique_ptr<TimedDemodulator> ourDemodulator(Mode mode, double sampleRate) {
    std::string why;
    auto demodulator = TimedDemodulator::create(mode, sampleRate, why);
    if (!demodulator) std::fprintf(stderr, "demod_bench: no demodulator: %s\n", why.c_str());
    return demodulator;
}

} // namespace

// Every demodulator is made before any audio is fed, so one that fails stops the run early. Each
// block gets its own noise seed, and all modes decode the same samples. finish may still give
// frames, and those are counted too.
bool runReceiverNoise(double hours, std::span<const Mode> modes, const StreamSettings& settings) {
    std::vector<std::unique_ptr<TimedDemodulator>> demodulators;
    for (const Mode mode : modes) {
        demodulators.push_back(ourDemodulator(mode, settings.sampleRate));
        if (!demodulators.back()) return false;
    }
    std::vector<std::size_t> falseFrames(modes.size(), 0);
    // Rounds up to a whole number of 60-second blocks.
    const auto blocks = static_cast<std::size_t>(std::ceil(hours * 3600 / NoiseBlockSeconds));
    std::vector<float> audio;
    for (std::size_t block = 0; block < blocks; ++block) {
        const auto noise = test::receiverNoise(NoiseBlockSeconds, settings.sampleRate,
                                               settings.seed * 104729U + block);
        fullScaleInto(recordedSamples(noise), audio);
        for (std::size_t m = 0; m < modes.size(); ++m)
            demodulators[m]->feed(audio, [&](const auto&) { ++falseFrames[m]; });
    }
    std::printf("\nReceiver noise, %.2f h at %.0f Hz:\n", hours, settings.sampleRate);
    for (std::size_t m = 0; m < modes.size(); ++m) {
        demodulators[m]->finish([&](const auto&) { ++falseFrames[m]; });
        std::printf("- %s bd: %zu false frames, %.0f x real time on one core\n",
                    nameOf(modes[m]).data(), falseFrames[m],
                    demodulators[m]->audioSeconds() / demodulators[m]->cpuSeconds());
    }
    std::fflush(stdout);
    return true;
}

// Blocks are added until the demodulator has taken minutes * 60 seconds, so the last block can run
// past that. The WAV gets exactly the samples that ours decoded, so atest reads the same audio.
bool runSpeedPass(double minutes, Mode mode, const StreamSettings& settings,
                  const PeerPrograms* peers) {
    auto ours = ourDemodulator(mode, settings.sampleRate);
    if (!ours) return false;
    const fs::path wav = settings.folder / ("pass-" + std::string(nameOf(mode)) + ".wav");
    std::string why;
    auto writer = WavWriter::create(wav, static_cast<int>(settings.sampleRate), why);
    if (!writer) {
        std::fprintf(stderr, "demod_bench: %s\n", why.c_str());
        return false;
    }
    std::vector<Bytes> sent;
    std::vector<Bytes> received;
    std::vector<float> audio;
    const auto keep = [&](const demodulation::DemodulatedFrame& frame) {
        received.push_back(frame.ax25);
    };
    for (std::size_t block = 0; ours->audioSeconds() < minutes * 60; ++block) {
        PassBlock next = passBlock(mode, settings, block);
        if (!writer->write(next.samples)) {
            std::fprintf(stderr, "demod_bench: %s: %s\n", wav.c_str(), writer->error().c_str());
            return false;
        }
        sent.insert(sent.end(), next.sent.begin(), next.sent.end());
        fullScaleInto(next.samples, audio);
        ours->feed(audio, keep);
    }
    ours->finish(keep);
    writer.reset(); // closed, so that atest reads the whole file
    // Received frames are checked against every frame sent.
    FrameTally tally(sent);
    for (const Bytes& frame : received) tally.count(frame);
    std::printf("\nA %.1f-minute %s bd pass at Eb/N0 %.0f dB, %.0f Hz:\n",
                ours->audioSeconds() / 60, nameOf(mode).data(), passEbN0Db(mode),
                settings.sampleRate);
    std::printf("- ours: %zu of %zu frames, %.1f s on one core, %.0f x real time\n",
                tally.recovered(), tally.sent(), ours->cpuSeconds(),
                ours->audioSeconds() / ours->cpuSeconds());
    // The real-time factor for atest divides our audio seconds by its processor time.
    if (peers != nullptr) {
        const PeerRun atest = peers->run(Peer::Direwolf, mode, wav,
                                         static_cast<int>(settings.sampleRate), settings.folder);
        if (atest.failure) {
            std::printf("- direwolf: %s\n", atest.failure->c_str());
        } else {
            FrameTally peerTally(sent);
            for (const Bytes& frame : atest.frames) peerTally.count(frame);
            std::printf("- direwolf atest: %zu of %zu frames, %.1f s wall, %.1f s processor, "
                        "%.0f x real time\n",
                        peerTally.recovered(), peerTally.sent(), atest.wallSeconds,
                        atest.cpuSeconds, ours->audioSeconds() / atest.cpuSeconds);
        }
    }
    std::fflush(stdout);
    return true;
}

// At least a minute of pass audio is built from whole blocks, converted once, and fed again and
// again until the hours are reached. The peak is reset before the demodulator is made, so the
// figures cover the demodulator and the stream as well as the audio block already held.
bool runLongStream(double hours, Mode mode, const StreamSettings& settings) {
    const double minuteSeconds = 60;
    std::vector<Bytes> sent;
    std::vector<std::int16_t> minute;
    for (std::size_t block = 0;
         static_cast<double>(minute.size()) < minuteSeconds * settings.sampleRate; ++block) {
        PassBlock next = passBlock(mode, settings, block);
        sent.insert(sent.end(), next.sent.begin(), next.sent.end());
        minute.insert(minute.end(), next.samples.begin(), next.samples.end());
    }
    std::vector<float> audio;
    fullScaleInto(minute, audio);
    const double blockSeconds = static_cast<double>(audio.size()) / settings.sampleRate;
    const bool isReset = resetPeakMemory();
    auto ours = ourDemodulator(mode, settings.sampleRate);
    if (!ours) return false;
    std::size_t frames = 0;
    const auto count = [&](const demodulation::DemodulatedFrame&) { ++frames; };
    // Ten minutes hold every state the demodulator settles into; a short stream looks at half.
    const double earlySeconds = std::min(600.0, hours * 1800);
    long earlyPeakKb = 0;
    std::size_t repeats = 0;
    for (; ours->audioSeconds() < hours * 3600; ++repeats) {
        ours->feed(audio, count);
        // The early peak is taken only once: the first time the fed audio reaches earlySeconds.
        if (earlyPeakKb == 0 && ours->audioSeconds() >= earlySeconds)
            earlyPeakKb = statusKb("VmHWM");
    }
    ours->finish(count);
    const long peakKb = statusKb("VmHWM");
    std::printf("\nA %.1f h %s bd stream (%.0f s of a pass, %zu times over):\n",
                ours->audioSeconds() / 3600, nameOf(mode).data(), blockSeconds, repeats);
    std::printf("- ours: %zu frames of %zu sent, %.0f x real time on one core\n", frames,
                sent.size() * repeats, ours->audioSeconds() / ours->cpuSeconds());
    std::printf("- peak resident memory of the bench%s: %.1f MB after %.0f minutes, %.1f MB at "
                "the end (the audio block held: %.1f MB)\n",
                isReset ? " from the stream's start" : " (peak not reset)", megabytes(earlyPeakKb),
                earlySeconds / 60, megabytes(peakKb),
                static_cast<double>((audio.size() * sizeof(float)) +
                                    (minute.size() * sizeof(std::int16_t))) /
                    (1024.0 * 1024.0));
    std::fflush(stdout);
    return true;
}

} // namespace takahe::bench
