// takahe7-decode --satnogs end to end: exports built by hand with expected outputs made
// independently (tests/data/decode/satnogs), and generated passes whose export must decode
// byte for byte as their KISS recording does.
#include "support/child_process.h"
#include "support/files.h"
#include "tools/sample_pass.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

// Hand-built exports, a KISS file holding the same frames, and the expected outputs that both must
// reproduce.
const std::filesystem::path SatnogsDir = std::filesystem::path(TAKAHE_DECODE_DATA_DIR) / "satnogs";
// Each name is compared on its own, so the order of this list does not matter.
constexpr std::array<std::string_view, 4> CsvNames{"obc.csv", "adb.csv", "comms.csv", "eps.csv"};

// The messages on skipped lines, in the order given: "<file name>:<line>: <reason>".
std::vector<std::string> expectedSkippedMessages(const std::filesystem::path& folder) {
    // Lines in skipped.txt name files relative to the folder, so each gets the program prefix and
    // the folder path added. For example, "frames-a.csv:4: reason" becomes "takahe7-decode:
    // <folder>/frames-a.csv:4: reason".
    std::vector<std::string> messages;
    std::istringstream lines(readWholeFile(folder / "expected" / "skipped.txt"));
    for (std::string line; std::getline(lines, line);)
        messages.push_back("takahe7-decode: " + (folder / line).string());
    return messages;
}

// Keeps only lines that start with the program prefix, which drops summary lines such as "Files
// read". Any other prefixed message, like an unreadable file, would be kept too.
std::vector<std::string> skippedMessagesIn(const std::string& err) {
    std::vector<std::string> messages;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("takahe7-decode: ")) messages.push_back(line);
    return messages;
}

// inputs are file names relative to SatnogsDir and are appended after --out and --log.
struct SatnogsFixtureCase {
    std::string_view name;
    std::vector<std::string> arguments; // before the files
    std::vector<std::string_view> inputs;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const SatnogsFixtureCase& c, std::ostream* os) {
    *os << c.name;
}

class SatnogsFixture : public testing::TestWithParam<SatnogsFixtureCase> {};

TEST_P(SatnogsFixture, WritesExpectedCsvFilesAndLog) {
    const SatnogsFixtureCase& c = GetParam();
    const TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "out";
    // The case's own arguments come first, then --out, --log and the inputs. The log goes to
    // standard output, where it is compared with log.txt.
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--out", outDir.string(), "--log"});
    for (const std::string_view input : c.inputs)
        arguments.push_back((SatnogsDir / input).string());

    const ProgramRun run = runProgram(TAKAHE_DECODE_EXE, arguments, scratch.path());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, readWholeFile(SatnogsDir / "expected" / "log.txt"));
    for (const std::string_view name : CsvNames)
        EXPECT_EQ(readWholeFile(outDir / name), readWholeFile(SatnogsDir / "expected" / name))
            << name;
}

