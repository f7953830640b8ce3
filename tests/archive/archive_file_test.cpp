// The file's rules: what is refused and left untouched, how an older archive is brought forward,
// and what a full disk or a read-only file does to an archive in use.
#include "archive/archive_schema.h"
#include "archive/frame_fields.h"
#include "archive/sqlite_connection.h"
#include "archive_test_frames.h"
#include "support/crashed_archive.h"
#include "support/files.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace takahe::test {
namespace {

namespace fs = std::filesystem;

// An archive of a few passes, closed, so the file alone holds it.
void writeArchive(const fs::path& path, std::size_t frameCount = 600) {
    // The outcomes addAll returns are dropped; callers rely only on the file left behind once
    // store is destroyed at the closing brace.
    archive::Archive store = openOrFail(path);
    (void)addAll(store, missionFrames({.frameCount = frameCount}));
}

// Opens a raw connection that skips the archive layer, and creates the file if needed, so tests
// can forge files the archive would never write. ASSERT_TRUE returns only from this helper: a
// failure marks the test failed, but the caller goes on.
void runSql(const fs::path& path, std::string_view sql) {
    auto connection = archive::Connection::open(path, archive::Connection::Mode::ReadWriteCreate);
    ASSERT_TRUE(connection) << connection.error().message;
    const auto done = connection.value().execute(sql);
    ASSERT_TRUE(done) << done.error().message;
}

// Takes the toVersion of the last migration step, so it relies on the list being non-empty and
// ordered with its last step reaching the highest version.
int newestVersion() {
    return archive::archiveMigrations().back().toVersion;
}

// The name field becomes the test's suffix through the name generator at the end of the
// instantiation. The make function builds the file at path, and reason is a substring the refusal
// message must contain.
struct RefusalCase {
    std::string_view name;
    void (*make)(const fs::path& path);
    std::string_view reason;
};

// Each parameter runs in its own fresh temporary folder, so the folder listing below sees only
// what make and the open left.
class Refusal : public testing::TestWithParam<RefusalCase> {
protected:
    TemporaryFolder folder;
};

TEST_P(Refusal, NamesTheFileAndLeavesItsBytesAsTheyWere) {
    const fs::path path = folder / "archive.sqlite";
    GetParam().make(path);
    const std::string before = readWholeFile(path);
    // Refusing an empty file would prove nothing, because an empty file is accepted and becomes an
    // archive (see the next suite). Each case must therefore write at least one byte.
    ASSERT_FALSE(before.empty());

    const auto opened = archive::Archive::open(path);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find(path.string()), std::string::npos)
        << opened.error().message;
    EXPECT_NE(opened.error().message.find(GetParam().reason), std::string::npos)
        << opened.error().message;
    EXPECT_EQ(readWholeFile(path), before);
    // The folder must hold exactly the one file. A refused open may leave no journal, write-ahead
    // log or shared-memory file beside it.
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"archive.sqlite"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refusal,
    testing::Values(
        RefusalCase{"RandomBytes",
                    [](const fs::path& path) {
                        // A fixed seed makes the bytes the same on every run, so a failure
                        // reproduces. Each byte keeps only the low 8 bits of the generator's
                        // 32-bit output.
                        std::mt19937 random(5);
                        std::string bytes(70'000, '\0');
                        for (char& byte : bytes) byte = static_cast<char>(random());
                        writeWholeFile(path, bytes);
                    },
                    "not an SQLite database"},
        RefusalCase{"TextFile",
                    [](const fs::path& path) { writeWholeFile(path, "time;Status;\r\n"); },
                    "not an SQLite database"},
        RefusalCase{"TruncatedCopy",
                    [](const fs::path& path) {
                        // Writes a whole archive beside the target and copies only the first half
                        // of its bytes. It then removes the whole copy so that the folder check
                        // sees archive.sqlite alone.
                        writeArchive(path.parent_path() / "whole.sqlite");
                        const std::string whole =
                            readWholeFile(path.parent_path() / "whole.sqlite");
                        fs::remove(path.parent_path() / "whole.sqlite");
                        writeWholeFile(path, std::string_view(whole).substr(0, whole.size() / 2));
                    },
                    "truncated"},
        RefusalCase{"AnotherProgramsDatabase",
                    [](const fs::path& path) {
                        // A real SQLite database whose only table is one the archive never
                        // creates. Its application id is never set here.
                        runSql(path,
                               "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('x')");
                    },
                    "another program"},
        RefusalCase{"ANewerArchive",
                    [](const fs::path& path) {
                        // Setting journal_mode to DELETE takes the file out of write-ahead-log
                        // mode, so the file alone holds the archive and no log sits beside it. The
                        // user_version is then set one past the newest migration the program
                        // knows.
                        writeArchive(path, 30);
                        runSql(path, "PRAGMA journal_mode = DELETE; PRAGMA user_version = " +
                                         std::to_string(newestVersion() + 1));
                    },
                    "is newer than this program's"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// folder is declared before path, so it is built first and path can be derived from it in its
// initializer.
class ArchiveFile : public testing::Test {
protected:
    TemporaryFolder folder;
    fs::path path = folder / "archive.sqlite";
};

// An empty database, without an identity or a table, is what another process's archive looks
// like before its first transaction commits: two programs that create one archive at once.
TEST_F(ArchiveFile, AnEmptyFileAnEmptyDatabaseOrAMissingOneBecomesAnArchive) {
    // A zero-byte file is the first of the three starting points: empty file, empty database,
    // missing file.
    writeWholeFile(path, "");
    {
        archive::Archive store = openOrFail(path);
        (void)addAll(store, missionFrames({.frameCount = 10}));
    }
    const fs::path emptyDatabase = folder / "empty.sqlite";
    // Enabling WAL on a missing path creates a database file with no table and no application id
    // set.
    runSql(emptyDatabase, "PRAGMA journal_mode = WAL");
    {
        archive::Archive store = openOrFail(emptyDatabase);
        (void)addAll(store, missionFrames({.frameCount = 10}));
    }
    // Neither new nor folder exists yet, so the open must create the parent folders too.
    archive::Archive store = openOrFail(folder / "new" / "folder" / "archive.sqlite");
    (void)addAll(store, missionFrames({.frameCount = 10}));
    // Reopening the first path shows its 10 frames were committed to the formerly empty file.
    const auto stats = openOrFail(path).stats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats.value().frames, 10);
}

// A power cut inside a checkpoint leaves a file shorter than its header says; its write-ahead log
// makes it whole, so it opens, for reading and for adding, with every committed frame. Without
// its log the same file is a truncated copy and stays refused.
TEST_F(ArchiveFile, AnArchiveKilledInsideACheckpointOpensWithEveryCommittedFrame) {
    // Judging by the counts below, 3000 frames were committed before the kill. Adding 3300 later
    // yields only 300 FrameAdded, because the first 3000 are already stored.
    const CrashedArchive crashed =
        archiveKilledInCheckpoint(TAKAHE_CHECKPOINT_CRASH_EXE, path, 3000);
    // An empty problem string means the helper produced the crashed state the rest of the test
    // needs.
    ASSERT_EQ(crashed.problem, "");
    const fs::path copy = folder / "copy.sqlite";
    // copy_file copies only the main file and not the write-ahead log beside it, so the copy is
    // the same file without its log.
    fs::copy_file(path, copy);
    {
        // The read-only open is scoped so it closes before the writable open below.
        const auto reader = archive::Archive::open(path, {.access = archive::Access::ReadOnly});
        ASSERT_TRUE(reader) << reader.error().message;
    }
    archive::Archive store = openOrFail(path);
    const auto problems = store.check(archive::CheckScope::Every);
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
    auto frames = missionFrames({.frameCount = 3300});
    EXPECT_EQ(std::ranges::count(addAll(store, frames), archive::AddOutcome::FrameAdded), 300);
    const auto stats = store.stats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats.value().frames, 3300);

    const std::string before = readWholeFile(copy);
    const auto refused = archive::Archive::open(copy);
    ASSERT_FALSE(refused);
    // Checks the whole message shape: the path, then ": not opened as an archive: it is
    // truncated".
    EXPECT_NE(refused.error().message.find(copy.string() + ": not opened as an archive: it is "
                                                           "truncated"),
              std::string::npos)
        << refused.error().message;
    // Even the refused copy keeps its bytes, which matches the rule the Refusal cases check.
    EXPECT_EQ(readWholeFile(copy), before);
}

// Version 0 is what an archive was before its schema: the file's identity alone.
TEST_F(ArchiveFile, AVersionZeroArchiveIsBroughtForward) {
    // Only the application id is written on a fresh database, so user_version stays at SQLite's
    // default of 0.
    runSql(path, "PRAGMA application_id = " + std::to_string(archive::ArchiveApplicationId));
    archive::Archive store = openOrFail(path);
    (void)addAll(store, missionFrames({.frameCount = 30}));
    const auto problems = store.check();
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
}

// A stored value that no longer matches its frame's bytes (a fault in the writer, or a hand
// edit) is found by a full check, which decodes every frame again.
TEST_F(ArchiveFile, AFullCheckFindsAStoredValueThatDiffersFromItsBytes) {
    writeArchive(path, 30);
    // Picks the table that holds Eps frames and the column of the first field Eps frames carry.
    const archive::FrameKindRow& eps =
        archive::FrameKindTable[archive::kindOf(decoding::FrameType::Eps)];
    const std::string column =
        archive::channelColumn(archive::typeFields(decoding::FrameType::Eps).front().channel);
    // Adds 1 to that column only in the row with the smallest id, so exactly one stored value
    // drifts from its frame's bytes.
    runSql(path, "UPDATE " + std::string(eps.table) + " SET " + column + " = " + column +
                     " + 1 WHERE id = (SELECT MIN(id) FROM " + std::string(eps.table) + ")");

    const auto problems = openOrFail(path).check(archive::CheckScope::Every);
    ASSERT_TRUE(problems);
    // At least one problem must match "<table>: frame …: its values differ from its bytes"; other
    // problems may also be listed.
    EXPECT_NE(std::ranges::find_if(problems.value(),
                                   [&](const std::string& problem) {
                                       return problem.starts_with(std::string(eps.table) +
                                                                  ": frame ") &&
                                              problem.ends_with(": its values differ from its "
                                                                "bytes");
                                   }),
              problems.value().end())
        << testing::PrintToString(problems.value());
}

// Version 1 clustered the tiles by kind, version 2 by time: the tiles move whole, and a chart
// reads the same buckets before and after.
TEST_F(ArchiveFile, AVersionOneArchiveKeepsItsTilesWhenBroughtForward) {
    // Only the first migration step is kept, so this archive stops at the version that step
    // reaches.
    const std::vector<archive::MigrationStep> version1{archive::archiveMigrations().front()};
    const auto frames = missionFrames({.frameCount = 2400});
    // Half the frames are written before the migration and half after, which shows a migrated file
    // still takes new frames.
    const auto firstHalf = std::vector<OwnedFrame>(frames.begin(), frames.begin() + 1200);
    const auto secondHalf = std::vector<OwnedFrame>(frames.begin() + 1200, frames.end());
    constexpr int Channel = 53;
    std::vector<archive::Bucket> before;
    {
        archive::Archive store = openOrFail(path, {.migrations = version1});
        (void)addAll(store, firstHalf);
        // The same call with the same arguments is repeated after migrating, so the two bucket
        // lists compare one to one.
        const auto read = store.buckets(Channel, {}, 40);
        ASSERT_TRUE(read) << read.error().message;
        before = read.value().buckets;
    }
    // Opening with the default migrations runs the remaining steps, and a separate read-only
    // connection confirms user_version reached the newest.
    archive::Archive store = openOrFail(path);
    auto connection = archive::Connection::open(path, archive::Connection::Mode::ReadOnly);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection.value().queryInteger("PRAGMA user_version").value(), newestVersion());
    const auto after = store.buckets(Channel, {}, 40);
    ASSERT_TRUE(after) << after.error().message;
    ASSERT_EQ(after.value().buckets.size(), before.size());
    // Every field must be exactly equal, including the floating-point mean, so moving the tiles
    // must not recompute any bucket differently.
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after.value().buckets[i].startMs, before[i].startMs);
        EXPECT_EQ(after.value().buckets[i].count, before[i].count);
        EXPECT_EQ(after.value().buckets[i].minimum, before[i].minimum);
        EXPECT_EQ(after.value().buckets[i].maximum, before[i].maximum);
        EXPECT_EQ(after.value().buckets[i].mean, before[i].mean);
    }
    (void)addAll(store, secondHalf);
    const auto problems = store.check(archive::CheckScope::Every);
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
    // 2400 is the 1200 frames written before migrating plus the 1200 written after.
    EXPECT_EQ(store.stats().value().frames, 2400);
}

