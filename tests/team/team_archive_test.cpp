// The team archive against a real PostgreSQL cluster (scripts/pg-cluster.sh, started by ctest;
// TAKAHE_TEST_TEAM_URI names it): setup and its refusals, pushes that are repeated, race, or are
// cut, the roles, and the pusher a station ticks. Each test works in a database of its own.
#include "archive/archive_test_frames.h"
#include "archive/pg_connection.h"
#include "archive/team_push.h"
#include "archive/team_pusher.h"
#include "archive/team_schema.h"
#include "decoding/channel_table.h"
#include "decoding/frame_type_table.h"
#include "support/child_process.h"
#include "support/files.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace takahe::archive {
namespace {

// An unset or empty variable both give nullopt, which makes every fixture test skip.
std::optional<std::string> clusterUri() {
    const char* uri = std::getenv("TAKAHE_TEST_TEAM_URI");
    if (uri == nullptr || *uri == '\0') return std::nullopt;
    return std::string(uri);
}

// Throws instead of returning an error. Google Test reports an exception escaping a test or SetUp
// as a failure of that test.
PgConnection connectOrFail(const std::string& uri) {
    auto connection = PgConnection::open(uri);
    if (!connection) throw std::runtime_error(connection.error().message);
    return std::move(connection).value();
}

// Runs a query that must give exactly one row and reads its first column as a decimal integer. An
// error result or any other row count throws.
std::int64_t integerOf(const PgConnection& connection, const std::string& sql) {
    const auto result = connection.execute(sql, "test query");
    if (!result || result.value().rows() != 1)
        throw std::runtime_error(result ? "not one row: " + sql : result.error().message);
    std::int64_t value = 0;
    const std::string_view text = result.value().text(0, 0);
    (void)std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Runs a statement whose result is not needed and throws on any error.
void run(const PgConnection& connection, const std::string& sql) {
    const auto result = connection.execute(sql, "test statement");
    if (!result) throw std::runtime_error(result.error().message);
}

// A database of the test's own in the cluster, dropped at the end.
class TeamDatabaseTest : public ::testing::Test {
protected:
    // The database name is "t", the process id and "_", followed by the test's name lower-cased,
    // with every non-alphanumeric character made "_". A test named "aB-c" in process 42 would get
    // "t42_ab_c". The pid separates concurrent test processes on one cluster. Lower case matches
    // how PostgreSQL folds the unquoted name in the statements below.
    void SetUp() override {
        const auto base = clusterUri();
        // GTEST_SKIP leaves m_admin empty, which TearDown checks before touching the cluster.
        if (!base) GTEST_SKIP() << "TAKAHE_TEST_TEAM_URI names no cluster";
        m_base = *base;
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_name = "t" + std::to_string(::getpid()) + "_";
        for (const char c : test)
            m_name += static_cast<char>(std::isalnum(static_cast<unsigned char>(c)) != 0
                                            ? std::tolower(static_cast<unsigned char>(c))
                                            : '_');
        m_admin.emplace(connectOrFail(m_base));
        // Any database of the same name is dropped first. FORCE ends sessions still connected to
        // it, which would otherwise block the drop.
        run(*m_admin, "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        run(*m_admin, "CREATE DATABASE " + m_name);
        // uri() appends with "&", so the cluster URI must already carry a query part.
        m_owner.emplace(connectOrFail(uri()));
    }

    // The owner connection is closed before the drop. Roles belong to the cluster, not the
    // database, so they are dropped separately, after the database that held their grants.
    void TearDown() override {
        m_owner.reset();
        if (!m_admin) return;
        run(*m_admin, "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        for (const std::string& role : m_roles) run(*m_admin, "DROP ROLE IF EXISTS " + role);
    }

    // The test database's URI, with more query parameters when given.
    [[nodiscard]] std::string uri(const std::string& more = {}) const {
        // The base URI followed by this test's dbname parameter and any extra parameters, such as
        // a user and password.
        return m_base + "&dbname=" + m_name + more;
    }
    [[nodiscard]] const PgConnection& owner() const { return *m_owner; }
    [[nodiscard]] const std::string& name() const { return m_name; }

    // Makes the team schema in the test database. An ASSERT failure here returns only from this
    // helper.
    void setUp() const {
        const auto setup = setUpTeamArchive(owner());
        ASSERT_TRUE(setup) << setup.error().message;
    }

    // A login role of team_station or team_reader, made with the GRANTs team-setup prints.
    std::string loginRole(const std::string& group, const std::string& password) {
        // Both group roles are made when missing. The duplicate_object handler lets a role left by
        // another test or run stand, since roles are shared across the cluster.
        for (const std::string_view both : {"team_station", "team_reader"})
            run(*m_admin, "DO $$ BEGIN CREATE ROLE " + std::string(both) +
                              " NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
        // The grant statements are run as the owner, because they grant on tables the owner made.
        run(owner(), teamGrantStatements(m_name));
        // Prefixing the login role with the database name keeps it apart from roles of other
        // tests. It is recorded for TearDown to drop.
        const std::string role = m_name + "_" + group;
        run(*m_admin,
            "CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "' IN ROLE " + group);
        m_roles.push_back(role);
        return role;
    }

    [[nodiscard]] std::int64_t count(const std::string& sql) const {
        return integerOf(owner(), sql);
    }

    // Holds the station archives and command output files of one test.
    test::TemporaryFolder m_folder;

private:
    std::string m_base;
    std::string m_name;
    std::optional<PgConnection> m_admin;
    std::optional<PgConnection> m_owner;
    std::vector<std::string> m_roles;
};

// Opens or makes a station archive at the path and adds the frames. The store is closed when this
// function returns, before the caller hands the path to a push.
std::filesystem::path stationArchive(const std::filesystem::path& path,
                                     const std::vector<test::OwnedFrame>& frames) {
    Archive store = test::openOrFail(path);
    (void)test::addAll(store, frames);
    return path;
}

// Returns copies heard by another source, shifted later in time, with RxTimestamp rewritten to
// match the new time. Every frame must already have a utcMs, since it is dereferenced.
std::vector<test::OwnedFrame> heardBy(std::vector<test::OwnedFrame> frames,
                                      const std::string& source, std::int64_t laterMs) {
    for (test::OwnedFrame& frame : frames) {
        frame.source = source;
        frame.utcMs = *frame.utcMs + laterMs;
        frame.rxTimestamp = test::rxTimestampText(static_cast<std::uint64_t>(*frame.utcMs));
    }
    return frames;
}

// Opens one TeamPush for the station and runs a single push, passing on an error from either step.
// A small batchFrames spreads the frames over several transactions.
Result<TeamPushCounts> pushOnce(const std::filesystem::path& path, const std::string& uri,
                                const std::string& station, std::size_t batchFrames = 5000) {
    auto pushing = TeamPush::open(path, uri, {.station = station, .batchFrames = batchFrames});
    if (!pushing) return pushing.error();
    return pushing.value().push();
}

TeamPushCounts pushOrFail(const std::filesystem::path& path, const std::string& uri,
                          const std::string& station, std::size_t batchFrames = 5000) {
    auto pushed = pushOnce(path, uri, station, batchFrames);
    if (!pushed) throw std::runtime_error(pushed.error().message);
    return pushed.value();
}

// Sent and new frames, then sent and added receptions, joined with spaces so one comparison checks
// all four counters.
std::string countsOf(const TeamPushCounts& counts) {
    return std::to_string(counts.framesSent) + " " + std::to_string(counts.framesNew) + " " +
           std::to_string(counts.receptionsSent) + " " + std::to_string(counts.receptionsAdded);
}

// Six hundred frames, shared by the tests that need more than one batch.
const test::MissionSettings TwoPasses{.frameCount = 600};

TEST_F(TeamDatabaseTest, setupPushesEachFrameOnceAndRepeatsAddNothing) {
    const auto made = setUpTeamArchive(owner());
    ASSERT_TRUE(made) << made.error().message;
    // fromVersion 0 means the database held no team archive before.
    EXPECT_EQ(made.value().fromVersion, 0);
    const auto again = setUpTeamArchive(owner());
    ASSERT_TRUE(again) << again.error().message;
    // A second setup on a current archive changes no version.
    EXPECT_EQ(again.value().fromVersion, again.value().toVersion);

    const std::vector<test::OwnedFrame> frames = test::missionFrames(TwoPasses);
    const auto path = stationArchive(m_folder / "alpha.sqlite", frames);
    // At 128 frames a batch, 600 frames go in five transactions (4 × 128 + 88). Each is new, with
    // one reception each.
    EXPECT_EQ(countsOf(pushOrFail(path, uri(), "alpha", 128)), "600 600 600 600");
    // A repeat push finds nothing unsent, so every counter is zero.
    EXPECT_EQ(countsOf(pushOrFail(path, uri(), "alpha", 128)), "0 0 0 0");

    // The same frames heard again by another source of the station: later receptions of frames
    // pushed before, which the next push sends with their frames.
    {
        Archive store = test::openOrFail(path);
        (void)test::addAll(store, heardBy(frames, "localhost:8001", 1500));
    }
    // Every frame is sent again but none is new. Each frame now carries two receptions, so 1200
    // are sent, of which the 600 new ones are added.
    EXPECT_EQ(countsOf(pushOrFail(path, uri(), "alpha", 128)), "600 0 1200 600");
    EXPECT_EQ(countsOf(pushOrFail(path, uri(), "alpha", 128)), "0 0 0 0");
    EXPECT_EQ(count("SELECT count(*) FROM frames"), 600);
    EXPECT_EQ(count("SELECT count(*) FROM receptions WHERE station = 'alpha'"), 1200);

    // Every value of every view equals the station archive's series of that channel.
    Archive store = test::openOrFail(path, {.access = Access::ReadOnly});
    // Walks every channel of every frame type and compares that channel's view column with the
    // local series, row by row in time order.
    for (const decoding::FrameType type : decoding::FrameTypesInChannelOrder) {
        const decoding::ChannelRange range = decoding::channelRange(type);
        for (int channel = range.first; channel <= range.last; ++channel) {
            const auto local = store.series(channel, {});
            ASSERT_TRUE(local) << local.error().message;
            // The column name is double-quoted so PostgreSQL keeps its case and characters as
            // viewColumnName gives them.
            const auto team = owner().execute(
                "SELECT utc_ms, \"" + viewColumnName(type, channel) + "\" FROM " +
                    std::string(FrameKindTable[decoding::frameTypeSlot(type)].view) +
                    " ORDER BY utc_ms",
                "read a view");
            ASSERT_TRUE(team) << team.error().message;
            // Row counts must match before rows are compared by index.
            ASSERT_EQ(static_cast<std::size_t>(team.value().rows()), local.value().size());
            for (int row = 0; row < team.value().rows(); ++row) {
                const auto& point = local.value()[static_cast<std::size_t>(row)];
                EXPECT_EQ(std::stoll(std::string(team.value().text(row, 0))), point.utcMs);
                EXPECT_DOUBLE_EQ(std::stod(std::string(team.value().text(row, 1))), point.value)
                    << "channel " << channel;
            }
        }
    }
}

TEST_F(TeamDatabaseTest, twoStationsPushingOnePassAtOnceMakeOneFrameWithBothReceptions) {
    setUp();
    const std::vector<test::OwnedFrame> frames = test::missionFrames(TwoPasses);
    std::vector<test::OwnedFrame> alphaFrames = frames;
    // Beta hears the same frames 3 s later under its own source. Each station also has 20 frames
    // of its own, with fill bytes 0–19 for alpha and 100–119 for beta, making 40 frames that match
    // nothing.
    std::vector<test::OwnedFrame> betaFrames = heardBy(frames, "pass-beta.kss", 3000);
    for (std::uint8_t i = 0; i < 20; ++i) {
        alphaFrames.push_back(test::otherFrame(1'793'714'537'000 + i * 1000, i));
        betaFrames.push_back(test::otherFrame(1'793'714'537'000 + i * 1000, 100 + i));
    }
    const auto alpha = stationArchive(m_folder / "alpha.sqlite", alphaFrames);
    const auto beta = stationArchive(m_folder / "beta.sqlite", betaFrames);

    // A start barrier: each thread opens its push, counts itself ready and spins until both are,
    // so the two pushes run at the same time. A failed open still counts itself, so the other
    // thread does not spin forever.
    std::atomic<int> ready = 0;
    // One slot per thread, so the threads never write the same string.
    std::array<std::string, 2> failures;
    const auto pushFrom = [&](const std::filesystem::path& path, const std::string& station,
                              std::string& failure) {
        // Batches of 25 frames give many small transactions that interleave between the two
        // stations.
        auto pushing = TeamPush::open(path, uri(), {.station = station, .batchFrames = 25});
        if (!pushing) {
            failure = pushing.error().message;
            ++ready;
            return;
        }
        for (++ready; ready < 2;) std::this_thread::yield();
        if (const auto pushed = pushing.value().push(); !pushed) failure = pushed.error().message;
    };
    std::thread first(pushFrom, alpha, "alpha", std::ref(failures[0]));
    std::thread second(pushFrom, beta, "beta", std::ref(failures[1]));
    first.join();
    second.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");

    // The 600 shared frames are stored once, beside the 40 unshared ones. Receptions are 600 from
    // each station plus the 40.
    EXPECT_EQ(count("SELECT count(*) FROM frames"), 600 + 40);
    EXPECT_EQ(count("SELECT count(*) FROM receptions"), 1200 + 40);
    // Each of the 600 shared frames has receptions from both stations.
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT frame_id FROM frame_receptions GROUP BY "
                    "frame_id HAVING count(DISTINCT station) = 2) heard_by_both"),
              600);
}

struct SecondHearing {
    std::string_view what;
    std::optional<std::int64_t> laterMs; // nullopt: neither reception has a time
    std::string_view betaText;           // beta's RxTimestamp when untimed
    std::int64_t frames;                 // in the team archive after both pushed
};

// The same bytes from another station are the same transmission within 10 minutes either way,
// as in a station's own archive; a frame without a time is the same one only by its text.
TEST_F(TeamDatabaseTest, anotherStationsSameBytesAreOneFrameWithinTheWindowOnly) {
    // Both ends of the window count as the same transmission, while one millisecond past it makes
    // a second frame. Untimed hearings match only when their RxTimestamp texts are equal.
    const SecondHearing hearings[] = {
        {"a second later", 1000, "", 1},
        {"exactly the window later", SameTransmissionWindowMs, "", 1},
        {"exactly the window earlier", -SameTransmissionWindowMs, "", 1},
        {"past the window", SameTransmissionWindowMs + 1, "", 2},
        {"untimed, the same text", std::nullopt, "pass 7", 1},
        {"untimed, another text", std::nullopt, "pass 8", 2},
    };
    setUp();
    // Each case gets its own fill byte, so its frames cannot match another case's frames in the
    // shared database.
    std::uint8_t fill = 0x40; // bytes of each case's own
    for (const SecondHearing& hearing : hearings) {
        SCOPED_TRACE(hearing.what);
        // The tag, made from the incremented fill, keeps each case's sources and archive files
        // apart.
        const std::string tag = std::to_string(++fill);
        test::OwnedFrame alpha = test::otherFrame(1'793'714'537'000, fill);
        alpha.source = "alpha-" + tag;
        test::OwnedFrame beta = alpha;
        beta.source = "beta-" + tag;
        if (hearing.laterMs) {
            // Beta's time moves by the case's offset, and its RxTimestamp is rewritten to that
            // time.
            beta.utcMs = *alpha.utcMs + *hearing.laterMs;
            beta.rxTimestamp = test::rxTimestampText(static_cast<std::uint64_t>(*beta.utcMs));
        } else {
            // Both hearings lose their time. Alpha's text is fixed and beta's comes from the case.
            alpha.utcMs = beta.utcMs = std::nullopt;
            alpha.rxTimestamp = "pass 7";
            beta.rxTimestamp = std::string(hearing.betaText);
        }
        (void)pushOrFail(stationArchive(m_folder / ("alpha-" + tag + ".sqlite"), {alpha}), uri(),
                         "alpha");
        (void)pushOrFail(stationArchive(m_folder / ("beta-" + tag + ".sqlite"), {beta}), uri(),
                         "beta");
        // Counts the frames that this case's two receptions ended up on: 1 when matched, 2 when
        // not.
        EXPECT_EQ(count("SELECT count(DISTINCT frame_id) FROM receptions WHERE source IN ('alpha-" +
                        tag + "', 'beta-" + tag + "')"),
                  hearing.frames);
    }
}

TEST_F(TeamDatabaseTest, pushCutByTheServerLosesAndDoublesNothing) {
    setUp();
    const std::vector<test::OwnedFrame> frames = test::missionFrames(TwoPasses);
    // Each of the 600 frames gets a second reception 700 ms later, giving 1200 receptions to push.
    const auto path = stationArchive(m_folder / "alpha.sqlite", frames);
    {
        Archive store = test::openOrFail(path);
        (void)test::addAll(store, heardBy(frames, "localhost:8001", 700));
    }

    // Another connection ends the pusher's server process in the middle of a transaction.
    auto pushing = TeamPush::open(path, uri(), {.station = "alpha", .batchFrames = 10});
    ASSERT_TRUE(pushing) << pushing.error().message;
    std::atomic<bool> isDone = false;
    std::int64_t terminated = 0;
    // Polls for client sessions of this database, other than its own, that have an open
    // transaction, and terminates them. It stops after ending one session, or once the push has
    // returned.
    std::thread killer([&] {
        const PgConnection admin = connectOrFail(uri());
        // Only the killer reads terminated inside the loop. The main thread reads it after join,
        // which orders the accesses.
        while (!isDone && terminated == 0)
            terminated = integerOf(
                admin, "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                       "datname = current_database() AND pid <> pg_backend_pid() AND "
                       "xact_start IS NOT NULL AND backend_type = 'client backend'");
    });
    const auto cut = pushing.value().push();
    isDone = true;
    killer.join();
    // Exactly one session must have been ended: the pusher's.
    ASSERT_EQ(terminated, 1);
    ASSERT_FALSE(cut);
    // The failure message names the team database it was pushing to.
    EXPECT_NE(cut.error().message.find("team archive database " + name()), std::string::npos)
        << cut.error().message;

    (void)pushOrFail(path, uri(), "alpha", 10);
    EXPECT_EQ(count("SELECT count(*) FROM frames"), 600);
    EXPECT_EQ(count("SELECT count(*) FROM receptions"), 1200);
    // Each frame has one row in exactly one of the four kind tables, so their sum equals the frame
    // count.
    EXPECT_EQ(count("SELECT count(*) FROM obc") + count("SELECT count(*) FROM adb") +
                  count("SELECT count(*) FROM comms") + count("SELECT count(*) FROM eps"),
              600);
    EXPECT_EQ(countsOf(pushOrFail(path, uri(), "alpha")), "0 0 0 0");
}

struct Refusal {
    std::string_view what;
    std::string_view prepare; // run as the owner before team-setup
    std::string_view told;
    std::string leftAs; // a query that must still give 1
};

TEST_F(TeamDatabaseTest, setupAndPushRefuseWhatIsNotTheirsAndLeaveItUnchanged) {
    // A version one past what this program knows, which it must refuse.
    const std::string newer = std::to_string(newestTeamVersion() + 1);
    const Refusal refusals[] = {
        {"a database of other tables",
         "CREATE TABLE notes (line text); INSERT INTO notes "
         "VALUES ('kept')",
         "is not a team archive", "SELECT count(*) FROM notes WHERE to_regclass('frames') IS NULL"},
        {"a newer team archive", "", "newer than this program's",
         "SELECT count(*) FROM team_archive WHERE version = " + newer},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        // Each refusal starts from a fresh, empty database. The fixture's TearDown still runs once
        // more at the end of the test.
        TearDown();
        SetUp();
        // An empty prepare string selects the newer-archive case: a real setup, then its stored
        // version raised.
        if (refusal.prepare.empty()) {
            setUp();
            run(owner(), "UPDATE team_archive SET version = " + newer);
        } else {
            run(owner(), std::string(refusal.prepare));
        }
        const auto setup = setUpTeamArchive(owner());
        ASSERT_FALSE(setup);
        EXPECT_NE(setup.error().message.find(refusal.told), std::string::npos)
            << setup.error().message;
        // Setup refusals name the database they refused.
        EXPECT_NE(setup.error().message.find(name()), std::string::npos);
        const auto path = stationArchive(m_folder / (name() + ".sqlite"),
                                         test::missionFrames({.frameCount = 10}));
        // A push to the refused database must fail as well.
        const auto pushed = pushOnce(path, uri(), "alpha");
        ASSERT_FALSE(pushed);
        // The leftAs query gives 1 only while the prepared state is untouched: the notes table
        // kept and no frames table added, or the raised version still stored.
        EXPECT_EQ(count(refusal.leftAs), 1);
    }
}

TEST_F(TeamDatabaseTest, rolesPushOrAreToldWhyNotAndNoPasswordIsShown) {
    setUp();
    const std::string stationPassword = "Station-Secret-4711";
    const std::string readerPassword = "Reader-Secret-0815";
    const std::string station = loginRole("team_station", stationPassword);
    const std::string reader = loginRole("team_reader", readerPassword);
    const auto path =
        stationArchive(m_folder / "alpha.sqlite", test::missionFrames({.frameCount = 50}));

    // The station role's credentials go in as URI parameters.
    const auto pushed =
        pushOnce(path, uri("&user=" + station + "&password=" + stationPassword), "alpha");
    ASSERT_TRUE(pushed) << pushed.error().message;
    EXPECT_EQ(pushed.value().framesNew, 50);

    struct Told {
        std::string_view what;
        std::string connection;
        std::string_view reason;
    };
    // Three refusals: a role with read access only, a right user with the wrong password, and a
    // socket path where no server listens.
    const Told refusals[] = {
        {"a reader", uri("&user=" + reader + "&password=" + readerPassword), "may only read"},
        {"a wrong password", uri("&user=" + station + "&password=" + readerPassword),
         "password authentication failed"},
        {"no server",
         "postgresql:///" + name() + "?host=/nonexistent/socket&password=" + stationPassword,
         "cannot connect"},
    };
    for (const Told& told : refusals) {
        SCOPED_TRACE(told.what);
        const auto refused = pushOnce(path, told.connection, "alpha");
        ASSERT_FALSE(refused);
        const std::string& message = refused.error().message;
        EXPECT_NE(message.find(told.reason), std::string::npos) << message;
        // Every refusal names the database, and none shows either password.
        EXPECT_NE(message.find("database " + name()), std::string::npos) << message;
        EXPECT_EQ(message.find(stationPassword), std::string::npos) << message;
        EXPECT_EQ(message.find(readerPassword), std::string::npos) << message;
        // shownConnectionString must drop the password, checked by a word both passwords contain.
        EXPECT_EQ(shownConnectionString(told.connection).find("Secret"), std::string::npos);
    }
    // No refused push added frames.
    EXPECT_EQ(count("SELECT count(*) FROM frames"), 50);
}

struct CommandRun {
    int exitCode;
    std::string out;
    std::string errors;
};

// Runs the archive program with the given arguments, with its output and errors sent to files in
// the folder. It waits for the exit code, then reads both files back.
CommandRun runArchiveCommand(const std::filesystem::path& folder,
                             std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TAKAHE_ARCHIVE_EXE);
    test::ChildProcess child(std::move(arguments), folder / "out.txt", folder / "errors.txt");
    const int exitCode = child.waitForExitCode();
    return {exitCode, test::readWholeFile(folder / "out.txt"),
            test::readWholeFile(folder / "errors.txt")};
}

TEST_F(TeamDatabaseTest, commandsSetUpPushAndTellWhatTheySentButNeverThePassword) {
    // team-setup as a command prints what it did and the GRANT statements for the roles.
    const CommandRun setup = runArchiveCommand(m_folder.path(), {"team-setup", uri()});
    ASSERT_EQ(setup.exitCode, 0) << setup.errors;
    EXPECT_NE(setup.out.find("made a team archive of version"), std::string::npos) << setup.out;
    EXPECT_NE(setup.out.find("GRANT INSERT ON frames, frame_receptions TO team_station"),
              std::string::npos)
        << setup.out;

    const std::string password = "Station-Secret-4711";
    const std::string station = loginRole("team_station", password);
    const auto path =
        stationArchive(m_folder / "alpha.sqlite", test::missionFrames({.frameCount = 40}));
    const std::vector<std::string> push = {"--archive", path.string(), "push",
                                           "--station", "alpha",       "--team"};
    // Pushes through the command line with the station role and the given password.
    const auto pushWith = [&](const std::string& given) {
        std::vector<std::string> arguments = push;
        arguments.push_back(uri("&user=" + station + "&password=" + given));
        return runArchiveCommand(m_folder.path(), arguments);
    };
    const CommandRun pushed = pushWith(password);
    ASSERT_EQ(pushed.exitCode, 0) << pushed.errors;
    // The exact summary lines for 40 new frames with one reception each.
    EXPECT_NE(pushed.out.find("Frames sent: 40, new to the team: 40\n"
                              "Receptions sent: 40, added: 40, already there: 0\n"),
              std::string::npos)
        << pushed.out;
    EXPECT_EQ(pushed.out.find(password), std::string::npos) << pushed.out;

    // The wrong password contains the right one as a substring, so the check below also catches
    // the command echoing the password it was given.
    const CommandRun refused = pushWith("wrong-" + password);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.errors.find("password authentication failed"), std::string::npos)
        << refused.errors;
    EXPECT_EQ((refused.out + refused.errors).find(password), std::string::npos) << refused.errors;
}

// An unattended station with TEAM_ARCHIVE pushes its archive by itself and says so in its
// status line, also while its KISS server is away.
TEST_F(TeamDatabaseTest, aStationPushesByItselfAndSaysWhatWaits) {
    ASSERT_EQ(runArchiveCommand(m_folder.path(), {"team-setup", uri()}).exitCode, 0);
    const auto path =
        stationArchive(m_folder / "alpha.sqlite", test::missionFrames({.frameCount = 40}));
    const std::filesystem::path config = m_folder / "conf.ini";
    // Port 9 (discard) on loopback refuses: the station keeps trying it meanwhile.
    test::writeWholeFile(
        config, "TCP_SERVER=127.0.0.1\nTCP_PORT=9\nRECORD=NO\nARCHIVE_PATH=" + path.string() +
                    "\nTEAM_ARCHIVE=" + uri() + "\nTEAM_STATION=alpha\n");
    // TAKAHE7_STATUS_SECONDS=1 makes the station print its status line every second, so the wait
    // below sees the push soon.
    test::ChildProcess station({TAKAHE_DECODE_EXE, "--station", "--config", config.string()},
                               m_folder / "station.out", m_folder / "station.err",
                               {.environment = {{"TAKAHE7_STATUS_SECONDS", "1"}}});
    // Polls the station's error output until the status line reports the push of all 40 frames.
    const bool pushed = test::waitUntil([&] {
        return station.err().find("team archive: Team archive up to date: 40 frame(s) pushed") !=
               std::string::npos;
    });
    station.sendSignal(SIGTERM);
    (void)station.waitForEnd();
    EXPECT_TRUE(pushed) << station.err();
    EXPECT_EQ(count("SELECT count(*) FROM frames"), 40);
    // The station's output must not contain the team URI.
    EXPECT_EQ(station.err().find(uri()), std::string::npos) << "the URI may hold a password";
}

TEST_F(TeamDatabaseTest, pusherPushesWhenDueAndTellsWhatWaits) {
    setUp();
    const std::vector<test::OwnedFrame> frames = test::missionFrames(TwoPasses);
    const auto path = stationArchive(m_folder / "alpha.sqlite",
                                     std::vector(frames.begin(), frames.begin() + 300));
    TeamPusher pusher({.archivePath = path,
                       .teamConnection = uri(),
                       .station = "alpha",
                       .checkEvery = std::chrono::seconds(30)});
    // The first tick pushes at once, without waiting a check interval.
    pusher.tick(0);
    EXPECT_EQ(pusher.statusText(),
              "Team archive up to date: 300 frame(s) pushed, 300 new to the team");

    (void)stationArchive(path, std::vector(frames.begin() + 300, frames.end()));
    // 29,000 is before the 30-second interval has passed, so nothing more is sent.
    pusher.tick(29'000);
    EXPECT_EQ(pusher.pushedSoFar().framesSent, 300);
    // At 30,000 the interval has passed, and the new frames go out, bringing the total sent to
    // 600.
    pusher.tick(30'000);
    EXPECT_EQ(pusher.pushedSoFar().framesSent, 600);
    EXPECT_EQ(count("SELECT count(*) FROM frames"), 600);

    // A pusher whose connection names a socket path with no server behind it.
    TeamPusher unreachable({.archivePath = path,
                            .teamConnection = "postgresql:///team?host=/nonexistent/socket",
                            .station = "alpha"});
    // A failed tick reports the connection error in the status text and says when it will try
    // again.
    unreachable.tick(0);
    EXPECT_NE(unreachable.statusText().find("cannot connect"), std::string::npos)
        << unreachable.statusText();
    EXPECT_NE(unreachable.statusText().find("tried again 5 s after"), std::string::npos)
        << unreachable.statusText();
}

} // namespace
} // namespace takahe::archive
