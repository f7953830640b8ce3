// Our demodulator against direwolf's atest and gr-satellites on passes from our channel
// simulator: for each channel the same 16-bit audio goes to all three (in-process to ours, as a
// WAV file to the peers), and each program's frames are matched byte for byte against those
// sent. Prints the sensitivity table in markdown with a summary, then the false frames of hours
// of receiver noise, the speed on a ten-minute pass and the peak memory over a long stream.
//   demod_bench [--mode 9600|1200|both] [--frames N] [--quick] [--seed N] [--keep DIR]
//               [--channel TEXT] [--noise-hours H] [--pass-minutes M] [--stream-hours H]
//               [--no-peers] [--peers DIR]
#include "channel_points.h"
#include "frame_tally.h"
#include "peer_demodulators.h"
#include "recorded_audio.h"
#include "stream_runs.h"
#include "support/channel_simulator.h"
#include "support/mission_recording.h"
#include "timed_demodulator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace bench = takahe::bench;
namespace fs = std::filesystem;
using bench::Peer;
using bench::PeerTable;
using takahe::demodulation::Mode;
// One slot per PeerTable row, in PointResult::peers and in the shown-peer arrays; a peer's slot is
// its enum value cast to an index.
constexpr std::size_t PeerCount = std::size(PeerTable);
// The channel simulation, our demodulator, the WAV files and the peers all use this one rate.
constexpr double SampleRate = 48000;

struct Options {
    std::vector<Mode> modes{Mode::G3ruh9600, Mode::Afsk1200};
    // Frames sent at each channel point; --quick lowers this to 10 unless --frames is given.
    std::size_t frames = 100;
    bool isQuick = false;
    std::string channelText; // only the rows whose name holds it
    std::uint32_t seed = 1;
    // When this is empty, a temp folder is used and removed at the end; otherwise the WAV files
    // stay in this folder.
    fs::path keep;
    // These durations are used only when greater than zero, so 0 skips the run.
    double noiseHours = 1;
    double passMinutes = 10;
    double streamHours = 2;
    bool usePeers = true;
    fs::path peersFolder = TAKAHE_PEERS_DIR;
};

struct PointResult {
    std::string caption;
    std::string label; // with the mode, for the summary
    bench::FrameTally ours;
    // An empty slot means the peer was missing, left out with --no-peers, or its run failed at
    // this point.
    std::array<std::optional<bench::FrameTally>, PeerCount> peers;
};

// Prints the message and ends the process with status 1; it never returns.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "demod_bench: %s\n", message.c_str());
    std::exit(1);
}

std::string_view nameOf(Mode mode) {
    return takahe::demodulation::modeRow(mode).name;
}

// Runs of other characters become a single '-', leading ones are dropped and trailing ones are
// trimmed; for example, "Eb/N0 +3 dB" becomes "Eb-N0-3-dB", so signs are lost.
std::string slugOf(std::string_view caption) {
    std::string slug;
    for (const char c : caption) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            slug.push_back(c);
        else if (!slug.empty() && slug.back() != '-')
            slug.push_back('-');
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug;
}

std::vector<bench::Bytes> missionFrames(const Options& options) {
    std::vector<bench::Bytes> frames;
    takahe::test::forEachMissionFrame({.frameCount = options.frames, .seed = options.seed},
                                      [&](const takahe::test::MissionFrame& frame) {
                                          // These trimmed frames are what every demodulator's
                                          // output is matched against.
                                          frames.emplace_back(frame.frame.begin() + 1,
                                                              frame.frame.end()); // no command byte
                                      });
    return frames;
}

