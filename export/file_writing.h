// Writing files so that nothing half-written is ever left where a reader looks: a file that
// replaces or extends its path, whole writes only.
#pragma once

#include "system/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace takahe::exporting {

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

    system::UniqueFd m_fd;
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
