// takahe7-decode listening to a sound card through the real ALSA library, on devices of a test
// configuration that the child inherits (ALSA_CONFIG_PATH): a file device that gives a simulated
// pass as fast as it is read, and a clocked sine that gives a known level at its own pace.
#include "support/alsa_test_devices.h"
#include "support/channel_simulator.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/loopback_server.h"
#include "support/service_manager_socket.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace takahe::test {
namespace {

using namespace std::chrono_literals;

constexpr int Rate = 48000;

std::vector<Bytes> passFrames(int count) {
    constexpr decoding::FrameType Types[] = {decoding::FrameType::Obc, decoding::FrameType::Adb,
                                             decoding::FrameType::Comms, decoding::FrameType::Eps};
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i) {
        Bytes part = telemetryPart(Types[i % 4], static_cast<std::uint8_t>(20 + i));
        frames.emplace_back(part.begin() + 1, part.end()); // without the KISS command byte
    }
    return frames;
}

// A pass as the file device gives it, in 16 bits. The device reads its file a buffer at a time
// and, past the end, gives the last buffer again: three seconds of silence (six buffers) after
// the pass make that stale audio silence, which holds no frame however long the child reads on.
void writePassDevice(const std::filesystem::path& raw, const std::vector<Bytes>& frames) {
    SimulatedChannel channel;
    channel.sampleRate = Rate;
    channel.ebN0Db = 30.0;
    channel.seed = 11;
    const SimulatedPass pass = simulatePass(frames, channel);
    std::vector<std::int16_t> samples;
    samples.reserve(pass.audio.size() + 3U * Rate);
    for (const float sample : pass.audio)
        samples.push_back(static_cast<std::int16_t>(
            std::lround(std::clamp(sample, -1.0F, 32767.0F / 32768.0F) * 32768.0F)));
    samples.resize(samples.size() + 3U * Rate, 0);
    writeS16Samples(raw, samples);
}

// The log's "RxTimestamp | HEX" lines, one per frame.
std::vector<std::string> frameLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r')) line.pop_back();
        if (!line.empty() && !line.starts_with(" | ")) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> hexOfLines(const std::vector<std::string>& lines) {
    std::vector<std::string> hex;
    for (const std::string& line : lines) hex.push_back(line.substr(line.find(" | ") + 3));
    return hex;
}

