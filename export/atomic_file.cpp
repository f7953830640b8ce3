// Temporary file beside the target, flushed and closed before the rename replaces the target.
#include "export/atomic_file.h"

#include "export/write_all.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace takahe::exporting {
namespace {

WriteResult failure(const std::filesystem::path& path, int errorNumber) {
    return {false, path.string() + ": " + std::strerror(errorNumber)};
}

} // namespace

WriteResult writeFileAtomically(const std::filesystem::path& path, std::string_view content) {
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return failure(path, errno);

    // mkstemp creates the file readable by the owner alone; an export should look like any
    // other file the user writes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    const bool isWritten = writeAll(fd, content) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool isClosed = ::close(fd) == 0;
    const int closeErrno = errno;
    if (!isWritten || !isClosed) {
        ::unlink(temporary.c_str());
        return failure(path, isWritten ? closeErrno : writeErrno);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameErrno = errno;
        ::unlink(temporary.c_str());
        return failure(path, renameErrno);
    }
    return {true, {}};
}

} // namespace takahe::exporting
