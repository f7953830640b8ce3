// A hundred power cuts during an import: `takahe7-archive add` of a long recording into a copy
// of a large archive, killed with SIGKILL at a random moment, then `check` of what it left and
// the same `add` again. It prints how many archives opened after the kill, how many were complete
// after the second add, how many kills landed inside a checkpoint (the file shorter than its
// header says), and how long opening and checking the crashed archive took.
//   archive_crash_bench [--frames N] [--add-frames N] [--kills N] [--seed N] [--keep DIR]
#include "archive/archive.h"
#include "decoding/frame_type_table.h"
#include "support/child_process.h"
#include "support/kiss_frames.h"
#include "support/mission_recording.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace archive = takahe::archive;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// The longest wait for the killed add to end.
constexpr std::chrono::minutes CommandGuard{30};
// The recording starts a day after the base archive's last frame, so none of its frames are
// already stored.
constexpr std::uint64_t DayMs = 86'400'000;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "archive_crash_bench: %s\n", message.c_str());
    std::exit(1);
}

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The base archive, one commit per pass as an import makes them; returns its last frame's time.
std::uint64_t writeBaseArchive(const fs::path& path, std::size_t frameCount) {
    // Read-write, so the archive is created when the path does not exist yet.
    auto opened = archive::Archive::open(path);
    if (!opened) fail(opened.error().message);
    archive::Archive& store = opened.value();
    std::string lastRecording;
    std::uint64_t lastMs = 0;
    takahe::test::forEachMissionFrame(
        {.frameCount = frameCount}, [&](const takahe::test::MissionFrame& frame) {
            // A change of recording commits the pass before it, as an import would.
            if (frame.recording != lastRecording)
                if (const auto committed = store.commit(); !committed)
                    fail(committed.error().message);
            lastRecording = frame.recording;
            lastMs = frame.receivedMs;
            const auto ax25 = frame.frame.subspan(1);
            const std::string rxTimestamp = takahe::test::rxTimestampText(frame.receivedMs);
            const auto added = store.add({ax25, frame.frame[0], rxTimestamp,
                                          static_cast<std::int64_t>(frame.receivedMs),
                                          takahe::decoding::Road::KissFile, frame.recording,
                                          takahe::decoding::frameTypeFromByte(ax25[23])});
            if (!added) fail(added.error().message);
        });
    // The final pass has no recording after it, so it is committed here.
    if (const auto committed = store.commit(); !committed) fail(committed.error().message);
    return lastMs;
}

// One KISS recording of frames that the base archive does not hold: a timestamp frame before
// each, as a station's recording has them.
void writeRecording(const fs::path& path, std::size_t frameCount, std::uint64_t startMs) {
    std::ofstream out(path, std::ios::binary);
    takahe::test::forEachMissionFrame(
        {.frameCount = frameCount, .seed = 11, .startMs = startMs},
        [&](const takahe::test::MissionFrame& frame) {
            // A KISS timestamp frame goes before each data frame, carrying that frame's receive
            // time as text.
            const auto stamp = takahe::test::kissStream(
                {takahe::test::timestampPart(takahe::test::rxTimestampText(frame.receivedMs))});
            const auto data = takahe::test::kissFrame(frame.frame[0], frame.frame.subspan(1));
            out.write(reinterpret_cast<const char*>(stamp.data()),
                      static_cast<std::streamsize>(stamp.size()));
            out.write(reinterpret_cast<const char*>(data.data()),
                      static_cast<std::streamsize>(data.size()));
        });
    // Flushing shows whether the buffered writes reached the file.
    if (!out.flush()) fail("cannot write " + path.string());
}

void copyArchive(const fs::path& from, const fs::path& to) {
    // Leftover log and shared-memory files from a crashed run are removed, so that none of them is
    // applied to the fresh copy.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(to) += suffix);
    // The target was removed just before, and copy_file by default fails on an existing file.
    fs::copy_file(from, to);
}

// The arguments of takahe7-archive on the archive; the program's path first when isWhole.
std::vector<std::string> command(const fs::path& archivePath, std::vector<std::string> words,
                                 bool isWhole = false) {
    std::vector<std::string> all{"--archive", archivePath.string()};
    // The child process takes a full argument vector, program first. runProgram takes the program
    // on its own.
    if (isWhole) all.insert(all.begin(), TAKAHE_ARCHIVE_EXE);
    all.insert(all.end(), words.begin(), words.end());
    return all;
}

// -1 when the archive cannot be opened or counted, a value no real count can equal.
std::int64_t framesIn(const fs::path& path) {
    auto opened = archive::Archive::open(path, {.access = archive::Access::ReadOnly});
    if (!opened) return -1;
    const auto stats = opened.value().stats();
    return stats ? stats.value().frames : -1;
}