archive::Status addNotes(const archive::Connection& connection) {
    return connection.execute("CREATE TABLE notes (frame_id INTEGER, text TEXT)");
}
// The first statement succeeds and the second fails. If the step did not run in one transaction,
// the notes table would survive, and the later addNotes step would collide with it when it creates
// notes.
archive::Status failHalfway(const archive::Connection& connection) {
    if (const auto created = connection.execute("CREATE TABLE notes (text TEXT)"); !created)
        return created;
    return connection.execute("INSERT INTO no_such_table VALUES (1)");
}

// Copies the program's migrations and appends one step that raises the version to one past the
// newest.
std::vector<archive::MigrationStep> stepsThen(archive::Status (*next)(const archive::Connection&)) {
    std::vector<archive::MigrationStep> steps(archive::archiveMigrations().begin(),
                                              archive::archiveMigrations().end());
    steps.push_back({newestVersion() + 1, next});
    return steps;
}

// A next version is one more row of steps; a failing step leaves the version before and its
// frames whole.
TEST_F(ArchiveFile, AMigrationStepRunsOnceInOneTransaction) {
    writeArchive(path, 300);
    const auto broken = stepsThen(&failHalfway);
    const auto refused = archive::Archive::open(path, {.migrations = broken});
    ASSERT_FALSE(refused);
    // The refusal carries the failing statement's own error, which names the missing table.
    EXPECT_NE(refused.error().message.find("no_such_table"), std::string::npos);
    {
        // Opening with the stock migrations still works and finds nothing wrong, so the failed
        // step left the file at its earlier version.
        archive::Archive store = openOrFail(path);
        const auto problems = store.check();
        ASSERT_TRUE(problems);
        EXPECT_EQ(problems.value(), std::vector<std::string>{}); // still the version before
    }

    const auto steps = stepsThen(&addNotes); // the archive keeps a view of them
    archive::Archive store = openOrFail(path, {.migrations = steps});
    auto connection = archive::Connection::open(path, archive::Connection::Mode::ReadOnly);
    ASSERT_TRUE(connection);
    // The appended step ran and recorded its version; the table it created exists and is empty.
    EXPECT_EQ(connection.value().queryInteger("PRAGMA user_version").value(), newestVersion() + 1);
    EXPECT_EQ(connection.value().queryInteger("SELECT count(*) FROM notes").value(), 0);
    const auto stats = store.stats();
    ASSERT_TRUE(stats);
    // The 300 frames written before the migration survive it.
    EXPECT_EQ(stats.value().frames, 300);
    const auto problems = store.check();
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
}

