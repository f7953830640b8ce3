/*
 * Implements writeAll, which calls write again and again until the whole view is out.
 */
#include "system/unique_fd.h"

#include <cerrno>

namespace takahe::system {

bool writeAll(int fd, std::string_view content) noexcept {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // After a short write the part already written is dropped and the rest is written next.
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace takahe::system
