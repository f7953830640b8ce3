#include "app/archive_reception.h"

#include <string>

namespace takahe::app {

ArchiveReception::ArchiveReception(archive::Archive& archive, std::ostream& errors)
    : m_archive(archive, errors, {ArchiveMessagePrefix, ""}) {
    m_station.setArchive(&m_archive);
}

std::string archiveCountsText(const station::ArchiveCounts& counts) {
    std::string text = "Frames added: " + std::to_string(counts.framesAdded) + "\n";
    text += "Receptions added to archived frames: " + std::to_string(counts.receptionsAdded) + "\n";
    // The archive's own message says how many frames a failure rolled back.
    return text + "Receptions already archived, skipped: " + std::to_string(counts.alreadyKnown) +
           "\n";
}

} // namespace takahe::app
