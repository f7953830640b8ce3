// A month of a station in half an hour: takahe7-decode --station (a child process) and the full
// window (offscreen, in this process, live reception with recording) each receive 2,600,000
// frames (a month at one a second) from a loopback KISS server of their own, as fast as they
// take them. Each server restarts every 100,000 frames, as a modem does; for a while the
// station's disk is full (its file size limit set to 0 through prlimit). Every frame carries a
// sequence number, so the recordings and the archive show which frames are missing.
//   station_soak_bench [--frames N] [--restart-every N] [--full-disk-at N]
//                      [--full-disk-frames N] [--rate FRAMES_PER_SECOND] [--keep DIR]
// It prints the curves of resident memory, threads and open files of both processes (first,
// after the first 100,000 frames, end, slope per 100,000 frames), the window's memory at
// 1,000,000 frames, and the frames lost. Exit status 1 when a frame was lost outside the
// full-disk window, a loss inside it was not told, or the archive fails its check.
#include "acquisition/kiss_file.h"
#include "acquisition/kiss_unescape.h"
#include "acquisition/timestamp_frame.h"
#include "archive/archive.h"
#include "context/config_ini.h"
#include "context/context.h"
#include "decoding/frame_type_table.h"
#include "event_loop_probe.h"
#include "process_sampling.h"
#include "station_soak_feed.h"
#include "system/file_reading.h"
#include "view/live_reception.h"
#include "view/main_window.h"
#include "view/window_archive.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace takahe;
using bench::FeedPlan;
using bench::FeedServer;
using bench::ProcessSample;
using bench::StationChild;

// Samples below this many frames are left out of every slope. The first sample at or past it is
// printed as the point after warm-up.
constexpr double WarmUpFrames = 100'000;
// The window's resident memory is also reported at its first sample that reaches this count.
constexpr double WindowMemoryMark = 1'000'000;

// The defaults put the full disk over frames [1,030,000, 1,050,000) of 2,600,000.
struct Settings {
    std::uint64_t frames = 2'600'000;
    std::uint64_t restartEvery = 100'000;
    std::uint64_t fullDiskAt = 1'030'000;
    std::uint64_t fullDiskFrames = 20'000;
    double framesPerSecond = 0; // 0: as fast as the receiver takes them
    std::optional<std::filesystem::path> keep;
};

// Reads name/value pairs. Returns nullopt for a trailing name with no value, an unknown name, a
// negative number, a zero count, or a full-disk window that does not end before the last frame.
std::optional<Settings> parseSettings(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string value = argv[i + 1];
        // Text that is not a number reads as 0. For a count, 0 is then refused below; for --rate,
        // it means as fast as possible.
        const double number = std::atof(value.c_str());
        if (name == "--keep") {
            settings.keep = value;
            continue;
        }
        if (number < 0) return std::nullopt;
        // Counts are truncated: 2.9e6 gives 2,900,000 and 10.7 gives 10.
        const auto count = static_cast<std::uint64_t>(number);
        if (name == "--frames")
            settings.frames = count;
        else if (name == "--restart-every")
            settings.restartEvery = count;
        else if (name == "--full-disk-at")
            settings.fullDiskAt = count;
        else if (name == "--full-disk-frames")
            settings.fullDiskFrames = count;
        else if (name == "--rate")
            settings.framesPerSecond = number;
        else
            return std::nullopt;
    }
    // argc is even when a name has no value after it. With the defaults, 1,030,000 + 20,000 =
    // 1,050,000 < 2,600,000, so the window ends before the run does.
    if (argc % 2 == 0 || settings.frames == 0 || settings.restartEvery == 0 ||
        settings.fullDiskAt == 0 || settings.fullDiskFrames == 0 ||
        settings.fullDiskAt + settings.fullDiskFrames >= settings.frames)
        return std::nullopt;
    return settings;
}

// The sequence numbers a recording holds, in its order.
struct SequenceScan {
    // One flag per sequence number below the total; a repeated sequence only sets its flag again.
    std::vector<bool> seen;
    std::uint64_t frames = 0;
    std::uint64_t outOfOrder = 0;
    std::uint64_t last = 0;
    bool isFirst = true;

    explicit SequenceScan(std::uint64_t total) : seen(total, false) {}

