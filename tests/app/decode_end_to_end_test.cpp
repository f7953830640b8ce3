// takahe7-decode as a script runs it: fixtures built by hand from the frame layouts, outputs
// compared byte for byte with expected files made independently (tests/data/decode).
#include "support/child_process.h"
#include "support/files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

// Root of every fixture; each case names only a subfolder under it ("layouts" or "carry") that
// holds its KISS inputs and an expected/ folder.
const std::filesystem::path DataDir = TAKAHE_DECODE_DATA_DIR;
// The four outputs every decode is checked for; the directory listing test expects exactly these
// names, so a decode writes all four even when a frame type gets only a header.
constexpr std::array<std::string_view, 4> CsvNames{"obc.csv", "adb.csv", "comms.csv", "eps.csv"};

// One end-to-end run. Cases that share a folder also share its expected log and CSV files, so they
// must produce the same bytes.
struct DecodeCase {
    std::string_view name;
    std::string_view folder;              // under tests/data/decode, holds expected/
    std::vector<std::string_view> inputs; // in argument order; "" stands for a missing file
    // 0 for the runs that decode every file, 1 for the run with a missing input.
    int expectedExitCode;
};

// Carries the DecodeCase parameter; no shared setup is needed beyond what each test builds.
class DecodeFixture : public testing::TestWithParam<DecodeCase> {};

// Runs the decoder with --out, --log and the case's inputs in their given order, then checks the
// exit code, that standard output equals expected/log.txt (so --log writes to standard output),
// each CSV byte for byte, and, for a missing input, the message on standard error.
TEST_P(DecodeFixture, WritesExpectedCsvFilesAndLog) {
    const DecodeCase& decodeCase = GetParam();
    const TemporaryFolder scratch;
    const std::filesystem::path caseDir = DataDir / decodeCase.folder;
    // A folder that does not exist yet, two levels deep.
    const std::filesystem::path outDir = scratch.path() / "new" / "out";
    // Lies in a fresh scratch folder, so it never exists; its full text is also part of the error
    // message expected below.
    const std::filesystem::path missing = scratch.path() / "no-such-pass.kss";

    // Options come before the inputs here; input order is kept because the carry cases check that
    // the decoder sorts the files rather than taking them as given.
    std::vector<std::string> arguments{"--out", outDir.string(), "--log"};
    for (const std::string_view input : decodeCase.inputs)
        arguments.push_back(input.empty() ? missing.string() : (caseDir / input).string());
    const ProgramRun run = runProgram(TAKAHE_DECODE_EXE, arguments, scratch.path());

    // Standard error is streamed on failure so a wrong exit code shows the decoder's own message.
    EXPECT_EQ(run.exitCode, decodeCase.expectedExitCode) << run.err;
    // MissingFileAmongOthers uses the carry folder too, so the missing file must leave the log
    // identical to the two-file run.
    EXPECT_EQ(run.out, readWholeFile(caseDir / "expected" / "log.txt"));
    // The file name is streamed so a mismatch says which of the four outputs differs.
    for (const std::string_view name : CsvNames)
        EXPECT_EQ(readWholeFile(outDir / name), readWholeFile(caseDir / "expected" / name)) << name;
    // Compares each string_view with "" to tell whether the case holds the missing-file marker.
    const bool isFileMissing = std::find(decodeCase.inputs.begin(), decodeCase.inputs.end(), "") !=
                               decodeCase.inputs.end();
    if (isFileMissing) {
        // The message is the missing path followed by ": No such file or directory", searched for
        // anywhere in standard error.
        EXPECT_NE(run.err.find(missing.string() + ": No such file or directory"), std::string::npos)
            << run.err;
    }
}

