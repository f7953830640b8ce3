// takahe7-decode on audio files end to end: passes made by the channel simulator, written in each
// container libsndfile reads, demodulated back to the very frames sent and dated from the file's
// start; the three ways a start is known; bad files named with their reasons while the others
// are read; the frames recorded as a modem would pass them on.
#include "support/audio_files.h"
#include "support/channel_simulator.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "system/utc_time.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

using demodulation::Mode;

constexpr std::string_view StartText = "2026-11-03T14:02:17Z";
constexpr std::int64_t StartMs = 1'793'714'537'000;

std::vector<Bytes> passFrames(int count) {
    constexpr decoding::FrameType Types[] = {decoding::FrameType::Obc, decoding::FrameType::Adb,
                                             decoding::FrameType::Comms, decoding::FrameType::Eps};
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i) {
        Bytes part = telemetryPart(Types[i % 4], static_cast<std::uint8_t>(10 + i));
        frames.emplace_back(part.begin() + 1, part.end()); // without the KISS command byte
    }
    return frames;
}

struct Pass {
    std::vector<Bytes> frames;
    SimulatedPass audio;
    int rate;
};

Pass makePass(Mode mode, int rate, int count = 6) {
    Pass pass{passFrames(count), {}, rate};
    SimulatedChannel channel;
    channel.mode = mode;
    channel.sampleRate = rate;
    channel.ebN0Db = 30.0;
    channel.seed = 7;
    pass.audio = simulatePass(pass.frames, channel);
    return pass;
}

// The log's "RxTimestamp | HEX" lines, as --log prints a dated frame.
std::vector<std::string> frameLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r')) line.pop_back();
        if (!line.starts_with(" | ")) lines.push_back(line);
    }
    return lines;
}

std::int64_t endMs(const Pass& pass, std::size_t frame, std::int64_t startMs) {
    return startMs +
           std::llround(static_cast<double>(pass.audio.frameEnds[frame]) * 1000.0 / pass.rate);
}

// Each frame's line, its time within a few bit periods of where the simulator ended it.
void expectFramesOfPass(const std::vector<std::string>& lines, const Pass& pass,
                        std::int64_t startMs) {
    ASSERT_EQ(lines.size(), pass.frames.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t bar = lines[i].find(" | ");
        ASSERT_NE(bar, std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].substr(bar + 3), hexText(pass.frames[i])) << "frame " << i;
        const auto time = system::parseRxTimestamp(lines[i].substr(0, bar));
        ASSERT_TRUE(time) << lines[i];
        EXPECT_NEAR(static_cast<double>(system::millisecondsOf(*time)),
                    static_cast<double>(endMs(pass, i, startMs)), 5.0)
            << lines[i];
    }
}

struct ContainerCase {
    std::string_view name;
    AudioContainer container;
    int rate;
    Mode mode;
};

