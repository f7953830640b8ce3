// Hostile recordings through takahe7-decode end to end: each ends normally, writes nothing but
// the four CSV files, logs in proportion to its input and peaks within 1.5 times the file
// size plus 50 MB.
#include "hostile/hostile_files.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/kiss_frames.h"

#include <array>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace takahe::test {
namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr std::size_t LongestFrameBytes = 32767;
constexpr std::array<std::string_view, 4> CsvNames{"adb.csv", "comms.csv", "eps.csv", "obc.csv"};

using MakeInput =
    std::function<void(const std::filesystem::path& input, const std::filesystem::path& scratch)>;

struct RecordingCase {
    std::string_view name;
    friend void PrintTo(const RecordingCase& testCase, std::ostream* os) { *os << testCase.name; }
    MakeInput makeInput; // writes the file (or whatever else) at input
    bool isLogWanted;
    int expectedExitCode;
    std::optional<std::size_t> expectedDataFrames; // nullopt where random bytes decide
    std::optional<std::size_t> expectedCsvRows;    // the four files together
    std::string_view expectedMessage;              // in standard error (empty: nothing more)
};

MakeInput runs(std::vector<ByteRun> byteRuns) {
    return [byteRuns = std::move(byteRuns)](const std::filesystem::path& input,
                                            const std::filesystem::path&) {
        ASSERT_TRUE(writeRuns(input, byteRuns)) << input;
    };
}

// Seeded, so a failure replays; when no FEND is wanted, each one becomes another byte.
MakeInput randomBytes(std::size_t size, bool isFendAllowed) {
    return [size, isFendAllowed](const std::filesystem::path& input, const std::filesystem::path&) {
        std::mt19937 generator(20240607);
        std::uniform_int_distribution<int> byteValue(0, 255);
        Bytes block(64 * KiB);
        std::size_t left = size;
        ASSERT_TRUE(writeBlocks(input, [&]() -> std::span<const std::uint8_t> {
            const std::size_t blockSize = std::min(left, block.size());
            left -= blockSize;
            for (std::size_t i = 0; i < blockSize; ++i) {
                block[i] = static_cast<std::uint8_t>(byteValue(generator));
                if (!isFendAllowed && block[i] == 0xC0) block[i] = 0x41;
            }
            return std::span(block).first(blockSize);
        }));
    };
}

// A pass of the sample generator: timestamp and telemetry frames as a modem records them.
MakeInput generatedPass(std::size_t frames) {
    return [frames](const std::filesystem::path& input, const std::filesystem::path& scratch) {
        ChildProcess generator({TAKAHE_MAKE_SAMPLE_EXE, "--out", input.string(), "--frames",
                                std::to_string(frames), "--seed", "7"},
                               scratch / "generator-out.txt", scratch / "generator-err.txt");
        ASSERT_TRUE(generator.isStarted());
        const ChildOutcome outcome = generator.waitForEnd();
        ASSERT_EQ(outcome.exitCode, 0) << readWholeFile(scratch / "generator-err.txt");
    };
}

MakeInput folder() {
    return [](const std::filesystem::path& input, const std::filesystem::path&) {
        ASSERT_TRUE(std::filesystem::create_directory(input));
    };
}

// FEND, command byte 0 and the AX.25 bytes of a frame that names type 1, with no FEND at its
// end: what follows lengthens it.
Bytes openFrame(std::size_t ax25Bytes) {
    Bytes bytes{0xC0, 0x00};
    const Bytes ax25 = ax25Frame(1, ax25Bytes);
    bytes.insert(bytes.end(), ax25.begin(), ax25.end());
    return bytes;
}

class HostileRecording : public testing::TestWithParam<RecordingCase> {};