// Each test is named after its case's name field, so the three runs show up as EveryLayout,
// TimestampsCarryAcrossSortedFiles and MissingFileAmongOthers.
INSTANTIATE_TEST_SUITE_P(
    Decode, DecodeFixture,
    testing::Values(
        // Every channel of every layout; short, unknown-type and non-zero-command frames; a
        // short frame after a long one; escaped bytes; timestamps past year 9999.
        DecodeCase{"EveryLayout", "layouts", {"layouts.kss"}, 0},
        // pass-10 sorts before pass-9 as a plain string; pass-9 opens with a frame dated by
        // pass-10's last stamp; text stamps keep bytes >= 0x80. ADB and COMMS get headers only.
        DecodeCase{"TimestampsCarryAcrossSortedFiles", "carry", {"pass-9.kss", "pass-10.kss"}, 0},
        // A missing file is reported and fails the run; the others are decoded all the same.
        DecodeCase{"MissingFileAmongOthers", "carry", {"pass-9.kss", "", "pass-10.kss"}, 1}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Typed from another working folder: "../z/pass-9.kss" comes first as typed and as a plain
// string, but its full path sorts after that of "pass-10.kss". The rows and the timestamps
// carried from file to file must follow the full paths, as in the case with full paths above.
TEST(DecodeOrder, RelativePathsFollowTheirFullPaths) {
    // The two carry fixtures are copied into sibling folders m and z so that one of them can be
    // reached only through "..".
    const TemporaryFolder scratch;
    const std::filesystem::path caseDir = DataDir / "carry";
    std::filesystem::create_directories(scratch / "m");
    std::filesystem::create_directories(scratch / "z");
    // With m as the working folder the full paths are scratch/m/pass-10.kss and
    // scratch/z/pass-9.kss; "m" sorts before "z", so pass-10 comes first, the same order the carry
    // case gets, and the same expected files apply.
    std::filesystem::copy_file(caseDir / "pass-10.kss", scratch / "m" / "pass-10.kss");
    std::filesystem::copy_file(caseDir / "pass-9.kss", scratch / "z" / "pass-9.kss");

    // The out folder is relative, so the CSVs land in scratch/m/out, where they are read back
    // below.
    const ProgramRun run =
        runProgram(TAKAHE_DECODE_EXE, {"--out", "out", "--log", "../z/pass-9.kss", "pass-10.kss"},
                   scratch.path(), {.workingFolder = scratch / "m"});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The log must match the one from the full-path run exactly.
    EXPECT_EQ(run.out, readWholeFile(caseDir / "expected" / "log.txt"));
    for (const std::string_view name : CsvNames) {
        EXPECT_EQ(readWholeFile(scratch / "m" / "out" / name),
                  readWholeFile(caseDir / "expected" / name))
            << name;
    }
}

// Puts an older obc.csv into the out folder, decodes one file, then checks that the folder holds
// only the four outputs and that obc.csv holds just the new content.
TEST(DecodeOutput, ReplacesExistingFilesAndLeavesNoTemporaryFile) {
    const TemporaryFolder scratch;
    const std::filesystem::path outDir = scratch.path() / "out";
    std::filesystem::create_directories(outDir);
    // The old text is longer than the new output, so any bytes left from it would show up after
    // the new rows.
    std::ofstream(outDir / "obc.csv") << "an older and much longer export than the new one\r\n"
                                         "with a second line\r\n";

    // No --log is given, so standard output must stay empty.
    const ProgramRun run = runProgram(
        TAKAHE_DECODE_EXE, {"--out", outDir.string(), (DataDir / "carry" / "pass-10.kss").string()},
        scratch.path());

    // ASSERT stops here, since a failed run would make the listing and content checks meaningless.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "") << "no log unless asked for";
    std::vector<std::string> names;
    // A leftover temporary file would appear as a fifth name in this listing.
    for (const auto& entry : std::filesystem::directory_iterator(outDir))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no set order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"adb.csv", "comms.csv", "eps.csv", "obc.csv"}));
    // pass-10's one OBC frame is the first row of the two-file case.
    const std::string carried = readWholeFile(DataDir / "carry" / "expected" / "obc.csv");
    // Ends after the second CRLF, that is after the header and one row; for "h\r\nr\r\nx" the
    // first CRLF is at 1, the search resumes at 3 and finds 4, and the result 6 keeps
    // "h\r\nr\r\n".
    const std::size_t firstRowEnd = carried.find("\r\n", carried.find("\r\n") + 2) + 2;
    // Equal content also shows the old, longer file was truncated rather than overwritten in
    // place.
    EXPECT_EQ(readWholeFile(outDir / "obc.csv"), carried.substr(0, firstRowEnd));
}