// libvorbis 1.3.7 crashes when libsndfile hands it a few million samples in one write, so a
// long pass goes through Ogg Vorbis in pieces of some 20 s, cut in the middle of carrier gaps
// where the encoder's start at each piece meets only receiver noise.
std::vector<float> throughOggVorbisInPieces(const takahe::test::SimulatedPass& pass,
                                            const takahe::test::SimulatedChannel& channel) {
    // At 48 kHz a piece is at least 960,000 samples, and a gap of 1 s gives a halfGap of 24,000
    // samples.
    const auto pieceSamples = static_cast<std::size_t>(20 * channel.sampleRate);
    const auto halfGap = static_cast<std::size_t>(channel.gapSeconds / 2 * channel.sampleRate);
    const std::span<const float> audio = pass.audio;
    std::vector<float> out;
    std::size_t start = 0;
    const auto encode = [&](std::size_t end) {
        const auto piece =
            takahe::test::throughOggVorbis(audio.subspan(start, end - start), channel.sampleRate);
        out.insert(out.end(), piece.begin(), piece.end());
        start = end;
    };
    for (const std::uint64_t frameEnd : pass.frameEnds) {
        // Each candidate cut lies half a gap after a frame's end, capped at the end of the audio.
        const std::size_t cut = std::min<std::size_t>(frameEnd + halfGap, audio.size());
        // A cut is made only once 20 s have gathered since the last cut, so every piece but the
        // last is at least 20 s long.
        if (cut - start >= pieceSamples) encode(cut);
    }
    // Encodes the remainder; if no candidate cut reached 20 s, the whole pass becomes one piece.
    if (start < audio.size()) encode(audio.size());
    return out;
}

struct PointAudio {
    std::vector<std::int16_t> samples;
    std::vector<std::uint64_t> frameEnds;
};

// The point's audio as a 16-bit recorder keeps it, after the Ogg Vorbis round trip if any.
PointAudio pointAudio(const bench::ChannelPoint& point, Mode mode,
                      std::span<const bench::Bytes> frames, std::uint32_t seed) {
    // A point without its own Eb/N0 gets the mode's moderate value, and a lowPassHz of zero or
    // less means no low-pass filter.
    const takahe::test::SimulatedChannel channel{
        .mode = mode,
        .sampleRate = SampleRate,
        .ebN0Db = point.ebN0Db.value_or(bench::moderateEbN0Db(mode)),
        .frequencyOffsetHz = point.frequencyOffsetHz,
        .offsetDriftHzPerSecond = point.offsetDriftHzPerSecond,
        .clockErrorPpm = point.clockErrorPpm,
        .inverted = point.inverted,
        .level = point.level,
        .lowPassHz = point.lowPassHz > 0 ? std::optional(point.lowPassHz) : std::nullopt,
        .gapSeconds = point.gapSeconds,
        .seed = seed};
    const auto pass = takahe::test::simulatePass(frames, channel);
    // The frame ends are passed through unchanged alongside the samples.
    return {bench::recordedSamples(point.throughOgg ? throughOggVorbisInPieces(pass, channel)
                                                    : pass.audio),
            pass.frameEnds};
}

// What a false frame of ours looks like beside the sent frame that ended nearest to it, for
// whoever tunes the demodulator.
std::string falseFrameNote(const takahe::demodulation::DemodulatedFrame& frame,
                           std::span<const bench::Bytes> sent,
                           std::span<const std::uint64_t> frameEnds) {
    // Needs at least one frame end and a sent frame for each end, since index 0 is read without a
    // check.
    std::size_t nearest = 0;
    const auto distance = [&](std::uint64_t end) {
        // Subtracting the smaller value from the larger keeps the unsigned difference from
        // wrapping.
        return end > frame.lastBitSample ? end - frame.lastBitSample : frame.lastBitSample - end;
    };
    for (std::size_t i = 1; i < frameEnds.size(); ++i)
        if (distance(frameEnds[i]) < distance(frameEnds[nearest])) nearest = i;
    std::string note = "false frame of ours: " + std::to_string(frame.ax25.size()) + " bytes, " +
                       std::to_string(frame.repairedBits) + " bits repaired, last bit at sample " +
                       std::to_string(frame.lastBitSample) + "; sent frame " +
                       std::to_string(nearest) + " (" + std::to_string(sent[nearest].size()) +
                       " bytes) ends at sample " + std::to_string(frameEnds[nearest]);
    // Bytes are compared only when the lengths match, since otherwise the positions would not line
    // up.
    if (sent[nearest].size() == frame.ax25.size()) {
        std::size_t differing = 0;
        for (std::size_t i = 0; i < frame.ax25.size(); ++i)
            if (frame.ax25[i] != sent[nearest][i]) ++differing;
        note += ", " + std::to_string(differing) + " bytes differ";
    }
    return note;
}

