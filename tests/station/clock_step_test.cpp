// A wall clock that NTP steps an hour back and later forward again while frames arrive: the
// recordings and the archive take every frame with the time the clock gave it. Nothing stops,
// no recording is reordered, and frames are merged in the archive only by its rule: the same
// bytes within 10 minutes of clock time.
#include "archive/archive.h"
#include "station/archive_tap.h"
#include "station/reception_pipeline.h"
#include "station/recording_tap.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"
#include "system/utc_time.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

using namespace std::chrono;
using decoding::FrameType;

const system_clock::time_point At1300 = sys_days{year{2026} / 11 / 3} + hours(13);

struct SentFrame {
    Bytes part; // KISS command byte and AX.25 frame
    system_clock::time_point clock;
};

// The station's two stores on one pipeline whose clock the test sets frame by frame.
struct StationRig {
    TemporaryFolder folder;
    std::unique_ptr<context::Context> context = std::make_unique<context::Context>();
    RecordingSink sink;
    system_clock::time_point now = At1300;
    station::ReceptionPipeline pipeline{*context, sink, [this] { return now; }};
    station::RecordingTap recording{context->recording, [](const station::RecordingTrouble&) {
                                        ADD_FAILURE() << "the recording had trouble";
                                    }};
    std::optional<archive::Archive> store;
    std::optional<station::ArchiveTap> archiveTap;

    StationRig() {
        context->recording = {.isEnabled = true, .folder = (folder / "recordings").string()};
        auto opened = archive::Archive::open(folder / "archive.sqlite");
        EXPECT_TRUE(opened) << opened.error().message;
        store.emplace(std::move(opened).value());
        archiveTap.emplace(*store, [](const std::string& message) {
            ADD_FAILURE() << "the archive had trouble: " << message;
        });
        pipeline.addTap(recording);
        pipeline.addTap(*archiveTap);
    }

    void connect(system_clock::time_point clock) {
        now = clock;
        pipeline.connectionOpened("127.0.0.1:8001");
    }
    // Each frame in a read of its own, at the time the clock then reads.
    void receive(const std::vector<SentFrame>& frames) {
        for (const SentFrame& frame : frames) {
            now = frame.clock;
            pipeline.receiveChunk(kissStream({frame.part}));
        }
    }
};

// count frames, two seconds apart from first, with Status firstStatus and up; every frame
// differs from every other.
std::vector<SentFrame> frames(system_clock::time_point first, int count, int firstStatus) {
    constexpr FrameType Types[] = {FrameType::Obc, FrameType::Adb, FrameType::Comms,
                                   FrameType::Eps};
    std::vector<SentFrame> sent;
    for (int i = 0; i < count; ++i)
        sent.push_back({telemetryPart(Types[i % 4], static_cast<std::uint8_t>(firstStatus + i)),
                        first + seconds(2 * i)});
    return sent;
}

std::vector<SentFrame> join(std::initializer_list<std::vector<SentFrame>> parts) {
    std::vector<SentFrame> joined;
    for (const std::vector<SentFrame>& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// What the recording must hold: each frame's bytes and the clock's time, in arrival order.
void expectRecorded(const std::filesystem::path& path, const std::vector<SentFrame>& sent) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<TappedFrame> recorded = framesOfKissRecording(path);
    ASSERT_EQ(recorded.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(recorded[i].ax25, Bytes(sent[i].part.begin() + 1, sent[i].part.end())) << i;
        EXPECT_EQ(recorded[i].rxTimestamp,
                  system::utcText(sent[i].clock, system::UtcShape::RxTimestamp))
            << i;
    }
}

TEST(ClockStep, RecordingsAndTheArchiveKeepEveryFrameAtTheClocksTime) {
    StationRig rig;
    // 13:01:20: a pass before the trouble.
    const std::vector<SentFrame> earlier = frames(At1300 + seconds(80), 20, 0);
    rig.connect(At1300 + seconds(80));
    rig.receive(earlier);
    rig.pipeline.connectionEnded();

    // 14:00:40: the next pass; halfway NTP steps the clock an hour back, onto the stamps of the
    // earlier pass, whose frames the new ones meet with the same times and the same source.
    const std::vector<SentFrame> beforeStep = frames(At1300 + seconds(3640), 20, 20);
    const std::vector<SentFrame> afterStepBack = frames(At1300 + seconds(80), 10, 40);
    rig.connect(At1300 + seconds(3640));
    rig.receive(join({beforeStep, afterStepBack}));
    rig.pipeline.connectionEnded();

    // The next connection while the clock is still behind; halfway it is stepped forward
    // again. Among its frames: the same transmission as one at 14:00:46, within 10 minutes of
    // clock time (merged), and the same bytes as frames an hour away by the clock (kept).
    std::vector<SentFrame> steppedForward = frames(At1300 + seconds(3720), 10, 60);
    steppedForward[2].part = beforeStep[3].part;    // 14:00:46 again at 14:02:04
    steppedForward[5].part = earlier[5].part;       // 13:01:30, an hour before 14:02:10
    steppedForward[7].part = afterStepBack[5].part; // 13:01:30 after the step back
    const std::vector<SentFrame> lastPass =
        join({frames(At1300 + seconds(100), 10, 50), steppedForward});
    rig.connect(At1300 + seconds(100));
    rig.receive(lastPass);
    rig.pipeline.connectionEnded();

    EXPECT_EQ(rig.sink.appendedRecords.size(), 70U) << "every frame decoded";
    const std::filesystem::path recordings = rig.folder / "recordings";
    EXPECT_EQ(folderEntries(recordings), (std::vector<std::string>{"takahe7-20261103-130120.kss",
                                                                   "takahe7-20261103-130140.kss",
                                                                   "takahe7-20261103-140040.kss"}));
    expectRecorded(recordings / "takahe7-20261103-130120.kss", earlier);
    expectRecorded(recordings / "takahe7-20261103-140040.kss", join({beforeStep, afterStepBack}));
    expectRecorded(recordings / "takahe7-20261103-130140.kss", lastPass);

    const station::ArchiveCounts& counts = rig.archiveTap->counts();
    EXPECT_EQ(counts.framesAdded, 69U);
    EXPECT_EQ(counts.receptionsAdded, 1U);
    EXPECT_EQ(counts.alreadyKnown, 0U);
    EXPECT_EQ(counts.framesLost, 0U);
    const auto stats = rig.store->stats();
    ASSERT_TRUE(stats) << stats.error().message;
    EXPECT_EQ(stats.value().frames, 69);
    EXPECT_EQ(stats.value().receptions, 70);
    const auto problems = rig.store->check(archive::CheckScope::Every);
    ASSERT_TRUE(problems) << problems.error().message;
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
}

} // namespace
} // namespace takahe::test
