// The recording tap on the pipeline: each connection's live frames, every one of them, in a
// KISS recording that imports as the frames and times received; failures told once while
// reception goes on.
#include "station/reception_pipeline.h"
#include "station/recording_tap.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

using namespace std::chrono;
using decoding::FrameType;

const system_clock::time_point Start = sys_days{year{2026} / 11 / 3} + hours(14) + seconds(5);

// A pipeline with a recording tap, its clock in the test's hands.
struct RecordingRig {
    TemporaryFolder folder;
    std::unique_ptr<context::Context> context = std::make_unique<context::Context>();
    RecordingSink sink;
    system_clock::time_point now = Start;
    station::ReceptionPipeline pipeline{*context, sink, [this] { return now; }};
    std::vector<station::RecordingTrouble> troubles;
    std::unique_ptr<station::RecordingTap> tap;

    // One new file per connection in the folder.
    explicit RecordingRig(station::WriteFailure onWriteFailure = station::WriteFailure::Close) {
        context->recording = {.isEnabled = true, .folder = (folder / "recordings").string()};
        tap = std::make_unique<station::RecordingTap>(
            context->recording,
            [this](const station::RecordingTrouble& trouble) { troubles.push_back(trouble); },
            exporting::DefaultRecordingSync, onWriteFailure);
        pipeline.addTap(*tap);
    }

    void receive(const std::vector<Bytes>& parts) {
        now += milliseconds(250);
        pipeline.receiveChunk(kissStream(parts));
    }
};

// What the file road makes of a recording: the tap's frames of another pipeline.
std::vector<TappedFrame> importRecording(const std::filesystem::path& path) {
    auto context = std::make_unique<context::Context>();
    RecordingSink sink;
    station::ReceptionPipeline pipeline(*context, sink);
    struct Collector final : station::ReceptionTap {
        void frameReceived(const acquisition::ReceivedFrame& frame) override {
            tap.frameReceived(frame);
        }
        RecordingFrameTap tap;
    } collector;
    pipeline.addTap(collector);
    const std::string bytes = readWholeFile(path);
    pipeline.receiveKissBytes(path.string(), Bytes(bytes.begin(), bytes.end()));
    return collector.tap.frames;
}

// Every frame the server sent, decodable or not, comes back from the recording with the
// command byte, the bytes and the time it was received with; a command byte 9 comes back as
// data, and escaped bytes are escaped once again.
TEST(RecordingTap, RecordsEveryLiveFrameAsItImportsAgain) {
    RecordingRig rig;
    rig.pipeline.connectionOpened("127.0.0.1:8001");
    ASSERT_TRUE(rig.tap->isRecording());
    const std::filesystem::path path = rig.tap->recording().path();
    EXPECT_EQ(path.filename(), "takahe7-20261103-140005.kss");

    const Bytes obc = obcAx25Frame(7); // holds FEND and FESC
    const Bytes tooShort = ax25Frame(1, 20);
    rig.receive({concat({{0x00}, obc}), concat({{0x00}, tooShort})});
    rig.receive({concat({{0x09}, ax25Frame(4, 59)})});
    rig.pipeline.connectionEnded();
    EXPECT_FALSE(rig.tap->isRecording());

    const std::vector<TappedFrame> frames = importRecording(path);
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_EQ(frames[0].ax25, obc);
    EXPECT_EQ(frames[0].rxTimestamp, "2026-11-03 14:00:05.250 UTC");
    EXPECT_EQ(frames[1].ax25, tooShort);
    EXPECT_EQ(frames[1].rxTimestamp, "2026-11-03 14:00:05.250 UTC");
    EXPECT_EQ(frames[2].commandByte, 0);
    EXPECT_EQ(frames[2].ax25, ax25Frame(4, 59));
    EXPECT_EQ(frames[2].rxTimestamp, "2026-11-03 14:00:05.500 UTC");
    EXPECT_TRUE(rig.troubles.empty());
}

// Two connections in one second get files that sort in their order; imported files are not
// recorded; RECORD=NO records nothing.
TEST(RecordingTap, KeepsOneFilePerConnectionAndOnlyLiveFrames) {
    RecordingRig rig;
    rig.pipeline.connectionOpened("127.0.0.1:8001");
    rig.receive({concat({{0x00}, obcAx25Frame(1)})});
    rig.pipeline.receiveKissBytes("/passes/pass.kss",
                                  kissStream({concat({{0x00}, obcAx25Frame(2)})}));
    rig.pipeline.connectionEnded();
    rig.pipeline.connectionOpened("127.0.0.1:8001");
    rig.receive({concat({{0x00}, obcAx25Frame(3)})});
    rig.pipeline.connectionEnded();

    EXPECT_EQ(
        folderEntries(rig.folder / "recordings"),
        (std::vector<std::string>{"takahe7-20261103-140005.kss", "takahe7-20261103-140005_2.kss"}));
    EXPECT_EQ(importRecording(rig.folder / "recordings" / "takahe7-20261103-140005.kss").size(),
              1U);

    rig.context->recording.isEnabled = false;
    rig.pipeline.connectionOpened("127.0.0.1:8001");
    rig.receive({concat({{0x00}, obcAx25Frame(4)})});
    EXPECT_FALSE(rig.tap->isRecording());
    EXPECT_EQ(rig.tap->openError(), "");
    EXPECT_EQ(folderEntries(rig.folder / "recordings").size(), 2U);
}