PointResult measurePoint(const bench::ChannelPoint& point, Mode mode, const PointAudio& made,
                         std::span<const bench::Bytes> frames, const fs::path& wav, bool isWavKept,
                         const bench::PeerPrograms* peers) {
    // The "measured in" time starts here, so it also covers writing the WAV file and running the
    // peers.
    const auto start = std::chrono::steady_clock::now();
    PointResult result{std::string(point.name),
                       std::string(nameOf(mode)) + " bd " + std::string(point.name),
                       bench::FrameTally(frames),
                       {}};
    const std::vector<std::int16_t>& samples = made.samples;

    std::string why;
    auto ours = bench::TimedDemodulator::create(mode, SampleRate, why);
    // Without our demodulator the table cannot be built, so the whole program stops.
    if (!ours) fail("no demodulator: " + why);
    std::vector<float> audio;
    // Our demodulator is fed the same 16-bit samples that go into the WAV file for the peers,
    // converted to floats.
    bench::fullScaleInto(samples, audio);
    std::vector<std::string> notes;
    const auto count = [&](const takahe::demodulation::DemodulatedFrame& frame) {
        // A frame counts as repaired when any bit was repaired; each false match leaves a note
        // that is printed under the point's line.
        if (result.ours.count(frame.ax25, frame.repairedBits > 0) ==
            bench::FrameTally::Match::False)
            notes.push_back(falseFrameNote(frame, frames, made.frameEnds));
    };
    ours->feed(audio, count);
    // finish uses the same callback, so frames that complete only at the end of the audio are
    // counted too.
    ours->finish(count);

    // The WAV file is written only when a peer will read it or --keep asks to keep it.
    if (peers != nullptr || isWavKept)
        if (!bench::writeWav(wav, static_cast<int>(SampleRate), samples, why)) fail(why);
    if (peers != nullptr) {
        for (const auto& row : PeerTable) {
            const auto index = static_cast<std::size_t>(row.peer);
            // A missing peer is skipped quietly; its column was already left out of the tables.
            if (peers->missing(row.peer)) continue;
            const bench::PeerRun run =
                peers->run(row.peer, mode, wav, static_cast<int>(SampleRate), wav.parent_path());
            // A failed run becomes a printed note, and its empty slot shows as "failed" in the
            // table.
            if (run.failure) {
                notes.push_back(*run.failure);
                continue;
            }
            // emplace builds the peer's tally over the sent frames and returns it, so counting can
            // start at once.
            auto& tally = result.peers[index].emplace(frames);
            for (const auto& frame : run.frames) tally.count(frame);
        }
    }
    std::printf("  %s bd, %s: ours %zu", nameOf(mode).data(), result.caption.c_str(),
                result.ours.recovered());
    for (const auto& row : PeerTable)
        if (const auto& tally = result.peers[static_cast<std::size_t>(row.peer)])
            std::printf(", %s %zu", row.name.data(), tally->recovered());
    // Speed is audio seconds divided by our processor seconds; for example, 600 s of audio in 2 s
    // gives 300 x real time.
    std::printf(" of %zu (%.0f s of audio, %.0f x real time, measured in %.0f s)\n", frames.size(),
                ours->audioSeconds(), ours->audioSeconds() / ours->cpuSeconds(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    for (const std::string& note : notes) std::printf("    %s\n", note.c_str());
    // Flushing shows each point's line as soon as it is done, even when the output goes to a pipe.
    std::fflush(stdout);
    return result;
}

// Gives, for example, "97, 2 false", or just "97" when there is no false frame.
std::string cell(const bench::FrameTally& tally) {
    std::string text = std::to_string(tally.recovered());
    if (tally.falseFrames() > 0) text += ", " + std::to_string(tally.falseFrames()) + " false";
    return text;
}

// Builds one markdown table per mode: a header with a column for each shown peer, a right-aligned
// separator, then one row per point.
void printTable(Mode mode, std::size_t frameCount, std::span<const PointResult> results,
                const std::array<bool, PeerCount>& isShown) {
    std::printf("\n%s bd, %zu frames a point, %.0f Hz; frames recovered (impairments at Eb/N0 "
                "%.0f dB):\n\n| Channel | ours | ours repaired |",
                nameOf(mode).data(), frameCount, SampleRate, bench::moderateEbN0Db(mode));
    for (const auto& row : PeerTable)
        if (isShown[static_cast<std::size_t>(row.peer)]) std::printf(" %s |", row.name.data());
    std::printf("\n| --- | ---: | ---: |");
    for (const bool shown : isShown)
        if (shown) std::printf(" ---: |");
    std::printf("\n");
    for (const PointResult& result : results) {
        std::printf("| %s | %s | %zu |", result.caption.c_str(), cell(result.ours).c_str(),
                    result.ours.repaired());
        for (std::size_t p = 0; p < PeerCount; ++p) {
            if (!isShown[p]) continue;
            const auto& tally = result.peers[p];
            // A shown peer with no tally at this point failed there.
            std::printf(" %s |", tally ? cell(*tally).c_str() : "failed");
        }
        std::printf("\n");
    }
}

// Whether ours kept up with the better peer everywhere, and how many of the better peer's
// losses ours recovered, over every point where a peer ran.
void printSummary(std::span<const PointResult> results, std::string_view title) {
    std::size_t betterLost = 0;
    std::size_t oursOfThose = 0;
    std::size_t oursFalse = 0;
    std::array<std::size_t, PeerCount> peerFalse{};
    std::array<bool, PeerCount> hasRun{};
    std::vector<std::string> behind;
    bool anyPeer = false;
    // Our false frames are counted at every point, including points where no peer ran, which the
    // continue below skips.
    for (const PointResult& result : results) {
        oursFalse += result.ours.falseFrames();
        const bench::FrameTally* better = nullptr;
        std::string_view betterName;
        for (std::size_t p = 0; p < PeerCount; ++p) {
            const auto& tally = result.peers[p];
            if (!tally) continue;
            peerFalse[p] += tally->falseFrames();
            hasRun[p] = true;
            // The better peer is the one with the most frames recovered; the strict > keeps the
            // earlier peer on a tie.
            if (better == nullptr || tally->recovered() > better->recovered()) {
                better = &*tally;
                betterName = PeerTable[p].name;
            }
        }
        if (better == nullptr) continue;
        anyPeer = true;
        // Adds an entry to the behind list for each point where ours recovered fewer frames than
        // the better peer.
        if (result.ours.recovered() < better->recovered()) {
            // The sent frames (numbered from 0) that only the peer recovered, to try again with
            // --channel while tuning.
            std::string onlyPeer;
            for (std::size_t i = 0; i < better->sent(); ++i)
                if (better->isRecovered(i) && !result.ours.isRecovered(i))
                    onlyPeer += (onlyPeer.empty() ? "" : " ") + std::to_string(i);
            behind.push_back(result.label + ": ours " + std::to_string(result.ours.recovered()) +
                             ", " + std::string(betterName) + " " +
                             std::to_string(better->recovered()) + " (only " +
                             std::string(betterName) + ": frames " + onlyPeer + ")");
        }
        // Counts the frames the better peer lost and how many of those ours recovered; for
        // example, 2 of 8 prints 25 %.
        for (std::size_t i = 0; i < better->sent(); ++i) {
            if (better->isRecovered(i)) continue;
            ++betterLost;
            if (result.ours.isRecovered(i)) ++oursOfThose;
        }
    }
    std::printf("\nSummary, %.*s:\n", static_cast<int>(title.size()), title.data());
    // When no peer ran anywhere, the summary gives only the false-frame line.
    if (anyPeer) {
        if (behind.empty())
            std::printf("- ours >= the better peer at every point: yes\n");
        else
            std::printf("- ours >= the better peer at every point: no, behind at\n");
        for (const std::string& point : behind) std::printf("  - %s\n", point.c_str());
        if (betterLost == 0)
            std::printf("- the better peer lost no frame\n");
        else
            std::printf("- frames the better peer lost: %zu; ours recovered %zu of them (%.0f %%, "
                        "goal >= 25 %%)\n",
                        betterLost, oursOfThose,
                        100.0 * static_cast<double>(oursOfThose) / static_cast<double>(betterLost));
    }
    std::printf("- false frames: ours %zu (goal 0)", oursFalse);
    for (std::size_t p = 0; p < PeerCount; ++p)
        if (hasRun[p]) std::printf(", %s %zu", PeerTable[p].name.data(), peerFalse[p]);
    std::printf("\n");
}

// Options may come in any order, and a later one replaces an earlier one; a flag missing its
// value, or an unknown word, prints the usage and exits with 2.
Options parseOptions(int argc, char** argv) {
    Options options;
    bool isFramesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool hasValue = i + 1 < argc;
        if (word == "--mode" && hasValue) {
            const std::string mode = argv[++i];
            if (mode == "both")
                options.modes = {Mode::G3ruh9600, Mode::Afsk1200};
            else if (const auto one = takahe::demodulation::modeOfName(mode))
                options.modes = {*one};
            else
                fail("--mode takes 9600, 1200 or both");
        } else if (word == "--frames" && hasValue) {
            // Text with no digits parses as 0, which is rejected after the loop.
            options.frames = std::strtoull(argv[++i], nullptr, 10);
            isFramesGiven = true;
        } else if (word == "--quick") {
            options.isQuick = true;
        } else if (word == "--seed" && hasValue) {
            options.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (word == "--keep" && hasValue) {
            options.keep = argv[++i];
        } else if (word == "--noise-hours" && hasValue) {
            options.noiseHours = std::strtod(argv[++i], nullptr);
        } else if (word == "--pass-minutes" && hasValue) {
            options.passMinutes = std::strtod(argv[++i], nullptr);
        } else if (word == "--stream-hours" && hasValue) {
            options.streamHours = std::strtod(argv[++i], nullptr);
        } else if (word == "--channel" && hasValue) {
            options.channelText = argv[++i];
        } else if (word == "--no-peers") {
            options.usePeers = false;
        } else if (word == "--peers" && hasValue) {
            options.peersFolder = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: demod_bench [--mode 9600|1200|both] [--frames N] [--quick] "
                "[--seed N] [--keep DIR] [--channel TEXT] [--noise-hours H] [--pass-minutes M] "
                "[--stream-hours H] [--no-peers] [--peers DIR]\n");
            std::exit(2);
        }
    }
    // The --quick limits are applied after all words are read, so it works wherever it appears.
    if (options.isQuick) {
        if (!isFramesGiven) options.frames = 10;
        // The caps are one minute of noise, a one-minute pass and a four-minute stream, and min
        // keeps any smaller value that was given.
        options.noiseHours = std::min(options.noiseHours, 1.0 / 60);
        options.passMinutes = std::min(options.passMinutes, 1.0);
        options.streamHours = std::min(options.streamHours, 4.0 / 60);
    }
    if (options.frames == 0) fail("--frames must be at least 1");
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    const bool isKept = !options.keep.empty();
    const fs::path folder =
        isKept ? options.keep
               : fs::temp_directory_path() / ("demod_bench." + std::to_string(::getpid()));
    fs::create_directories(folder);

    std::optional<bench::PeerPrograms> peerPrograms;
    std::array<bool, PeerCount> isShown{};
    if (options.usePeers) {
        // Finds the peer programs in the peers folder and gives them the work folder.
        peerPrograms.emplace(options.peersFolder, folder);
        for (const auto& row : PeerTable) {
            const auto& missing = peerPrograms->missing(row.peer);
            // A missing peer gets no column in any table.
            isShown[static_cast<std::size_t>(row.peer)] = !missing;
            if (missing) std::printf("%s is missing: %s\n", row.name.data(), missing->c_str());
        }
    } else {
        std::printf("Peers left out (--no-peers): ours alone\n");
    }
    const bench::PeerPrograms* peers = peerPrograms ? &*peerPrograms : nullptr;

    // Every channel point sends these same frames.
    const std::vector<bench::Bytes> frames = missionFrames(options);
    struct Row {
        Mode mode;
        std::size_t index; // in ChannelPoints
    };
    std::vector<Row> rows;
    // Rows are ordered mode by mode, so one mode's rows are contiguous, as the table flush below
    // needs; an empty --channel text matches every name.
    for (const Mode mode : options.modes)
        for (std::size_t p = 0; p < std::size(bench::ChannelPoints); ++p)
            if (bench::isMeasured(bench::ChannelPoints[p], mode, options.isQuick) &&
                bench::ChannelPoints[p].name.find(options.channelText) != std::string_view::npos)
                rows.push_back({mode, p});
    // The next row's audio is made on a second thread while the peers work on this one's.
    const auto makeAudio = [&](const Row& row) {
        // std::cref hands the point to the thread by reference; for example, seed 1 and point 7
        // give 1007, the same for both modes.
        return std::async(std::launch::async, pointAudio,
                          std::cref(bench::ChannelPoints[row.index]), row.mode,
                          std::span<const bench::Bytes>(frames),
                          options.seed * 1000U + static_cast<std::uint32_t>(row.index));
    };
    std::future<PointAudio> nextAudio;
    // Audio for the first row is started before the loop; each get waits for it, and the next
    // launch comes right after, so only one job runs ahead.
    if (!rows.empty()) nextAudio = makeAudio(rows.front());
    std::vector<PointResult> results;
    std::vector<PointResult> modeResults;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto [mode, p] = rows[r];
        const PointAudio made = nextAudio.get();
        if (r + 1 < rows.size()) nextAudio = makeAudio(rows[r + 1]);
        const bench::ChannelPoint& point = bench::ChannelPoints[p];
        // The row's number keeps apart names that differ only in a sign.
        const std::string number = (p < 10 ? "0" : "") + std::to_string(p);
        const fs::path wav =
            folder / (std::string(nameOf(mode)) + "-" + number + "-" + slugOf(point.name) + ".wav");
        modeResults.push_back(measurePoint(point, mode, made, frames, wav, isKept, peers));
        // Each WAV file is removed as soon as its point is done, so only one sits in the temp
        // folder at a time.
        if (!isKept) fs::remove(wav);
        // The last row of a mode prints that mode's table and summary, then moves its results into
        // the whole list.
        if (r + 1 == rows.size() || rows[r + 1].mode != mode) {
            printTable(mode, frames.size(), modeResults, isShown);
            printSummary(modeResults, std::string(nameOf(mode)) + " bd");
            results.insert(results.end(), modeResults.begin(), modeResults.end());
            modeResults.clear();
        }
    }
    // A whole-table summary is printed only when both modes ran.
    if (options.modes.size() > 1) printSummary(results, "the whole table");
    std::fflush(stdout);

    const bench::StreamSettings streams{SampleRate, options.seed, frames, folder};
    bool isWhole = true;
    // The noise run covers every mode, while the speed and long-stream runs use only the first
    // mode.
    if (options.noiseHours > 0)
        isWhole &= bench::runReceiverNoise(options.noiseHours, options.modes, streams);
    if (options.passMinutes > 0)
        isWhole &= bench::runSpeedPass(options.passMinutes, options.modes.front(), streams, peers);
    if (options.streamHours > 0)
        isWhole &= bench::runLongStream(options.streamHours, options.modes.front(), streams);

    if (!isKept) fs::remove_all(folder);
    // Exits with 1 if any stream run returned false.
    return isWhole ? 0 : 1;
}
