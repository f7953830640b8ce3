// takahe7-decode --archive: the frames of files, exports and the live stream into the archive
// the window keeps (or another one), said in the summary; an archive that cannot be opened stops
// the run before anything is decoded, one that fails on the way is told and costs exit status 1.
#include "acquisition/kiss_unescape.h"
#include "acquisition/timestamp_frame.h"
#include "archive/archive.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/loopback_server.h"
#include "support/mission_recording.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

const std::filesystem::path SamplePass =
    std::filesystem::path(TAKAHE_SAMPLES_DIR) / "pass-2026-11-03.kss";

std::string archiveLine(int added, int again, int known, const std::filesystem::path& path) {
    return "Archive: " + std::to_string(added) + " frames added, " + std::to_string(again) +
           " receptions added, " + std::to_string(known) + " already archived (" + path.string() +
           ")\n";
}

archive::ArchiveStats statsOf(const std::filesystem::path& path) {
    auto store = archive::Archive::open(path, {.access = archive::Access::ReadOnly});
    EXPECT_TRUE(store) << store.error().message;
    if (!store) return {};
    auto stats = store.value().stats();
    EXPECT_TRUE(stats) << stats.error().message;
    const auto problems = store.value().check(archive::CheckScope::Every);
    EXPECT_TRUE(problems && problems.value().empty());
    return stats ? stats.value() : archive::ArchiveStats{};
}

// A pass decoded twice: its frames go in once, and the second run finds them there.
TEST(DecodeArchive, StoresEachFrameOnceAndSaysSo) {
    const TemporaryFolder scratch;
    const std::filesystem::path archiveFile = scratch / "new" / "mission.sqlite";
    const std::vector<std::string> arguments{"--archive=" + archiveFile.string(),
                                             SamplePass.string()};

    const ProgramRun first = runProgram(TAKAHE_DECODE_EXE, arguments, scratch.path());
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(first.err.ends_with(archiveLine(300, 0, 0, archiveFile))) << first.err;
    const ProgramRun second = runProgram(TAKAHE_DECODE_EXE, arguments, scratch.path());
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(second.err.ends_with(archiveLine(0, 0, 300, archiveFile))) << second.err;

    const archive::ArchiveStats stats = statsOf(archiveFile);
    EXPECT_EQ(stats.frames, 300);
    EXPECT_EQ(stats.receptions, 300);
}

struct DefaultArchiveCase {
    std::string_view name;
    friend void PrintTo(const DefaultArchiveCase& c, std::ostream* os) { *os << c.name; }
    std::string configLines;
    std::string expectedFile; // under the scratch folder; "" when none is to be had
};

class DefaultArchive : public testing::TestWithParam<DefaultArchiveCase> {};

// --archive alone means the window's archive: ARCHIVE_PATH, else the user's data folder's, and
// ARCHIVE=NO does not refuse what was asked for by name.
TEST_P(DefaultArchive, IsTheOneTheWindowKeeps) {
    const TemporaryFolder scratch;
    const std::filesystem::path config = scratch / "conf.ini";
    std::string lines = GetParam().configLines;
    if (const std::size_t at = lines.find("<dir>"); at != std::string::npos)
        lines.replace(at, 5, scratch.path().string());
    writeWholeFile(config, lines);
    const bool isDataFolderKnown = !GetParam().expectedFile.empty();
    const ProgramRun run = runProgram(
        TAKAHE_DECODE_EXE, {"--archive", "--config", config.string(), SamplePass.string()},
        scratch.path(),
        {.environment = {
             {"XDG_DATA_HOME", std::nullopt},
             {"HOME", isDataFolderKnown ? std::optional(scratch.path().string()) : std::nullopt}}});

    if (!isDataFolderKnown) {
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "takahe7-decode: --archive: no archive to store into: set "
                           "ARCHIVE_PATH in conf.ini, or give --archive=FILE (without "
                           "XDG_DATA_HOME and HOME there is no default one)\n");
        return;
    }
    const std::filesystem::path expected = scratch / GetParam().expectedFile;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.ends_with(archiveLine(300, 0, 0, expected))) << run.err;
    EXPECT_EQ(statsOf(expected).frames, 300);
}

