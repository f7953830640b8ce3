// One owner per POSIX file descriptor, and a write that finishes what it starts.
#pragma once

#include <string_view>
#include <unistd.h>
#include <utility>

namespace takahe::system {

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
    // still to be written is closed through a path that does look (OutputFile::commit).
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

} // namespace takahe::system
