// Pushing in batches. The station's archive remembers, per team archive, the last frame of each
// kind sent and how many later receptions it held; a batch's frames are matched on the server
// against the team's frames of the same bytes within the same-transmission window under an
// advisory lock per digest bucket, so that two stations sending one pass at once make one frame.
#include "archive/team_push.h"

#include "archive/archive_schema.h"
#include "archive/pg_connection.h"
#include "archive/sqlite_connection.h"
#include "archive/team_push_sql.h"
#include "archive/team_schema.h"
#include "decoding/road.h"

#include <algorithm>
#include <array>
#include <limits>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace takahe::archive {
namespace {

// Counts retries after the first try, so a batch gets at most six attempts. Only deadlocks and
// serialization failures are retried.
constexpr int MostRetries = 5;
// Names the mark that holds how many later receptions the station had at the last whole push. It
// shares team_push_marks with the per-kind marks, which are named after the frame tables.
constexpr std::string_view LaterReceptionsMark = "later_receptions";

// One batch of a single frame kind, in the text form that COPY reads: tab-separated columns, one
// row per line.
struct Batch {
    std::string frameRows;
    // Holds one row for each frame's own reception plus one for each later reception, each tied to
    // its frame by seq.
    std::string receptionRows;
    std::vector<std::int64_t> frameIds; // ascending; a frame's position is its seq
    // The number of rows in receptionRows, own and later together; it becomes receptionsSent.
    std::int64_t receptions = 0;
};

// readBatch reads columns 0 to 7 by position. ?1 is an exclusive bound, ?2 an inclusive bound and
// ?3 the row limit. Ordering by id keeps frameIds ascending for the binary search in readBatch.
// The table name and the kind come from FrameKindTable and its index, never from input.
std::string frameSelectSql(std::size_t kind, bool onlyWithLater) {
    std::string sql = "SELECT f.id, f.utc_ms, f.rx_text, f.command, f.digest, f.bytes, s.road, "
                      "s.name FROM " +
                      std::string(FrameKindTable[kind].table) +
                      " f JOIN sources s ON s.id = f.source_id WHERE f.id > ?1 AND f.id <= ?2";
    // The second-pass form, which keeps only frames with at least one later reception of this
    // kind.
    if (onlyWithLater)
        sql +=
            " AND EXISTS (SELECT 1 FROM later_receptions r WHERE r.kind = " + std::to_string(kind) +
            " AND r.frame_id = f.id)";
    return sql + " ORDER BY f.id LIMIT ?3";
}

bool isRetryable(std::string_view sqlState) {
    // Each of these two SQLSTATEs aborts the whole transaction, and rerunning it from BEGIN may
    // succeed.
    return sqlState == SqlStateDeadlock || sqlState == SqlStateSerializationFailure;
}

} // namespace

TeamPushCounts& TeamPushCounts::operator+=(const TeamPushCounts& other) noexcept {
    framesSent += other.framesSent;
    framesNew += other.framesNew;
    receptionsSent += other.receptionsSent;
    receptionsAdded += other.receptionsAdded;
    return *this;
}

// For example, 5 receptions sent and 3 added read as "added: 3, already there: 2".
std::string teamPushCountsText(const TeamPushCounts& counts) {
    return "Frames sent: " + std::to_string(counts.framesSent) +
           ", new to the team: " + std::to_string(counts.framesNew) +
           "\nReceptions sent: " + std::to_string(counts.receptionsSent) +
           ", added: " + std::to_string(counts.receptionsAdded) +
           ", already there: " + std::to_string(counts.receptionsAlreadyThere()) + "\n";
}

// Held behind a unique_ptr so its address stays fixed, because the Statements point at local.
// Members are destroyed in reverse order, so the Statements are finalized before local closes.
struct TeamPush::State {
    State(Connection opened, PgConnection team, TeamPushOptions chosen, std::string id)
        : local(std::move(opened)), server(std::move(team)), options(std::move(chosen)),
          teamId(std::move(id)) {}

    Connection local;
    PgConnection server;
    TeamPushOptions options;
    std::string teamId;
    // Built once here and reused for every batch.
    std::string matchText = matchSql();
    std::string lockText = lockBucketsSql();

    Statement readMark;
    Statement writeMark;
    Statement readLater;
    // One statement per frame kind, indexed by the kind's position in FrameKindTable.
    std::array<Statement, FrameKindTable.size()> readFrames;
    std::array<Statement, FrameKindTable.size()> readFramesWithLater;
    // Counts the frames above a kind's mark, for framesWaiting.
    std::array<Statement, FrameKindTable.size()> countWaiting;

