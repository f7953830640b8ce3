// The archive tap on the pipeline, with a real archive file: each reception counted by what the
// archive made of it, nothing seen by another reader before the end of the read, and an archive
// that fails (a full disk) told once while frames keep coming, until a commit succeeds again.
#include "archive/archive.h"
#include "station/archive_tap.h"
#include "station/reception_pipeline.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"
#include "system/utc_time.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

using decoding::FrameType;
using decoding::Road;

archive::Archive openArchive(const std::filesystem::path& path, archive::Access access) {
    // Only the tap commits: no transaction ends by itself within a test.
    auto opened = archive::Archive::open(
        path,
        {.access = access, .commitEveryFrames = 1'000'000, .commitEvery = std::chrono::hours(24)});
    EXPECT_TRUE(opened) << opened.error().message;
    return std::move(opened).value();
}

// 2026-11-03 14:MM:SS.000 UTC for a second of the hour, and as its RxTimestamp.
std::int64_t utcMs(int second) {
    return system::millisecondsOf(system::UtcTime{2026, 11, 3, 14, 0, 0, 0}) + second * 1000LL;
}

std::string rxTimestamp(int second) {
    return system::utcText(system::utcTimeOf(utcMs(second)), system::UtcShape::RxTimestamp);
}

struct ArchiveRig {
    TemporaryFolder folder;
    std::filesystem::path path = folder / "archive.sqlite";
    archive::Archive store = openArchive(path, archive::Access::ReadWrite);
    std::unique_ptr<context::Context> context =
        std::make_unique<context::Context>(decoding::Retention::LatestOnly);
    RecordingSink sink;
    station::ReceptionPipeline pipeline{*context, sink};
    std::vector<std::string> troubles;
    station::ArchiveTap tap{store,
                            [this](const std::string& message) { troubles.push_back(message); }};

    ArchiveRig() { pipeline.addTap(tap); }

    // A telemetry frame of the type handed to the tap as the frame handler hands it on.
    void receive(std::string_view observer, int second, FrameType type, std::uint8_t status) {
        const Bytes part = telemetryPart(type, status);
        const std::string stamp = rxTimestamp(second);
        tap.frameReceived(
            {Road::SatnogsDb, observer, 0, std::span(part).subspan(1), stamp, utcMs(second), type});
    }

    // One page of SatNOGS DB frames through the pipeline, each of its own status and second,
    // then the end of the read.
    void receivePage(int firstStatus, int count) {
        uplink::SatnogsDbPage page;
        for (int i = 0; i < count; ++i) {
            const Bytes part =
                telemetryPart(FrameType::Eps, static_cast<std::uint8_t>(firstStatus + i));
            page.frames.push_back({Bytes(part.begin() + 1, part.end()),
                                   system::utcTimeOf(utcMs(firstStatus + i)), "ZL1ABC-RF82"});
        }
        pipeline.receiveSatnogsDbPage(page);
    }

    // What another reader of the file sees: what has been committed.
    [[nodiscard]] archive::ArchiveStats committed() const {
        archive::Archive reader = openArchive(path, archive::Access::ReadOnly);
        auto stats = reader.stats();
        EXPECT_TRUE(stats) << stats.error().message;
        return stats ? stats.value() : archive::ArchiveStats{};
    }
};

TEST(ArchiveTap, CountsEachReceptionByWhatTheArchiveMadeOfItAndCommitsAtTheEndOfEachRead) {
    ArchiveRig rig;
    rig.receive("ZL1ABC-RF82", 0, FrameType::Eps, 1);
    rig.receive("ZL1ABC-RF82", 0, FrameType::Eps, 1); // the very same reception again
    rig.receive("VK2XYZ-7", 0, FrameType::Eps, 1);    // another station heard the same one
    rig.receive("ZL1ABC-RF82", 2, FrameType::Obc, 2);

    EXPECT_EQ(rig.tap.counts().framesAdded, 2U);
    EXPECT_EQ(rig.tap.counts().receptionsAdded, 1U);
    EXPECT_EQ(rig.tap.counts().alreadyKnown, 1U);
    EXPECT_EQ(rig.committed().receptions, 0) << "nothing is committed before the read ends";

    rig.tap.readEnded();

    archive::ArchiveStats stats = rig.committed();
    EXPECT_EQ(stats.frames, 2);
    EXPECT_EQ(stats.receptions, 3);

    // A KISS recording: a frame too short to decode is kept with the other frames, a command
    // byte alone is nothing to keep.
    rig.pipeline.receiveKissBytes("pass.kss",
                                  kissStream({{0x00}, concat({{0x00}, ax25Frame(4, 20)})}));

    stats = rig.committed();
    EXPECT_EQ(stats.otherFrames, 1);
    EXPECT_EQ(stats.frames, 3);
    EXPECT_EQ(rig.tap.counts().framesAdded, 3U);
    EXPECT_EQ(rig.tap.counts().framesLost, 0U);
    EXPECT_TRUE(rig.troubles.empty());
    EXPECT_FALSE(rig.tap.isFailing());
}

TEST(ArchiveTap, AFailingArchiveIsToldOnceWhileFramesKeepComingUntilACommitSucceeds) {
    ArchiveRig rig;
    rig.receivePage(0, 20);
    ASSERT_EQ(rig.committed().receptions, 20);

    {
        // The disk fills up: the write-ahead log cannot grow by another page.
        std::error_code ignored;
        const auto walBytes = std::filesystem::file_size(rig.path.string() + "-wal", ignored);
        const auto fileBytes = std::filesystem::file_size(rig.path, ignored);
        const FileSizeLimit full(std::max(walBytes, fileBytes) + 1024);
        for (int page = 1; page <= 5; ++page) rig.receivePage(page * 20, 20);
    }

    ASSERT_EQ(rig.troubles.size(), 1U);
    EXPECT_NE(rig.troubles.front().find(rig.path.string()), std::string::npos)
        << rig.troubles.front();
    EXPECT_TRUE(rig.tap.isFailing());
    EXPECT_EQ(rig.tap.counts().framesLost, 100U);
    EXPECT_EQ(rig.sink.storedFrameBytes.size(), 120U) << "reception went on";

    rig.receivePage(120, 20);

    EXPECT_FALSE(rig.tap.isFailing());
    EXPECT_EQ(rig.troubles.size(), 1U);
    EXPECT_EQ(rig.committed().receptions, 40);
    archive::Archive checker = openArchive(rig.path, archive::Access::ReadOnly);
    const auto problems = checker.check(archive::CheckScope::Every);
    ASSERT_TRUE(problems) << problems.error().message;
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
}

} // namespace
} // namespace takahe::test