// A disk that fills: told once, the file closed, and the frames that follow still decoded.
TEST(RecordingTap, FullDiskIsToldOnceAndReceptionGoesOn) {
    RecordingRig rig;
    rig.pipeline.connectionOpened("127.0.0.1:8001");
    {
        const FileSizeLimit limit(100);
        for (int i = 0; i < 5; ++i)
            rig.receive({concat({{0x00}, obcAx25Frame(static_cast<std::uint8_t>(i))})});
    }
    ASSERT_EQ(rig.troubles.size(), 1U);
    EXPECT_EQ(rig.troubles[0].kind, station::RecordingTrouble::Kind::WriteFailed);
    EXPECT_EQ(rig.troubles[0].path, rig.tap->recording().path());
    EXPECT_FALSE(rig.tap->isRecording());
    EXPECT_TRUE(rig.tap->hasFailed());
    EXPECT_EQ(rig.context->history.count(FrameType::Obc), 5U);
}

// A station's recording through a full disk: the file stays open, the trouble is told when it
// starts and when it ends, and the frames in between are counted and missing, none in part.
TEST(RecordingTap, KeepsTryingThroughAFullDiskWhenAsked) {
    RecordingRig rig(station::WriteFailure::KeepTrying);
    rig.pipeline.connectionOpened("127.0.0.1:8001");
    const auto receive = [&rig](int from, int to) {
        for (int status = from; status < to; ++status)
            rig.receive({concat({{0x00}, obcAx25Frame(static_cast<std::uint8_t>(status))})});
    };
    receive(0, 3);
    {
        const FileSizeLimit full(0);
        receive(3, 8);
        EXPECT_TRUE(rig.tap->isFailing());
    }
    receive(8, 10);
    const std::filesystem::path path = rig.tap->recording().path();
    rig.pipeline.connectionEnded();

    ASSERT_EQ(rig.troubles.size(), 2U);
    EXPECT_EQ(rig.troubles[0].kind, station::RecordingTrouble::Kind::WritesFailing);
    EXPECT_EQ(rig.troubles[0].error, std::errc::file_too_large);
    EXPECT_EQ(rig.troubles[1].kind, station::RecordingTrouble::Kind::WritesResumed);
    EXPECT_EQ(rig.troubles[1].path, path);
    EXPECT_FALSE(rig.tap->isFailing());
    EXPECT_EQ(rig.tap->framesNotRecorded(), 5U);
    const std::vector<TappedFrame> recorded = importRecording(path);
    ASSERT_EQ(recorded.size(), 5U);
    for (const auto& [index, status] : {std::pair{0, 0}, {2, 2}, {3, 8}, {4, 9}})
        EXPECT_EQ(recorded[static_cast<std::size_t>(index)].ax25,
                  obcAx25Frame(static_cast<std::uint8_t>(status)));
    EXPECT_EQ(rig.context->history.count(FrameType::Obc), 10U);
}

// takahe7-decode --record: one file across connections, appended to, and refused up front
// when it cannot be written.
TEST(RecordingTap, OneFileCarriesOnAcrossConnections) {
    TemporaryFolder folder;
    auto context = std::make_unique<context::Context>();
    RecordingSink sink;
    station::ReceptionPipeline pipeline(*context, sink);
    std::vector<station::RecordingTrouble> troubles;
    station::RecordingTap tap(folder / "run.kss",
                              [&](const auto& trouble) { troubles.push_back(trouble); });
    pipeline.addTap(tap);
    EXPECT_EQ(tap.refusal(), "");
    ASSERT_FALSE(tap.open());
    for (std::uint8_t status = 1; status <= 2; ++status) {
        pipeline.connectionOpened("127.0.0.1:8001");
        pipeline.receiveChunk(kissStream({concat({{0x00}, obcAx25Frame(status)})}));
        pipeline.connectionEnded();
    }
    EXPECT_FALSE(tap.finish());
    EXPECT_EQ(importRecording(folder / "run.kss").size(), 2U);
    EXPECT_TRUE(troubles.empty());

    station::RecordingTap nowhere(folder / "missing" / "run.kss", {});
    EXPECT_NE(nowhere.refusal().find("missing/run.kss: "), std::string::npos) << nowhere.refusal();
}

} // namespace
} // namespace takahe::test