INSTANTIATE_TEST_SUITE_P(
    Archive, DefaultArchive,
    testing::Values(DefaultArchiveCase{"ArchivePath", "ARCHIVE_PATH=<dir>/kept/station.sqlite\n",
                                       "kept/station.sqlite"},
                    DefaultArchiveCase{"UserDataFolder", "", ".local/share/takahe7/archive.sqlite"},
                    DefaultArchiveCase{"ArchiveNoAsksNotForThis", "ARCHIVE=NO\n",
                                       ".local/share/takahe7/archive.sqlite"},
                    DefaultArchiveCase{"NoDataFolder", "", ""}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Not an archive: named, and nothing decoded or written.
TEST(DecodeArchive, ThatCannotBeOpenedStopsTheRunFirst) {
    const TemporaryFolder scratch;
    const std::filesystem::path notAnArchive = scratch / "letter.sqlite";
    writeWholeFile(notAnArchive, "Dear operator,\n");
    const ProgramRun run = runProgram(TAKAHE_DECODE_EXE,
                                      {"--archive=" + notAnArchive.string(), "--out",
                                       (scratch / "csv").string(), SamplePass.string()},
                                      scratch.path());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "takahe7-decode: " + notAnArchive.string() +
                           ": not opened as an archive: it is not an SQLite database; the file "
                           "is left as it is\n");
    EXPECT_EQ(readWholeFile(notAnArchive), "Dear operator,\n");
    EXPECT_FALSE(std::filesystem::exists(scratch / "csv" / "obc.csv"));
}

// A long recording of the mission in one KISS file, each frame after its timestamp frame.
void writeMissionRecording(const std::filesystem::path& path, std::size_t frameCount) {
    std::vector<std::uint8_t> bytes;
    forEachMissionFrame({.frameCount = frameCount}, [&bytes](const MissionFrame& frame) {
        acquisition::appendKissFrame(bytes, acquisition::numericTimestampFrame(frame.receivedMs));
        acquisition::appendKissFrame(bytes, frame.frame);
    });
    writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

// The disk fills while a long recording is decoded: the archive's trouble is told as it
// starts, decoding goes on to the end, and the frames not archived are counted exactly.
TEST(DecodeArchive, FailingOnTheWayIsToldAndCounted) {
    const TemporaryFolder scratch;
    const std::filesystem::path recording = scratch / "mission.kss";
    writeMissionRecording(recording, 20'000);
    const std::filesystem::path archiveFile = scratch / "mission.sqlite";
    ASSERT_TRUE(archive::Archive::open(archiveFile));
    const std::uint64_t limit = std::filesystem::file_size(archiveFile) + (1U << 20);

    const ProgramRun run =
        runProgram(TAKAHE_DECODE_EXE, {"--archive=" + archiveFile.string(), recording.string()},
                   scratch.path(), {.fileSizeLimitBytes = limit});

    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string told = "; frames are not archived until it can be written again\n";
    const std::size_t first = run.err.find(told);
    ASSERT_NE(first, std::string::npos) << run.err;
    EXPECT_TRUE(run.err.starts_with("takahe7-decode: " + archiveFile.string())) << run.err;
    EXPECT_NE(run.err.find("Data frames: 20000\n"), std::string::npos) << run.err;
    const std::string notArchived = "\nFrames not archived: ";
    const std::size_t count = run.err.find(notArchived);
    ASSERT_NE(count, std::string::npos) << run.err;
    const long lost = std::stol(run.err.substr(count + notArchived.size()));
    EXPECT_GT(lost, 0);
    const archive::ArchiveStats stats = statsOf(archiveFile);
    EXPECT_EQ(stats.receptions, 20'000 - lost);
    EXPECT_NE(run.err.find(archiveLine(static_cast<int>(stats.frames), 0, 0, archiveFile)),
              std::string::npos)
        << "the summary counts what the archive holds: " << run.err;
}

// The live road: every frame received into the archive, as the station keeps it.
TEST(DecodeArchive, TakesTheLiveStream) {
    const TemporaryFolder scratch;
    const std::filesystem::path archiveFile = scratch / "live.sqlite";
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    ChildProcess decoder(
        {TAKAHE_DECODE_EXE, "--connect", server.endpoint(), "--archive=" + archiveFile.string()},
        scratch / "stdout.bin", scratch / "stderr.bin");
    ASSERT_TRUE(server.acceptClient());
    ASSERT_TRUE(server.send(kissStream(
        {telemetryPart(decoding::FrameType::Obc, 1), telemetryPart(decoding::FrameType::Eps, 2)})));
    server.closeClient();

    EXPECT_EQ(decoder.waitForExitCode(), 0) << decoder.err();
    EXPECT_TRUE(decoder.err().ends_with(archiveLine(2, 0, 0, archiveFile))) << decoder.err();
    const archive::ArchiveStats stats = statsOf(archiveFile);
    EXPECT_EQ(stats.frames, 2);
    ASSERT_EQ(stats.sources.size(), 1U);
    EXPECT_EQ(stats.sources[0].name, server.endpoint());
}

} // namespace
} // namespace takahe::test