// Names an out folder beneath a regular file, which cannot be created; the run must fail with exit
// code 1 and write no log despite --log.
TEST(DecodeOutput, OutFolderThatCannotBeCreatedFailsBeforeDecoding) {
    const TemporaryFolder scratch;
    const std::filesystem::path blocker = scratch.path() / "a-file";
    // A regular file where a folder would have to be.
    std::ofstream(blocker) << "x";

    const ProgramRun run = runProgram(TAKAHE_DECODE_EXE,
                                      {"--out", (blocker / "out").string(), "--log",
                                       (DataDir / "carry" / "pass-10.kss").string()},
                                      scratch.path());

    EXPECT_EQ(run.exitCode, 1);
    // Empty output shows the run stopped before decoding, since --log would otherwise have printed
    // lines.
    EXPECT_EQ(run.out, "");
    // Only the path and ": " are fixed; the reason that follows is not checked.
    EXPECT_NE(run.err.find((blocker / "out").string() + ": "), std::string::npos) << run.err;
}

// Without --log or --out the summary still goes to standard error; the layouts fixture gives 23
// data frames, 20 decoded (5 of each of the four types) and 3 not decoded (2 too short plus 1 of
// unknown type).
TEST(DecodeSummary, CountsFramesPerTypeAndThoseNotDecoded) {
    const TemporaryFolder scratch;
    const ProgramRun run = runProgram(
        TAKAHE_DECODE_EXE, {(DataDir / "layouts" / "layouts.kss").string()}, scratch.path());

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "Files read: 1 of 1\n"
                       "Data frames: 23\n"
                       "Frames decoded: 20 (OBC 5, ADB 5, COMMS 5, EPS 5)\n"
                       "Frames not decoded: 3 (too short 2, unknown type 1)\n");
}

// Expectations are prefixes of standard output and standard error, so a long help text is checked
// only as far as a case spells it out.
struct CommandLineCase {
    std::string_view name;
    std::vector<std::string> arguments;
    int expectedExitCode;
    std::string_view expectedOutStart;
    std::string_view expectedErrStart;
};

// Whole message for a bad --connect endpoint, including the hint line; the port cases below
// compare against all of it.
constexpr std::string_view ConnectUsageError =
    "takahe7-decode: --connect needs HOST:PORT, a port from 1 to 65535 (an IPv6 address in "
    "brackets: [::1]:8001)\nTry 'takahe7-decode --help'.\n";

// Whole message for --station mixed with anything but --config.
constexpr std::string_view StationUsageError =
    "takahe7-decode: --station does what conf.ini says; it takes no file and no option but "
    "--config\nTry 'takahe7-decode --help'.\n";

// Carries the CommandLineCase parameter.
class DecodeCommandLine : public testing::TestWithParam<CommandLineCase> {};

// Runs the decoder with the case's arguments in a fresh scratch folder and compares the exit code
// and the start of each stream.
TEST_P(DecodeCommandLine, AnswersAsDocumented) {
    const CommandLineCase& commandCase = GetParam();
    const TemporaryFolder scratch;
    const ProgramRun run = runProgram(TAKAHE_DECODE_EXE, commandCase.arguments, scratch.path());

    EXPECT_EQ(run.exitCode, commandCase.expectedExitCode);
    // An empty expected prefix makes substr(0, 0) empty, so the check always passes; output
    // shorter than the prefix comes back shorter and fails.
    EXPECT_EQ(run.out.substr(0, commandCase.expectedOutStart.size()), commandCase.expectedOutStart);
    EXPECT_EQ(run.err.substr(0, commandCase.expectedErrStart.size()), commandCase.expectedErrStart);
}