void PrintTo(const ContainerCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioContainers : public testing::TestWithParam<ContainerCase> {};

TEST_P(AudioContainers, GiveTheFramesSentDatedFromTheStart) {
    const ContainerCase& c = GetParam();
    const TemporaryFolder scratch;
    const Pass pass = makePass(c.mode, c.rate);
    const std::filesystem::path file =
        scratch.path() / ("pass" + std::string(audioContainerRow(c.container).extension));
    writeAudioFile(file, pass.audio.audio, c.rate, c.container);

    const ProgramRun run = runProgram(TAKAHE_DECODE_EXE,
                                      {"--log", "--start", std::string(StartText), "--audio-mode",
                                       c.mode == Mode::Afsk1200 ? "1200" : "9600", file.string()},
                                      scratch.path());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    expectFramesOfPass(frameLines(run.out), pass, StartMs);
    EXPECT_NE(run.err.find("  Dated by: --start, start 2026-11-03 14:02:17.000 UTC"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("  Frames: 6 (0 repaired)"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioContainers,
    testing::Values(
        ContainerCase{"Wav16At48k", AudioContainer::Wav16, 48000, Mode::G3ruh9600},
        ContainerCase{"WavFloatAt96k", AudioContainer::WavFloat, 96000, Mode::G3ruh9600},
        ContainerCase{"FlacAt44k1", AudioContainer::Flac24, 44100, Mode::G3ruh9600},
        ContainerCase{"OggVorbisAt48k", AudioContainer::OggVorbis, 48000, Mode::G3ruh9600},
        ContainerCase{"Afsk1200WavAt22k05", AudioContainer::Wav16, 22050, Mode::Afsk1200},
        ContainerCase{"Afsk1200OpusAt48k", AudioContainer::OggOpus, 48000, Mode::Afsk1200}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(AudioDating, TheSatnogsNameThenStartThenModificationTimeLessLength) {
    const TemporaryFolder scratch;
    const Pass pass = makePass(Mode::G3ruh9600, 48000, 2);
    // A SatNOGS recording's name wins over --start; a file without one takes --start.
    const std::filesystem::path named = scratch.path() / "satnogs_9876543_2026-11-03T14-02-17.wav";
    const std::filesystem::path plain = scratch.path() / "zz-plain.wav";
    for (const auto& path : {named, plain})
        writeAudioFile(path, pass.audio.audio, 48000, AudioContainer::Wav16);
    const ProgramRun started =
        runProgram(TAKAHE_DECODE_EXE, {"--log", "--start", "2026-11-04T00:00:00Z", named, plain},
                   scratch.path());
    ASSERT_EQ(started.exitCode, 0) << started.err;
    const std::vector<std::string> lines = frameLines(started.out);
    ASSERT_EQ(lines.size(), 4U) << started.out;
    expectFramesOfPass({lines[0], lines[1]}, pass, StartMs);
    expectFramesOfPass({lines[2], lines[3]}, pass, StartMs + 35'863'000);
    EXPECT_NE(started.err.find("Dated by: the SatNOGS file name"), std::string::npos);
    EXPECT_NE(started.err.find("Dated by: --start"), std::string::npos);

    // Without either, the file ended when it was last written.
    const std::int64_t writtenMs = StartMs + 3'600'000;
    std::filesystem::last_write_time(
        plain, std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::milliseconds>(
                   std::chrono::milliseconds(writtenMs))));
    const ProgramRun dated = runProgram(TAKAHE_DECODE_EXE, {"--log", plain}, scratch.path());
    ASSERT_EQ(dated.exitCode, 0) << dated.err;
    const auto lengthMs = std::llround(pass.audio.audio.size() * 1000.0 / 48000);
    expectFramesOfPass(frameLines(dated.out), pass, writtenMs - lengthMs);
    EXPECT_NE(dated.err.find("Dated by: the file's modification time less its length"),
              std::string::npos);
}

// Each bad file is named with its reason; the good one among them is still read.
TEST(AudioBadInput, EachFileNamedWithItsReasonAndTheOthersRead) {
    const TemporaryFolder scratch;
    const Pass pass = makePass(Mode::G3ruh9600, 48000, 2);
    const std::filesystem::path notAudio = scratch.path() / "a-not-audio.wav";
    writeWholeFile(notAudio, "this is a text, not a recording\n");
    const std::filesystem::path truncated = scratch.path() / "b-truncated.flac";
    writeAudioFile(truncated, pass.audio.audio, 48000, AudioContainer::Flac24);
    std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);
    const std::filesystem::path lowRate = scratch.path() / "c-low-rate.wav";
    writeAudioFile(lowRate, std::vector<float>(8000, 0.1F), 8000, AudioContainer::Wav16);
    const std::filesystem::path good = scratch.path() / "d-good.wav";
    writeAudioFile(good, pass.audio.audio, 48000, AudioContainer::Wav16);
    const std::filesystem::path silent = scratch.path() / "e-silent.wav";
    writeAudioFile(silent, std::vector<float>(48000, 0.0F), 48000, AudioContainer::Wav16);

    const ProgramRun run = runProgram(
        TAKAHE_DECODE_EXE,
        {"--log", "--start", std::string(StartText), silent, good, lowRate, truncated, notAudio},
        scratch.path());

    EXPECT_EQ(run.exitCode, 1);
    // What the truncated file held before its cut is heard too; the good file comes after it.
    const std::vector<std::string> lines = frameLines(run.out);
    ASSERT_GE(lines.size(), 2U);
    expectFramesOfPass({lines.end() - 2, lines.end()}, pass, StartMs);
    for (const auto& [path, reason] :
         {std::pair{notAudio, "not audio ("}, std::pair{truncated, "truncated"},
          std::pair{lowRate, "22050 Hz"}, std::pair{silent, "silent"}}) {
        const std::string told = "takahe7-decode: " + path.string() + ": ";
        const std::size_t at = run.err.find(told);
        ASSERT_NE(at, std::string::npos) << path << "\n" << run.err;
        const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
        EXPECT_NE(line.find(reason), std::string::npos) << line;
    }
    EXPECT_NE(run.err.find("Files read: 2 of 5"), std::string::npos) << run.err;

    // Silence alone is told but is not a failure.
    const ProgramRun quiet = runProgram(TAKAHE_DECODE_EXE, {silent}, scratch.path());
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
}

// --record writes what was demodulated as a KISS recording that decodes to the same log, and a
// KISS file among audio files is read in its place in the order of full paths.
TEST(AudioRecord, TheRecordingDecodesAsTheAudioDid) {
    const TemporaryFolder scratch;
    const Pass pass = makePass(Mode::G3ruh9600, 48000, 4);
    const std::filesystem::path audio = scratch.path() / "b-pass.flac";
    writeAudioFile(audio, pass.audio.audio, 48000, AudioContainer::Flac24);
    const std::filesystem::path recording = scratch.path() / "c-heard.kss";

    const ProgramRun heard = runProgram(
        TAKAHE_DECODE_EXE,
        {"--log", "--start", std::string(StartText), "--record", recording, audio}, scratch.path());
    ASSERT_EQ(heard.exitCode, 0) << heard.err;
    expectFramesOfPass(frameLines(heard.out), pass, StartMs);

    const std::filesystem::path earlier = scratch.path() / "a-earlier.kss";
    writeWholeFile(earlier, "");
    const ProgramRun replayed =
        runProgram(TAKAHE_DECODE_EXE, {"--log", recording, audio, earlier}, scratch.path());
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
    // The audio (b-) before the recording (c-): its frames twice, the second time as recorded.
    const std::vector<std::string> lines = frameLines(replayed.out);
    ASSERT_EQ(lines.size(), 2 * pass.frames.size());
    EXPECT_NE(replayed.err.find("Files read: 3 of 3"), std::string::npos) << replayed.err;
}

} // namespace
} // namespace takahe::test
