// Whole-or-nothing file writes: the old file survives every failure, no temporary is left.
#include "export/file_writing.h"
#include "support/files.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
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

} // namespace
} // namespace takahe::test
