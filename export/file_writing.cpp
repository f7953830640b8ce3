// A replacement is written beside its target, synced and closed before the rename, so a reader
// sees the old file or the whole new one; an appended file keeps whole writes only and is
// synced before it is closed.
#include "export/file_writing.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace takahe::exporting {
namespace {

std::error_code lastError() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

mode_t userFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

OutputFile::~OutputFile() {
    m_fd.reset();
    discardReplacement();
}

std::error_code OutputFile::openReplacing(const std::filesystem::path& path) {
    m_path = path;
    std::string temporary = path.string() + ".XXXXXX";
    m_fd.reset(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!m_fd.isOpen()) return lastError();
    m_temporaryPath = std::move(temporary);
    // mkstemp makes the file private to its owner.
    if (::fchmod(m_fd.get(), userFileMode()) != 0) return lastError();
    m_sizeWhenOpened = 0;
    return {};
}

std::error_code OutputFile::openAppending(const std::filesystem::path& path) {
    m_path = path;
    m_fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!m_fd.isOpen()) return lastError();
    struct stat status {};
    if (::fstat(m_fd.get(), &status) != 0) return lastError();
    m_sizeWhenOpened = static_cast<std::uintmax_t>(status.st_size);
    return {};
}

std::error_code OutputFile::write(std::string_view bytes) {
    if (!m_fd.isOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
    // Where an appended file ended: a disk that fills midway must not leave half a row there
    // for the next run to continue.
    const off_t end = m_temporaryPath.empty() ? ::lseek(m_fd.get(), 0, SEEK_END) : -1;
    if (system::writeAll(m_fd.get(), bytes)) return {};
    const std::error_code error = lastError();
    if (end >= 0) {
        // The write's failure is what gets reported, whether or not the cut succeeds.
        [[maybe_unused]] const int cut = ::ftruncate(m_fd.get(), end);
    }
    return error;
}

std::error_code OutputFile::syncData() {
    if (!m_fd.isOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
    if (::fdatasync(m_fd.get()) != 0) return lastError();
    return {};
}

std::error_code OutputFile::commit() {
    if (!m_fd.isOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
    if (::fsync(m_fd.get()) != 0) return lastError();
    if (::close(m_fd.release()) != 0) return lastError();
    if (m_temporaryPath.empty()) return {};
    if (::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) return lastError();
    m_temporaryPath.clear();
    return {};
}

void OutputFile::discardReplacement() noexcept {
    if (m_temporaryPath.empty()) return;
    ::unlink(m_temporaryPath.c_str());
    m_temporaryPath.clear();
}

WriteResult writeFileAtomically(const std::filesystem::path& path, std::string_view content) {
    OutputFile file;
    std::error_code error = file.openReplacing(path);
    if (!error) error = file.write(content);
    if (!error) error = file.commit();
    if (error) return {false, pathError(path, error)};
    return {true, {}};
}

std::string pathError(const std::filesystem::path& path, std::error_code error) {
    return path.string() + ": " + error.message();
}

} // namespace takahe::exporting