// Writes past 1 MB fail as on a full disk: the adds report it with the file and the reason,
// the archive keeps what was committed, and once there is room the same frames complete it.
TEST_F(ArchiveFile, AFullDiskIsReportedAndTheArchiveGoesOn) {
    const auto frames = missionFrames({.frameCount = 12'000});
    // The first 600 frames are added before any size limit applies, so at least 600 are committed.
    archive::Archive store = openOrFail(path, {.commitEveryFrames = 500});
    (void)addAll(store, std::vector<OwnedFrame>(frames.begin(), frames.begin() + 600));

    std::vector<std::string> failures;
    std::int64_t framesLost = 0; // as the failures count them
    {
        // The limit lasts only for this block's adds and final commit, and is lifted at the
        // closing brace.
        const FileSizeLimit full(1 << 20);
        for (std::size_t i = 600; i < frames.size(); ++i) {
            // Each failing add reports how many frames its rollback discarded, and the losses are
            // summed.
            if (const auto added = store.add(frames[i].view()); !added) {
                failures.push_back(added.error().message);
                framesLost += static_cast<std::int64_t>(added.error().framesLost);
            }
        }
        // The final commit flushes frames still pending; if it fails, those frames count as lost
        // too.
        if (const auto committed = store.commit(); !committed) {
            failures.push_back(committed.error().message);
            framesLost += static_cast<std::int64_t>(committed.error().framesLost);
        }
    }
    ASSERT_FALSE(failures.empty());
    EXPECT_NE(failures.front().find(path.string()), std::string::npos) << failures.front();
    EXPECT_NE(failures.front().find("rolled back"), std::string::npos) << failures.front();

    const auto problems = store.check();
    ASSERT_TRUE(problems) << problems.error().message;
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
    const auto kept = store.stats();
    ASSERT_TRUE(kept);
    EXPECT_GE(kept.value().frames, 600);
    EXPECT_LT(kept.value().frames, 12'000);
    // Kept plus lost must be exactly 12,000. For example, if 9,000 frames are kept, the failures
    // must report 3,000 lost between them.
    EXPECT_EQ(kept.value().frames + framesLost, 12'000) << "every frame kept or counted lost";

    (void)addAll(store, frames);
    const auto whole = store.stats();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole.value().frames, 12'000);
    EXPECT_EQ(whole.value().receptions, 12'000);
}

// Root writes anyway; the test drops to an unprivileged effective user for the opens.
class UnprivilegedWhileAlive {
public:
    // The switch happens only when the effective user is root. Otherwise nothing changes, and the
    // destructor restores nothing.
    UnprivilegedWhileAlive() {
        if (::geteuid() == 0) m_isSwitched = ::seteuid(65534) == 0;
    }
    ~UnprivilegedWhileAlive() {
        if (m_isSwitched && ::seteuid(0) != 0) std::abort(); // later tests would run unprivileged
    }
    UnprivilegedWhileAlive(const UnprivilegedWhileAlive&) = delete;
    UnprivilegedWhileAlive& operator=(const UnprivilegedWhileAlive&) = delete;

private:
    bool m_isSwitched = false;
};

TEST_F(ArchiveFile, AReadOnlyFileIsReportedForWritingAndStillRead) {
    writeArchive(path, 60);
    // The file becomes read-only for everyone.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Other users may enter and list the folder but not create files in it, so an unprivileged
    // open cannot add a journal or log beside the archive.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    const std::string before = readWholeFile(path);

    // This local is destroyed at the end of the test body, before the fixture's folder, so root is
    // restored before the folder is cleaned up.
    const UnprivilegedWhileAlive unprivileged;
    // AT_EACCESS checks with the effective user that seteuid changed. If that user can still
    // write, the read-only case cannot be shown, so the test is skipped.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        GTEST_SKIP() << "the file stays writable";
    const auto writable = archive::Archive::open(path);
    ASSERT_FALSE(writable);
    EXPECT_NE(writable.error().message.find(path.string()), std::string::npos);
    EXPECT_NE(writable.error().message.find("read-only"), std::string::npos)
        << writable.error().message;

    auto readable = archive::Archive::open(path, {.access = archive::Access::ReadOnly});
    ASSERT_TRUE(readable) << readable.error().message;
    const auto stats = readable.value().stats();
    ASSERT_TRUE(stats) << stats.error().message;
    EXPECT_EQ(stats.value().frames, 60);
    // An add through the read-only archive must fail, and the bytes comparison after it shows
    // nothing was written.
    const auto added = readable.value().add(missionFrames({.frameCount = 1}).front().view());
    EXPECT_FALSE(added);
    EXPECT_EQ(readWholeFile(path), before);
}

} // namespace
} // namespace takahe::test