    [[nodiscard]] Status prepare();
    [[nodiscard]] Result<std::int64_t> mark(std::string_view name);
    [[nodiscard]] Status setMark(std::string_view name, std::int64_t value);
    [[nodiscard]] Result<Batch> readBatch(std::size_t kind, std::int64_t afterId,
                                          std::int64_t uptoId, bool onlyWithLater);
    [[nodiscard]] Result<TeamPushCounts> send(const Batch& batch);
    [[nodiscard]] Result<TeamPushCounts> sendOnce(const Batch& batch);
    [[nodiscard]] ArchiveError explained(ArchiveError error) const;
};

Status TeamPush::State::prepare() {
    const auto prepareInto = [this](Statement& into, const std::string& sql) -> Status {
        auto prepared = local.prepare(sql);
        if (!prepared) return prepared.error();
        into = std::move(prepared).value();
        return Done{};
    };
    // One row per team archive and mark; the key lets setMark's upsert replace the value.
    if (const Status made = local.execute(
            "CREATE TABLE IF NOT EXISTS team_push_marks (team TEXT NOT NULL, mark TEXT NOT NULL, "
            "value INTEGER NOT NULL, PRIMARY KEY (team, mark)) WITHOUT ROWID");
        !made)
        return made;
    // A braced list evaluates its elements left to right, so every prepare runs before the loop
    // checks any of them, and the first failure in list order is returned.
    for (const Status& prepared :
         {prepareInto(readMark, "SELECT value FROM team_push_marks WHERE team = ?1 AND mark = ?2"),
          prepareInto(writeMark, "INSERT INTO team_push_marks (team, mark, value) VALUES "
                                 "(?1, ?2, ?3) ON CONFLICT (team, mark) DO UPDATE SET "
                                 "value = excluded.value"),
          prepareInto(readLater, "SELECT r.frame_id, r.rx_text, r.utc_ms, s.road, s.name FROM "
                                 "later_receptions r JOIN sources s ON s.id = r.source_id WHERE "
                                 "r.kind = ?1 AND r.frame_id BETWEEN ?2 AND ?3")})
        if (!prepared) return prepared;
    // Each kind gets its three statements, and a failure stops the loop at that kind.
    for (std::size_t kind = 0; kind < FrameKindTable.size(); ++kind)
        for (const Status& prepared :
             {prepareInto(readFrames[kind], frameSelectSql(kind, false)),
              prepareInto(readFramesWithLater[kind], frameSelectSql(kind, true)),
              prepareInto(countWaiting[kind], "SELECT count(*) FROM " +
                                                  std::string(FrameKindTable[kind].table) +
                                                  " WHERE id > ?1")})
            if (!prepared) return prepared;
    return Done{};
}

Result<std::int64_t> TeamPush::State::mark(std::string_view name) {
    readMark.bind(1, std::string_view(teamId)).bind(2, name);
    const Statement::Step step = readMark.step();
    // A missing row reads as 0, so a team archive never pushed to starts from the first frame.
    const std::int64_t value = step == Statement::Step::Row ? readMark.integer(0) : 0;
    // Reset before the check so the statement can be reused; lastResultCode still holds the code
    // from step.
    readMark.reset();
    if (step == Statement::Step::Failed)
        return local.failure("cannot read the team archive's marks", readMark.lastResultCode());
    return value;
}

Status TeamPush::State::setMark(std::string_view name, std::int64_t value) {
    writeMark.bind(1, std::string_view(teamId)).bind(2, name).bind(3, value);
    // run() resets the statement, so the bound name only has to live through this call.
    return writeMark.run("cannot keep what was pushed to the team archive");
}