// Usage errors exit with 2 and print to standard error only; --help and --version exit with 0. A
// config file that cannot be read is a usage error (2), unlike a missing KISS file, which gives 1.
INSTANTIATE_TEST_SUITE_P(
    Decode, DecodeCommandLine,
    testing::Values(
        CommandLineCase{"Help",
                        {"--help"},
                        0,
                        "Usage: takahe7-decode [--out DIR] [--log] [--submit] [--archive[=FILE]]\n",
                        ""},
        CommandLineCase{"Version", {"--version"}, 0, "takahe7-decode 0.2\n", ""},
        CommandLineCase{"NoFile", {"--log"}, 2, "", "takahe7-decode: no KISS file given\n"},
        CommandLineCase{
            "UnknownOption", {"--csv", "a.kss"}, 2, "", "takahe7-decode: unknown option --csv\n"},
        CommandLineCase{"OutWithoutFolder",
                        {"a.kss", "--out"},
                        2,
                        "",
                        "takahe7-decode: --out needs a folder\n"},
        CommandLineCase{"ConnectWithFile",
                        {"--connect", "127.0.0.1:8001", "a.kss"},
                        2,
                        "",
                        "takahe7-decode: --connect decodes a live stream; it takes no KISS file\n"},
        CommandLineCase{"ConnectWithoutEndpoint",
                        {"--connect"},
                        2,
                        "",
                        "takahe7-decode: --connect needs HOST:PORT"},
        CommandLineCase{"ConnectIpv6WithoutBrackets",
                        {"--connect", "::1:8001"},
                        2,
                        "",
                        "takahe7-decode: --connect needs HOST:PORT"},
        CommandLineCase{"ConfigWithoutFile",
                        {"a.kss", "--config"},
                        2,
                        "",
                        "takahe7-decode: --config needs a file\n"},
        CommandLineCase{"MissingConfigIsAUsageError",
                        {"--config", "/nonexistent/station.ini", "a.kss"},
                        2,
                        "",
                        "takahe7-decode: could not read /nonexistent/station.ini: No such file or "
                        "directory\n"},
        CommandLineCase{"SatnogsWithoutFile",
                        {"--satnogs", "--log"},
                        2,
                        "",
                        "takahe7-decode: no SatNOGS export given\n"},
        CommandLineCase{"SatnogsWithConnect",
                        {"--satnogs", "--connect", "127.0.0.1:8001"},
                        2,
                        "",
                        "takahe7-decode: --satnogs reads SatNOGS exports; it does not go with "
                        "--connect\n"},
        CommandLineCase{
            "HelpNamesTheSatnogsExports",
            {"--help"},
            0,
            "Usage: takahe7-decode [--out DIR] [--log] [--submit] [--archive[=FILE]]\n"
            "                      [--record FILE.kss] [--audio-mode 9600|1200] [--channel N]\n"
            "                      [--start TIME] FILE...\n"
            "       takahe7-decode --connect HOST:PORT [--out DIR] [--log] [--submit]\n"
            "                      [--record FILE.kss] [--reconnect] [--archive[=FILE]]\n"
            "       takahe7-decode --audio-device[=NAME] [--out DIR] [--log] [--submit]\n"
            "                      [--record FILE.kss] [--archive[=FILE]] [--audio-mode "
            "9600|1200]\n"
            "                      [--channel N]\n"
            "       takahe7-decode --satnogs [--out DIR] [--log] [--submit] "
            "[--archive[=FILE]]\n"
            "                      FILE...\n"
            "       takahe7-decode --station [--config FILE]\n",
            ""},
        // Absurd ports are usage errors, never an exception that ends the program.
        CommandLineCase{"ConnectPortOfTwentyDigits",
                        {"--connect", "127.0.0.1:18446744073709551616"},
                        2,
                        "",
                        ConnectUsageError},
        CommandLineCase{
            "ConnectNegativePort", {"--connect", "127.0.0.1:-8001"}, 2, "", ConnectUsageError},
        CommandLineCase{
            "ConnectPortWithPlusSign", {"--connect", "127.0.0.1:+8001"}, 2, "", ConnectUsageError},
        CommandLineCase{"ConnectPortWithLeadingBlank",
                        {"--connect", "127.0.0.1: 8001"},
                        2,
                        "",
                        ConnectUsageError},
        CommandLineCase{
            "ConnectEqualsEmptyPort", {"--connect=127.0.0.1:"}, 2, "", ConnectUsageError},
        CommandLineCase{"ConnectEqualsEmptyHost", {"--connect=:8001"}, 2, "", ConnectUsageError},
        CommandLineCase{"ConnectEqualsNothing", {"--connect="}, 2, "", ConnectUsageError},
        CommandLineCase{
            "ConnectEqualsEmptyBrackets", {"--connect=[]:8001"}, 2, "", ConnectUsageError},
        CommandLineCase{"ReconnectWithoutConnect",
                        {"--reconnect", "a.kss"},
                        2,
                        "",
                        "takahe7-decode: --reconnect goes with --connect\n"},
        CommandLineCase{"RecordWithoutFile",
                        {"--connect", "127.0.0.1:8001", "--record"},
                        2,
                        "",
                        "takahe7-decode: --record needs a file\n"},
        CommandLineCase{
            "HelpNamesTheLiveMode",
            {"--help"},
            0,
            "Usage: takahe7-decode [--out DIR] [--log] [--submit] [--archive[=FILE]]\n"
            "                      [--record FILE.kss] [--audio-mode 9600|1200] [--channel N]\n"
            "                      [--start TIME] FILE...\n"
            "       takahe7-decode --connect HOST:PORT [--out DIR] [--log] [--submit]\n",
            ""},
        CommandLineCase{"ArchiveEqualsNothing",
                        {"--archive=", "a.kss"},
                        2,
                        "",
                        "takahe7-decode: --archive= needs a file\n"},
        CommandLineCase{"StationWithConnect",
                        {"--station", "--connect", "127.0.0.1:8001"},
                        2,
                        "",
                        StationUsageError},
        CommandLineCase{"StationWithFile", {"a.kss", "--station"}, 2, "", StationUsageError},
        CommandLineCase{"StationWithOut", {"--station", "--out", "csv"}, 2, "", StationUsageError},
        CommandLineCase{"StationWithLog", {"--station", "--log"}, 2, "", StationUsageError},
        CommandLineCase{"StationWithArchive", {"--archive", "--station"}, 2, "", StationUsageError},
        CommandLineCase{"StationWithSubmit", {"--station", "--submit"}, 2, "", StationUsageError}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The settings file named with --config is the one --help reports and the one a decode reads.
TEST(DecodeConfig, GivenFileIsReportedAndRead) {
    const TemporaryFolder scratch;
    // The space in the name checks that the path reaches the decoder and comes back as one piece.
    const std::filesystem::path config = scratch.path() / "station b.ini";
    writeWholeFile(config, "TCP_SERVER=localhost\n");

    // --help is combined with --config, and the help must report that file rather than the default
    // one.
    const ProgramRun help =
        runProgram(TAKAHE_DECODE_EXE, {"--help", "--config", config.string()}, scratch.path());
    EXPECT_EQ(help.exitCode, 0) << help.err;
    // The report is a line of its own, "Settings: " followed by the path.
    EXPECT_NE(help.out.find("\nSettings: " + config.string() + "\n"), std::string::npos)
        << help.out;

    // The decode must read the given file without complaint; its settings do not change the exit
    // code.
    const ProgramRun decode =
        runProgram(TAKAHE_DECODE_EXE,
                   {"--config", config.string(), (DataDir / "layouts" / "layouts.kss").string()},
                   scratch.path());
    EXPECT_EQ(decode.exitCode, 0) << decode.err;
    // "could not read" is the text a config that fails to load produces, as in
    // MissingConfigIsAUsageError.
    EXPECT_EQ(decode.err.find("could not read"), std::string::npos) << decode.err;
}

} // namespace
} // namespace takahe::test
