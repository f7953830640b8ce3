// What the tests of takahe7-archive share: the program run as a child on an archive in a
// scratch folder with a conf.ini of the test's own, and the recordings they add.
#pragma once

#include "support/child_process.h"
#include "support/files.h"
#include "support/mission_recording.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {

// A scratch folder with an archive file name and a conf.ini, so that no setting of the machine
// running the tests reaches the program.
class ArchiveScratch {
public:
    explicit ArchiveScratch(std::string_view configText = "");

    [[nodiscard]] const std::filesystem::path& folder() const noexcept { return m_folder.path(); }
    [[nodiscard]] const std::filesystem::path& archive() const noexcept { return m_archive; }
    [[nodiscard]] const std::filesystem::path& config() const noexcept { return m_config; }
    // Where the runs' standard output and error are captured.
    [[nodiscard]] std::filesystem::path runsFolder() const { return m_folder / "runs"; }

    // takahe7-archive --config CONF --archive ARCHIVE, then the arguments.
    [[nodiscard]] std::vector<std::string> words(const std::vector<std::string>& arguments) const;
    [[nodiscard]] ProgramRun run(const std::vector<std::string>& arguments) const;
    [[nodiscard]] ProgramRun decode(const std::vector<std::string>& arguments) const;

private:
    TemporaryFolder m_folder;
    std::filesystem::path m_archive;
    std::filesystem::path m_config;
};

// The mission's frames in one KISS recording, each after a numeric timestamp frame of its time.
void writeMissionRecording(const std::filesystem::path& path, const MissionSettings& settings);

// The value of "Name: value" on a line of its own in text, or "" when there is none.
[[nodiscard]] std::string reportValue(const std::string& text, std::string_view name);

} // namespace takahe::test