    // Scans every entry of the folder in sorted path order; last carries across files, so order is
    // checked over the whole folder.
    void scanFolder(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path());
        // The names follow the connections' start times; this run's clock is not stepped.
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) scanFile(file);
    }

    void scanFile(const std::filesystem::path& path) {
        const system::FileBytes bytes = system::readWholeFile(path.string());
        acquisition::forEachKissFilePart(bytes.bytes, [this](std::span<const std::uint8_t> part) {
            const std::vector<std::uint8_t> frame = acquisition::kissUnescape(part);
            // Empty parts and timestamp frames carry no sequence and are skipped.
            if (frame.empty() || frame.front() == acquisition::TimestampCommand) return;
            const std::optional<std::uint64_t> sequence = bench::frameSequence(frame);
            // Frames without a readable sequence, or with one at or past the total, are not
            // counted at all.
            if (!sequence || *sequence >= seen.size()) return;
            ++frames;
            // Any sequence not above the previous one counts, a duplicate included: 5, 6, 6, 7
            // gives one.
            if (!isFirst && *sequence <= last) ++outOfOrder;
            isFirst = false;
            last = *sequence;
            seen[*sequence] = true;
        });
    }

    // Missing sequence numbers outside [from, to) and inside it.
    [[nodiscard]] std::pair<std::uint64_t, std::uint64_t> missing(std::uint64_t from,
                                                                  std::uint64_t to) const {
        // Returns (outside, inside). With from == to, as for the window, every missing number
        // counts as outside.
        std::pair<std::uint64_t, std::uint64_t> counts{0, 0};
        for (std::uint64_t i = 0; i < seen.size(); ++i)
            if (!seen[i]) ++(i >= from && i < to ? counts.second : counts.first);
        return counts;
    }
};

// The window receiving live from its server into its recordings and its archive, as a window
// does by default, re-ticking "TCP client" after each restart of the server once it has read
// everything the last connection brought.
class WindowSide {
public:
    // Points the window's TCP client at the server and its recordings and archive at the given
    // paths, then starts live reception. The connect box is ticked last, after the 10 ms reconnect
    // timer is running.
    WindowSide(const std::filesystem::path& recordings, const std::filesystem::path& archive,
               FeedServer& server)
        : m_server(server) {
        context::ConfigIni config;
        config.tcpServer = "127.0.0.1";
        config.tcpPort = server.port();
        config.recordPath = recordings.string();
        m_window.applyConfiguration(config);
        m_window.useArchive(archive, {});
        m_reception = &m_window.startLiveReception();
        m_window.show();
        m_reconnector.setInterval(10);
        QObject::connect(&m_reconnector, &QTimer::timeout, [this] { reconnectIfDue(); });
        m_reconnector.start();
        connectBox().click();
    }

    // The frames of ended connections, summed in reconnectIfDue, plus those of the current one.
    [[nodiscard]] std::uint64_t framesReceived() const {
        return m_framesOfEarlierConnections + m_reception->framesThisConnection();
    }
    // Unticks the box, which stays ticked from the constructor on.
    void disconnect() { connectBox().click(); }
    // The receptions in the window's archive; -1 when it cannot be read.
    [[nodiscard]] std::int64_t archivedReceptions() {
        // Null when the window has no archive open.
        archive::Archive* store = m_window.archive().archive();
        if (store == nullptr) return -1;
        const auto stats = store->stats();
        return stats ? stats.value().receptions : -1;
    }

private:
    QCheckBox& connectBox() { return *m_window.findChild<QCheckBox*>(QStringLiteral("Check5")); }

    // Acts only on a restart not yet handled, and only after the client has received every byte
    // the ended connection carried, so reconnecting cuts off none of its frames.
    void reconnectIfDue() {
        const FeedServer::Restart restart = m_server.lastRestart();
        if (restart.count == m_restartsHandled ||
            m_reception->client().bytesReceived() < restart.bytesOfEndedConnection)
            return;
        // Added before the box is clicked, because the new connection's count starts afresh and
        // framesReceived adds this running total to it.
        m_framesOfEarlierConnections += m_reception->framesThisConnection();
        // Unticking and then ticking again ends the old connection and opens a new one to the
        // restarted server.
        connectBox().click();
        connectBox().click();
        // Stores the server's count itself, not an increment, so the next check compares against
        // the latest restart seen.
        m_restartsHandled = restart.count;
    }

    // The server must outlive this object. m_context is declared before m_window, which is built
    // from it.
    FeedServer& m_server;
    context::Context m_context;
    view::MainWindow m_window{m_context};
    view::LiveReception* m_reception = nullptr; // owned by the window
    QTimer m_reconnector;
    std::uint64_t m_framesOfEarlierConnections = 0;
    std::uint64_t m_restartsHandled = 0;
};

