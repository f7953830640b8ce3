#include "station/archive_tap.h"

#include <optional>
#include <utility>

namespace takahe::station {

ArchiveTap::ArchiveTap(archive::Archive& archive, TroubleHandler onTrouble)
    : m_archive(archive), m_onTrouble(std::move(onTrouble)) {}

void ArchiveTap::frameReceived(const acquisition::ReceivedFrame& frame) {
    // A KISS command byte alone carries nothing to keep.
    if (frame.ax25.empty()) return;
    const archive::Result<archive::AddOutcome> added =
        m_archive.add({frame.ax25, frame.commandByte, frame.rxTimestamp, frame.utcMs, frame.road,
                       frame.source, frame.telemetryType, frame.repairedBits});
    if (!added) {
        fail(added.error());
        return;
    }
    switch (added.value()) {
    case archive::AddOutcome::FrameAdded:
        ++m_counts.framesAdded;
        ++m_framesUncommitted;
        break;
    case archive::AddOutcome::ReceptionAdded:
        ++m_counts.receptionsAdded;
        ++m_receptionsUncommitted;
        break;
    case archive::AddOutcome::AlreadyKnown:
        ++m_counts.alreadyKnown;
        break;
    }
    // The archive commits by itself now and then, so that other writers get in.
    if (m_archive.uncommittedFrames() == 0) m_framesUncommitted = m_receptionsUncommitted = 0;
    m_isCommitDue = true;
}

void ArchiveTap::readEnded() {
    if (!m_isCommitDue) return;
    m_isCommitDue = false;
    const archive::Status committed = m_archive.commit();
    if (!committed) {
        fail(committed.error());
        return;
    }
    m_framesUncommitted = m_receptionsUncommitted = 0;
    m_isFailing = false;
}

// A failed transaction is rolled back whole: the archive counts what that cost, since it may
// also have committed on its own since the last read's end.
void ArchiveTap::fail(const archive::ArchiveError& error) {
    m_counts.framesAdded -= m_framesUncommitted;
    m_counts.receptionsAdded -= m_receptionsUncommitted;
    m_framesUncommitted = m_receptionsUncommitted = 0;
    m_counts.framesLost += error.framesLost;
    m_isCommitDue = false;
    if (!m_isFailing && m_onTrouble) m_onTrouble(error.message);
    m_isFailing = true;
}

} // namespace takahe::station