// Both cases share the same expected files, so the two exports and the KISS file must decode to
// identical CSVs and an identical log.
INSTANTIATE_TEST_SUITE_P(Decode, SatnogsFixture,
                         testing::Values(
                             // Given out of order, read in the order of their paths.
                             SatnogsFixtureCase{
                                 "Exports", {"--satnogs"}, {"frames-b.csv", "frames-a.csv"}},
                             // The same frames, dated by timestamp frames of the same times.
                             SatnogsFixtureCase{"SameFramesFromKissFile", {}, {"same-frames.kss"}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Without --out or --log only standard error matters. Each skipped line must be named in order,
// and seven of them counted.
TEST(SatnogsDecode, NamesEverySkippedLineAndCountsThemInTheSummary) {
    const TemporaryFolder scratch;
    const ProgramRun run = runProgram(TAKAHE_DECODE_EXE,
                                      {"--satnogs", (SatnogsDir / "frames-b.csv").string(),
                                       (SatnogsDir / "frames-a.csv").string()},
                                      scratch.path());

    EXPECT_EQ(run.exitCode, 0) << "skipped lines alone do not fail the run\n" << run.err;
    EXPECT_EQ(skippedMessagesIn(run.err), expectedSkippedMessages(SatnogsDir));
    EXPECT_NE(run.err.find("Files read: 2 of 2\n"), std::string::npos) << run.err;
    // ends_with requires "Lines skipped" to be the last line of standard error, after every other
    // summary line.
    EXPECT_TRUE(run.err.ends_with("\nLines skipped: 7\n")) << run.err;
}

// The missing file comes first. The run must still go on to read frames-b.csv, yet end with status
// 1.
TEST(SatnogsDecode, UnreadableExportFailsTheRunAndTheOthersAreDecoded) {
    const TemporaryFolder scratch;
    const std::filesystem::path missing = scratch.path() / "gone.csv";
    const ProgramRun run =
        runProgram(TAKAHE_DECODE_EXE,
                   {"--satnogs", "--log", missing.string(), (SatnogsDir / "frames-b.csv").string()},
                   scratch.path());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("takahe7-decode: " + missing.string() + ": No such file or directory\n"),
              std::string::npos)
        << run.err;
    // The failed file still counts toward the total ("1 of 2"), and the frames of the readable
    // export still reach the log.
    EXPECT_NE(run.err.find("Files read: 1 of 2\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("2026-11-03 15:00:03.000 UTC | "), std::string::npos);
}

// Parameterised over the line shape that makeSatnogsExport uses for the export.
class GeneratedPass : public testing::TestWithParam<tools::ExportLineShapes> {};

// The same pass as a KISS recording and as an export: every output the same, byte for byte.
TEST_P(GeneratedPass, ExportDecodesAsTheKissRecording) {
    const TemporaryFolder scratch;
    const tools::SamplePassSettings settings{.frameCount = 600, .seed = 3};
    const std::filesystem::path kissPath = scratch.path() / "pass.kss";
    const std::filesystem::path exportPath = scratch.path() / "pass.csv";
    {
        // The inner scope destroys both ofstreams, flushing and closing the files before either
        // program run reads them.
        const std::vector<std::uint8_t> kiss = tools::makeSamplePass(settings);
        std::ofstream(kissPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(kiss.data()),
                   static_cast<std::streamsize>(kiss.size()));
        std::ofstream(exportPath, std::ios::binary)
            << tools::makeSatnogsExport(settings, GetParam());
    }

    const ProgramRun fromKiss = runProgram(
        TAKAHE_DECODE_EXE,
        {"--out", (scratch.path() / "kiss").string(), "--log", kissPath.string()}, scratch.path());
    const ProgramRun fromExport = runProgram(
        TAKAHE_DECODE_EXE,
        {"--satnogs", "--out", (scratch.path() / "satnogs").string(), "--log", exportPath.string()},
        scratch.path());

    ASSERT_EQ(fromKiss.exitCode, 0) << fromKiss.err;
    ASSERT_EQ(fromExport.exitCode, 0) << fromExport.err;
    EXPECT_NE(fromKiss.err.find("Frames decoded: 600 "), std::string::npos) << fromKiss.err;
    // The export run must print everything the KISS run prints, plus one more line, "Lines
    // skipped: 0".
    EXPECT_EQ(fromExport.err, fromKiss.err + "Lines skipped: 0\n");
    // Sizes are compared first so that a mismatch reports two lengths. EXPECT_TRUE then avoids
    // printing two whole logs.
    EXPECT_EQ(fromExport.out.size(), fromKiss.out.size());
    EXPECT_TRUE(fromExport.out == fromKiss.out) << "the logs differ";
    for (const std::string_view name : CsvNames)
        EXPECT_EQ(readWholeFile(scratch.path() / "satnogs" / name),
                  readWholeFile(scratch.path() / "kiss" / name))
            << name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, GeneratedPass,
                         testing::Values(tools::ExportLineShapes::Plain,
                                         tools::ExportLineShapes::Varied),
                         [](const auto& paramInfo) {
                             // Maps each shape to a test name; any value other than Plain is named
                             // Varied.
                             return paramInfo.param == tools::ExportLineShapes::Plain
                                        ? std::string("Plain")
                                        : std::string("Varied");
                         });

} // namespace
} // namespace takahe::test
