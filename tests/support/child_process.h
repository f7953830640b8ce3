// A built program run as a child of the test: to its end with its output captured, or in the
// background to be signalled. Every wait is bounded, and the child's peak memory is measured.
#pragma once

#include "support/bounded_wait.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace takahe::test {

// What a child meets besides its words; the defaults leave it as the test process is.
struct ChildSetup {
    std::filesystem::path workingFolder{}; // empty: the test's own
    // Writes past this size fail with EFBIG (the child ignores SIGXFSZ), as on a disk that
    // fills up: for root as for anyone, and without mounting anything.
    std::optional<std::uint64_t> fileSizeLimitBytes{};
    // Variables set (a value) or removed (nullopt) in the child's environment; the rest is the
    // test's.
    std::map<std::string, std::optional<std::string>> environment{};
};

struct ChildOutcome {
    bool isHung = false; // killed by the guard
    int exitCode = -1;   // -1 when a signal ended it
    int signalNumber = 0;
    long peakRssKb = 0; // this child's own high-water mark of resident memory
};

// Started with fork and exec rather than posix_spawn: a vfork-style spawn hands the child the
// test process's lifetime peak as its starting high-water mark, fork only what the test holds
// right now. Tests that bound a child's memory therefore keep their own footprint small while
// it runs. The child meets SIGINT and SIGTERM as a terminal would send them, whatever the
// shell that started the tests had set.
class ChildProcess {
public:
    // words[0] is the program's path; standard output and error go to the two files.
    ChildProcess(std::vector<std::string> words, const std::filesystem::path& stdoutPath,
                 const std::filesystem::path& stderrPath, const ChildSetup& setup = {});
    // A child that a failed test left running is killed, so no child outlives its test.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] bool isStarted() const noexcept { return m_pid > 0; }
    // For /proc/<pid> and prlimit; -1 when not started.
    [[nodiscard]] pid_t pid() const noexcept { return m_pid; }
    void sendSignal(int signalNumber) const;

    // Waits for the end; past guard the child is killed and reported as hung.
    [[nodiscard]] ChildOutcome waitForEnd(std::chrono::milliseconds guard = HangGuard);
    // The exit status, or -1 when a signal or the guard ended it.
    [[nodiscard]] int waitForExitCode(std::chrono::milliseconds guard = HangGuard) {
        return waitForEnd(guard).exitCode;
    }
    // Whether the child has ended, without waiting.
    [[nodiscard]] bool hasEnded() { return m_outcome.has_value() || reap(false); }

    // What the child has written so far.
    [[nodiscard]] std::string out() const;
    [[nodiscard]] std::string err() const;

private:
    bool reap(bool isBlocking);

    std::vector<std::string> m_words;
    std::filesystem::path m_stdoutPath;
    std::filesystem::path m_stderrPath;
    pid_t m_pid = -1;
    std::optional<ChildOutcome> m_outcome;
};

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs program with arguments to its end, no shell in between; standard output and error are
// captured through files in scratch.
[[nodiscard]] ProgramRun runProgram(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::filesystem::path& scratch,
                                    const ChildSetup& setup = {});

} // namespace takahe::test
