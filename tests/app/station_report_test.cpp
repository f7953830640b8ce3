// The station's status line: one line that says, in every state of the station, what it has
// received, where it is connected and what became of the frames.
#include "app/station_report.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>

namespace takahe::test {
namespace {

using app::LiveConnection;
using app::StationSnapshot;

// One row of the suite: a snapshot and the exact line stationStatusText must give for it. PrintTo
// is a friend, not a data member, so StatusCase stays an aggregate whose braces fill name,
// snapshot and expected in that order. It also makes a failing row print only its name.
struct StatusCase {
    std::string_view name;
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
    StationSnapshot snapshot;
    std::string_view expected;
};

class StationStatusLine : public testing::TestWithParam<StatusCase> {};

// The whole line is compared, so a change to any wording, separator or order of parts fails every
// row that shows that part.
TEST_P(StationStatusLine, SaysWhatTheStationDoes) {
    EXPECT_EQ(app::stationStatusText(GetParam().snapshot), GetParam().expected);
}

// The base of every other snapshot: an endpoint, with recording and archive switched on by
// emplacing their default state. Connection, counts, last frame time and sids keep their defaults,
// which the Fresh row shows as no frame yet, connecting, no recording until connected and SiDS
// off.
StationSnapshot freshStation() {
    StationSnapshot snapshot;
    snapshot.endpoint = "127.0.0.1:8001";
    snapshot.recording.emplace();
    snapshot.archive.emplace();
    return snapshot;
}

// lastFrameTime is printed as given, followed by UTC. Setting sids turns SiDS off into its counts,
// here 50 sent, 2 queued and 0 failed.
StationSnapshot receivingStation() {
    StationSnapshot snapshot = freshStation();
    snapshot.frames = 1234;
    snapshot.framesSinceLastLine = 56;
    snapshot.lastFrameTime = "2026-11-03 14:00:05.123";
    snapshot.connection = LiveConnection::Connected;
    snapshot.recording->file = "/passes/takahe7-20261103-140005.kss";
    snapshot.archive->counts = {.framesAdded = 1230, .receptionsAdded = 4};
    snapshot.sids = uplink::SidsCounts{.sent = 50, .queued = 2};
    return snapshot;
}

StationSnapshot stationWithEverythingOff() {
    StationSnapshot snapshot = freshStation();
    snapshot.connection = LiveConnection::Lost;
    snapshot.connectionProblem = "Connection refused";
    snapshot.recording.reset();
    snapshot.archive.reset();
    return snapshot;
}

// A full disk: both stores failing and counting their losses, refusals at the SiDS server.
StationSnapshot stationInTrouble() {
    StationSnapshot snapshot = receivingStation();
    snapshot.recording->isFailing = true;
    snapshot.recording->framesNotRecorded = 7;
    snapshot.archive->isFailing = true;
    snapshot.archive->counts.framesLost = 9;
    // The failed count is refusals plus full queues: 2 refused and 1 queue full give 3 failed.
    // With isFailing set, each store also shows failing and its loss count.
    snapshot.sids = uplink::SidsCounts{.sent = 50, .refused = 2, .queueFull = 1, .queued = 0};
    return snapshot;
}

// The disk has room again: the losses stay in the line, the failing goes.
StationSnapshot stationAfterTrouble() {
    // Only the failing flags go back. framesNotRecorded 7 and framesLost 9 stay, so the
    // AfterTrouble line keeps both counts.
    StationSnapshot snapshot = stationInTrouble();
    snapshot.recording->isFailing = false;
    snapshot.archive->isFailing = false;
    return snapshot;
}

StationSnapshot stationWithoutItsRecordingsFolder() {
    StationSnapshot snapshot = receivingStation();
    // An empty file name with openError gives not recording, then the error and the loss count.
    // The expected line has no failing even though isFailing is set.
    snapshot.recording->file.clear();
    snapshot.recording->openError = "/passes: Permission denied";
    snapshot.recording->isFailing = true;
    snapshot.recording->framesNotRecorded = 3;
    return snapshot;
}

// The archive would not open at the start: the station receives without it and tries again.
StationSnapshot stationWaitingForItsArchive() {
    StationSnapshot snapshot = receivingStation();
    // The counts are replaced, so only framesLost 12 is nonzero. With notOpenReason set, the line
    // shows the reason in parentheses and the loss count instead of the added counts.
    snapshot.archive->counts = {.framesLost = 12};
    snapshot.archive->notOpenReason = "/data/archive.sqlite: not opened as an archive: it is "
                                      "not an SQLite database; the file is left as it is";
    return snapshot;
}

// The generator turns each row's name into the test's name. Names must therefore stay unique and
// made only of letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    States, StationStatusLine,
    testing::Values(
        StatusCase{"Fresh", freshStation(),
                   "0 frames, 0 since the last status; no frame yet; connecting to "
                   "127.0.0.1:8001; no recording until connected; archive: 0 frames added, 0 "
                   "receptions added; SiDS off"},
        StatusCase{"Receiving", receivingStation(),
                   "1234 frames, 56 since the last status; last frame at 2026-11-03 "
                   "14:00:05.123 UTC; connected to 127.0.0.1:8001; recording to "
                   "/passes/takahe7-20261103-140005.kss; archive: 1230 frames added, 4 "
                   "receptions added; SiDS: 50 sent, 2 queued, 0 failed"},
        StatusCase{"EverythingOff", stationWithEverythingOff(),
                   "0 frames, 0 since the last status; no frame yet; not connected to "
                   "127.0.0.1:8001: Connection refused; recording off (RECORD=NO); archive off "
                   "(ARCHIVE=NO); SiDS off"},
        StatusCase{"InTrouble", stationInTrouble(),
                   "1234 frames, 56 since the last status; last frame at 2026-11-03 "
                   "14:00:05.123 UTC; connected to 127.0.0.1:8001; recording to "
                   "/passes/takahe7-20261103-140005.kss, failing, 7 frames not recorded; "
                   "archive: 1230 frames added, 4 receptions added, failing, 9 frames not "
                   "archived; SiDS: 50 sent, 0 queued, 3 failed"},
        StatusCase{"AfterTrouble", stationAfterTrouble(),
                   "1234 frames, 56 since the last status; last frame at 2026-11-03 "
                   "14:00:05.123 UTC; connected to 127.0.0.1:8001; recording to "
                   "/passes/takahe7-20261103-140005.kss, 7 frames not recorded; archive: 1230 "
                   "frames added, 4 receptions added, 9 frames not archived; SiDS: 50 sent, 0 "
                   "queued, 3 failed"},
        StatusCase{"RecordingsFolderRefused", stationWithoutItsRecordingsFolder(),
                   "1234 frames, 56 since the last status; last frame at 2026-11-03 "
                   "14:00:05.123 UTC; connected to 127.0.0.1:8001; not recording: /passes: "
                   "Permission denied, 3 frames not recorded; archive: 1230 frames added, 4 "
                   "receptions added; SiDS: 50 sent, 2 queued, 0 failed"},
        StatusCase{"WaitingForItsArchive", stationWaitingForItsArchive(),
                   "1234 frames, 56 since the last status; last frame at 2026-11-03 "
                   "14:00:05.123 UTC; connected to 127.0.0.1:8001; recording to "
                   "/passes/takahe7-20261103-140005.kss; archive not open, trying again "
                   "(/data/archive.sqlite: not opened as an archive: it is not an SQLite "
                   "database; the file is left as it is), 12 frames not archived; SiDS: 50 "
                   "sent, 2 queued, 0 failed"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
