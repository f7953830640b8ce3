// Whole-or-nothing file writes: the old file survives every failure, no temporary is left.
#include "export/file_writing.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using takahe::exporting::writeFileAtomically;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writePlain(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class AtomicFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "takahe-atomic-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }

    fs::path folder;
};

TEST_F(AtomicFile, CreatesFileWithExactBytes) {
    const std::string content = "time;Status;\r\n2022-01-21;1;\r\n\xB0";

    const auto result = writeFileAtomically(folder / "obc.csv", content);

    EXPECT_TRUE(result.isWritten) << result.error;
    EXPECT_EQ(contentOf(folder / "obc.csv"), content);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"obc.csv"});
}

TEST_F(AtomicFile, ReplacesExistingFileWhole) {
    writePlain(folder / "obc.csv", std::string(5000, 'x'));

    const auto result = writeFileAtomically(folder / "obc.csv", "new\r\n");

    EXPECT_TRUE(result.isWritten) << result.error;
    EXPECT_EQ(contentOf(folder / "obc.csv"), "new\r\n");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"obc.csv"});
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
    writePlain(folder / "obc.csv", "old\r\n");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);

    takahe::exporting::WriteResult result;
    {
        const UnprivilegedWhileAlive unprivileged;
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) {
            GTEST_SKIP() << "the folder stays writable";
        }
        result = writeFileAtomically(folder / "obc.csv", "new\r\n");
    }

    EXPECT_FALSE(result.isWritten);
    EXPECT_TRUE(result.error.starts_with((folder / "obc.csv").string() + ": ")) << result.error;
    EXPECT_EQ(contentOf(folder / "obc.csv"), "old\r\n");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"obc.csv"});
}

TEST_F(AtomicFile, FolderInThePlaceOfTheFileStaysAndNoTemporaryIsLeft) {
    fs::create_directory(folder / "obc.csv");
    writePlain(folder / "obc.csv" / "inside", "kept");

    const auto result = writeFileAtomically(folder / "obc.csv", "new\r\n");

    EXPECT_FALSE(result.isWritten);
    EXPECT_TRUE(result.error.starts_with((folder / "obc.csv").string() + ": ")) << result.error;
    EXPECT_EQ(contentOf(folder / "obc.csv" / "inside"), "kept");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"obc.csv"});
}

TEST_F(AtomicFile, MissingFolderIsReported) {
    const auto result = writeFileAtomically(folder / "missing" / "obc.csv", "new\r\n");

    EXPECT_FALSE(result.isWritten);
    EXPECT_TRUE(result.error.starts_with((folder / "missing" / "obc.csv").string() + ": "))
        << result.error;
    EXPECT_TRUE(namesIn(folder).empty());
}

} // namespace
