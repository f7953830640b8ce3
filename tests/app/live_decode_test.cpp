// takahe7-decode --connect against a KISS server that the test itself plays on the loopback
// interface: rows and log lines as frames arrive, however the server cuts its writes, the
// ways a live run ends, and the files it appends to.
#include "support/child_process.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/loopback_server.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace takahe::test {
namespace {

constexpr std::array<std::string_view, 4> CsvNames{"obc.csv", "adb.csv", "comms.csv", "eps.csv"};
constexpr std::string_view ObcHeader =
    "time;Status;Boot Counter;Reset Cause;Uptime;Total Uptime;TLM Version;MCU Temp;"
    "Sensor Status;Bus Voltage;Bus Current;Board Temp;\r\n";

// takahe7-decode in the background, its standard output and error in files of scratch.
ChildProcess startDecoder(const std::vector<std::string>& arguments,
                          const std::filesystem::path& scratch) {
    std::vector<std::string> words{TAKAHE_DECODE_EXE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return ChildProcess(std::move(words), scratch / "stdout.bin", scratch / "stderr.bin");
}

// One write of the server; the test then waits until the decoder has logged logLinesAfter
// lines in all, so that the next write cannot reach it in the same read.
struct ServerWrite {
    Bytes bytes;
    std::size_t logLinesAfter;
};

struct LiveSession {
    std::string endpoint;
    int exitCode = -1;
    std::string out;
    std::string err;
    std::array<std::string, 4> csvTexts;
};

// Starts the decoder with --log, plays writes, closes the connection and collects the results.
LiveSession runLiveSession(const std::vector<ServerWrite>& writes,
                           const std::filesystem::path& scratch) {
    LoopbackServer server;
    EXPECT_TRUE(server.isListening());
    const std::filesystem::path outDir = scratch / "out";
    ChildProcess decoder =
        startDecoder({"--connect", server.endpoint(), "--out", outDir.string(), "--log"}, scratch);
    EXPECT_TRUE(decoder.isStarted());
    EXPECT_TRUE(server.acceptClient());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_TRUE(server.send(writes[i].bytes)) << "write " << i;
        EXPECT_TRUE(waitUntil([&] {
            return crLfLineCount(decoder.out()) >= writes[i].logLinesAfter;
        })) << "write "
            << i << " logged:\n"
            << decoder.out();
    }
    server.closeClient();

    LiveSession session;
    session.endpoint = server.endpoint();
    session.exitCode = decoder.waitForExitCode(EventWait);
    session.out = decoder.out();
    session.err = decoder.err();
    for (std::size_t slot = 0; slot < CsvNames.size(); ++slot)
        session.csvTexts[slot] = readWholeFile(outDir / CsvNames[slot]);
    return session;
}

// What a session must leave: the frames logged, in order, and the rows in each file.
struct ExpectedSession {
    std::vector<Bytes> loggedAx25Frames;
    std::vector<std::uint8_t> obcStatuses; // one OBC row per entry, from obcAx25Frame
    std::array<std::size_t, 3> otherRows;  // ADB, COMMS, EPS
};

void expectSession(const LiveSession& session, const ExpectedSession& expected) {
    EXPECT_EQ(session.exitCode, 0) << session.err;
    EXPECT_NE(session.err.find("Connection closed by " + session.endpoint + "\n"),
              std::string::npos)
        << session.err;
    EXPECT_NE(
        session.err.find("Data frames: " + std::to_string(expected.loggedAx25Frames.size()) + "\n"),
        std::string::npos)
        << session.err;

    std::vector<std::string> logLines;
    for (std::size_t start = 0, end = 0;
         (end = session.out.find("\r\n", start)) != std::string::npos; start = end + 2)
        logLines.push_back(session.out.substr(start, end - start));
    ASSERT_EQ(logLines.size(), expected.loggedAx25Frames.size()) << session.out;
    for (std::size_t i = 0; i < logLines.size(); ++i) {
        EXPECT_TRUE(isUtcNowText(logLines[i].substr(0, 23))) << logLines[i];
        EXPECT_EQ(logLines[i].substr(23), " | " + hexText(expected.loggedAx25Frames[i]));
    }

    EXPECT_TRUE(session.csvTexts[0].starts_with(ObcHeader)) << session.csvTexts[0];
    const std::vector<std::string> obcRows = csvRows(session.csvTexts[0]);
    ASSERT_EQ(obcRows.size(), expected.obcStatuses.size()) << session.csvTexts[0];
    for (std::size_t i = 0; i < obcRows.size(); ++i) {
        EXPECT_TRUE(isUtcNowText(obcRows[i].substr(0, 23))) << obcRows[i];
        EXPECT_EQ(obcRows[i].substr(23), obcRowValues(expected.obcStatuses[i]));
    }
    for (std::size_t slot = 1; slot < CsvNames.size(); ++slot) {
        EXPECT_TRUE(session.csvTexts[slot].starts_with("time;Status;")) << CsvNames[slot];
        EXPECT_EQ(csvRows(session.csvTexts[slot]).size(), expected.otherRows[slot - 1])
            << CsvNames[slot];
    }
}

struct DeliveryCase {
    std::string_view name;
    friend void PrintTo(const DeliveryCase& testCase, std::ostream* os) { *os << testCase.name; }
    std::vector<ServerWrite> writes;
    ExpectedSession expected;
};

class LiveDelivery : public testing::TestWithParam<DeliveryCase> {};

TEST_P(LiveDelivery, DecodesEveryFrameOnceAndEndsWhenThePeerCloses) {
    const TemporaryFolder scratch;
    expectSession(runLiveSession(GetParam().writes, scratch.path()), GetParam().expected);
}

const Bytes Obc1 = obcAx25Frame(1);
const Bytes Obc2 = obcAx25Frame(2);
const Bytes Obc3 = obcAx25Frame(3);
const Bytes Adb = ax25Frame(3, 47);
const Bytes Comms = ax25Frame(4, 59);
const Bytes Eps = ax25Frame(2, 134);
const Bytes UnknownType = ax25Frame(7, 60);
const Bytes Obc44 = ax25Frame(1, 44);

Bytes withoutFirstByte(const Bytes& bytes) {
    return {bytes.begin() + 1, bytes.end()};
}

Bytes withoutLastByte(const Bytes& bytes) {
    return {bytes.begin(), bytes.end() - 1};
}

INSTANTIATE_TEST_SUITE_P(
    Live, LiveDelivery,
    testing::Values(
        DeliveryCase{"OneFramePerWrite",
                     {{kissFrame(Obc1), 1}, {kissFrame(Obc2), 2}, {kissFrame(Obc3), 3}},
                     {{Obc1, Obc2, Obc3}, {1, 2, 3}, {0, 0, 0}}},
        DeliveryCase{"SeveralFramesInOneWrite",
                     {{concat({kissFrame(Obc1), kissFrame(Obc2), kissFrame(Obc3)}), 3}},
                     {{Obc1, Obc2, Obc3}, {1, 2, 3}, {0, 0, 0}}},
        // Each type to its own file; a type byte that names no decoder is logged only.
        DeliveryCase{"EveryTypeInOneWrite",
                     {{concat({kissFrame(Eps), kissFrame(Obc1), kissFrame(UnknownType),
                               kissFrame(Comms), kissFrame(Adb)}),
                       5}},
                     {{Eps, Obc1, UnknownType, Comms, Adb}, {1}, {1, 1, 1}}},
        // 44 AX.25 bytes are one short of the OBC layout: no log line, no row.
        DeliveryCase{"FrameOf44BytesLeavesNoTrace",
                     {{concat({kissFrame(Obc44), kissFrame(Obc1)}), 1}},
                     {{Obc1}, {1}, {0, 0, 0}}},
        // Some servers send no FEND before the first frame.
        DeliveryCase{
            "NoOpeningFend", {{withoutFirstByte(kissFrame(Obc1)), 1}}, {{Obc1}, {1}, {0, 0, 0}}},
        // Past 32,767 bytes without a FEND the partial frame is dropped, and the next FEND
        // starts afresh.
        DeliveryCase{"OversizePartialFrameIsDropped",
                     {{concat({Bytes(40000, 0x55), kissFrame(Obc1)}), 1}},
                     {{Obc1}, {1}, {0, 0, 0}}},
        // Bytes after the last FEND wait for the rest of their frame, which never comes.
        DeliveryCase{"UnterminatedFrameAtTheEnd",
                     {{concat({kissFrame(Obc1), withoutLastByte(kissFrame(Obc2))}), 1}},
                     {{Obc1}, {1}, {0, 0, 0}}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct SplitCase {
    std::string_view name;
    friend void PrintTo(const SplitCase& testCase, std::ostream* os) { *os << testCase.name; }
    std::size_t splitAt; // bytes of the second frame in the first write
};

class LiveSplitFrame : public testing::TestWithParam<SplitCase> {};

// The first write ends with the start of the second frame; the decoder has logged the first
// frame before the rest of the second is sent, so the second is joined across two reads.
TEST_P(LiveSplitFrame, JoinsTheFrameAcrossReads) {
    const Bytes second = kissFrame(Obc2);
    const std::size_t splitAt = GetParam().splitAt;
    ASSERT_LT(splitAt, second.size());
    const TemporaryFolder scratch;
    const LiveSession session = runLiveSession(
        {{concat({kissFrame(Obc1), Bytes(second.begin(), second.begin() + splitAt)}), 1},
         {Bytes(second.begin() + splitAt, second.end()), 2}},
        scratch.path());
    EXPECT_EQ(session.exitCode, 0) << session.err;
    EXPECT_EQ(crLfLineCount(session.out), 2U) << session.out;
    const std::vector<std::string> rows = csvRows(session.csvTexts[0]);
    ASSERT_EQ(rows.size(), 2U) << session.csvTexts[0];
    EXPECT_EQ(rows[1].substr(23), obcRowValues(2));
}

// How many bytes of the second frame's KISS form run up to and include the first value.
std::size_t bytesThroughFirst(std::uint8_t value) {
    const Bytes frame = kissFrame(obcAx25Frame(2));
    return static_cast<std::size_t>(std::find(frame.begin() + 1, frame.end(), value) -
                                    frame.begin()) +
           1;
}

INSTANTIATE_TEST_SUITE_P(
    Live, LiveSplitFrame,
    testing::Values(SplitCase{"AfterOpeningFend", 1}, SplitCase{"AfterCommandByte", 2},
                    SplitCase{"InsideAddress", 10},
                    // Between FESC and TFEND, then between FESC and TFESC.
                    SplitCase{"InsideEscapedFend", bytesThroughFirst(0xDB)},
                    SplitCase{"InsideEscapedFesc", bytesThroughFirst(0xDD) - 1},
                    SplitCase{"BeforeClosingFend", kissFrame(obcAx25Frame(2)).size() - 1}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct SignalCase {
    std::string_view name;
    friend void PrintTo(const SignalCase& testCase, std::ostream* os) { *os << testCase.name; }
    int signalNumber;
};

class LiveStopSignal : public testing::TestWithParam<SignalCase> {};

// Without --log, so only the per-frame flush of the CSV files can make the rows visible while
// the decoder still runs.
TEST_P(LiveStopSignal, EndsWithZeroAndLeavesTheRowsWrittenSoFar) {
    const TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "out";
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    ChildProcess decoder =
        startDecoder({"--connect", server.endpoint(), "--out", outDir.string()}, scratch.path());
    ASSERT_TRUE(server.acceptClient());
    ASSERT_TRUE(server.send(concat({kissFrame(Obc1), kissFrame(Eps)})));
    ASSERT_TRUE(server.send(kissFrame(Obc2)));
    ASSERT_TRUE(waitUntil([&] { return csvRows(readWholeFile(outDir / "obc.csv")).size() == 2; }))
        << readWholeFile(outDir / "obc.csv");

    decoder.sendSignal(GetParam().signalNumber);
    EXPECT_EQ(decoder.waitForExitCode(EventWait), 0) << decoder.err();
    EXPECT_NE(decoder.err().find("Stopped by " + std::string(GetParam().name) + "\n"),
              std::string::npos)
        << decoder.err();
    EXPECT_EQ(decoder.out(), "");
    const std::string obcText = readWholeFile(outDir / "obc.csv");
    EXPECT_TRUE(obcText.starts_with(ObcHeader));
    EXPECT_TRUE(obcText.ends_with(obcRowValues(2))) << obcText;
    EXPECT_EQ(csvRows(readWholeFile(outDir / "eps.csv")).size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Live, LiveStopSignal,
                         testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                         SignalCase{"SIGINT", SIGINT}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(LiveConnect, RefusedPortIsReportedWithHostAndPort) {
    const TemporaryFolder scratch;
    const std::string endpoint = "127.0.0.1:" + std::to_string(refusedLoopbackPort());
    const std::filesystem::path outDir = scratch.path() / "out";
    ChildProcess decoder =
        startDecoder({"--connect", endpoint, "--out", outDir.string(), "--log"}, scratch.path());

    EXPECT_EQ(decoder.waitForExitCode(EventWait), 1);
    EXPECT_EQ(decoder.err(),
              "takahe7-decode: cannot connect to " + endpoint + ": Connection refused\n");
    EXPECT_EQ(decoder.out(), "");
    EXPECT_FALSE(std::filesystem::exists(outDir)) << "no files for a run that never connected";
}

TEST(LiveConnect, Ipv6LiteralInBrackets) {
    LoopbackServer server(LoopbackServer::Family::Ipv6);
    if (!server.isListening()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    const TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "out";
    ChildProcess decoder =
        startDecoder({"--connect", server.endpoint(), "--out", outDir.string()}, scratch.path());
    ASSERT_TRUE(server.acceptClient());
    ASSERT_TRUE(server.send(kissFrame(Obc1)));
    server.closeClient();

    EXPECT_EQ(decoder.waitForExitCode(EventWait), 0) << decoder.err();
    EXPECT_NE(decoder.err().find("Connection closed by " + server.endpoint()), std::string::npos)
        << decoder.err();
    EXPECT_EQ(readWholeFile(outDir / "obc.csv").substr(ObcHeader.size() + 23), obcRowValues(1));
}

TEST(LiveAppend, KeepsOldRowsOfTheSameLayout) {
    const TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "out";
    std::filesystem::create_directories(outDir);
    const std::string oldRow = "2024-05-01 10:00:00.000" + obcRowValues(9);
    std::ofstream(outDir / "obc.csv", std::ios::binary) << ObcHeader << oldRow;
    std::ofstream(outDir / "eps.csv", std::ios::binary); // empty: gets its header

    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    ChildProcess decoder =
        startDecoder({"--connect", server.endpoint(), "--out", outDir.string()}, scratch.path());
    ASSERT_TRUE(server.acceptClient());
    ASSERT_TRUE(server.send(concat({kissFrame(Obc1), kissFrame(Eps)})));
    server.closeClient();
    ASSERT_EQ(decoder.waitForExitCode(EventWait), 0) << decoder.err();

    const std::string obcText = readWholeFile(outDir / "obc.csv");
    ASSERT_TRUE(obcText.starts_with(std::string(ObcHeader) + oldRow)) << obcText;
    const std::vector<std::string> rows = csvRows(obcText);
    ASSERT_EQ(rows.size(), 2U) << obcText;
    EXPECT_EQ(rows[1].substr(23), obcRowValues(1));
    const std::string epsText = readWholeFile(outDir / "eps.csv");
    EXPECT_TRUE(epsText.starts_with("time;Status;")) << epsText;
    EXPECT_EQ(csvRows(epsText).size(), 1U);
}

// The disk fills in the middle of the second new row: the run ends naming the file, which
// keeps its earlier rows and the first new one whole, and no piece of the second.
TEST(LiveAppend, FullDiskEndsTheRunWithoutAHalfRow) {
    const TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "out";
    std::filesystem::create_directories(outDir);
    // More than the longest header, so the three new files get theirs under the limit.
    std::string earlier(ObcHeader);
    for (int row = 0; row < 20; ++row) earlier += "2024-05-01 10:00:00.000" + obcRowValues(9);
    writeWholeFile(outDir / "obc.csv", earlier);
    const std::size_t rowBytes = 23 + obcRowValues(1).size();

    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    ChildProcess decoder(
        {TAKAHE_DECODE_EXE, "--connect", server.endpoint(), "--out", outDir.string()},
        scratch.path() / "stdout.bin", scratch.path() / "stderr.bin",
        {.fileSizeLimitBytes = earlier.size() + rowBytes + rowBytes / 2});
    ASSERT_TRUE(server.acceptClient());
    ASSERT_TRUE(server.send(concat({kissFrame(Obc1), kissFrame(Obc2), kissFrame(Obc3)})));

    EXPECT_EQ(decoder.waitForExitCode(EventWait), 1) << decoder.err();
    EXPECT_NE(decoder.err().find("takahe7-decode: " + (outDir / "obc.csv").string() +
                                 ": File too large\n"),
              std::string::npos)
        << decoder.err();
    const std::string obcText = readWholeFile(outDir / "obc.csv");
    ASSERT_EQ(obcText.size(), earlier.size() + rowBytes) << obcText.substr(earlier.size());
    EXPECT_TRUE(obcText.starts_with(earlier));
    EXPECT_TRUE(obcText.ends_with(obcRowValues(1))) << obcText.substr(earlier.size());
}

struct ModeCase {
    std::string_view name;
    friend void PrintTo(const ModeCase& testCase, std::ostream* os) { *os << testCase.name; }
    mode_t umask;
    int expectedFileMode;
    int expectedFolderMode;
};

class LiveFileModes : public testing::TestWithParam<ModeCase> {};

// New files are created as the user's umask allows, like anything else the user writes.
TEST_P(LiveFileModes, NewFolderAndFilesFollowTheUmask) {
    const TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "out";
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    {
        const UmaskWhileAlive mask(GetParam().umask);
        ChildProcess decoder = startDecoder(
            {"--connect", server.endpoint(), "--out", outDir.string()}, scratch.path());
        ASSERT_TRUE(server.acceptClient());
        ASSERT_TRUE(server.send(kissFrame(Obc1)));
        server.closeClient();
        ASSERT_EQ(decoder.waitForExitCode(EventWait), 0) << decoder.err();
    }
    EXPECT_EQ(permissionBits(outDir), GetParam().expectedFolderMode);
    for (const std::string_view name : CsvNames)
        EXPECT_EQ(permissionBits(outDir / name), GetParam().expectedFileMode) << name;
}

INSTANTIATE_TEST_SUITE_P(Umasks, LiveFileModes,
                         testing::Values(ModeCase{"Usual022", 022, 0644, 0755},
                                         ModeCase{"Private077", 077, 0600, 0700}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(LiveAppend, RefusesAFileOfAnotherLayoutAndChangesNothing) {
    const TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "out";
    std::filesystem::create_directories(outDir);
    const std::string foreign = "time;Status;Bus Voltage;\r\n2024-05-01 10:00:00.000;1;3.3;\r\n";
    std::ofstream(outDir / "comms.csv", std::ios::binary) << foreign;

    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    ChildProcess decoder =
        startDecoder({"--connect", server.endpoint(), "--out", outDir.string()}, scratch.path());

    EXPECT_EQ(decoder.waitForExitCode(EventWait), 1);
    EXPECT_NE(decoder.err().find((outDir / "comms.csv").string() + ": "), std::string::npos)
        << decoder.err();
    EXPECT_EQ(readWholeFile(outDir / "comms.csv"), foreign);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(outDir))
        ++entries;
    EXPECT_EQ(entries, 1U) << "no file created beside the refused one";
}

} // namespace
} // namespace takahe::test
