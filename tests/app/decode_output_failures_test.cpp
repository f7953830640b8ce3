// takahe7-decode when an output cannot be written: standard output on a full device, a CSV
// file that cannot take its place, a disk that fills while --out is written. Each ends with
// status 1 and names the output; no half-written file is left where a reader looks.
#include "support/child_process.h"
#include "support/files.h"
#include "tools/sample_pass.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

namespace fs = std::filesystem;

const fs::path DataDir = TAKAHE_DECODE_DATA_DIR;
const fs::path SamplePass = fs::path(TAKAHE_SAMPLES_DIR) / "pass-2026-11-03.kss";
const std::vector<std::string> CsvNames{"adb.csv", "comms.csv", "eps.csv", "obc.csv"};
constexpr std::string_view GoodOldFile = "an earlier, good export\r\n";

struct FullOutputCase {
    std::string_view name;
    friend void PrintTo(const FullOutputCase& testCase, std::ostream* os) { *os << testCase.name; }
    std::vector<std::string> arguments; // "{sample}" stands for the sample pass
};

class DecodeToFullDevice : public testing::TestWithParam<FullOutputCase> {};

// /dev/full takes the open and refuses every write with ENOSPC.
TEST_P(DecodeToFullDevice, FailsNamingStandardOutput) {
    ASSERT_TRUE(fs::exists("/dev/full"));
    const TemporaryFolder scratch;
    std::vector<std::string> words{TAKAHE_DECODE_EXE};
    for (const std::string& argument : GetParam().arguments)
        words.push_back(argument == "{sample}" ? SamplePass.string() : argument);
    ChildProcess decoder(words, "/dev/full", scratch / "stderr.bin");
    ASSERT_TRUE(decoder.isStarted());

    const ChildOutcome outcome = decoder.waitForEnd();
    EXPECT_EQ(outcome.signalNumber, 0);
    EXPECT_EQ(outcome.exitCode, 1) << decoder.err();
    EXPECT_NE(decoder.err().find("takahe7-decode: standard output: write failed\n"),
              std::string::npos)
        << decoder.err();
}

INSTANTIATE_TEST_SUITE_P(Decode, DecodeToFullDevice,
                         testing::Values(FullOutputCase{"Log", {"--log", "{sample}"}},
                                         FullOutputCase{"Help", {"--help"}},
                                         FullOutputCase{"Version", {"--version"}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The four files of an earlier run, in the folder the new run writes.
void writeGoodOldFiles(const fs::path& outDir) {
    fs::create_directories(outDir);
    for (const std::string& name : CsvNames) writeWholeFile(outDir / name, GoodOldFile);
}

struct DiskFullCase {
    std::string_view name;
    friend void PrintTo(const DiskFullCase& testCase, std::ostream* os) { *os << testCase.name; }
    std::size_t frames; // of a generated pass; 0 takes the shipped sample pass
};

class DecodeOntoFullDisk : public testing::TestWithParam<DiskFullCase> {};

// eps.csv grows past the limit first: while the rows are decoded when the pass is long, only
// when the files are completed when it is short. Either way all four old files stay.
TEST_P(DecodeOntoFullDisk, FailsNamingTheFileAndKeepsTheEarlierFiles) {
    const TemporaryFolder scratch;
    fs::path input = SamplePass;
    if (GetParam().frames > 0) {
        input = scratch / "long.kss";
        const std::vector<std::uint8_t> bytes =
            tools::makeSamplePass({.frameCount = GetParam().frames});
        writeWholeFile(input, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }
    const fs::path outDir = scratch / "out";
    writeGoodOldFiles(outDir);

    const ProgramRun run = runProgram(TAKAHE_DECODE_EXE, {"--out", outDir.string(), input.string()},
                                      scratch.path(), {.fileSizeLimitBytes = 16 * 1024});

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(
        run.err.find("takahe7-decode: " + (outDir / "eps.csv").string() + ": File too large\n"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(folderEntries(outDir), CsvNames) << "temporary files left behind";
    for (const std::string& name : CsvNames)
        EXPECT_EQ(readWholeFile(outDir / name), GoodOldFile) << name;
}

INSTANTIATE_TEST_SUITE_P(Decode, DecodeOntoFullDisk,
                         testing::Values(DiskFullCase{"WhenTheFilesAreCompleted", 0},
                                         DiskFullCase{"WhileTheRowsAreDecoded", 1200}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A folder stands where eps.csv belongs, so its complete temporary file cannot be renamed.
TEST(DecodeOutput, CsvFileThatCannotTakeItsPlaceIsNamedAndLeavesNoTemporary) {
    const TemporaryFolder scratch;
    const fs::path outDir = scratch / "out";
    fs::create_directories(outDir / "eps.csv");
    writeWholeFile(outDir / "eps.csv" / "kept", GoodOldFile);
    const fs::path caseDir = DataDir / "layouts";

    const ProgramRun run =
        runProgram(TAKAHE_DECODE_EXE,
                   {"--out", outDir.string(), (caseDir / "layouts.kss").string()}, scratch.path());

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("takahe7-decode: " + (outDir / "eps.csv").string() + ": "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(folderEntries(outDir), CsvNames) << "temporary files left behind";
    EXPECT_EQ(folderEntries(outDir / "eps.csv"), std::vector<std::string>{"kept"});
    EXPECT_EQ(readWholeFile(outDir / "eps.csv" / "kept"), GoodOldFile);
    // What did take its place is complete.
    for (const std::string_view name : {"adb.csv", "comms.csv", "obc.csv"})
        EXPECT_EQ(readWholeFile(outDir / name), readWholeFile(caseDir / "expected" / name)) << name;
}

} // namespace
} // namespace takahe::test
