// An archive killed inside a checkpoint, made on purpose rather than by timing: what a power cut
// leaves when it lands between the header's new page count and the pages that lengthen the file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace takahe::test {

struct CrashedArchive {
    std::size_t framesCommitted = 0;
    std::uintmax_t fileBytes = 0;   // the database file as the crash left it
    std::uintmax_t headerBytes = 0; // what its header says it holds
    std::string problem;            // empty when the state was made as asked
};

// Runs probe (tests/archive/checkpoint_crash_probe) on archive with that many frames of the
// generated mission (MissionSettings' defaults otherwise).
[[nodiscard]] CrashedArchive archiveKilledInCheckpoint(const std::filesystem::path& probe,
                                                       const std::filesystem::path& archive,
                                                       std::size_t frames);

} // namespace takahe::test