std::vector<std::string> hexOfFrames(const std::vector<Bytes>& frames) {
    std::vector<std::string> hex;
    for (const Bytes& frame : frames) hex.push_back(hexText(frame));
    return hex;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class AudioLive : public testing::Test {
protected:
    // takahe7-decode with the words after its name and the test's conf.ini.
    [[nodiscard]] ChildProcess
    start(std::vector<std::string> words,
          const std::map<std::string, std::optional<std::string>>& environment = {}) {
        words.insert(words.begin(), {TAKAHE_DECODE_EXE, "--config", configFile.string()});
        return ChildProcess(std::move(words), scratch / "stdout.txt", scratch / "stderr.txt",
                            {.environment = environment});
    }

    TemporaryFolder scratch;
    AlsaTestConfig alsa{scratch / "asound.conf"};
    const std::filesystem::path configFile = scratch / "conf.ini";
    const std::filesystem::path raw = scratch / "pass.raw";
    const std::vector<Bytes> frames = passFrames(4);
};

// Every frame of the pass comes out of the card as it was sent, on the log and into the
// recording, whose own decode gives the same frames; SIGTERM ends the run with the card's
// summary and exit status 0.
TEST_F(AudioLive, DecodesTheCardsFramesAndRecordsThem) {
    writePassDevice(raw, frames);
    alsa.write(fileCaptureDevice("radio", raw));
    writeWholeFile(configFile, "");
    const std::filesystem::path recording = scratch / "heard.kss";
    ChildProcess decoder = start({"--audio-device=radio", "--log", "--record", recording.string()});

    ASSERT_TRUE(waitUntil([&] { return frameLines(decoder.out()).size() >= frames.size(); }))
        << decoder.err();
    decoder.sendSignal(SIGTERM);
    ASSERT_EQ(decoder.waitForExitCode(), 0) << decoder.err();

    const std::vector<std::string> lines = frameLines(decoder.out());
    EXPECT_EQ(hexOfLines(lines), hexOfFrames(frames)) << decoder.out();
    const std::string err = decoder.err();
    EXPECT_TRUE(err.starts_with("Listening to sound card \"radio\" at 48000 Hz (9600 bd)\n"))
        << err;
    EXPECT_NE(err.find("Stopped by SIGTERM\nData frames: 4\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Sound card: radio\n  Frames: 4 (0 repaired)\n  Overruns: 0\n  Level: "
                       "peak "),
              std::string::npos)
        << err;

    const ProgramRun replay = runProgram(TAKAHE_DECODE_EXE, {"--log", recording}, scratch.path());
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_EQ(frameLines(replay.out), lines);
}

// A card that is not there (not plugged in, its configuration not written yet) is named with
// the reason once, however often it is tried, and opened once it is there: here AUDIO_DEVICE of
// conf.ini names it, --audio-device alone.
TEST_F(AudioLive, TellsAMissingCardOnceAndListensOnceItIsThere) {
    writePassDevice(raw, frames);
    alsa.write(fileCaptureDevice("other", raw));
    writeWholeFile(configFile, "AUDIO_DEVICE=radio\nAUDIO_RATE=48000\nAUDIO_MODE=9600\n");
    ChildProcess decoder = start({"--audio-device", "--log"});

    const std::string missing = "takahe7-decode: sound card \"radio\": cannot open: No such file "
                                "or directory; trying again in 1 s\n";
    ASSERT_TRUE(waitUntil([&] { return decoder.err().find(missing) != std::string::npos; }))
        << decoder.err();
    std::this_thread::sleep_for(1200ms); // past the second attempt, which fails alike
    alsa.write(fileCaptureDevice("other", raw) + fileCaptureDevice("radio", raw));

    ASSERT_TRUE(waitUntil([&] { return frameLines(decoder.out()).size() >= frames.size(); }))
        << decoder.err();
    decoder.sendSignal(SIGTERM);
    ASSERT_EQ(decoder.waitForExitCode(), 0) << decoder.err();
    EXPECT_EQ(hexOfLines(frameLines(decoder.out())), hexOfFrames(frames));
    const std::string err = decoder.err();
    EXPECT_EQ(occurrences(err, "cannot open"), 1U) << err;
    EXPECT_NE(err.find(missing + "Listening to sound card \"radio\" at 48000 Hz (9600 bd)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err; // no words of ALSA's own
}

// A rate the card cannot give is told with the rates it can, and the run goes on trying.
TEST_F(AudioLive, TellsTheRatesACardCanGive) {
    alsa.write(clockedSineDevice("radio", {.rate = 44100}));
    writeWholeFile(configFile, "AUDIO_RATE=48000\n");
    ChildProcess decoder = start({"--audio-device=radio"});
    const std::string told = "takahe7-decode: sound card \"radio\" cannot capture at 48000 Hz; it "
                             "can at 44100 Hz; trying again in 1 s\n";
    ASSERT_TRUE(waitUntil([&] { return decoder.err().find(told) != std::string::npos; }))
        << decoder.err();
    decoder.sendSignal(SIGINT);
    EXPECT_EQ(decoder.waitForExitCode(), 0) << decoder.err();
    EXPECT_NE(decoder.err().find("Sound card: radio\n  Never opened: sound card \"radio\" cannot "
                                 "capture at 48000 Hz; it can at 44100 Hz\n"),
              std::string::npos)
        << decoder.err();
}

// A station with only AUDIO_DEVICE: its first line and the manager's status name the card, its
// status lines give the card's level (a half-scale sine: -6.0 and -9.0 dBFS), and each capture
// is recorded in a file of its own in RECORD_PATH.
TEST_F(AudioLive, StationListensToAudioDeviceAndTellsItsLevel) {
    ServiceManagerSocket manager;
    ASSERT_TRUE(manager.isListening());
    alsa.write(clockedSineDevice("radio", {.amplitude = 0.5}));
    const std::filesystem::path recordings = scratch / "recordings";
    writeWholeFile(configFile,
                   "AUDIO_DEVICE=radio\nRECORD_PATH=" + recordings.string() + "/\nARCHIVE=NO\n");
    ChildProcess station = start({"--station"}, {{"TAKAHE7_STATUS_SECONDS", "1"},
                                                 {"NOTIFY_SOCKET", manager.path()},
                                                 {"WATCHDOG_USEC", std::nullopt},
                                                 {"XDG_DATA_HOME", (scratch / "data").string()}});

    const std::string level = "sound card \"radio\": peak -6.0 dBFS, RMS -9.0 dBFS, 0 samples "
                              "clipped, 0 frames (0 repaired), 0 overruns; recording to " +
                              recordings.string() + "/takahe7-";
    ASSERT_TRUE(waitUntil([&] { return station.err().find(level) != std::string::npos; }))
        << station.err();
    station.sendSignal(SIGTERM);
    ASSERT_EQ(station.waitForExitCode(), 0) << station.err();

    const std::string err = station.err();
    EXPECT_TRUE(err.starts_with("Station receiving from sound card \"radio\" (48000 Hz, 9600 bd); "
                                "recordings in " +
                                recordings.string() + "/; archive off (ARCHIVE=NO); SiDS off"))
        << err;
    EXPECT_NE(err.find("Status: 0 frames, 0 since the last status; no frame yet; " + level),
              std::string::npos)
        << err;
    const std::vector<std::string> datagrams = manager.received();
    EXPECT_NE(std::find(datagrams.begin(), datagrams.end(),
                        "READY=1\nSTATUS=Listening to sound card \"radio\" (48000 Hz, 9600 bd)"),
              datagrams.end());
    EXPECT_TRUE(std::any_of(datagrams.begin(), datagrams.end(), [&](const std::string& datagram) {
        return datagram.starts_with("STATUS=") && datagram.find(level) != std::string::npos;
    }));
    EXPECT_EQ(folderEntries(recordings).size(), 1U);
}

// A station with a server and a card listens to both: while its loop waits on the connection
// the card is read, without an overrun, and the status line gives both.
TEST_F(AudioLive, StationListensToTheCardBesideItsServer) {
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    alsa.write(clockedSineDevice("radio", {.amplitude = 0.5}));
    writeWholeFile(configFile, "TCP_SERVER=127.0.0.1\nTCP_PORT=" + std::to_string(server.port()) +
                                   "\nAUDIO_DEVICE=radio\nRECORD=NO\nARCHIVE=NO\n");
    ChildProcess station = start({"--station"}, {{"TAKAHE7_STATUS_SECONDS", "1"},
                                                 {"NOTIFY_SOCKET", std::nullopt},
                                                 {"XDG_DATA_HOME", (scratch / "data").string()}});
    ASSERT_TRUE(server.acceptClient()) << station.err();
    ASSERT_TRUE(server.send(kissStream({telemetryPart(decoding::FrameType::Obc, 1)})));

    const std::string status = "1 frames, 1 since the last status; last frame at ";
    const std::string both = "; connected to " + server.endpoint() +
                             "; sound card \"radio\": peak -6.0 dBFS, RMS -9.0 dBFS, 0 samples "
                             "clipped, 0 frames (0 repaired), 0 overruns; recording off";
    ASSERT_TRUE(waitUntil([&] {
        const std::string err = station.err();
        const std::size_t at = err.find("Status: " + status);
        return at != std::string::npos && err.find(both, at) != std::string::npos;
    })) << station.err();
    station.sendSignal(SIGTERM);
    EXPECT_EQ(station.waitForExitCode(), 0) << station.err();
    EXPECT_TRUE(station.err().starts_with("Station receiving from " + server.endpoint() +
                                          " and sound card \"radio\" (48000 Hz, 9600 bd); "))
        << station.err();
}

} // namespace
} // namespace takahe::test
