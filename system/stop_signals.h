// SIGINT and SIGTERM as a readable descriptor, so a poll loop can end cleanly on them.
#pragma once

#include "system/unique_fd.h"

#include <chrono>
#include <csignal>
#include <optional>
#include <string>

namespace takahe::system {

class StopSignals {
public:
    // Blocks SIGINT and SIGTERM for the calling thread and opens a signalfd for them. The
    // program must still be single-threaded: a thread started earlier would keep the default
    // action and could be killed by the signal instead.
    StopSignals();
    // Drops what is pending and restores the signal mask the program started with.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // -1 when the signalfd could not be opened; error() says why.
    [[nodiscard]] int fd() const noexcept { return m_fd.get(); }
    [[nodiscard]] const std::string& error() const noexcept { return m_error; }

    // The signal waiting to be read, if any ("SIGTERM"); does not block.
    [[nodiscard]] std::optional<std::string> takeSignalName();
    // Waits up to timeout for a signal and takes it; nullopt when none came.
    [[nodiscard]] std::optional<std::string> waitForSignal(std::chrono::milliseconds timeout);

private:
    sigset_t m_previousMask{};
    UniqueFd m_fd;
    std::string m_error;
};

} // namespace takahe::system
