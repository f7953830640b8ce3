// The team archive's push at mission scale over a local socket: one station's archive pushed
// into an empty team archive (frames/s), then several stations pushing at once, each with half
// its frames heard by all the others too, checked to give every frame once and keep every
// reception.
//   team_bench [--team URI] [--frames N] [--stations N]
// Without --team it starts a throw-away cluster with scripts/pg-cluster.sh in a temporary
// folder. URI names a database whose user may create databases.
#include "archive/archive.h"
#include "archive/pg_connection.h"
#include "archive/team_push.h"
#include "archive/team_schema.h"
#include "decoding/frame_type_table.h"
#include "support/mission_recording.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace archive = takahe::archive;
using Clock = std::chrono::steady_clock;

// Milliseconds in a day, used to set each station's own frames 400 days after the previous
// station's.
constexpr std::int64_t DayMs = 86'400'000;

// Prints the message on standard error and ends the process with status 1, so any error stops the
// whole bench at once.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "team_bench: %s\n", message.c_str());
    std::exit(1);
}

// Wall-clock seconds on the steady clock, which changes to the system clock do not move.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A generated mission added as a KISS import adds it, one commit per pass, each reception
// shiftMs later than generated and from the source given.
void addMission(archive::Archive& store, const takahe::test::MissionSettings& settings,
                std::int64_t shiftMs, const std::string& source) {
    // Frames added since the last commit, so a commit follows every framesPerPass frames.
    std::size_t inPass = 0;
    takahe::test::forEachMissionFrame(settings, [&](const takahe::test::MissionFrame& frame) {
        // Example: station 3's shared pass is shifted by 3000 ms, so the same frame gets a
        // different reception time at each station.
        const std::int64_t ms = static_cast<std::int64_t>(frame.receivedMs) + shiftMs;
        const std::string rxText = takahe::test::rxTimestampText(static_cast<std::uint64_t>(ms));
        // The generated frame's first byte goes into the record on its own and the remaining bytes
        // are the AX.25 part; the frame type is read from byte 23 of that part.
        const auto ax25 = frame.frame.subspan(1);
        const auto added =
            store.add({ax25, frame.frame[0], rxText, ms, takahe::decoding::Road::KissFile, source,
                       takahe::decoding::frameTypeFromByte(ax25[23])});
        if (!added) fail(added.error().message);
        if (++inPass == settings.framesPerPass) {
            inPass = 0;
            if (const auto committed = store.commit(); !committed) fail(committed.error().message);
        }
    });
    // Commits whatever the last, partial pass left after the loop.
    if (const auto committed = store.commit(); !committed) fail(committed.error().message);
}

// A station's archive file with the counts its own stats reported while it was built: sharedFrames
// after the shared half alone, frames and receptions after both halves.
struct StationArchive {
    std::filesystem::path path;
    std::int64_t frames = 0;
    std::int64_t receptions = 0;
    std::int64_t sharedFrames = 0;
};

// Half the frames are the shared pass heard a second later by each further station, the other
// half this station's own, a year apart from everyone else's.
StationArchive makeStation(const std::filesystem::path& folder, std::size_t index,
                           std::size_t frameCount) {
    StationArchive station{folder / ("station-" + std::to_string(index) + ".sqlite")};
    auto opened = archive::Archive::open(station.path);
    if (!opened) fail(opened.error().message);
    archive::Archive& store = opened.value();
    const std::string name = "station-" + std::to_string(index);
    // The shared half uses the default settings apart from the count, so every station generates
    // the same frames and only the shift of index × 1000 ms and the source differ; with 100,000
    // frames that is 50,000 shared ones.
    addMission(store, {.frameCount = frameCount / 2}, static_cast<std::int64_t>(index) * 1000,
               name + "/shared.kss");
    auto shared = store.stats();
    if (!shared) fail(shared.error().message);
    // Read before the own half is added, so it counts only the shared frames as this archive
    // stores them.
    station.sharedFrames = shared.value().frames;
    // The own half takes the rest (50,000 of 100,000, or 50,001 of 100,001), a seed of its own and
    // a start (index + 1) × 400 days after the base time, so no two stations' own frames coincide.
    const takahe::test::MissionSettings own{
        .frameCount = frameCount - frameCount / 2,
        .seed = 100 + index,
        .startMs = 1'793'714'537'000 + static_cast<std::uint64_t>((index + 1) * 400 * DayMs)};
    addMission(store, own, 0, name + "/own.kss");
    auto stats = store.stats();
    if (!stats) fail(stats.error().message);
    station.frames = stats.value().frames;
    station.receptions = stats.value().receptions;
    return station;
}

