// Whole-or-nothing file writes: the old file survives every failure, no temporary is left, an
// appended file keeps whole writes only, and every file takes the user's umask.
#include "export/file_writing.h"
#include "support/files.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace takahe::test {
namespace {

namespace fs = std::filesystem;
using exporting::writeFileAtomically;

class AtomicFile : public testing::Test {
protected:
    TemporaryFolder scratch;
    const fs::path& folder = scratch.path();
};

TEST_F(AtomicFile, CreatesFileWithExactBytes) {
    const std::string content = "time;Status;\r\n2022-01-21;1;\r\n\xB0";

    const auto result = writeFileAtomically(folder / "obc.csv", content);

    EXPECT_TRUE(result.isWritten) << result.error;
    EXPECT_EQ(readWholeFile(folder / "obc.csv"), content);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"obc.csv"});
}

TEST_F(AtomicFile, ReplacesExistingFileWhole) {
    writeWholeFile(folder / "obc.csv", std::string(5000, 'x'));

    const auto result = writeFileAtomically(folder / "obc.csv", "new\r\n");

    EXPECT_TRUE(result.isWritten) << result.error;
    EXPECT_EQ(readWholeFile(folder / "obc.csv"), "new\r\n");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"obc.csv"});
}

// Root may write into any folder; the test then drops to an unprivileged effective user so
// the folder's permissions apply.
class UnprivilegedWhileAlive {
public:
    UnprivilegedWhileAlive() {
        if (::geteuid() == 0) m_isSwitched = ::seteuid(65534) == 0;
    }
    ~UnprivilegedWhileAlive() {
        // Every later test would run unprivileged: better to stop here.
        if (m_isSwitched && ::seteuid(0) != 0) std::abort();
    }
    UnprivilegedWhileAlive(const UnprivilegedWhileAlive&) = delete;
    UnprivilegedWhileAlive& operator=(const UnprivilegedWhileAlive&) = delete;

private:
    bool m_isSwitched = false;
};

TEST_F(AtomicFile, UnwritableFolderKeepsOldFileAndLeavesNoTemporary) {
    writeWholeFile(folder / "obc.csv", "old\r\n");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);

    exporting::WriteResult result;
    {
        const UnprivilegedWhileAlive unprivileged;
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) {
            GTEST_SKIP() << "the folder stays writable";
        }
        result = writeFileAtomically(folder / "obc.csv", "new\r\n");
    }

    EXPECT_FALSE(result.isWritten);
    EXPECT_TRUE(result.error.starts_with((folder / "obc.csv").string() + ": ")) << result.error;
    EXPECT_EQ(readWholeFile(folder / "obc.csv"), "old\r\n");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"obc.csv"});
}

TEST_F(AtomicFile, FolderInThePlaceOfTheFileStaysAndNoTemporaryIsLeft) {
    fs::create_directory(folder / "obc.csv");
    writeWholeFile(folder / "obc.csv" / "inside", "kept");

    const auto result = writeFileAtomically(folder / "obc.csv", "new\r\n");

    EXPECT_FALSE(result.isWritten);
    EXPECT_TRUE(result.error.starts_with((folder / "obc.csv").string() + ": ")) << result.error;
    EXPECT_EQ(readWholeFile(folder / "obc.csv" / "inside"), "kept");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"obc.csv"});
}

TEST_F(AtomicFile, MissingFolderIsReported) {
    const auto result = writeFileAtomically(folder / "missing" / "obc.csv", "new\r\n");

    EXPECT_FALSE(result.isWritten);
    EXPECT_TRUE(result.error.starts_with((folder / "missing" / "obc.csv").string() + ": "))
        << result.error;
    EXPECT_TRUE(folderEntries(folder).empty());
}

using AppendedFile = AtomicFile;

// An appended file that hits a full disk keeps only the writes that went out whole, so the next
// run does not continue half a row.
TEST_F(AppendedFile, FullDiskCutsTheFailedWriteOff) {
    const std::string earlier = "time;Status;\r\n2022-01-21;1;\r\n";
    writeWholeFile(folder / "obc.csv", earlier);
    exporting::OutputFile file;
    ASSERT_FALSE(file.openAppending(folder / "obc.csv"));

    std::error_code error;
    {
        const FileSizeLimit limit(64);
        error = file.write(std::string(100, 'r'));
    }
    EXPECT_EQ(error, std::make_error_code(std::errc::file_too_large)) << error.message();
    EXPECT_EQ(readWholeFile(folder / "obc.csv"), earlier);

    // The file goes on from the last whole write.
    EXPECT_FALSE(file.write("2022-01-21;2;\r\n"));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(readWholeFile(folder / "obc.csv"), earlier + "2022-01-21;2;\r\n");
}

struct ModeCase {
    std::string_view name;
    friend void PrintTo(const ModeCase& testCase, std::ostream* os) { *os << testCase.name; }
    mode_t umask;
    int expectedMode;
};

// A file the program writes is readable as the user's umask allows, like any file the user
// writes: neither private whatever the umask, nor of a fixed mode.
class OutputFileMode : public testing::TestWithParam<ModeCase> {
protected:
    TemporaryFolder scratch;
    const fs::path& folder = scratch.path();
};

TEST_P(OutputFileMode, ReplacementFollowsTheUmask) {
    {
        const UmaskWhileAlive mask(GetParam().umask);
        ASSERT_TRUE(writeFileAtomically(folder / "pass.csv", "new\r\n").isWritten);
    }
    EXPECT_EQ(permissionBits(folder / "pass.csv"), GetParam().expectedMode);
}

TEST_P(OutputFileMode, NewAppendedFileFollowsTheUmask) {
    {
        const UmaskWhileAlive mask(GetParam().umask);
        exporting::OutputFile file;
        ASSERT_FALSE(file.openAppending(folder / "obc.csv"));
        ASSERT_FALSE(file.write("time;\r\n"));
        ASSERT_FALSE(file.commit());
    }
    EXPECT_EQ(permissionBits(folder / "obc.csv"), GetParam().expectedMode);
}

INSTANTIATE_TEST_SUITE_P(Umasks, OutputFileMode,
                         testing::Values(ModeCase{"Usual022", 022, 0644},
                                         ModeCase{"Private077", 077, 0600}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
