// The station's fixed order: whichever slot is filled when, every frame and every end of a read
// reaches the recording, the archive, the submission, the watchers and last the commit
// watchers, so that what looks after a commit sees the archive's commit done.
#include "station/station.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace takahe::test {
namespace {

// Writes its name and what it was told into the one journal all of them share.
class JournalTap final : public station::ReceptionTap {
public:
    JournalTap(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal) {}
    void frameReceived(const acquisition::ReceivedFrame& /*frame*/) override {
        m_journal.push_back(m_name + " frame");
    }
    void readEnded() override { m_journal.push_back(m_name + " read ended"); }

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

TEST(Station, HandsEveryFrameAndEveryEndOfReadOnInItsFixedOrder) {
    const auto context = std::make_unique<context::Context>();
    RecordingSink sink;
    station::Station station(*context, sink);
    std::vector<std::string> journal;
    JournalTap recording("recording", journal);
    JournalTap archive("archive", journal);
    JournalTap submission("submission", journal);
    JournalTap status("status", journal);
    JournalTap chart("chart", journal);
    // Filled in another order than they are called in, as front ends do (the window opens its
    // archive after its submission may have started).
    station.addCommitWatcher(chart);
    station.addWatcher(status);
    station.setSubmission(&submission);
    station.setArchive(&archive);
    station.setRecording(&recording);

    station.pipeline().receiveKissBytes("/passes/a.kss",
                                        kissStream({telemetryPart(decoding::FrameType::Obc, 1)}));

    EXPECT_EQ(journal, (std::vector<std::string>{
                           "recording frame", "archive frame", "submission frame", "status frame",
                           "chart frame", "recording read ended", "archive read ended",
                           "submission read ended", "status read ended", "chart read ended"}));

    // An archive closed and another opened keeps its place; an emptied slot is skipped.
    journal.clear();
    station.setArchive(nullptr);
    station.setSubmission(nullptr);
    station.setArchive(&archive);
    station.removeWatcher(status);
    station.pipeline().receiveKissBytes("/passes/a.kss", {});
    EXPECT_EQ(journal, (std::vector<std::string>{"recording read ended", "archive read ended",
                                                 "chart read ended"}));
}

} // namespace
} // namespace takahe::test
