// Writing files so that nothing half-written is ever left where a reader looks: one descriptor
// owner, a write that finishes what it starts, and a file that replaces or extends its path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace takahe::exporting {

// Owns one POSIX file descriptor and closes it when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] int get() const noexcept { return m_fd; }
    [[nodiscard]] bool isOpen() const noexcept { return m_fd >= 0; }
    // Hands the descriptor over; the caller closes it and sees close()'s result.
    [[nodiscard]] int release() noexcept { return std::exchange(m_fd, -1); }

    // The result of close() is not looked at: on Linux the descriptor is gone either way. Data
    // still to be written is closed through OutputFile::commit, which does look.
    void reset(int fd = -1) noexcept {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Writes until everything is out, as short writes and signals allow; false on the first failed
// write, errno then says why.
[[nodiscard]] bool writeAll(int fd, std::string_view content) noexcept;

// A file the program writes, opened either to replace or to extend the file at its path. Files
// are created readable as the user's umask allows, like any other file the user writes.
class OutputFile {
public:
    OutputFile() = default;
    // A replacement never committed leaves nothing behind.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes go to a temporary file beside path; commit() puts it in place of any file there.
    [[nodiscard]] std::error_code openReplacing(const std::filesystem::path& path);
    // Writes go to the end of the file at path, which is created when missing.
    [[nodiscard]] std::error_code openAppending(const std::filesystem::path& path);

    // All of bytes or, for an appended file, none of them: a write that fails midway is cut
    // back off.
    [[nodiscard]] std::error_code write(std::string_view bytes);
    // Waits until what was written is on the disk (fdatasync), the file staying open.
    [[nodiscard]] std::error_code syncData();
    // Syncs and closes; a replacement then takes the place of whatever stood at its path.
    [[nodiscard]] std::error_code commit();

    [[nodiscard]] bool isOpen() const noexcept { return m_fd.isOpen(); }
    // The file's size when it was opened: 0 for a replacement or a new file.
    [[nodiscard]] std::uintmax_t sizeWhenOpened() const noexcept { return m_sizeWhenOpened; }

private:
    void discardReplacement() noexcept;

    UniqueFd m_fd;
    std::filesystem::path m_path;
    std::string m_temporaryPath; // empty when appending or once committed
    std::uintmax_t m_sizeWhenOpened = 0;
};

struct WriteResult {
    bool isWritten = false;
    std::string error; // "<path>: <reason>" when not written
};

// An existing file at path is replaced only by a complete new one; on any failure it stays as
// it was and no temporary file is left behind.
[[nodiscard]] WriteResult writeFileAtomically(const std::filesystem::path& path,
                                              std::string_view content);

// "<path>: <reason>", the form every file failure is reported in.
[[nodiscard]] std::string pathError(const std::filesystem::path& path, std::error_code error);

} // namespace takahe::exporting
