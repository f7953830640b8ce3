// takahe7-decode --connect with --record and --reconnect against KISS servers that the test plays
// on the loopback interface: the recording imports as the rows written live, a restarted or
// reset server is met again, and each failed attempt is told with its reason.
#include "app/decode_live.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/loopback_server.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

// The waits between attempts, without waiting them: a modem down for hours is tried once a
// minute, and a connection that brought data starts the series again.
TEST(ReconnectBackoff, DoublesFromOneSecondUpToAMinuteAndStartsAgainAfterData) {
    system::Backoff backoff = app::reconnectBackoff();
    const auto nextSeconds = [&backoff] {
        return std::chrono::duration_cast<std::chrono::seconds>(backoff.next()).count();
    };
    std::vector<long long> waits;
    for (int attempt = 0; attempt < 9; ++attempt) waits.push_back(nextSeconds());
    EXPECT_EQ(waits, (std::vector<long long>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    backoff.reset();
    EXPECT_EQ(nextSeconds(), 1);
}

// takahe7-decode in the background, its standard output and error in files of scratch.
ChildProcess startDecoder(const std::vector<std::string>& arguments,
                          const std::filesystem::path& scratch) {
    std::vector<std::string> words{TAKAHE_DECODE_EXE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return ChildProcess(std::move(words), scratch / "stdout.bin", scratch / "stderr.bin");
}

// A live row starts with the 23-character stamp, a recording's with the same and " UTC".
constexpr std::size_t LiveStampLength = 23;
constexpr std::string_view ImportedStampEnd = " UTC";

Bytes withCommandByte(std::uint8_t command, const Bytes& kissFrameBytes) {
    Bytes frame = kissFrameBytes;
    frame[1] = command;
    return frame;
}

// The rows of a file decode of recording, per CSV file.
std::vector<std::string> importedRows(const std::filesystem::path& recording,
                                      const std::filesystem::path& scratch, std::string_view csv) {
    const std::filesystem::path outDir = scratch / "imported";
    const ProgramRun run =
        runProgram(TAKAHE_DECODE_EXE, {"--out", outDir.string(), recording.string()}, scratch);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return csvRows(readWholeFile(outDir / csv));
}

// Same values, and the same reception time to the millisecond: the live stamp is the
// recording's without its " UTC".
void expectSameRows(const std::vector<std::string>& live, const std::vector<std::string>& imported,
                    std::string_view csv) {
    ASSERT_EQ(imported.size(), live.size()) << csv;
    for (std::size_t i = 0; i < live.size(); ++i) {
        SCOPED_TRACE(std::string(csv) + " row " + std::to_string(i));
        EXPECT_TRUE(isUtcNowText(live[i].substr(0, LiveStampLength))) << live[i];
        EXPECT_EQ(imported[i].substr(0, LiveStampLength), live[i].substr(0, LiveStampLength));
        EXPECT_EQ(imported[i].substr(LiveStampLength, ImportedStampEnd.size()), ImportedStampEnd);
        EXPECT_EQ(imported[i].substr(LiveStampLength + ImportedStampEnd.size()),
                  live[i].substr(LiveStampLength));
    }
}

class LiveRecord : public testing::Test {
protected:
    // One session: the decoder records and writes CSV files until the server closes.
    void runSession(const std::vector<Bytes>& writes, std::size_t obcRowsAfter) {
        LoopbackServer server;
        ASSERT_TRUE(server.isListening());
        ChildProcess decoder = startDecoder({"--connect", server.endpoint(), "--out",
                                             outDir.string(), "--record", recording.string()},
                                            scratch.path());
        ASSERT_TRUE(server.acceptClient());
        for (const Bytes& bytes : writes) ASSERT_TRUE(server.send(bytes));
        ASSERT_TRUE(waitUntil([&] {
            return csvRows(readWholeFile(outDir / "obc.csv")).size() == obcRowsAfter;
        })) << readWholeFile(outDir / "obc.csv");
        server.closeClient();
        ASSERT_EQ(decoder.waitForExitCode(), 0) << decoder.err();
    }

    TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "live";
    const std::filesystem::path recording = scratch.path() / "pass.kss";
};

TEST_F(LiveRecord, ImportsAsTheRowsWrittenLive) {
    const Bytes eps = ax25Frame(2, 134);
    const Bytes adb = ax25Frame(3, 47);
    runSession({concat({kissFrame(obcAx25Frame(1)), kissFrame(eps)}),
                // Decoded live whatever its command byte; a file would take 9 for a timestamp.
                withCommandByte(9, kissFrame(obcAx25Frame(2))),
                // Too short to decode, but received: recorded all the same.
                kissFrame(ax25Frame(1, 20)), concat({kissFrame(adb), kissFrame(obcAx25Frame(3))})},
               3);

    for (const std::string_view csv : {"obc.csv", "eps.csv", "adb.csv", "comms.csv"}) {
        const std::vector<std::string> live = csvRows(readWholeFile(outDir / csv));
        expectSameRows(live, importedRows(recording, scratch.path(), csv), csv);
    }
    EXPECT_EQ(csvRows(readWholeFile(outDir / "obc.csv")).size(), 3U);
}

TEST_F(LiveRecord, AppendsToAnExistingRecording) {
    runSession({kissFrame(obcAx25Frame(1))}, 1);
    const std::string first = readWholeFile(recording);
    runSession({kissFrame(obcAx25Frame(2))}, 2);

    EXPECT_TRUE(readWholeFile(recording).starts_with(first));
    expectSameRows(csvRows(readWholeFile(outDir / "obc.csv")),
                   importedRows(recording, scratch.path(), "obc.csv"), "obc.csv");
}

TEST_F(LiveRecord, UnwritableRecordingIsRefusedBeforeConnecting) {
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    const std::filesystem::path missing = scratch.path() / "missing" / "pass.kss";
    ChildProcess decoder = startDecoder(
        {"--connect", server.endpoint(), "--record", missing.string()}, scratch.path());

    EXPECT_EQ(decoder.waitForExitCode(), 1);
    EXPECT_EQ(decoder.err(),
              "takahe7-decode: " + missing.string() + ": No such file or directory\n");
    EXPECT_FALSE(server.hasWaitingClient()) << "the server was never asked";
}

// The first server goes away and a new one takes its port, as a modem's restart does.
TEST(LiveReconnect, RecordsAndWritesTheFramesSentAfterTheServersRestart) {
    const TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "out";
    const std::filesystem::path recording = scratch.path() / "pass.kss";
    std::optional<LoopbackServer> server(std::in_place);
    ASSERT_TRUE(server->isListening());
    const std::uint16_t port = server->port();
    const std::string endpoint = server->endpoint();
    ChildProcess decoder = startDecoder({"--connect", endpoint, "--out", outDir.string(),
                                         "--record", recording.string(), "--reconnect"},
                                        scratch.path());
    ASSERT_TRUE(server->acceptClient());
    // The server goes down in the middle of a frame; joined to the rest sent after the
    // restart, its head would make a whole frame of status 9.
    const Bytes cutFrame = kissFrame(obcAx25Frame(9));
    const std::size_t head = 30;
    ASSERT_TRUE(server->send(
        concat({kissFrame(obcAx25Frame(1)), Bytes(cutFrame.begin(), cutFrame.begin() + head)})));
    ASSERT_TRUE(waitUntil([&] { return csvRows(readWholeFile(outDir / "obc.csv")).size() == 1; }));

    server.reset();
    server.emplace(LoopbackServer::Family::Ipv4, port);
    ASSERT_TRUE(server->isListening());
    ASSERT_TRUE(server->acceptClient()) << decoder.err();
    ASSERT_TRUE(server->send(
        concat({Bytes(cutFrame.begin() + head, cutFrame.end()), kissFrame(obcAx25Frame(2))})));
    ASSERT_TRUE(waitUntil([&] { return csvRows(readWholeFile(outDir / "obc.csv")).size() == 2; }));
    decoder.sendSignal(SIGTERM);

    EXPECT_EQ(decoder.waitForExitCode(), 0) << decoder.err();
    const std::string err = decoder.err();
    EXPECT_NE(err.find("Connected to " + endpoint + "\nConnection closed by " + endpoint +
                       "; trying again in 1 s\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(err.ends_with("Stopped by SIGTERM\nData frames: 2\n"
                              "Frames decoded: 2 (OBC 2, ADB 0, COMMS 0, EPS 0)\n"
                              "Frames not decoded: 0 (too short 0, unknown type 0)\n"))
        << err;
    const std::vector<std::string> rows = csvRows(readWholeFile(outDir / "obc.csv"));
    EXPECT_EQ(rows[1].substr(LiveStampLength), obcRowValues(2));
    expectSameRows(rows, importedRows(recording, scratch.path(), "obc.csv"), "obc.csv");
}

TEST(LiveReconnect, WaitsLongerAfterEachRefusalAndTellsWhy) {
    const TemporaryFolder scratch;
    const std::string endpoint = "127.0.0.1:" + std::to_string(refusedLoopbackPort());
    const std::filesystem::path outDir = scratch.path() / "out";
    ChildProcess decoder =
        startDecoder({"--connect", endpoint, "--reconnect", "--out", outDir.string(), "--record",
                      (scratch.path() / "pass.kss").string()},
                     scratch.path());
    const std::string refused =
        "takahe7-decode: cannot connect to " + endpoint + ": Connection refused; trying again in ";
    ASSERT_TRUE(waitUntil([&] {
        return decoder.err().find(refused + "2 s\n") != std::string::npos;
    })) << decoder.err();
    decoder.sendSignal(SIGINT);

    EXPECT_EQ(decoder.waitForExitCode(), 0) << decoder.err();
    EXPECT_EQ(decoder.err(), refused + "1 s\n" + refused +
                                 "2 s\nStopped by SIGINT while connecting to " + endpoint + "\n");
    EXPECT_FALSE(std::filesystem::exists(outDir)) << "no files for a run that never connected";
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "pass.kss"));
}

// A modem that comes up after a while: the waits grow while it is down, and start again at 1 s
// once a connection brought data.
TEST(LiveReconnect, WaitStartsAgainAfterAConnectionThatBroughtData) {
    const TemporaryFolder scratch;
    const std::uint16_t port = refusedLoopbackPort();
    const std::string endpoint = "127.0.0.1:" + std::to_string(port);
    const std::filesystem::path outDir = scratch.path() / "out";
    ChildProcess decoder = startDecoder(
        {"--connect", endpoint, "--reconnect", "--out", outDir.string()}, scratch.path());
    ASSERT_TRUE(waitUntil([&] {
        return decoder.err().find("again in 2 s\n") != std::string::npos;
    })) << decoder.err();
    LoopbackServer server(LoopbackServer::Family::Ipv4, port);
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(server.acceptClient()) << decoder.err();
    ASSERT_TRUE(server.send(kissFrame(obcAx25Frame(1))));
    ASSERT_TRUE(waitUntil([&] { return csvRows(readWholeFile(outDir / "obc.csv")).size() == 1; }));
    server.closeClient();
    ASSERT_TRUE(waitUntil([&] {
        return decoder.err().find("Connection closed by " + endpoint) != std::string::npos;
    })) << decoder.err();
    decoder.sendSignal(SIGTERM);

    EXPECT_EQ(decoder.waitForExitCode(), 0) << decoder.err();
    EXPECT_NE(decoder.err().find("Connected to " + endpoint + "\nConnection closed by " + endpoint +
                                 "; trying again in 1 s\n"),
              std::string::npos)
        << decoder.err();
}

struct ResetCase {
    std::string_view name;
    friend void PrintTo(const ResetCase& testCase, std::ostream* os) { *os << testCase.name; }
    bool isReconnecting;
};

class LiveReset : public testing::TestWithParam<ResetCase> {};

// A server killed mid-pass resets the connection: that is its end, not a failure of the run.
TEST_P(LiveReset, IsALostConnectionNotAFailure) {
    const TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "out";
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    std::vector<std::string> arguments{"--connect", server.endpoint(), "--out", outDir.string()};
    if (GetParam().isReconnecting) arguments.emplace_back("--reconnect");
    ChildProcess decoder = startDecoder(arguments, scratch.path());
    ASSERT_TRUE(server.acceptClient());
    ASSERT_TRUE(server.send(kissFrame(obcAx25Frame(1))));
    ASSERT_TRUE(waitUntil([&] { return csvRows(readWholeFile(outDir / "obc.csv")).size() == 1; }));
    server.resetClient();

    const std::string reset = "Connection reset by " + server.endpoint();
    if (GetParam().isReconnecting) {
        ASSERT_TRUE(server.acceptClient()) << decoder.err();
        EXPECT_NE(decoder.err().find(reset + "; trying again in 1 s\n"), std::string::npos)
            << decoder.err();
        ASSERT_TRUE(server.send(kissFrame(obcAx25Frame(2))));
        ASSERT_TRUE(
            waitUntil([&] { return csvRows(readWholeFile(outDir / "obc.csv")).size() == 2; }));
        decoder.sendSignal(SIGTERM);
    }

    EXPECT_EQ(decoder.waitForExitCode(), 0) << decoder.err();
    const std::string summaryStart = GetParam().isReconnecting
                                         ? "Stopped by SIGTERM\nData frames: 2\n"
                                         : reset + "\nData frames: 1\n";
    EXPECT_NE(decoder.err().find(summaryStart), std::string::npos) << decoder.err();
    EXPECT_EQ(decoder.err().find("failed"), std::string::npos) << decoder.err();
}

INSTANTIATE_TEST_SUITE_P(Live, LiveReset,
                         testing::Values(ResetCase{"Once", false}, ResetCase{"Reconnecting", true}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