// Samples of one process, each keyed on the frames it had received by then.
struct Curve {
    std::vector<ProcessSample> samples;

    // Prints nothing without samples. The middle point is the first sample at or past 100,000
    // frames, or the last sample when none reaches it. Slopes use only samples from 100,000 frames
    // on, per 100,000 frames, and are 0 with fewer than two such samples.
    void print(const char* who) const {
        if (samples.empty()) return;
        const auto afterWarmUp =
            std::find_if(samples.begin(), samples.end(),
                         [](const ProcessSample& s) { return s.frames >= WarmUpFrames; });
        const ProcessSample& warm = afterWarmUp != samples.end() ? *afterWarmUp : samples.back();
        const ProcessSample& first = samples.front();
        const ProcessSample& last = samples.back();
        const auto slope = [this](auto value) {
            return bench::slopePer(samples, value, 100'000, WarmUpFrames);
        };
        std::printf("  %s, at %.0f / %.0f / %.0f frames (first / after warm-up / end):\n", who,
                    first.frames, warm.frames, last.frames);
        std::printf("    resident memory %ld / %ld / %ld KiB, slope %+.1f KiB per 100,000 frames\n",
                    first.rssKib, warm.rssKib, last.rssKib,
                    slope([](const ProcessSample& s) { return s.rssKib; }));
        std::printf("    threads         %ld / %ld / %ld, slope %+.2f per 100,000 frames\n",
                    first.threads, warm.threads, last.threads,
                    slope([](const ProcessSample& s) { return s.threads; }));
        std::printf("    open files      %ld / %ld / %ld, slope %+.2f per 100,000 frames\n",
                    first.openFiles, warm.openFiles, last.openFiles,
                    slope([](const ProcessSample& s) { return s.openFiles; }));
    }
};

// Frames of each type whose reception time lies in the span, in the archive.
std::int64_t archivedIn(archive::Archive& store, const archive::TimeSpan& span) {
    // Counts the rows exportRows yields for each type in FrameTypesInChannelOrder. Its result is
    // discarded, so a type whose export fails simply adds fewer rows.
    std::int64_t count = 0;
    for (const decoding::FrameType type : decoding::FrameTypesInChannelOrder)
        (void)store.exportRows(type, span, [&count](const archive::ExportRow&) { ++count; });
    return count;
}

} // namespace

