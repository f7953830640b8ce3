/*
 * Runs takahe7-archive and takahe7-decode as children against one scratch folder, so each test has
 * its own archive path, its own conf.ini and a runs folder for captured output. The constructor
 * writes conf.ini and creates the runs folder, which every later run points the child at. It also
 * writes mission recordings as KISS files and reads named values out of a program's report.
 */
#include "archive_runs.h"

#include "acquisition/kiss_unescape.h"
#include "acquisition/timestamp_frame.h"

#include <cstdint>
#include <sstream>

namespace takahe::test {

// m_folder is declared before m_archive and m_config, so it already exists when their paths are
// built from it.
ArchiveScratch::ArchiveScratch(std::string_view configText)
    : m_archive(m_folder / "archive.sqlite"), m_config(m_folder / "conf.ini") {
    writeWholeFile(m_config, configText);
    std::filesystem::create_directory(runsFolder());
}

std::vector<std::string> ArchiveScratch::words(const std::vector<std::string>& arguments) const {
    std::vector<std::string> words{TAKAHE_ARCHIVE_EXE, "--config", m_config.string(), "--archive",
                                   m_archive.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

ProgramRun ArchiveScratch::run(const std::vector<std::string>& arguments) const {
    const std::vector<std::string> all = words(arguments);
    // The first word is the executable; the rest are its arguments.
    return runProgram(all.front(), {all.begin() + 1, all.end()}, runsFolder());
}

ProgramRun ArchiveScratch::decode(const std::vector<std::string>& arguments) const {
    std::vector<std::string> all{"--config", m_config.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Unlike run, this passes only the scratch conf.ini and no archive.
    return runProgram(TAKAHE_DECODE_EXE, all, runsFolder());
}

void writeMissionRecording(const std::filesystem::path& path, const MissionSettings& settings) {
    std::vector<std::uint8_t> bytes;
    forEachMissionFrame(settings, [&bytes](const MissionFrame& frame) {
        acquisition::appendKissFrame(bytes, acquisition::numericTimestampFrame(frame.receivedMs));
        acquisition::appendKissFrame(bytes, frame.frame);
    });
    writeWholeFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::string reportValue(const std::string& text, std::string_view name) {
    std::istringstream lines(text);
    const std::string prefix = std::string(name) + ": ";
    // The first matching line wins: for name "Frames", the line "Frames: 4" gives "4".
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    return {};
}

} // namespace takahe::test
