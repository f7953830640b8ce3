// Hostile SatNOGS exports through takahe7-decode --satnogs: each ends normally, and memory
// follows the longest line, never the file: a file of ordinary lines of any size stays flat,
// a huge line costs its frame (half its length), and with --log also its log line.
#include "hostile/hostile_files.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/kiss_frames.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
// What the program needs apart from the line it reads (it starts at about 4 MB).
constexpr long FlatBoundKb = 16 * 1024;

enum class MemoryBound : std::uint8_t {
    Flat,         // whatever the file's size
    HalfInput,    // one frame of half the input's length
    InputAndHalf, // that frame and its log line, as long as the input
};

long boundKb(MemoryBound bound, std::uintmax_t inputBytes) {
    switch (bound) {
    case MemoryBound::Flat:
        return FlatBoundKb;
    case MemoryBound::HalfInput:
        return static_cast<long>(inputBytes / KiB / 2) + FlatBoundKb;
    case MemoryBound::InputAndHalf:
        return static_cast<long>(inputBytes / KiB * 3 / 2) + FlatBoundKb;
    }
    return 0;
}

const std::string ObcLine = "2026-11-03 14:02:17.250|" + hexText(obcAx25Frame(1)) + "\r\n";

struct SatnogsCase {
    std::string_view name;
    friend void PrintTo(const SatnogsCase& testCase, std::ostream* os) { *os << testCase.name; }
    std::vector<ByteRun> runs;
    bool isLogWanted;
    std::size_t expectedDataFrames;
    std::size_t expectedLinesSkipped;
    MemoryBound bound;
};

class HostileSatnogsExport : public testing::TestWithParam<SatnogsCase> {};

TEST_P(HostileSatnogsExport, EndsNormallyWithMemoryOfOneLine) {
    const SatnogsCase& testCase = GetParam();
    const TemporaryFolder scratch;
    const std::filesystem::path input = scratch.path() / "export.csv";
    ASSERT_TRUE(writeRuns(input, testCase.runs));
    const std::uintmax_t inputBytes = std::filesystem::file_size(input);

    std::vector<std::string> words{TAKAHE_DECODE_EXE, "--satnogs", "--out",
                                   (scratch.path() / "out").string()};
    if (testCase.isLogWanted) words.emplace_back("--log");
    words.push_back(input.string());
    ChildProcess decoder(words, scratch.path() / "stdout.bin", scratch.path() / "stderr.bin");
    ASSERT_TRUE(decoder.isStarted());
    const ChildOutcome outcome = decoder.waitForEnd();
    const std::string err = readWholeFile(scratch.path() / "stderr.bin");

    ASSERT_FALSE(outcome.isHung) << "killed after " << HangGuard.count() << " s";
    ASSERT_EQ(outcome.signalNumber, 0) << ::strsignal(outcome.signalNumber) << "\n" << err;
    EXPECT_EQ(outcome.exitCode, 0) << err.substr(0, 2000);
    EXPECT_EQ(countAfter(err, "Data frames: "), testCase.expectedDataFrames) << err.substr(0, 2000);
    EXPECT_EQ(countAfter(err, "Lines skipped: "), testCase.expectedLinesSkipped);

    const long limitKb = boundKb(testCase.bound, inputBytes);
    std::cout << "[ measured ] " << testCase.name << ": input " << inputBytes / KiB
              << " KiB, peak resident memory " << outcome.peakRssKb << " KiB, bound " << limitKb
              << " KiB\n";
    if (IsMemoryBounded) {
        EXPECT_LE(outcome.peakRssKb, limitKb);
    }

    const std::optional<TextShape> log = textShape(scratch.path() / "stdout.bin");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->crLfLines, testCase.isLogWanted ? 2 * testCase.expectedDataFrames : 0);
}

// hexDigits hex digits, "AB" over and over.
ByteRun hexRun(std::size_t hexDigits) {
    return {bytesOf("ABABABABABABABAB"), hexDigits / 16};
}

const ByteRun Time{bytesOf("2026-11-03T14:02:17Z|")};
const ByteRun LineEnd{bytesOf("\n")};

INSTANTIATE_TEST_SUITE_P(
    Exports, HostileSatnogsExport,
    testing::Values(
        // About 100 MB of ordinary lines: read a block at a time, never whole.
        SatnogsCase{"LinesOf100MB",
                    {{bytesOf(ObcLine), 100 * MiB / ObcLine.size()}},
                    false,
                    100 * MiB / ObcLine.size(),
                    0,
                    MemoryBound::Flat},
        SatnogsCase{"LinesOf20MBWithLog",
                    {{bytesOf(ObcLine), 20 * MiB / ObcLine.size()}},
                    true,
                    20 * MiB / ObcLine.size(),
                    0,
                    MemoryBound::Flat},
        // One line of 64 MB: its frame of 32 MB, and with the log its hex line once more.
        SatnogsCase{"OneLineOf64MB",
                    {Time, hexRun(64 * MiB), LineEnd},
                    false,
                    1,
                    0,
                    MemoryBound::HalfInput},
        SatnogsCase{"OneLineOf64MBWithLog",
                    {Time, hexRun(64 * MiB), LineEnd},
                    true,
                    1,
                    0,
                    MemoryBound::InputAndHalf},
        SatnogsCase{"OddLineOf64MBThenGoodLine",
                    {Time, hexRun(64 * MiB), {bytesOf("A\n")}, {bytesOf(ObcLine)}},
                    true,
                    1,
                    1,
                    MemoryBound::HalfInput},
        // Lines that are bad early cost nothing, however long they run on.
        SatnogsCase{"NonHexEarlyIn64MBLine",
                    {Time, {bytesOf("AB!")}, hexRun(64 * MiB), LineEnd, {bytesOf(ObcLine)}},
                    true,
                    1,
                    1,
                    MemoryBound::Flat},
        SatnogsCase{"NoBarIn64MBLine",
                    {{bytesOf("2026-11-03 14:02:17 ")}, hexRun(64 * MiB), LineEnd},
                    true,
                    0,
                    1,
                    MemoryBound::Flat},
        SatnogsCase{"OnlyLineEnds", {{bytesOf("\r\n"), 16 * MiB}}, true, 0, 0, MemoryBound::Flat},
        // A KISS recording read as an export by mistake: named line by line, nothing decoded.
        SatnogsCase{"KissRecordingGivenAsExport",
                    {{kissFrame(obcAx25Frame(1)), 64 * KiB}},
                    true,
                    0,
                    1,
                    MemoryBound::Flat}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