// Whether the database file is shorter than its header says: a kill inside a checkpoint.
bool isShorterThanItsHeader(const fs::path& path) {
    std::array<unsigned char, 100> header{};
    std::ifstream in(path, std::ios::binary);
    // A file shorter than the header counts as not short.
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
    const auto field = [&header](std::size_t at, std::size_t width) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = value << 8U | header[at + i];
        return value;
    };
    std::uint64_t pageBytes = field(16, 2);
    if (pageBytes == 1) pageBytes = 65536;
    return fs::file_size(path) < pageBytes * field(28, 4);
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // The index is rounded down: 100 values at 0.5 give index 49, and 1.0 gives the last, the
    // maximum.
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    std::size_t baseFrames = 1'000'000;
    std::size_t addFrames = 300'000;
    int kills = 100;
    std::uint64_t seed = 1;
    fs::path folder;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool hasValue = i + 1 < argc;
        if (word == "--frames" && hasValue) {
            baseFrames = std::strtoull(argv[++i], nullptr, 10);
        } else if (word == "--add-frames" && hasValue) {
            addFrames = std::strtoull(argv[++i], nullptr, 10);
        } else if (word == "--kills" && hasValue) {
            kills = std::atoi(argv[++i]);
        } else if (word == "--seed" && hasValue) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (word == "--keep" && hasValue) {
            folder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: archive_crash_bench [--frames N] [--add-frames N] "
                                 "[--kills N] [--seed N] [--keep DIR]\n");
            return 2;
        }
    }
    // Only a folder the caller named is left in place.
    const bool isKept = !folder.empty();
    if (!isKept)
        folder = fs::temp_directory_path() / ("archive_crash_bench." + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path base = folder / "base.sqlite";
    const fs::path work = folder / "work.sqlite";
    const fs::path recording = folder / "recording.kss";
    // The programs' working folder, and the home of the killed add's output files.
    const fs::path scratch = folder / "scratch";
    fs::create_directories(scratch);

    std::printf("Base archive of %zu frames, recording of %zu frames, %d kills\n", baseFrames,
                addFrames, kills);
    std::fflush(stdout);
    const std::uint64_t lastMs = writeBaseArchive(base, baseFrames);
    writeRecording(recording, addFrames, lastMs + DayMs);
    // Each completed add must leave exactly this many frames: every recording frame stored once.
    const auto expected = static_cast<std::int64_t>(baseFrames + addFrames);

    // How long a whole add takes: the kills land anywhere inside it.
    copyArchive(base, work);
    const auto addStart = Clock::now();
    // A fresh copy of the base takes the uninterrupted add, which gives the span the kill moments
    // are drawn from.
    const auto whole = takahe::test::runProgram(
        TAKAHE_ARCHIVE_EXE, command(work, {"add", recording.string()}), scratch);
    const double addSeconds = seconds(Clock::now() - addStart);
    if (whole.exitCode != 0) fail("the uninterrupted add failed: " + whole.err);
    // A successful exit with frames left out still counts as a failure.
    if (framesIn(work) != expected) fail("the uninterrupted add left frames out");
    std::printf("An uninterrupted add: %.2f s\n", addSeconds);
    std::fflush(stdout);

    // A fixed seed repeats the same kill moments from one run to the next.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> moment(0.0, addSeconds);
    int killedMidAdd = 0;
    int insideCheckpoint = 0;
    int opened = 0;
    int complete = 0;
    std::vector<double> recoverySeconds;
    std::vector<double> completingSeconds;
    for (int kill = 0; kill < kills; ++kill) {
        // Every kill starts again from the base archive.
        copyArchive(base, work);
        takahe::test::ChildProcess adding(command(work, {"add", recording.string()}, true),
                                          scratch / "add.out", scratch / "add.err");
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        // An add that has already ended gets no signal, and the kill is not counted as landing
        // mid-add.
        if (!adding.hasEnded()) adding.sendSignal(SIGKILL);
        const takahe::test::ChildOutcome ended = adding.waitForEnd(CommandGuard);
        if (ended.signalNumber == SIGKILL) ++killedMidAdd;
        // Measured before the check runs, since opening the archive may recover it and change the
        // file's length.
        if (isShorterThanItsHeader(work)) ++insideCheckpoint;

        // Timed whether the check passes or fails.
        const auto checkStart = Clock::now();
        const auto check =
            takahe::test::runProgram(TAKAHE_ARCHIVE_EXE, command(work, {"check"}), scratch);
        recoverySeconds.push_back(seconds(Clock::now() - checkStart));
        if (check.exitCode == 0) {
            ++opened;
        } else {
            std::printf("kill %d: check: %s", kill + 1, check.err.c_str());
        }
        const auto completeStart = Clock::now();
        // The same add, run again on what the crashed one left behind.
        const auto again = takahe::test::runProgram(
            TAKAHE_ARCHIVE_EXE, command(work, {"add", recording.string()}), scratch);
        completingSeconds.push_back(seconds(Clock::now() - completeStart));
        const std::int64_t frames = framesIn(work);
        if (again.exitCode == 0 && frames == expected) {
            ++complete;
        } else {
            std::printf("kill %d: the second add: exit %d, %lld of %lld frames: %s", kill + 1,
                        again.exitCode, static_cast<long long>(frames),
                        static_cast<long long>(expected), again.err.c_str());
        }
        // Flushed after each kill, so the progress shows even when output goes to a pipe or file.
        std::fflush(stdout);
    }

    std::printf("Kills during the add: %d of %d (%d inside a checkpoint)\n", killedMidAdd, kills,
                insideCheckpoint);
    std::printf("Opened and checked after the kill: %d of %d\n", opened, kills);
    std::printf("Complete after the second add: %d of %d\n", complete, kills);
    std::printf("Recovery (check of the crashed archive): median %.2f s, max %.2f s\n",
                percentile(recoverySeconds, 0.5), percentile(recoverySeconds, 1.0));
    std::printf("Completing add: median %.2f s, max %.2f s\n", percentile(completingSeconds, 0.5),
                percentile(completingSeconds, 1.0));
    if (!isKept) fs::remove_all(folder);
    // Succeeds only when every crashed archive was checked and completed.
    return opened == kills && complete == kills ? 0 : 1;
}
