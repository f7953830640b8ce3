// A built program run as a child for the hostile-input tests: its peak memory comes from wait4,
// and a child that does not end within a generous guard is killed and reported as hung.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace takahe::hostile::test {

// Far beyond any sane run, even on a loaded machine or under sanitizers: reaching it means
// the child hangs.
constexpr std::chrono::seconds HangGuard{120};

struct ChildOutcome {
    bool isHung = false; // killed by the guard
    int exitCode = -1;   // -1 when a signal ended it
    int signalNumber = 0;
    long peakRssKb = 0; // this child's own high-water mark of resident memory
};

// Started with fork and exec rather than posix_spawn: a vfork-style spawn hands the child the
// test process's lifetime peak as its starting high-water mark, fork only what the test holds
// right now. The tests therefore keep their own footprint small while a child runs.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> words, const std::filesystem::path& stdoutPath,
                 const std::filesystem::path& stderrPath)
        : m_words(std::move(words)) {
        std::vector<char*> argv;
        for (std::string& word : m_words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string outPath = stdoutPath.string();
        const std::string errPath = stderrPath.string();

        m_pid = ::fork();
        if (m_pid == 0) runChild(argv.data(), outPath.c_str(), errPath.c_str());
    }
    // A child that a failed test left running is killed, so no child outlives its test.
    ~ChildProcess() {
        if (m_pid > 0 && !m_outcome) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] bool isStarted() const noexcept { return m_pid > 0; }
    void sendSignal(int signalNumber) const {
        if (m_pid > 0 && !m_outcome) ::kill(m_pid, signalNumber);
    }

    // Waits for the end; past HangGuard the child is killed and reported as hung.
    [[nodiscard]] ChildOutcome waitForEnd() {
        if (m_pid <= 0) return {};
        const auto deadline = std::chrono::steady_clock::now() + HangGuard;
        while (!hasEnded()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                reap(0);
                m_outcome->isHung = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return *m_outcome;
    }

    // Whether the child has ended, without waiting.
    [[nodiscard]] bool hasEnded() { return m_outcome.has_value() || reap(WNOHANG); }

private:
    // Only async-signal-safe calls between fork and exec.
    [[noreturn]] static void runChild(char* const* argv, const char* outPath, const char* errPath) {
        const int out = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(errPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
            ::_exit(127);
        // A shell that starts the tests in the background may ignore SIGINT; the child must
        // meet the stop signals as a terminal would send them.
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        ::sigaction(SIGINT, &defaultAction, nullptr);
        ::sigaction(SIGTERM, &defaultAction, nullptr);
        ::sigaction(SIGPIPE, &defaultAction, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(argv[0], argv);
        ::_exit(127);
    }

    bool reap(int options) {
        int status = 0;
        rusage usage{};
        pid_t ended = 0;
        do {
            ended = ::wait4(m_pid, &status, options, &usage);
        } while (ended < 0 && errno == EINTR);
        if (ended != m_pid) return false;
        ChildOutcome outcome;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.signalNumber = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        outcome.peakRssKb = usage.ru_maxrss;
        m_outcome = outcome;
        return true;
    }

    std::vector<std::string> m_words;
    pid_t m_pid = -1;
    std::optional<ChildOutcome> m_outcome;
};

} // namespace takahe::hostile::test
