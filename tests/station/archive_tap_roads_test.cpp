// The archive tap on the pipeline against a real archive file: every frame of every road in
// it, and a disk that fills for a while told once, every frame it cost counted, and the archive
// taking frames again once there is room.
#include "archive/archive.h"
#include "station/archive_tap.h"
#include "station/reception_pipeline.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"
#include "system/utc_time.h"
#include "uplink/satnogs_db_page.h"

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

const system_clock::time_point Start = sys_days{year{2026} / 11 / 3} + hours(14);

struct ArchiveRig {
    TemporaryFolder folder;
    std::unique_ptr<context::Context> context = std::make_unique<context::Context>();
    RecordingSink sink;
    system_clock::time_point now = Start;
    station::ReceptionPipeline pipeline{*context, sink, [this] { return now; }};
    std::optional<archive::Archive> store;
    std::optional<station::ArchiveTap> tap;
    std::vector<std::string> troubles;

    ArchiveRig() {
        auto opened = archive::Archive::open(folder / "archive.sqlite");
        EXPECT_TRUE(opened) << opened.error().message;
        store.emplace(std::move(opened).value());
        tap.emplace(*store, [this](const std::string& message) { troubles.push_back(message); });
        pipeline.addTap(*tap);
    }

    // One socket read of one telemetry frame, two seconds after the last.
    void receive(std::uint8_t status) {
        now += seconds(2);
        pipeline.receiveChunk(kissStream({telemetryPart(FrameType::Eps, status)}));
    }

    [[nodiscard]] archive::ArchiveStats stats() {
        auto stats = store->stats();
        EXPECT_TRUE(stats) << stats.error().message;
        return stats ? stats.value() : archive::ArchiveStats{};
    }
};

// The same frame by three roads is one frame with three receptions; the same file again adds
// nothing.
TEST(ArchiveTap, KeepsEachFrameOnceWithEveryReception) {
    ArchiveRig rig;
    rig.pipeline.connectionOpened("127.0.0.1:8001");
    rig.pipeline.receiveChunk(kissStream({telemetryPart(FrameType::Obc, 1)}));
    rig.pipeline.connectionEnded();
    const std::string stamp = rig.context->rxTimestamp + " UTC";
    const Bytes recording = kissStream({timestampPart(stamp), telemetryPart(FrameType::Obc, 1)});
    rig.pipeline.receiveKissBytes("/passes/a.kss", recording);
    rig.pipeline.receiveKissBytes("/passes/a.kss", recording);
    const Bytes part = telemetryPart(FrameType::Obc, 1);
    uplink::SatnogsDbPage page;
    page.frames.push_back(
        {Bytes(part.begin() + 1, part.end()), *system::parseRxTimestamp(stamp), "ZL1ABC"});
    rig.pipeline.receiveSatnogsDbPage(page);

    const station::ArchiveCounts& counts = rig.tap->counts();
    EXPECT_EQ(counts.framesAdded, 1U);
    EXPECT_EQ(counts.receptionsAdded, 2U);
    EXPECT_EQ(counts.alreadyKnown, 1U);
    EXPECT_EQ(rig.stats().frames, 1);
    EXPECT_EQ(rig.stats().receptions, 3);
    EXPECT_TRUE(rig.troubles.empty());
}

// Writes fail for a while, as on a full disk: told once when it starts, every frame that did
// not get in counted, and the frames after it archived again.
TEST(ArchiveTap, FullDiskIsToldOnceAndEveryLossCounted) {
    ArchiveRig rig;
    rig.pipeline.connectionOpened("127.0.0.1:8001");
    std::uint8_t status = 0;
    for (int i = 0; i < 20; ++i) rig.receive(status++);
    {
        const FileSizeLimit full(0);
        for (int i = 0; i < 30; ++i) rig.receive(status++);
        EXPECT_TRUE(rig.tap->isFailing());
    }
    for (int i = 0; i < 20; ++i) rig.receive(status++);
    rig.pipeline.connectionEnded();

    ASSERT_EQ(rig.troubles.size(), 1U);
    EXPECT_NE(rig.troubles[0].find(rig.store->path().string()), std::string::npos)
        << rig.troubles[0];
    EXPECT_FALSE(rig.tap->isFailing());
    const station::ArchiveCounts& counts = rig.tap->counts();
    EXPECT_GT(counts.framesLost, 0U);
    EXPECT_LE(counts.framesLost, 30U) << "only frames of the full disk's time";
    const archive::ArchiveStats stats = rig.stats();
    EXPECT_EQ(stats.receptions, static_cast<std::int64_t>(70 - counts.framesLost));
    EXPECT_EQ(stats.frames, static_cast<std::int64_t>(counts.framesAdded)) << "none rolled back";
    const auto problems = rig.store->check(archive::CheckScope::Every);
    ASSERT_TRUE(problems) << problems.error().message;
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
}

} // namespace
} // namespace takahe::test
