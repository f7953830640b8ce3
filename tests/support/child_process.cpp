// Children by fork and exec, reaped with wait4 for their peak memory.
#include "support/child_process.h"

#include "support/files.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace takahe::test {
namespace {

// What runChild needs, prepared before the fork: no allocation happens between fork and exec.
struct ChildStart {
    char* const* argv;
    char* const* envp;
    const char* outPath;
    const char* errPath;
    const char* workingFolder;   // null: stay
    const rlimit* fileSizeLimit; // null: inherit
};

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void runChild(const ChildStart& start) {
    // O_CLOEXEC closes these descriptors at exec. Their dup2 copies on standard output and error
    // do not carry the flag, so only the copies survive. Exit code 127 reports any failure before
    // exec.
    const int out = ::open(start.outPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(start.errPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
        ::_exit(127);
    if (start.workingFolder != nullptr && ::chdir(start.workingFolder) != 0) ::_exit(127);
    if (start.fileSizeLimit != nullptr) {
        // An ignored signal stays ignored across exec, so the write fails instead.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, nullptr);
        if (::setrlimit(RLIMIT_FSIZE, start.fileSizeLimit) != 0) ::_exit(127);
    }
    // A shell that starts the tests in the background may ignore SIGINT; the child must meet
    // the stop signals as a terminal would send them.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &defaultAction, nullptr);
    ::sigaction(SIGTERM, &defaultAction, nullptr);
    ::sigaction(SIGPIPE, &defaultAction, nullptr);
    // A signal mask carries across exec, so the child starts with none blocked.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(start.argv[0], start.argv, start.envp);
    ::_exit(127);
}

// The test's environment with the setup's changes, as "NAME=VALUE" words.
std::vector<std::string>
childEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> words;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string word(*variable);
        // Any variable named in changes is dropped here, whether it is set or removed, so a set
        // value appears once, added below. The name is everything before the first '=', or the
        // whole word when there is none.
        if (!changes.contains(word.substr(0, word.find('=')))) words.push_back(word);
    }
    for (const auto& [name, value] : changes)
        if (value) words.push_back(name + "=" + *value);
    return words;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> words, const std::filesystem::path& stdoutPath,
                           const std::filesystem::path& stderrPath, const ChildSetup& setup)
    : m_words(std::move(words)), m_stdoutPath(stdoutPath), m_stderrPath(stderrPath) {
    // argv and envp point into m_words and the local environment. The pointers stay valid in the
    // child because fork copies the parent's address space.
    std::vector<char*> argv;
    for (std::string& word : m_words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = childEnvironment(setup.environment);
    std::vector<char*> envp;
    for (std::string& word : environment) envp.push_back(word.data());
    envp.push_back(nullptr);
    const std::string outPath = stdoutPath.string();
    const std::string errPath = stderrPath.string();
    const std::string workingFolder = setup.workingFolder.string();
    rlimit fileSizeLimit{};
    if (setup.fileSizeLimitBytes) {
        ::getrlimit(RLIMIT_FSIZE, &fileSizeLimit);
        fileSizeLimit.rlim_cur = static_cast<rlim_t>(*setup.fileSizeLimitBytes);
    }
    const ChildStart start{argv.data(),
                           envp.data(),
                           outPath.c_str(),
                           errPath.c_str(),
                           workingFolder.empty() ? nullptr : workingFolder.c_str(),
                           setup.fileSizeLimitBytes ? &fileSizeLimit : nullptr};

    // A failed fork leaves m_pid at -1, which isStarted reports. The parent continues with the
    // child's pid.
    m_pid = ::fork();
    if (m_pid == 0) runChild(start);
}

// Only a child not yet reaped is killed. Waiting for it afterwards keeps it from staying a zombie.
ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !m_outcome) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void ChildProcess::sendSignal(int signalNumber) const {
    if (m_pid > 0 && !m_outcome) ::kill(m_pid, signalNumber);
}

ChildOutcome ChildProcess::waitForEnd(std::chrono::milliseconds guard) {
    // A child that never started gives the default outcome: exit code -1, not hung.
    if (m_pid <= 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + guard;
    // Polls every 10 ms with a non-blocking reap. Past the deadline, the child gets SIGKILL and a
    // blocking reap records its status (exit code -1, signal SIGKILL) before isHung is set.
    while (!hasEnded()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            reap(true);
            m_outcome->isHung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return *m_outcome;
}

std::string ChildProcess::out() const {
    return readWholeFile(m_stdoutPath);
}

std::string ChildProcess::err() const {
    return readWholeFile(m_stderrPath);
}

// wait4 is retried when a signal interrupts it. With WNOHANG it returns 0 while the child still
// runs; that, like any result other than the pid, leaves m_outcome empty and returns false.
bool ChildProcess::reap(bool isBlocking) {
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    do {
        ended = ::wait4(m_pid, &status, isBlocking ? 0 : WNOHANG, &usage);
    } while (ended < 0 && errno == EINTR);
    if (ended != m_pid) return false;
    ChildOutcome outcome;
    // A normal exit gives its code with signal 0. Death by a signal gives exit code -1 with the
    // signal's number.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signalNumber = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // wait4 reports the reaped child's own usage, and ru_maxrss is in kilobytes on Linux.
    outcome.peakRssKb = usage.ru_maxrss;
    m_outcome = outcome;
    return true;
}

// Output goes to fixed file names in scratch, so a later run with the same scratch truncates the
// earlier run's files.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& scratch, const ChildSetup& setup) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    ChildProcess child(std::move(words), scratch / "stdout.bin", scratch / "stderr.bin", setup);
    ProgramRun run;
    // A failed fork leaves only this message in err. A failed exec shows instead as exit code 127.
    if (!child.isStarted()) {
        run.err = program + ": could not start";
        return run;
    }
    run.exitCode = child.waitForExitCode();
    run.out = child.out();
    run.err = child.err();
    return run;
}

} // namespace takahe::test