// Runs a query whose first cell holds a whole number and returns it; text that does not parse
// leaves 0, since the parse result is ignored.
std::int64_t integerOf(const archive::PgConnection& connection, const std::string& sql) {
    const auto result = connection.execute(sql, "read");
    if (!result) fail(result.error().message);
    std::int64_t value = 0;
    const std::string_view text = result.value().text(0, 0);
    (void)std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A fresh team archive in a new database; its URI.
std::string freshTeamArchive(const archive::PgConnection& admin, const std::string& adminUri,
                             const std::string& database) {
    // Drops any database of that name, forcing its connections closed, then creates it empty; the
    // name goes into the SQL as it is, so it must be a plain identifier.
    for (const std::string& sql :
         {"DROP DATABASE IF EXISTS " + database + " WITH (FORCE)", "CREATE DATABASE " + database})
        if (const auto done = admin.execute(sql, "make the database"); !done)
            fail(done.error().message);
    const std::string uri =
        adminUri + (adminUri.find('?') == std::string::npos ? "?" : "&") + "dbname=" + database;
    auto owner = archive::PgConnection::open(uri);
    if (!owner) fail(owner.error().message);
    if (const auto setup = archive::setUpTeamArchive(owner.value()); !setup)
        fail(setup.error().message);
    return uri;
}

// Opens a push from the station's file into the team archive under the given station name and runs
// it once; main sums and prints the counts returned.
archive::TeamPushCounts pushStation(const StationArchive& station, const std::string& uri,
                                    const std::string& name) {
    auto pushing = archive::TeamPush::open(station.path, uri, {.station = name});
    if (!pushing) fail(pushing.error().message);
    auto pushed = pushing.value().push();
    if (!pushed) fail(pushed.error().message);
    return pushed.value();
}

// Processor seconds of this process, all threads.
double ownProcessorSeconds() {
    // RUSAGE_SELF covers every thread of the process; user and system time are added together.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor seconds a local cluster has spent: its postmaster, the processes it runs now,
// and those it reaped (the server processes of connections closed).
double clusterProcessorSeconds(const std::filesystem::path& clusterDir) {
    // The postmaster's process id is the first value in postmaster.pid; if it cannot be read,
    // postmaster stays 0.
    std::ifstream pidFile(clusterDir / "data" / "postmaster.pid");
    long postmaster = 0;
    pidFile >> postmaster;
    // The times in /proc stat are clock ticks, turned into seconds by dividing by the tick rate at
    // the end.
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    double total = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The command name in parentheses may itself hold spaces or parentheses, so fields are
        // read from after the last ')', skipping it and the space after it.
        const std::size_t end = line.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream fields(line.substr(end + 2));
        std::vector<std::string> values;
        for (std::string value; fields >> value && values.size() < 15;) values.push_back(value);
        if (values.size() < 15) continue;
        const long pid = std::strtol(entry.path().filename().c_str(), nullptr, 10);
        const long parent = std::strtol(values[1].c_str(), nullptr, 10);
        // After the ")": state, ppid, ..., utime (12th), stime, cutime, cstime.
        if (pid == postmaster)
            for (std::size_t i = 11; i < 15; ++i) total += std::strtod(values[i].c_str(), nullptr);
        else if (parent == postmaster)
            total +=
                std::strtod(values[11].c_str(), nullptr) + std::strtod(values[12].c_str(), nullptr);
    }
    return total / tick;
}

// Processor seconds of this process and, for a cluster of its own, of the server.
struct ProcessorUse {
    // A reference, so the optional passed in must outlive this object; own and server are
    // initialised after it, in declaration order, when the object is made, which is when the
    // measurement starts.
    const std::optional<std::filesystem::path>& clusterDir;
    double own = ownProcessorSeconds();
    double server = clusterDir ? clusterProcessorSeconds(*clusterDir) : 0;

    // Frames per processor second counts client and server together: 100,000 frames over 2 s here
    // and 3 s on the server gives 20,000.
    void report(std::int64_t frames) const {
        // Server processes of closed connections are counted once the postmaster reaps them.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double client = ownProcessorSeconds() - own;
        if (!clusterDir) {
            std::printf("  processor: this process %.2f s\n", client);
            return;
        }
        const double serverUse = clusterProcessorSeconds(*clusterDir) - server;
        std::printf("  processor: this process %.2f s, the server %.2f s: %.0f frames per "
                    "processor second\n",
                    client, serverUse, static_cast<double>(frames) / (client + serverUse));
    }
};

} // namespace