Result<Batch> TeamPush::State::readBatch(std::size_t kind, std::int64_t afterId,
                                         std::int64_t uptoId, bool onlyWithLater) {
    Batch batch;
    // One read transaction: the frames and their later receptions of one moment.
    if (const Status begun = local.execute("BEGIN"); !begun) return begun.error();
    // The read transaction is ended on every path. COMMIT's own outcome is ignored because nothing
    // was written.
    const auto finish = [this](Result<Batch> outcome) {
        (void)local.execute("COMMIT");
        return outcome;
    };
    Statement& frames = onlyWithLater ? readFramesWithLater[kind] : readFrames[kind];
    // open makes batchFrames at least 1, so a non-empty backlog never reads as an empty batch.
    frames.bind(1, afterId).bind(2, uptoId).bind(3, static_cast<std::int64_t>(options.batchFrames));
    Statement::Step step = Statement::Step::Done;
    while ((step = frames.step()) == Statement::Step::Row) {
        // seq is the frame's index in frameIds, taken before the push_back, so the first frame
        // gets 0.
        const std::string seq = std::to_string(batch.frameIds.size());
        batch.frameIds.push_back(frames.integer(0));
        // Column 1 may be NULL, so appendCopyInteger receives the optional.
        const std::optional<std::int64_t> utcMs = frames.optionalInteger(1);
        const std::int64_t command = frames.integer(3);
        const std::span<const std::uint8_t> bytes = frames.blob(5);
        std::string& row = batch.frameRows;
        row += seq + '\t' + std::to_string(kind) + '\t';
        appendCopyInteger(row, utcMs);
        row += '\t';
        appendCopyText(row, frames.text(2));
        row += '\t' + std::to_string(command) + '\t' + std::to_string(frames.integer(4)) + '\t';
        appendCopyBytes(row, bytes);
        row += '\n';

        // The frame's own reception, built from its source's road and name and its own rx_text and
        // time. The text views are used before the next step replaces them.
        appendReceptionRow(batch.receptionRows, batch.frameIds.size() - 1,
                           {frames.text(6), frames.text(7), frames.text(2), utcMs});
        ++batch.receptions;
    }
    frames.reset();
    if (step == Statement::Step::Failed)
        return finish(local.failure("cannot read", frames.lastResultCode()));
    // An empty batch tells push() that this kind has nothing more in range.
    if (batch.frameIds.empty()) return finish(std::move(batch));

    // The range runs from the batch's first frame to its last. Because the ids are ascending, a
    // row's frame can then be found by binary search.
    readLater.bind(1, static_cast<std::int64_t>(kind))
        .bind(2, batch.frameIds.front())
        .bind(3, batch.frameIds.back());
    while ((step = readLater.step()) == Statement::Step::Row) {
        // For example, with frameIds {4, 7, 9}, a later reception of frame 7 gets seq 1, while one
        // of frame 8 finds 9 and is skipped.
        const auto found = std::ranges::lower_bound(batch.frameIds, readLater.integer(0));
        if (found == batch.frameIds.end() || *found != readLater.integer(0)) continue;
        appendReceptionRow(batch.receptionRows,
                           static_cast<std::size_t>(found - batch.frameIds.begin()),
                           {readLater.text(3), readLater.text(4), readLater.text(1),
                            readLater.optionalInteger(2)});
        ++batch.receptions;
    }
    readLater.reset();
    if (step == Statement::Step::Failed)
        return finish(local.failure("cannot read", readLater.lastResultCode()));
    return finish(std::move(batch));
}

ArchiveError TeamPush::State::explained(ArchiveError error) const {
    // Only a missing privilege gets a hint, and the hint names the role the server reports.
    if (server.lastSqlState() == SqlStateNoPrivilege)
        error.message += " (the role " + server.user() +
                         " may only read the team archive; a station pushes with a role of "
                         "team_station, whose GRANT statements team-setup prints)";
    return error;
}