TEST_P(HostileRecording, EndsNormallyWithinBoundedMemoryAndOutput) {
    const RecordingCase& testCase = GetParam();
    const TemporaryFolder scratch;
    const std::filesystem::path inFolder = scratch.path() / "in";
    const std::filesystem::path outFolder = scratch.path() / "out";
    const std::filesystem::path input = inFolder / "input.kss";
    ASSERT_TRUE(std::filesystem::create_directory(inFolder));
    testCase.makeInput(input, scratch.path());
    if (HasFatalFailure()) return;
    const std::uintmax_t inputBytes =
        std::filesystem::is_regular_file(input) ? std::filesystem::file_size(input) : 0;

    std::vector<std::string> words{TAKAHE_DECODE_EXE, "--out", outFolder.string()};
    if (testCase.isLogWanted) words.emplace_back("--log");
    words.push_back(input.string());
    ChildProcess decoder(words, scratch.path() / "stdout.bin", scratch.path() / "stderr.bin");
    ASSERT_TRUE(decoder.isStarted());
    const ChildOutcome outcome = decoder.waitForEnd();
    const std::string err = readWholeFile(scratch.path() / "stderr.bin");

    ASSERT_FALSE(outcome.isHung) << "killed after " << HangGuard.count() << " s";
    ASSERT_EQ(outcome.signalNumber, 0) << ::strsignal(outcome.signalNumber) << "\n" << err;
    EXPECT_EQ(outcome.exitCode, testCase.expectedExitCode) << err;
    EXPECT_NE(err.find("Files read: "), std::string::npos) << err;
    EXPECT_NE(err.find(testCase.expectedMessage), std::string::npos) << err;

    const long boundKb = memoryBoundKb(inputBytes);
    std::cout << "[ measured ] " << testCase.name << ": input " << inputBytes / KiB
              << " KiB, peak resident memory " << outcome.peakRssKb << " KiB, bound " << boundKb
              << " KiB\n";
    RecordProperty("peakRssKb", std::to_string(outcome.peakRssKb));
    if (IsMemoryBounded) {
        EXPECT_LE(outcome.peakRssKb, boundKb);
    }

    const std::optional<std::size_t> dataFrames = countAfter(err, "Data frames: ");
    ASSERT_TRUE(dataFrames) << err;
    if (testCase.expectedDataFrames) {
        EXPECT_EQ(*dataFrames, *testCase.expectedDataFrames);
    }

    // Two log lines per data frame; a line holds at most a time stamp, a length or the hex
    // text of its frame, so the log grows with the input, never faster.
    const std::optional<TextShape> log = textShape(scratch.path() / "stdout.bin");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->crLfLines, testCase.isLogWanted ? 2 * *dataFrames : 0);
    EXPECT_LE(log->bytes, 2 * inputBytes + 48 * log->crLfLines);

    // The four files asked for and nothing else; nothing written beside the input.
    EXPECT_EQ(folderEntries(outFolder), std::vector<std::string>(CsvNames.begin(), CsvNames.end()));
    EXPECT_EQ(folderEntries(inFolder), std::vector<std::string>{"input.kss"});
    std::size_t csvRows = 0;
    for (const std::string_view name : CsvNames) {
        const std::optional<TextShape> csv = textShape(outFolder / name);
        ASSERT_TRUE(csv) << name;
        ASSERT_GE(csv->crLfLines, 1U) << name << " lacks its header line";
        csvRows += csv->crLfLines - 1;
    }
    EXPECT_LE(csvRows, *dataFrames);
    if (testCase.expectedCsvRows) {
        EXPECT_EQ(csvRows, *testCase.expectedCsvRows);
    }
}

const Bytes ObcFrame = kissFrame(obcAx25Frame(1));

INSTANTIATE_TEST_SUITE_P(
    Files, HostileRecording,
    testing::Values(
        // About 200 MB of real-looking telemetry, every frame a CSV row.
        RecordingCase{"Recording200MB", generatedPass(1'900'000), false, 0, 1'900'000, 1'900'000,
                      ""},
        RecordingCase{"OnlyFends", runs({{Bytes(64 * KiB, 0xC0), 64}}), true, 0, 0, 0, ""},
        RecordingCase{"OnlyFescs", runs({{Bytes(64 * KiB, 0xDB), 64}}), true, 0, 0, 0, ""},
        // Frames far past the longest one a live stream takes (32,767 bytes), with and without
        // escapes: each is logged whole and decoded from its first bytes, like any file frame,
        // and the frame after it decodes too. The escaped one names no known type.
        RecordingCase{"MegabyteFrameThenObcFrame",
                      runs({{openFrame(64 * KiB)}, {Bytes(64 * KiB, 0x55), 15}, {ObcFrame}}), true,
                      0, 2, 2, ""},
        RecordingCase{"MegabyteOfEscapesThenObcFrame",
                      runs({{{0xC0, 0x00}}, {{0xDB, 0xDC, 0xDB, 0xDD}, 256 * KiB}, {ObcFrame}}),
                      true, 0, 2, 1, ""},
        RecordingCase{"LongestLiveFrameIsDecoded",
                      runs({{openFrame(LongestFrameBytes - 1)}, {{0xC0}}}), true, 0, 1, 1, ""},
        // The whole file one frame and no log wanted: no hex text is built, so the frame costs
        // one un-escaped copy beside the file.
        RecordingCase{"OneFrameOf50MB",
                      runs({{openFrame(64 * KiB)}, {Bytes(64 * KiB, 0x55), 800}, {{0xC0}}}), false,
                      0, 1, 1, ""},
        // Two log lines for every two bytes: the log grows fastest here, still in proportion.
        RecordingCase{"TinyFramesBackToBack", runs({{{0xC0, 0x41}, 512 * KiB}, {{0xC0}}}), true, 0,
                      512 * KiB, 0, ""},
        RecordingCase{"NoFendAtAll", randomBytes(4 * MiB, false), true, 0, 0, 0, ""},
        RecordingCase{"RandomBytes", randomBytes(4 * MiB, true), true, 0, std::nullopt,
                      std::nullopt, ""},
        RecordingCase{"EmptyFile", runs({}), true, 0, 0, 0, ""},
        RecordingCase{"DirectoryGivenAsFile", folder(), true, 1, 0, 0,
                      "input.kss: Is a directory\n"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
