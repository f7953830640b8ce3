// The archive at mission scale: adding a generated record of passes (frames/s, committed once
// per pass as a KISS file import does), the file's bytes per frame, then one channel read over
// everything into 2,000 buckets, over a day, and over the two spans that read the most rows.
//   archive_bench [--frames N] [--keep FILE]
#include "archive/archive.h"
#include "decoding/frame_type_table.h"
#include "support/mission_recording.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace archive = takahe::archive;
using Clock = std::chrono::steady_clock;

constexpr int ChartedChannel = 53; // EPS Battery INA Volt: half of all frames are EPS
// The bucket count asked of every bucketed and charted read below.
constexpr std::size_t Pixels = 2000;
// An odd count, so the median is one real run: with 7 sorted runs, index 7 / 2 = 3 is the fourth.
constexpr int ReadRepeats = 7;

// An owned copy of one generated frame, held until its whole pass is added, so that generating
// stays outside the timed span.
struct PassFrame {
    std::uint64_t ms;
    std::string rxTimestamp;
    // The first byte, then the AX.25 bytes that are passed to the archive without it.
    std::vector<std::uint8_t> frame;
    std::string recording;
};

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The process's processor time: on a shared machine, what the adds cost apart from waiting.
double processorSeconds() {
    // Counts processor time across all of the process's threads, not wall time.
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // For example, 3 s and 500,000,000 ns give 3.5 s.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct AddTimes {
    double wallSeconds = 0;
    double processorSeconds = 0;
};

// Exits with 1, apart from the usage exit of 2.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "archive_bench: %s\n", message.c_str());
    std::exit(1);
}

// Generating a pass is not timed: only the adds and each pass's commit are.
AddTimes addMission(archive::Archive& store, std::size_t frameCount) {
    Clock::duration adding{};
    double processor = 0;
    std::vector<PassFrame> pass;
    // Adds the gathered pass and commits it once. Both clocks run only around the adds and the
    // commit, so everything these totals hold is archive work.
    const auto addPass = [&] {
        const auto start = Clock::now();
        const double processorStart = processorSeconds();
        for (const PassFrame& frame : pass) {
            // The first byte goes in its own field, and byte 23 of the rest picks the frame type.
            const auto ax25 = std::span(frame.frame).subspan(1);
            const auto outcome =
                store.add({ax25, frame.frame[0], frame.rxTimestamp,
                           static_cast<std::int64_t>(frame.ms), takahe::decoding::Road::KissFile,
                           frame.recording, takahe::decoding::frameTypeFromByte(ax25[23])});
            if (!outcome) fail(outcome.error().message);
        }
        if (const auto committed = store.commit(); !committed) fail(committed.error().message);
        adding += Clock::now() - start;
        processor += processorSeconds() - processorStart;
        // Emptied so the next recording's frames start a new pass.
        pass.clear();
    };
    takahe::test::forEachMissionFrame(
        {.frameCount = frameCount}, [&](const takahe::test::MissionFrame& frame) {
            // A change of recording closes the pass, so the archive gets one commit per recording.
            if (!pass.empty() && pass.back().recording != frame.recording) addPass();
            // The frame's bytes are copied, because the pass is added only after this callback has
            // returned.
            pass.push_back({frame.receivedMs,
                            takahe::test::rxTimestampText(frame.receivedMs),
                            {frame.frame.begin(), frame.frame.end()},
                            frame.recording});
        });
    // No recording follows the last pass, so it is added here. With no frames at all, this still
    // commits once.
    addPass();
    return {seconds(adding), processor};
}

