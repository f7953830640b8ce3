// takahe7-decode --connect against a KISS server that the test itself plays on the loopback
// interface: rows and log lines as frames arrive in every way a server delivers them, the ways
// a live run ends, and the files it appends to.
#include "support/child_process.h"
#include "support/delivery_situations.h"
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

// The four CSV files the decoder writes into the --out folder. They are kept in the same slot
// order as CsvTypes below, so slot i of a LiveSession's csvTexts holds the file for CsvTypes[i].
constexpr std::array<std::string_view, 4> CsvNames{"obc.csv", "adb.csv", "comms.csv", "eps.csv"};
// The exact first line expected in obc.csv, CR LF included. Tests compare prefixes against it, and
// use its size plus the 23-character stamp to reach a row's values, as the IPv6 test does.
constexpr std::string_view ObcHeader =
    "time;Status;Boot Counter;Reset Cause;Uptime;Total Uptime;TLM Version;MCU Temp;"
    "Sensor Status;Bus Voltage;Bus Current;Board Temp;\r\n";

// takahe7-decode in the background, its standard output and error in files of scratch.
ChildProcess startDecoder(const std::vector<std::string>& arguments,
                          const std::filesystem::path& scratch) {
    // The executable comes first and the caller's arguments follow unchanged, so the command line
    // keeps the vector's order.
    std::vector<std::string> words{TAKAHE_DECODE_EXE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return ChildProcess(std::move(words), scratch / "stdout.bin", scratch / "stderr.bin");
}

// What a live run left behind, gathered after the decoder has exited; an exitCode of -1 is only
// the default before runLiveSession fills it.
struct LiveSession {
    std::string endpoint;
    int exitCode = -1;
    std::string out;
    std::string err;
    // Contents of the four CSV files, indexed like CsvNames.
    std::array<std::string, 4> csvTexts;
};

// Starts the decoder with --log, writes each read of the situation, closes the connection and
// collects the results. After a read that completes frames the test waits until the decoder
// has logged them, so that the next read cannot reach it in the same read of the socket; a
// read that completes none cannot be seen taken, and may join the next one, which the
// situations survive as well.
LiveSession runLiveSession(const DeliverySituation& situation,
                           const std::filesystem::path& scratch) {
    LoopbackServer server;
    EXPECT_TRUE(server.isListening());
    const std::filesystem::path outDir = scratch / "out";
    ChildProcess decoder =
        startDecoder({"--connect", server.endpoint(), "--out", outDir.string(), "--log"}, scratch);
    EXPECT_TRUE(decoder.isStarted());
    // The accept comes after the decoder is started, because it waits for the decoder's own
    // connection.
    EXPECT_TRUE(server.acceptClient());
    std::size_t loggedSoFar = 0;
    for (std::size_t i = 0; i < situation.reads.size(); ++i) {
        const ServerRead& read = situation.reads[i];
        EXPECT_TRUE(server.send(read.bytes)) << "read " << i;
        // A read that completes no frame adds no log line, so there is nothing to wait for; its
        // bytes may reach the decoder together with the next read.
        if (read.framesAccepted == 0) continue;
        // Running total of log lines expected so far. For example, reads accepting 2, 0 and 1
        // frames wait for 2 lines, then skip the wait, then wait for 3.
        loggedSoFar += read.framesAccepted;
        // With --log each accepted frame gives one CR LF line on standard output, so the line
        // count shows how far the decoder has got.
        EXPECT_TRUE(waitUntil([&] { return crLfLineCount(decoder.out()) >= loggedSoFar; }))
            << "read " << i << " logged:\n"
            << decoder.out().substr(0, 2000);
    }
    // Closing the connection is what ends the decoder's run, so the exit code is collected only
    // after it.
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

// Frame type for each CSV slot, matching CsvNames: Obc for obc.csv, Adb for adb.csv, Comms for
// comms.csv and Eps for eps.csv.
constexpr std::array<decoding::FrameType, 4> CsvTypes{
    decoding::FrameType::Obc, decoding::FrameType::Adb, decoding::FrameType::Comms,
    decoding::FrameType::Eps};

class LiveDelivery : public testing::TestWithParam<DeliverySituation> {};

// Each accepted frame once: a log line with the time of its arrival and its bytes, and a row
// in its type's file, flushed as it comes; the run ends when the peer closes.
TEST_P(LiveDelivery, DecodesEveryFrameOnceAndEndsWhenThePeerCloses) {
    const TemporaryFolder scratch;
    const LiveSession session = runLiveSession(GetParam(), scratch.path());
    // The frames the situation expects to be accepted, in arrival order. This is also the order of
    // the log lines and of the rows within each file.
    const std::vector<AcceptedFrame> accepted = GetParam().acceptedFrames();

    EXPECT_EQ(session.exitCode, 0) << session.err;
    // The close is reported on standard error with the same endpoint text the server gives.
    EXPECT_NE(session.err.find("Connection closed by " + session.endpoint + "\n"),
              std::string::npos)
        << session.err;
    EXPECT_NE(session.err.find("Data frames: " + std::to_string(accepted.size()) + "\n"),
              std::string::npos)
        << session.err;

    const std::vector<std::string> logLines = crlfLines(session.out);
    // ASSERT rather than EXPECT, so the loop below never indexes accepted past its end.
    ASSERT_EQ(logLines.size(), accepted.size()) << session.out.substr(0, 2000);
    for (std::size_t i = 0; i < logLines.size(); ++i) {
        // The first 23 characters are the arrival stamp. The rest must be exactly " | " followed
        // by the hex of the frame's AX.25 bytes.
        EXPECT_TRUE(isUtcNowText(logLines[i].substr(0, 23))) << logLines[i].substr(0, 80);
        EXPECT_TRUE(logLines[i].substr(23) == " | " + hexText(accepted[i].ax25)) << "frame " << i;
    }

    // Only obc.csv is compared against the full header; every file is checked for the common start
    // "time;Status;".
    EXPECT_TRUE(session.csvTexts[0].starts_with(ObcHeader)) << session.csvTexts[0];
    for (std::size_t slot = 0; slot < CsvTypes.size(); ++slot) {
        EXPECT_TRUE(session.csvTexts[slot].starts_with("time;Status;")) << CsvNames[slot];
        std::vector<std::string> expectedRows;
        // This slot's expected rows are the accepted frames decoded as its type, kept in arrival
        // order.
        for (const AcceptedFrame& frame : accepted)
            if (frame.decodedAs == CsvTypes[slot]) expectedRows.push_back(frame.rowValues);
        const std::vector<std::string> rows = csvRows(session.csvTexts[slot]);
        ASSERT_EQ(rows.size(), expectedRows.size()) << CsvNames[slot];
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(isUtcNowText(rows[i].substr(0, 23))) << rows[i].substr(0, 80);
            // An empty rowValues leaves only the stamp of that row checked.
            if (!expectedRows[i].empty()) {
                EXPECT_EQ(rows[i].substr(23), expectedRows[i]);
            }
        }
    }
}

// Each instance is named after its situation's name.
INSTANTIATE_TEST_SUITE_P(Situations, LiveDelivery, testing::ValuesIn(deliverySituations()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// Fixed frames shared by the tests below; Eps is the frame these tests expect to land in eps.csv.
const Bytes Obc1 = obcAx25Frame(1);
const Bytes Obc2 = obcAx25Frame(2);
const Bytes Obc3 = obcAx25Frame(3);
const Bytes Eps = ax25Frame(2, 134);

// Parameter for the stop test: the signal to send and the name the decoder must print after
// "Stopped by". PrintTo makes gtest show that name.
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
    // Two frames arrive in one write and a third in its own. After that, obc.csv should hold two
    // rows (Obc1 and Obc2) and eps.csv one.
    ASSERT_TRUE(server.send(concat({kissFrame(Obc1), kissFrame(Eps)})));
    ASSERT_TRUE(server.send(kissFrame(Obc2)));
    // Waiting for both OBC rows before signalling makes the checks below about what the stop
    // leaves behind, not about frames still in flight.
    ASSERT_TRUE(waitUntil([&] { return csvRows(readWholeFile(outDir / "obc.csv")).size() == 2; }))
        << readWholeFile(outDir / "obc.csv");

    decoder.sendSignal(GetParam().signalNumber);
    EXPECT_EQ(decoder.waitForExitCode(EventWait), 0) << decoder.err();
    EXPECT_NE(decoder.err().find("Stopped by " + std::string(GetParam().name) + "\n"),
              std::string::npos)
        << decoder.err();
    // Without --log nothing is written to standard output.
    EXPECT_EQ(decoder.out(), "");
    const std::string obcText = readWholeFile(outDir / "obc.csv");
    EXPECT_TRUE(obcText.starts_with(ObcHeader));
    // The last row of the file is Obc2's, whole.
    EXPECT_TRUE(obcText.ends_with(obcRowValues(2))) << obcText;
    EXPECT_EQ(csvRows(readWholeFile(outDir / "eps.csv")).size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Live, LiveStopSignal,
                         testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                         SignalCase{"SIGINT", SIGINT}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(LiveConnect, RefusedPortIsReportedWithHostAndPort) {
    const TemporaryFolder scratch;
    // The port comes from refusedLoopbackPort, so the connection attempt is expected to be
    // refused.
    const std::string endpoint = "127.0.0.1:" + std::to_string(refusedLoopbackPort());
    const std::filesystem::path outDir = scratch.path() / "out";
    ChildProcess decoder =
        startDecoder({"--connect", endpoint, "--out", outDir.string(), "--log"}, scratch.path());

    EXPECT_EQ(decoder.waitForExitCode(EventWait), 1);
    EXPECT_EQ(decoder.err(),
              "takahe7-decode: cannot connect to " + endpoint + ": Connection refused\n");
    EXPECT_EQ(decoder.out(), "");
    // The out folder must not exist: a run that fails to connect creates no files.
    EXPECT_FALSE(std::filesystem::exists(outDir)) << "no files for a run that never connected";
}

TEST(LiveConnect, Ipv6LiteralInBrackets) {
    LoopbackServer server(LoopbackServer::Family::Ipv6);
    // The test is skipped rather than failed when no IPv6 listener can start.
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
    // Skipping the header and the 23-character stamp must leave exactly Obc1's values, so nothing
    // follows its row.
    EXPECT_EQ(readWholeFile(outDir / "obc.csv").substr(ObcHeader.size() + 23), obcRowValues(1));
}

TEST(LiveAppend, KeepsOldRowsOfTheSameLayout) {
    const TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "out";
    std::filesystem::create_directories(outDir);
    // An existing stamped row that must survive byte for byte at the front of the file.
    const std::string oldRow = "2024-05-01 10:00:00.000" + obcRowValues(9);
    std::ofstream(outDir / "obc.csv", std::ios::binary) << ObcHeader << oldRow;
    // The temporary ofstream creates the empty file and closes it at the end of the statement.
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
    // The old header and row remain as a prefix, so the decoder appended instead of rewriting.
    ASSERT_TRUE(obcText.starts_with(std::string(ObcHeader) + oldRow)) << obcText;
    const std::vector<std::string> rows = csvRows(obcText);
    // Two rows in all: the old one and Obc1's.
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
    // Size of one new row: the 23-character stamp plus Obc1's values.
    const std::size_t rowBytes = 23 + obcRowValues(1).size();

    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    // The limit allows one new row and half of a second. For example, with 1000 earlier bytes and
    // 100-byte rows the limit is 1150: Obc1's row ends at 1100, and Obc2's would end at 1200.
    ChildProcess decoder(
        {TAKAHE_DECODE_EXE, "--connect", server.endpoint(), "--out", outDir.string()},
        scratch.path() / "stdout.bin", scratch.path() / "stderr.bin",
        {.fileSizeLimitBytes = earlier.size() + rowBytes + rowBytes / 2});
    ASSERT_TRUE(server.acceptClient());
    ASSERT_TRUE(server.send(concat({kissFrame(Obc1), kissFrame(Obc2), kissFrame(Obc3)})));

    // The run must end with status 1, naming obc.csv with "File too large".
    EXPECT_EQ(decoder.waitForExitCode(EventWait), 1) << decoder.err();
    EXPECT_NE(decoder.err().find("takahe7-decode: " + (outDir / "obc.csv").string() +
                                 ": File too large\n"),
              std::string::npos)
        << decoder.err();
    const std::string obcText = readWholeFile(outDir / "obc.csv");
    // The size check shows that exactly one new row was kept and no part of the second.
    ASSERT_EQ(obcText.size(), earlier.size() + rowBytes) << obcText.substr(earlier.size());
    EXPECT_TRUE(obcText.starts_with(earlier));
    EXPECT_TRUE(obcText.ends_with(obcRowValues(1))) << obcText.substr(earlier.size());
}

struct ModeCase {
    std::string_view name;
    friend void PrintTo(const ModeCase& testCase, std::ostream* os) { *os << testCase.name; }
    // The umask used for the run. The expected modes are 0666 and 0777 with its bits cleared; for
    // example, 022 gives 0644 for files and 0755 for the folder.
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
        // The umask holds only inside this block, while the decoder starts and runs.
        const UmaskWhileAlive mask(GetParam().umask);
        ChildProcess decoder = startDecoder(
            {"--connect", server.endpoint(), "--out", outDir.string()}, scratch.path());
        ASSERT_TRUE(server.acceptClient());
        ASSERT_TRUE(server.send(kissFrame(Obc1)));
        server.closeClient();
        ASSERT_EQ(decoder.waitForExitCode(EventWait), 0) << decoder.err();
    }
    EXPECT_EQ(permissionBits(outDir), GetParam().expectedFolderMode);
    // All four files must exist with the masked mode, even though only an OBC frame was sent.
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
    // A header that differs from the comms layout, followed by one row.
    const std::string foreign = "time;Status;Bus Voltage;\r\n2024-05-01 10:00:00.000;1;3.3;\r\n";
    std::ofstream(outDir / "comms.csv", std::ios::binary) << foreign;

    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    ChildProcess decoder =
        startDecoder({"--connect", server.endpoint(), "--out", outDir.string()}, scratch.path());

    // No client is ever accepted here. The run must end with status 1 by itself, naming comms.csv
    // on standard error.
    EXPECT_EQ(decoder.waitForExitCode(EventWait), 1);
    EXPECT_NE(decoder.err().find((outDir / "comms.csv").string() + ": "), std::string::npos)
        << decoder.err();
    // comms.csv must be left byte for byte as it was.
    EXPECT_EQ(readWholeFile(outDir / "comms.csv"), foreign);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(outDir))
        ++entries;
    // comms.csv must be the only entry, so the refusal creates no other CSV file.
    EXPECT_EQ(entries, 1U) << "no file created beside the refused one";
}

} // namespace
} // namespace takahe::test