Result<TeamPushCounts> TeamPush::State::sendOnce(const Batch& batch) {
    const auto run = [this](std::string_view sql, std::string_view what) {
        return server.execute(sql, what);
    };
    // Every failure after BEGIN goes through here: the error gains its hint, and the transaction
    // is rolled back unless the connection is broken. The rollback's own result is ignored, so the
    // first error is the one returned.
    const auto fail = [this](ArchiveError error) -> Result<TeamPushCounts> {
        error = explained(std::move(error));
        if (!server.isBroken()) (void)server.execute("ROLLBACK", "cannot roll back");
        return error;
    };
    if (const auto begun = run("BEGIN", "cannot begin"); !begun) return fail(begun.error());
    // The batch's frames and receptions go into the temporary tables made in open; seq ties each
    // reception row to its frame.
    if (const auto copied =
            server.copyIn("COPY team_incoming (seq, kind, utc_ms, rx_text, command, digest, "
                          "bytes) FROM STDIN",
                          batch.frameRows, "cannot send frames");
        !copied)
        return fail(copied.error());
    if (const auto copied = server.copyIn("COPY team_incoming_receptions FROM STDIN",
                                          batch.receptionRows, "cannot send receptions");
        !copied)
        return fail(copied.error());
    // The lock must come before the match, so that a station pushing the same frames at the same
    // time matches after this one rather than beside it.
    if (const auto locked = run(lockText, "cannot lock the frames' digests"); !locked)
        return fail(locked.error());
    if (const auto matched = run(matchText, "cannot match the frames"); !matched)
        return fail(matched.error());
    // Counts are filled in only from here on, so a failed attempt reports none.
    TeamPushCounts counts;
    counts.framesSent = static_cast<std::int64_t>(batch.frameIds.size());
    counts.receptionsSent = batch.receptions;
    const auto inserted = run(InsertFramesSql, "cannot add frames");
    if (!inserted) return fail(inserted.error());
    // The rows the insert affects are the frames new to the team, counted as framesNew.
    counts.framesNew = inserted.value().affectedRows();
    // The station's name is the statement's one parameter.
    const std::optional<std::string> station[] = {options.station};
    const auto added = server.execute(InsertReceptionsSql, station, "cannot add receptions");
    if (!added) return fail(added.error());
    counts.receptionsAdded = added.value().affectedRows();
    if (const auto committed = run("COMMIT", "cannot commit"); !committed)
        return fail(committed.error());
    // Returned only after COMMIT has succeeded.
    return counts;
}

Result<TeamPushCounts> TeamPush::State::send(const Batch& batch) {
    // Each attempt reruns the whole transaction from BEGIN, because a failed sendOnce has rolled
    // back. lastSqlState belongs to the attempt that just failed.
    for (int attempt = 0;; ++attempt) {
        auto sent = sendOnce(batch);
        // Returns on success, after the sixth failed attempt, or at once on any failure other than
        // a deadlock or a serialization failure.
        if (sent || attempt >= MostRetries || !isRetryable(server.lastSqlState())) return sent;
    }
}

