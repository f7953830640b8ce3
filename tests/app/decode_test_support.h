// Running the built programs and reading what they wrote, for the end-to-end tests.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// posix_spawn takes the environment as an argument; the child gets the test's own.
extern char** environ;

namespace takahe::app::test {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder, removed with everything in it at the end of the test.
class TemporaryFolder {
public:
    // mkdtemp creates the folder and replaces XXXXXX in pattern in place, so m_path gets the real
    // name; on failure the error text is thrown.
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "takahe7-decode-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::strerror(errno));
        m_path = pattern;
    }
    // The error_code overload keeps the destructor from throwing when removal fails.
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Copying is deleted so that a single owner removes the folder.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

struct ProgramRun {
    // Stays -1 when the spawn fails or the program died of a signal.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs program with arguments, no shell in between; standard output and error are captured
// through files in scratch.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::filesystem::path& scratch) {
    // Fixed names opened with O_TRUNC, so each run in the same scratch replaces the previous run's
    // output.
    const std::filesystem::path outPath = scratch / "stdout.bin";
    const std::filesystem::path errPath = scratch / "stderr.bin";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into words, which must outlive the posix_spawn call.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    ProgramRun run;
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    const int spawnError =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) {
        // The reason goes in err, while out stays empty and exitCode stays -1.
        run.err = program + ": " + std::strerror(spawnError);
        return run;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = fileText(outPath);
    run.err = fileText(errPath);
    return run;
}

} // namespace takahe::app::test