// The median of a few runs, in milliseconds, and what the last run gave.
template <typename Read> double medianMs(Read read) {
    std::vector<double> runs;
    for (int i = 0; i < ReadRepeats; ++i) {
        const auto start = Clock::now();
        read();
        // Seconds to milliseconds.
        runs.push_back(seconds(Clock::now() - start) * 1000);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void reportBuckets(archive::Archive& store, const char* what, const archive::TimeSpan& span) {
    std::size_t bucketCount = 0;
    std::int64_t records = 0;
    const double ms = medianMs([&] {
        auto read = store.buckets(ChartedChannel, span, Pixels);
        if (!read) fail(read.error().message);
        bucketCount = read.value().buckets.size();
        // Reset on each run. Without it, seven runs would report seven times the rows.
        records = 0;
        // The rows behind the buckets, summed over their counts.
        for (const auto& bucket : read.value().buckets) records += bucket.count;
    });
    std::printf("%-38s %8.2f ms  (%zu buckets, %lld records)\n", what, ms, bucketCount,
                static_cast<long long>(records));
}

void reportChart(archive::Archive& store, const char* what, const archive::TimeSpan& span) {
    std::size_t shown = 0;
    bool isBucketed = false;
    const double ms = medianMs([&] {
        auto read = store.chart(ChartedChannel, span, Pixels);
        if (!read) fail(read.error().message);
        isBucketed = read.value().isBucketed;
        // A chart holds either buckets or raw points, whichever the archive chose; the count is
        // taken from the one it returned.
        shown = isBucketed ? read.value().buckets.buckets.size() : read.value().points.size();
    });
    std::printf("%-38s %8.2f ms  (%zu %s)\n", what, ms, shown, isBucketed ? "buckets" : "points");
}

} // namespace

int main(int argc, char** argv) {
    std::size_t frameCount = 1'000'000;
    std::filesystem::path file;
    bool isKept = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A flag with no value after it falls through to the usage message.
        if (word == "--frames" && i + 1 < argc) {
            frameCount = std::strtoull(argv[++i], nullptr, 10);
        } else if (word == "--keep" && i + 1 < argc) {
            file = argv[++i];
            isKept = true;
        } else {
            std::fprintf(stderr, "usage: archive_bench [--frames N] [--keep FILE]\n");
            return 2;
        }
    }
    // The process id in the name keeps runs that go at the same time apart.
    if (file.empty())
        file = std::filesystem::temp_directory_path() /
               ("takahe7-archive-bench-" + std::to_string(::getpid()) + ".sqlite");
    // The add always starts from an empty archive. A kept file from an earlier run is replaced.
    std::filesystem::remove(file);

    AddTimes added;
    {
        auto opened = archive::Archive::open(file);
        if (!opened) fail(opened.error().message);
        added = addMission(opened.value(), frameCount);
    } // closing checkpoints the log into the file
    // Reopened read-only, so the reads are measured on the checkpointed file alone.
    auto opened = archive::Archive::open(file, {.access = archive::Access::ReadOnly});
    if (!opened) fail(opened.error().message);
    archive::Archive& store = opened.value();
    const auto stats = store.stats();
    if (!stats) fail(stats.error().message);

    // For example, 1,000,000 frames in 20 s is 50,000 frames/s.
    std::printf("frames added:   %zu in %.1f s: %.0f frames/s (processor time %.1f s: %.0f "
                "frames/s)\n",
                frameCount, added.wallSeconds, static_cast<double>(frameCount) / added.wallSeconds,
                added.processorSeconds, static_cast<double>(frameCount) / added.processorSeconds);
    std::printf("archive:        %llu bytes, %.1f bytes per frame\n",
                static_cast<unsigned long long>(stats.value().fileBytes),
                static_cast<double>(stats.value().fileBytes) / static_cast<double>(frameCount));
    // The day-long spans below start at the middle of the stored time range.
    const std::int64_t first = *stats.value().firstMs;
    const std::int64_t last = *stats.value().lastMs;
    const std::int64_t day = 86'400'000;
    std::printf("span:           %.1f days; channel %d, medians of %d reads\n",
                static_cast<double>(last - first) / static_cast<double>(day), ChartedChannel,
                ReadRepeats);
    const std::int64_t middle = first + (last - first) / 2;
    // Passed with default fields, the span that the printed label calls everything.
    reportBuckets(store, "buckets, everything:", {});
    reportBuckets(store, "buckets, one day:", {middle, middle + day - 1});
    // Just under 10-minute buckets: the widest span still read from raw rows alone.
    reportBuckets(store, "buckets, 13.8 days (raw rows):", {middle, middle + 1190 * 1000 * 1000LL});
    // The edges sit an odd number of milliseconds past the middle and short of 90 days, so neither
    // lands on a whole second.
    reportBuckets(store, "buckets, 90 days, edges off the grid:",
                  {middle + 123'457, middle + 90 * day - 98'765});
    // Only the time is kept; the series itself is dropped.
    std::printf("%-38s %8.2f ms\n", "series, one day:", medianMs([&] {
                    auto read = store.series(ChartedChannel, {middle, middle + day - 1});
                    if (!read) fail(read.error().message);
                }));
    reportChart(store, "chart, everything:", {});
    reportChart(store, "chart, one day:", {middle, middle + day - 1});
    // SQLite's write-ahead log and shared-memory files sit beside the database and go with it.
    if (!isKept) {
        std::filesystem::remove(file);
        std::filesystem::remove(file.string() + "-wal");
        std::filesystem::remove(file.string() + "-shm");
    }
    return 0;
}
