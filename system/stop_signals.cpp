// A signalfd needs no handler at all, so no state is shared with an asynchronous context and
// the program keeps no global for the signals.
#include "system/stop_signals.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>

namespace takahe::system {
namespace {

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

StopSignals::StopSignals() {
    const sigset_t set = stopSignalSet();
    if (::sigprocmask(SIG_BLOCK, &set, &m_previousMask) != 0) {
        m_error = std::strerror(errno);
        return;
    }
    m_fd.reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!m_fd.isOpen()) m_error = std::strerror(errno);
}

StopSignals::~StopSignals() {
    // A second Ctrl-C while the first is being handled would otherwise be delivered when the
    // mask is restored and kill the program after it has finished cleanly.
    while (takeSignalName()) {
    }
    m_fd.reset();
    ::sigprocmask(SIG_SETMASK, &m_previousMask, nullptr);
}

std::optional<std::string> StopSignals::takeSignalName() {
    if (!m_fd.isOpen()) return std::nullopt;
    signalfd_siginfo info{};
    const ssize_t size = ::read(m_fd.get(), &info, sizeof info);
    if (size != static_cast<ssize_t>(sizeof info)) return std::nullopt;
    return info.ssi_signo == SIGINT ? std::string("SIGINT") : std::string("SIGTERM");
}

std::optional<std::string> StopSignals::waitForSignal(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return takeSignalName();
        pollfd watched{m_fd.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready > 0) {
            if (auto name = takeSignalName()) return name;
        }
    }
}

} // namespace takahe::system
