// Every data frame of every road into the archive, telemetry frames with their values,
// committed at the end of each socket read, file or page. An archive that fails (a full disk, a
// file gone read-only) is told once, and reception goes on; a later success ends the trouble.
#pragma once

#include "archive/archive.h"
#include "station/reception_tap.h"

#include <cstdint>
#include <functional>
#include <string>

namespace takahe::station {

// What the archive holds of the frames handed on: a failure takes back what it rolled back.
struct ArchiveCounts {
    std::uint64_t framesAdded = 0;
    std::uint64_t receptionsAdded = 0; // to frames archived before
    std::uint64_t alreadyKnown = 0;    // the very same receptions again
    std::uint64_t framesLost = 0;      // refused, or in transactions that failed
};

class ArchiveTap final : public ReceptionTap {
public:
    // Told the archive's message once at the start of each trouble.
    using TroubleHandler = std::function<void(const std::string& message)>;

    ArchiveTap(archive::Archive& archive, TroubleHandler onTrouble);

    void frameReceived(const acquisition::ReceivedFrame& frame) override;
    void readEnded() override;

    [[nodiscard]] const ArchiveCounts& counts() const noexcept { return m_counts; }
    // The last add or commit failed.
    [[nodiscard]] bool isFailing() const noexcept { return m_isFailing; }
    [[nodiscard]] archive::Archive& archive() noexcept { return m_archive; }

private:
    void fail(const archive::ArchiveError& error);

    archive::Archive& m_archive;
    TroubleHandler m_onTrouble;
    ArchiveCounts m_counts;
    // Added since the archive last committed, which a failure rolls back.
    std::uint64_t m_framesUncommitted = 0;
    std::uint64_t m_receptionsUncommitted = 0;
    bool m_isCommitDue = false; // frames added since the last commit of this tap
    bool m_isFailing = false;
};

} // namespace takahe::station
