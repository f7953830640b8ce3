// takahe7-decode --connect against hostile KISS servers that the test plays on the loopback
// interface: memory stays small whatever the server sends, every good frame is decoded, and
// the run ends cleanly when the server closes or a stop signal arrives.
#include "hostile/hostile_files.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/loopback_server.h"

#include <array>
#include <gtest/gtest.h>
#include <iostream>

namespace takahe::test {
namespace {

// The decoder may start slowly under sanitizers; reached only when something is broken.
constexpr std::chrono::seconds PeerWait{60};
constexpr std::size_t MiB = 1024 * 1024;
// A live decoder holds one read block and at most one frame; far below this.
constexpr long PeakRssLimitKb = 64 * 1024;
constexpr std::array<std::string_view, 4> CsvNames{"obc.csv", "adb.csv", "comms.csv", "eps.csv"};

// What a peer's play has to work with.
struct PeerStage {
    LoopbackServer& peer;
    ChildProcess& decoder;
    const std::filesystem::path& outFolder;
};

struct PeerCase {
    std::string_view name;
    friend void PrintTo(const PeerCase& testCase, std::ostream* os) { *os << testCase.name; }
    std::function<void(PeerStage&)> play; // after the decoder connected; the test then closes
    std::vector<std::uint8_t> expectedObcStatuses; // one row each, from obcAx25Frame
    std::string_view expectedEnd;                  // a line of standard error
    std::string_view expectedMessage;              // also in standard error (empty: nothing more)
};

// 100 MB from one block, so the test itself stays small while the decoder runs.
void floodWithoutFend(PeerStage& stage) {
    const Bytes block(MiB, 0x55);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(stage.peer.send(block)) << "after " << i << " MiB";
    ASSERT_TRUE(stage.peer.send(kissFrame(obcAx25Frame(1))));
}

void oneBytePerWrite(PeerStage& stage) {
    for (const std::uint8_t status : {1, 2, 3})
        for (const std::uint8_t byte : kissFrame(obcAx25Frame(status)))
            ASSERT_TRUE(stage.peer.send(std::span(&byte, 1)));
}

// The files are opened, headers written, once the connection stands; then the stop request.
void silentUntilSigterm(PeerStage& stage) {
    ASSERT_TRUE(waitUntil([&stage] {
        for (const std::string_view name : CsvNames)
            if (readWholeFile(stage.outFolder / name).find("\r\n") == std::string::npos)
                return false;
        return true;
    }));
    stage.decoder.sendSignal(SIGTERM);
    ASSERT_TRUE(waitUntil([&stage] { return stage.decoder.hasEnded(); }));
}

class HostilePeer : public testing::TestWithParam<PeerCase> {};

TEST_P(HostilePeer, DecodesGoodFramesAndEndsCleanlyInBoundedMemory) {
    const PeerCase& testCase = GetParam();
    const TemporaryFolder scratch;
    const std::filesystem::path outFolder = scratch.path() / "out";
    LoopbackServer peer(LoopbackServer::Family::Ipv4, PeerWait);
    ASSERT_TRUE(peer.isListening());
    ChildProcess decoder(
        {TAKAHE_DECODE_EXE, "--connect", peer.endpoint(), "--out", outFolder.string(), "--log"},
        scratch.path() / "stdout.bin", scratch.path() / "stderr.bin");
    ASSERT_TRUE(decoder.isStarted());
    ASSERT_TRUE(peer.acceptClient());
    PeerStage stage{peer, decoder, outFolder};
    testCase.play(stage);
    if (HasFatalFailure()) return;
    peer.closeClient();
    const ChildOutcome outcome = decoder.waitForEnd();
    const std::string err = readWholeFile(scratch.path() / "stderr.bin");

    ASSERT_FALSE(outcome.isHung) << "killed after " << HangGuard.count() << " s";
    ASSERT_EQ(outcome.signalNumber, 0) << ::strsignal(outcome.signalNumber) << "\n" << err;
    EXPECT_EQ(outcome.exitCode, 0) << err;
    EXPECT_NE(err.find(testCase.expectedEnd), std::string::npos) << err;
    EXPECT_NE(err.find(testCase.expectedMessage), std::string::npos) << err;

    std::cout << "[ measured ] " << testCase.name << ": peak resident memory " << outcome.peakRssKb
              << " KiB, limit " << PeakRssLimitKb << " KiB\n";
    RecordProperty("peakRssKb", std::to_string(outcome.peakRssKb));
    if (IsMemoryBounded) {
        EXPECT_LE(outcome.peakRssKb, PeakRssLimitKb);
    }

    // One log line per accepted frame; every header complete, rows only for good frames.
    const std::string log = readWholeFile(scratch.path() / "stdout.bin");
    EXPECT_EQ(crLfLineCount(log), testCase.expectedObcStatuses.size()) << log;
    const std::string obcText = readWholeFile(outFolder / CsvNames[0]);
    const std::vector<std::string> obcRows = csvRows(obcText);
    ASSERT_EQ(obcRows.size(), testCase.expectedObcStatuses.size()) << obcText;
    for (std::size_t i = 0; i < obcRows.size(); ++i) {
        EXPECT_TRUE(isUtcNowText(obcRows[i].substr(0, 23))) << obcRows[i];
        EXPECT_EQ(obcRows[i].substr(23), obcRowValues(testCase.expectedObcStatuses[i]));
    }
    for (std::size_t slot = 1; slot < CsvNames.size(); ++slot) {
        const std::string text = readWholeFile(outFolder / CsvNames[slot]);
        EXPECT_TRUE(text.starts_with("time;Status;")) << CsvNames[slot];
        EXPECT_EQ(crLfLineCount(text), 1U) << CsvNames[slot];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Live, HostilePeer,
    testing::Values(
        // Past 32,767 bytes the partial frame is dropped; the FEND before the good frame
        // starts afresh.
        PeerCase{"FloodOf100MBWithoutFend",
                 floodWithoutFend,
                 {1},
                 "Connection closed by ",
                 "Frames dropped as longer than 32767 bytes: 1\n"},
        PeerCase{"OneBytePerWrite", oneBytePerWrite, {1, 2, 3}, "Connection closed by ", ""},
        PeerCase{"SilentUntilSigterm", silentUntilSigterm, {}, "Stopped by SIGTERM\n", ""}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