int main(int argc, char** argv) {
    std::string adminUri;
    std::size_t frameCount = 100'000;
    std::size_t stationCount = 8;
    // Each option takes the next argument; an unknown word, or an option with nothing after it,
    // stops with the usage line. Numbers that do not parse become 0 and are caught by the check
    // below.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--team" && i + 1 < argc) {
            adminUri = argv[++i];
        } else if (word == "--frames" && i + 1 < argc) {
            frameCount = std::strtoull(argv[++i], nullptr, 10);
        } else if (word == "--stations" && i + 1 < argc) {
            stationCount = std::strtoull(argv[++i], nullptr, 10);
        } else {
            fail("usage: team_bench [--team URI] [--frames N] [--stations N]");
        }
    }
    // At least 2 frames so that each station's shared and own halves both get a frame, since
    // frameCount / 2 is then at least 1.
    if (frameCount < 2 || stationCount < 1) fail("--frames from 2, --stations from 1");

    // The folder is named by process id, so runs at the same time do not share files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("team_bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string script = TAKAHE_PG_CLUSTER_SCRIPT;
    const std::filesystem::path clusterDir = folder / "cluster";
    // Without --team a cluster is started inside the folder and reached through its socket
    // directory, given as host.
    const bool isOwnCluster = adminUri.empty();
    if (isOwnCluster) {
        if (std::system((script + " start " + clusterDir.string() + " >/dev/null").c_str()) != 0)
            fail("cannot start a cluster with " + script);
        adminUri = "postgresql:///postgres?host=" + clusterDir.string();
    }
    // Server processor time is measured only for a cluster of its own, whose postmaster.pid is in
    // the folder and whose processes run on this machine.
    const std::optional<std::filesystem::path> measuredCluster =
        isOwnCluster ? std::optional(clusterDir) : std::nullopt;
    auto admin = archive::PgConnection::open(adminUri);
    if (!admin) fail(admin.error().message);
    std::printf(
        "Server: %s, %s\n", admin.value().where().c_str(),
        std::string(admin.value().execute("SHOW server_version", "version").value().text(0, 0))
            .c_str());

    std::printf("Making %zu station archives of %zu frames ...\n", stationCount, frameCount);
    std::vector<StationArchive> stations;
    // Every station archive is built before any push, so building them stays out of the push
    // timings.
    for (std::size_t i = 0; i < stationCount; ++i)
        stations.push_back(makeStation(folder, i, frameCount));

    // One station into an empty team archive: every frame new.
    {
        const std::string uri = freshTeamArchive(admin.value(), adminUri, "team_bench_one");
        // Made just before the clock starts, so only this one push is measured.
        const ProcessorUse use{measuredCluster};
        const auto start = Clock::now();
        const archive::TeamPushCounts counts = pushStation(stations[0], uri, "station-0");
        const double seconds = secondsSince(start);
        std::printf("One station, empty team archive: %lld frames in %.2f s: %.0f frames/s "
                    "(%lld receptions)\n",
                    static_cast<long long>(counts.framesSent), seconds,
                    static_cast<double>(counts.framesSent) / seconds,
                    static_cast<long long>(counts.receptionsAdded));
        use.report(counts.framesSent);
        const auto again = Clock::now();
        // A second push of the same station into the same team archive: framesSent shows what a
        // repeat sends again, and its time what a push costs when the team already holds
        // everything.
        const archive::TeamPushCounts repeated = pushStation(stations[0], uri, "station-0");
        std::printf("The same push repeated: %lld frames sent in %.3f s\n",
                    static_cast<long long>(repeated.framesSent), secondsSince(again));
    }

    // All stations at once, each its own connection.
    const std::string uri = freshTeamArchive(admin.value(), adminUri, "team_bench_all");
    std::printf("%zu stations at once:\n", stations.size());
    // One slot per station, each written only by its own thread and read only after every join.
    std::vector<archive::TeamPushCounts> counts(stations.size());
    // Each thread counts itself in and spins until all have started, so the pushes begin together
    // rather than as the threads are created.
    std::atomic<std::size_t> ready = 0;
    std::vector<std::thread> pushers;
    const ProcessorUse use{measuredCluster};
    // The clock starts before the threads are made, so their creation falls inside the measured
    // time.
    const auto start = Clock::now();
    for (std::size_t i = 0; i < stations.size(); ++i)
        pushers.emplace_back([&, i] {
            ++ready;
            while (ready < stations.size()) std::this_thread::yield();
            counts[i] = pushStation(stations[i], uri, "station-" + std::to_string(i));
        });
    for (std::thread& pusher : pushers) pusher.join();
    const double seconds = secondsSince(start);

    archive::TeamPushCounts total;
    for (const archive::TeamPushCounts& each : counts) total += each;
    std::printf("  all at once: %lld frames sent in %.2f s: %.0f frames/s\n",
                static_cast<long long>(total.framesSent), seconds,
                static_cast<double>(total.framesSent) / seconds);
    use.report(total.framesSent);
    // The shared frames are expected once, taken from station 0, plus every station's own frames,
    // and every reception of every station; with 8 stations of 100,000 frames stored as generated,
    // that is 50,000 + 8 × 50,000 = 450,000 frames.
    std::int64_t expectedFrames = stations[0].sharedFrames;
    std::int64_t expectedReceptions = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        expectedFrames += stations[i].frames - stations[i].sharedFrames;
        expectedReceptions += stations[i].receptions;
    }
    auto reader = archive::PgConnection::open(uri);
    if (!reader) fail(reader.error().message);
    // Counted from the team database's tables, apart from what the pushes reported.
    const std::int64_t frames = integerOf(reader.value(), "SELECT count(*) FROM frames");
    const std::int64_t receptions = integerOf(reader.value(), "SELECT count(*) FROM receptions");
    std::printf("  team frames %lld (expected %lld), receptions %lld (expected %lld): %s\n",
                static_cast<long long>(frames), static_cast<long long>(expectedFrames),
                static_cast<long long>(receptions), static_cast<long long>(expectedReceptions),
                frames == expectedFrames && receptions == expectedReceptions ? "exact" : "WRONG");
    std::printf("%s", archive::teamPushCountsText(total).c_str());

    // Stops the cluster before the folder is removed, since its data lives inside the folder; a
    // failed stop is ignored.
    if (isOwnCluster) {
        (void)std::system((script + " stop " + clusterDir.string()).c_str());
    }
    std::filesystem::remove_all(folder);
    // Status 1 when either count differs, so a script sees a wrong merge as a failed run.
    return frames == expectedFrames && receptions == expectedReceptions ? 0 : 1;
}
