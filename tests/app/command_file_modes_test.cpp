// The files and folders the headless commands create take the user's umask, like anything
// else the user writes: 022 gives 0644 files, 077 private ones.
#include "support/child_process.h"
#include "support/files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace takahe::test {
namespace {

namespace fs = std::filesystem;

// One umask, with the permission bits expected on the files and on the folder that a command
// creates under it.
struct ModeCase {
    std::string_view name;
    // Lets GoogleTest print a case by its name instead of as raw bytes.
    friend void PrintTo(const ModeCase& testCase, std::ostream* os) { *os << testCase.name; }
    mode_t umask;
    int expectedFileMode;
    int expectedFolderMode;
};

class CommandFileModes : public testing::TestWithParam<ModeCase> {
protected:
    TemporaryFolder scratch;
};

TEST_P(CommandFileModes, DecodeOutFolderAndFiles) {
    const fs::path outDir = scratch / "out";
    ProgramRun run;
    {
        // The mask is scoped to this block, so the child is started while it is in force.
        const UmaskWhileAlive mask(GetParam().umask);
        run = runProgram(TAKAHE_DECODE_EXE,
                         {"--out", outDir.string(),
                          (fs::path(TAKAHE_DECODE_DATA_DIR) / "layouts" / "layouts.kss").string()},
                         scratch.path());
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Permissions are 0777 or 0666 less the umask: under 022 a folder gets 0777 & ~022 = 0755 and
    // a file 0666 & ~022 = 0644; under 077 they get 0700 and 0600.
    EXPECT_EQ(permissionBits(outDir), GetParam().expectedFolderMode);
    // Decoding the layouts recording writes one CSV for each of these four frame types.
    for (const std::string_view name : {"obc.csv", "adb.csv", "comms.csv", "eps.csv"})
        EXPECT_EQ(permissionBits(outDir / name), GetParam().expectedFileMode) << name;
}

TEST_P(CommandFileModes, SamplePassFile) {
    const fs::path pass = scratch / "pass.kss";
    ProgramRun run;
    {
        const UmaskWhileAlive mask(GetParam().umask);
        // Four frames are enough to make the pass file exist.
        run = runProgram(TAKAHE_MAKE_SAMPLE_EXE, {"--out", pass.string(), "--frames", "4"},
                         scratch.path());
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(permissionBits(pass), GetParam().expectedFileMode);
}

// Each case's name becomes the suffix of its test's name, for example Private077.
INSTANTIATE_TEST_SUITE_P(Umasks, CommandFileModes,
                         testing::Values(ModeCase{"Usual022", 022, 0644, 0755},
                                         ModeCase{"Private077", 077, 0600, 0700}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
