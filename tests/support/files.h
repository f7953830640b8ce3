// A fresh folder per test and reading back what a program wrote there: whole files, their
// modes, CR LF lines, CSV fields and rows.
#pragma once

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace takahe::test {

// A fresh folder, removed with everything in it at the end of the test, even where the test
// took its write permission away.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

// Sets the process's file creation mask for the life of the object, then restores the old one.
// Children started meanwhile inherit it.
class UmaskWhileAlive {
public:
    explicit UmaskWhileAlive(mode_t mask) : m_saved(::umask(mask)) {}
    ~UmaskWhileAlive() { ::umask(m_saved); }
    UmaskWhileAlive(const UmaskWhileAlive&) = delete;
    UmaskWhileAlive& operator=(const UmaskWhileAlive&) = delete;

private:
    mode_t m_saved;
};

// Makes the disk look full for this process: writes past sizeBytes fail with EFBIG, for root
// as for anyone, and without mounting anything.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t sizeBytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        rlimit limit = m_saved;
        limit.rlim_cur = sizeBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

// The permission bits of the file at path (0644 and the like), or -1 when it is missing.
[[nodiscard]] int permissionBits(const std::filesystem::path& path);

// The bytes of the file, or "" when it cannot be read.
[[nodiscard]] std::string readWholeFile(const std::filesystem::path& path);
void writeWholeFile(const std::filesystem::path& path, std::string_view content);

// The names in folder, sorted; none when it cannot be read.
[[nodiscard]] std::vector<std::string> folderEntries(const std::filesystem::path& folder);

// The lines of a text whose every line ends in CR LF; a rest without CR LF is its own line.
[[nodiscard]] std::vector<std::string> crlfLines(std::string_view text);
// How many CR LF the text holds.
[[nodiscard]] std::size_t crLfLineCount(std::string_view text);
// The fields of one CSV line, each of which ends in ";"; a rest without ";" is its own field.
[[nodiscard]] std::vector<std::string> csvFields(std::string_view line);
// The rows of a CSV file after its header line, each with its CR LF.
[[nodiscard]] std::vector<std::string> csvRows(const std::string& text);
// Whether text is "yyyy-MM-dd HH:mm:ss.zzz", the stamp of a frame received live.
[[nodiscard]] bool isUtcNowText(std::string_view text);

} // namespace takahe::test