Result<TeamPush> TeamPush::open(const std::filesystem::path& archivePath,
                                std::string_view teamConnection, TeamPushOptions options) {
    if (options.station.empty()) return ArchiveError{"team archive: no station name given"};
    // A limit of 0 would read every batch as empty, and push() would stop as if nothing were
    // waiting.
    if (options.batchFrames == 0) options.batchFrames = 1;
    // Checked first so a missing file is reported as such. ReadWrite without CREATE would not make
    // one.
    if (!std::filesystem::exists(archivePath))
        return ArchiveError{archivePath.string() + ": no such archive"};
    auto local = Connection::open(archivePath, Connection::Mode::ReadWrite);
    if (!local) return local.error();
    // The station's own writer holds the file for a short transaction at most.
    sqlite3_busy_timeout(local.value().handle(), 10'000);
    const auto applicationId = local.value().queryInteger("PRAGMA application_id");
    if (!applicationId) return applicationId.error();
    const auto version = local.value().queryInteger("PRAGMA user_version");
    if (!version) return version.error();
    const int newest = archiveMigrations().back().toVersion;
    if (applicationId.value() != ArchiveApplicationId || version.value() != newest)
        return ArchiveError{archivePath.string() + ": not an archive of version " +
                            std::to_string(newest) +
                            " (takahe7-archive stats brings an older one forward)"};

    auto server = PgConnection::open(teamConnection);
    if (!server) return server.error();
    const auto identity = readTeamIdentity(server.value());
    if (!identity) return identity.error();
    const auto allowed =
        server.value().execute("SELECT has_table_privilege('frames', 'INSERT') AND "
                               "has_table_privilege('frame_receptions', 'INSERT') AND "
                               "has_sequence_privilege('frames_id_seq', 'USAGE')",
                               "cannot read the role's privileges");
    if (!allowed) return allowed.error();
    // PostgreSQL's text form of true is "t".
    if (allowed.value().text(0, 0) != "t")
        return ArchiveError{server.value().where() + ": the role " + server.value().user() +
                            " may only read the team archive, not push to it; a station pushes "
                            "with a role of team_station, whose GRANT statements team-setup "
                            "prints"};
    // Makes the temporary tables that sendOnce copies into, once for this server connection.
    if (const auto made = server.value().execute(CreateIncomingSql, "cannot make the push's "
                                                                    "temporary tables");
        !made)
        return made.error();

    // State is built only after every check has passed. Its prepare() then makes the marks table
    // and all the statements.
    auto state = std::make_unique<State>(std::move(local).value(), std::move(server).value(),
                                         std::move(options), identity.value().id);
    if (const Status prepared = state->prepare(); !prepared) return prepared.error();
    return TeamPush(std::move(state));
}

TeamPush::TeamPush(std::unique_ptr<State> state) : m_state(std::move(state)) {}
TeamPush::TeamPush(TeamPush&&) noexcept = default;
TeamPush& TeamPush::operator=(TeamPush&&) noexcept = default;
TeamPush::~TeamPush() = default;

const std::string& TeamPush::where() const noexcept {
    return m_state->server.where();
}

Result<std::int64_t> TeamPush::framesWaiting() {
    State& state = *m_state;
    std::int64_t waiting = 0;
    for (std::size_t kind = 0; kind < FrameKindTable.size(); ++kind) {
        // A missing mark reads as 0, so all of that kind's frames count.
        const auto mark = state.mark(FrameKindTable[kind].table);
        if (!mark) return mark.error();
        Statement& count = state.countWaiting[kind];
        count.bind(1, mark.value());
        const Statement::Step step = count.step();
        // Counts only the frames above the mark; frames sent again for their later receptions are
        // not counted.
        if (step == Statement::Step::Row) waiting += count.integer(0);
        count.reset();
        if (step == Statement::Step::Failed)
            return state.local.failure("cannot read", count.lastResultCode());
    }
    return waiting;
}

// New frames first, kind by kind, each with all its receptions. Then, when the station's later
// receptions grew since the last whole push, the frames sent before that have later receptions
// go again: the server keeps only the receptions it lacks.
Result<TeamPushCounts> TeamPush::push() {
    State& state = *m_state;
    TeamPushCounts counts;
    // Counted before anything is sent and stored as the mark at the end, so later receptions that
    // arrive during this push start a second pass next time.
    const auto laterCount = state.local.queryInteger("SELECT count(*) FROM later_receptions");
    if (!laterCount) return laterCount.error();
    // Each kind's mark as it stood before this push. The second pass goes back only over frames
    // that earlier pushes sent, because frames sent now already carried all their later
    // receptions.
    std::array<std::int64_t, FrameKindTable.size()> sentBefore{};
    std::size_t batches = 0;
    // mostBatches limits the first pass only; batches in the second pass are not counted.
    const auto mayGoOn = [&state, &batches] {
        return !state.options.mostBatches || batches < *state.options.mostBatches;
    };
    for (std::size_t kind = 0; kind < FrameKindTable.size(); ++kind) {
        const std::string_view name = FrameKindTable[kind].table;
        const auto mark = state.mark(name);
        if (!mark) return mark.error();
        sentBefore[kind] = mark.value();
        std::int64_t after = mark.value();
        while (mayGoOn()) {
            const auto batch =
                state.readBatch(kind, after, std::numeric_limits<std::int64_t>::max(), false);
            if (!batch) return batch.error();
            if (batch.value().frameIds.empty()) break;
            const auto sent = state.send(batch.value());
            if (!sent) return sent.error();
            counts += sent.value();
            ++batches;
            after = batch.value().frameIds.back();
            // Saved after every committed batch, so a cut push resumes after the last one. If the
            // save fails, sending that batch again adds nothing.
            if (const Status kept = state.setMark(name, after); !kept) return kept.error();
        }
    }
    // A push stopped by the limit leaves the second pass to a later push that gets through the
    // first.
    if (!mayGoOn()) return counts;

    const auto laterSent = state.mark(LaterReceptionsMark);
    if (!laterSent) return laterSent.error();
    // For example, on the first push that finds later receptions, every mark is 0, so the second
    // pass reads the range (0, 0], finds nothing, and the count is stored.
    if (laterSent.value() == laterCount.value()) return counts;
    for (std::size_t kind = 0; kind < FrameKindTable.size(); ++kind) {
        // Unlike the first pass, this pass keeps no mark per batch, so a cut second pass is done
        // again in full.
        std::int64_t after = 0;
        for (;;) {
            const auto batch = state.readBatch(kind, after, sentBefore[kind], true);
            if (!batch) return batch.error();
            if (batch.value().frameIds.empty()) break;
            const auto sent = state.send(batch.value());
            if (!sent) return sent.error();
            counts += sent.value();
            after = batch.value().frameIds.back();
        }
    }
    // Stored only after every kind's second pass has succeeded.
    if (const Status kept = state.setMark(LaterReceptionsMark, laterCount.value()); !kept)
        return kept.error();
    return counts;
}

} // namespace takahe::archive