// Exits with 2 on bad arguments. Exits with 1 when the station, its server or its archive cannot
// be started or opened, or when the run fails its checks.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::optional<Settings> settings = parseSettings(argc, argv);
    if (!settings) {
        std::fprintf(stderr,
                     "usage: station_soak_bench [--frames N] [--restart-every N] [--full-disk-at "
                     "N] [--full-disk-frames N] [--rate FRAMES_PER_SECOND] [--keep DIR]\n");
        return 2;
    }
    const QApplication app(argc, argv);
    // The work folder holds the station's recordings and archive and the window's.
    bench::WorkFolder work(settings->keep);
    // One frame source feeds both servers.
    const bench::FrameSource frames;

    // The station's server waits, at the edges of the full-disk window, until the station has
    // taken every frame sent so far, so that the window holds exactly its frames.
    FeedServer stationServer(
        frames, {settings->frames,
                 settings->restartEvery,
                 settings->framesPerSecond,
                 {settings->fullDiskAt, settings->fullDiskAt + settings->fullDiskFrames}});
    // Started with the work folder and the server's port; TAKAHE_DECODE_EXE names the program to
    // run.
    StationChild station(work.path(), stationServer.port(), TAKAHE_DECODE_EXE);
    if (!stationServer.isListening() || !station.isStarted()) {
        std::fprintf(stderr, "station_soak_bench: could not start the station and its server\n");
        return 1;
    }
    std::optional<std::int64_t> fullDiskStartMs;
    std::optional<std::int64_t> fullDiskEndMs;
    // At each edge of the full-disk window, waits until the station has taken every frame sent,
    // then sets or clears the full disk and keeps the time that call returns. A checkpoint at
    // fullDiskAt starts the window; any other checkpoint ends it.
    stationServer.onCheckpoint([&](std::uint64_t sent) {
        station.waitForFrames(sent);
        if (sent == settings->fullDiskAt) {
            fullDiskStartMs = station.setDiskFull(true);
        } else {
            fullDiskEndMs = station.setDiskFull(false);
        }
    });
    // The window's server restarts like the station's, but its full-disk window is empty.
    FeedServer windowServer(
        frames, {settings->frames, settings->restartEvery, settings->framesPerSecond, {}});
    stationServer.start();
    windowServer.start();
    // Built after both servers start. Its constructor ticks the connect box, which connects to
    // windowServer's port.
    WindowSide window(work.path() / "window-recordings", work.path() / "window.sqlite",
                      windowServer);

    Curve stationCurve;
    Curve windowCurve;
    std::optional<long> windowRssAtMark;
    const auto started = std::chrono::steady_clock::now();
    // Progress is printed at each tenth of the frames: every 260,000 with the defaults.
    std::uint64_t nextProgress = settings->frames / 10;
    QTimer sampler;
    sampler.setInterval(1000);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const auto stationFrames = static_cast<double>(station.frames());
        const auto windowFrames = static_cast<double>(window.framesReceived());
        // The station is sampled through /proc/<pid>, the window through /proc/self.
        stationCurve.samples.push_back(
            bench::sampleProcess(std::to_string(station.pid()), stationFrames));
        // The window's curve ends when it has every frame: what this process does after that
        // (feeding a slower station) is not the window's growth per frame.
        const bool isWindowSampled =
            windowCurve.samples.empty() ||
            windowCurve.samples.back().frames < static_cast<double>(settings->frames);
        if (isWindowSampled)
            windowCurve.samples.push_back(bench::sampleProcess("self", windowFrames));
        // Kept once, from the first window sample at or past 1,000,000 frames.
        if (isWindowSampled && !windowRssAtMark && windowFrames >= WindowMemoryMark)
            windowRssAtMark = windowCurve.samples.back().rssKib;
        // Progress waits for the slower side. One tick prints at most one line, even when both
        // sides have passed two marks.
        if (std::min(stationFrames, windowFrames) >= static_cast<double>(nextProgress)) {
            std::printf(
                "  %3.0f %%: station %.0f frames, window %.0f frames, %.0f s\n",
                100.0 * static_cast<double>(nextProgress) / static_cast<double>(settings->frames),
                stationFrames, windowFrames,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            std::fflush(stdout);
            nextProgress += settings->frames / 10;
        }
    });
    sampler.start();
    // No time limit: waits until both servers are done and both receivers have counted every
    // frame.
    bench::runEventsUntil(
        [&] {
            return stationServer.isDone() && windowServer.isDone() &&
                   station.frames() >= settings->frames &&
                   window.framesReceived() >= settings->frames;
        },
        std::numeric_limits<qint64>::max());
    sampler.stop();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The window is disconnected before the station stops; stop returns what the station reported
    // at its end.
    window.disconnect();
    const bench::StationEnd end = station.stop();

    // What the stores hold.
    SequenceScan stationRecorded(settings->frames);
    stationRecorded.scanFolder(work.path() / "station-recordings");
    SequenceScan windowRecorded(settings->frames);
    windowRecorded.scanFolder(work.path() / "window-recordings");
    // The station's losses are split by the full-disk window [fullDiskAt, fullDiskAt +
    // fullDiskFrames).
    const auto [recordedLostOutside, recordedLostInside] = stationRecorded.missing(
        settings->fullDiskAt, settings->fullDiskAt + settings->fullDiskFrames);
    // An empty range puts every frame missing from the window's recordings under outside.
    const auto [windowLostOutside, windowLostInside] = windowRecorded.missing(0, 0);

    // Opened read-only, after the station has stopped.
    auto opened = archive::Archive::open(work.path() / "station.sqlite",
                                         {.access = archive::Access::ReadOnly});
    if (!opened) {
        std::fprintf(stderr, "station_soak_bench: %s\n", opened.error().message.c_str());
        return 1;
    }
    archive::Archive& store = opened.value();
    const auto stats = store.stats();
    const auto problems = store.check(archive::CheckScope::Sample);
    // One count covers rows received up to one millisecond before the disk filled; the other
    // covers rows from the time it was cleared on. Each is -1 when that edge never came.
    const std::int64_t archivedBefore =
        fullDiskStartMs ? archivedIn(store, {std::nullopt, *fullDiskStartMs - 1}) : -1;
    const std::int64_t archivedAfter =
        fullDiskEndMs ? archivedIn(store, {*fullDiskEndMs, std::nullopt}) : -1;
    const auto archivedTotal = stats ? stats.value().receptions : -1;
    // The frames expected outside the window minus those archived there. With the defaults,
    // 2,600,000 - 20,000 = 2,580,000 are expected; 1,030,000 before plus 1,550,000 after gives 0.
    const auto archivedLostOutside =
        static_cast<std::int64_t>(settings->frames - settings->fullDiskFrames) -
        (archivedBefore + archivedAfter);
    // Whatever the total lacks and is not lost outside counts as lost inside: 2,580,000 archived
    // with 0 lost outside gives 20,000.
    const std::int64_t archivedLostInside =
        static_cast<std::int64_t>(settings->frames) - archivedTotal - archivedLostOutside;

    // The rate is frames over the wall time of the whole run, for each receiver.
    std::printf("station soak: %llu frames to each of takahe7-decode --station and the window "
                "(offscreen), a server restart every %llu frames, the station's disk full for "
                "frames %llu to %llu; %.0f s, %.0f frames/s each (shared machine)\n",
                static_cast<unsigned long long>(settings->frames),
                static_cast<unsigned long long>(settings->restartEvery),
                static_cast<unsigned long long>(settings->fullDiskAt),
                static_cast<unsigned long long>(settings->fullDiskAt + settings->fullDiskFrames),
                seconds, static_cast<double>(settings->frames) / seconds);
    stationCurve.print("takahe7-decode --station");
    windowCurve.print("the window (this process, with the bench's three threads)");
    if (windowRssAtMark)
        std::printf("  window's resident memory at %.0f frames: %ld KiB\n", WindowMemoryMark,
                    *windowRssAtMark);
    std::printf("  station: exit status %d; %llu frames received (status line); recordings hold "
                "%llu (%llu out of order), lost outside the full disk %llu, inside %llu (told: "
                "%llu not recorded)\n",
                end.exitCode, static_cast<unsigned long long>(end.frames),
                static_cast<unsigned long long>(stationRecorded.frames),
                static_cast<unsigned long long>(stationRecorded.outOfOrder),
                static_cast<unsigned long long>(recordedLostOutside),
                static_cast<unsigned long long>(recordedLostInside),
                static_cast<unsigned long long>(end.framesNotRecorded));
    // The check shows "no problem" when it ran and found nothing, its first problem when it found
    // some, or the error when it could not run.
    std::printf("  station's archive: %lld receptions, lost outside the full disk %lld, inside "
                "%lld (told: %llu not archived); check: %s\n",
                static_cast<long long>(archivedTotal), static_cast<long long>(archivedLostOutside),
                static_cast<long long>(archivedLostInside),
                static_cast<unsigned long long>(end.framesNotArchived),
                problems && problems.value().empty() ? "no problem"
                : problems                           ? problems.value().front().c_str()
                                                     : problems.error().message.c_str());
    const std::int64_t windowArchived = window.archivedReceptions();
    std::printf("  window: recordings hold %llu frames (%llu out of order), lost %llu; its archive "
                "holds %lld\n",
                static_cast<unsigned long long>(windowRecorded.frames),
                static_cast<unsigned long long>(windowRecorded.outOfOrder),
                static_cast<unsigned long long>(windowLostOutside + windowLostInside),
                static_cast<long long>(windowArchived));

    // Losses inside the full-disk window count as told when they match the station's own counts of
    // frames not recorded and not archived exactly, and the station reported trouble.
    const bool isEveryLossTold =
        recordedLostInside == end.framesNotRecorded &&
        archivedLostInside == static_cast<std::int64_t>(end.framesNotArchived) && end.isTroubleTold;
    // Whole means the station's recordings and archive lost nothing outside the window, and the
    // window's recordings lost nothing. It also needs every frame in the window's archive, no
    // frame out of order, and the station's status line counting every frame.
    const bool isWhole = recordedLostOutside == 0 && archivedLostOutside == 0 &&
                         windowLostOutside + windowLostInside == 0 &&
                         windowArchived == static_cast<std::int64_t>(settings->frames) &&
                         stationRecorded.outOfOrder == 0 && windowRecorded.outOfOrder == 0 &&
                         end.frames == settings->frames;
    // Sound only when the check ran and found no problem.
    const bool isArchiveSound = problems && problems.value().empty();
    if (!isEveryLossTold) std::printf("  A LOSS WAS NOT TOLD\n");
    if (!isWhole) std::printf("  FRAMES LOST OUTSIDE THE FULL DISK\n");
    return isEveryLossTold && isWhole && isArchiveSound ? 0 : 1;
}
