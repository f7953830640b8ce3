// The open Archive's statements, its write transaction and what waits in memory until that
// commits: the summaries of the transaction's frames are written out as it commits, so a tile
// row is written once per commit rather than once per frame.
#include "archive/archive_state.h"

#include "archive/frame_fields.h"

#include <sqlite3.h>
#include <utility>
#include <vector>

namespace takahe::archive {
namespace {

// Prepares the statements for each kind's table and for the shared tables, opens an immediate
// write transaction with retries, and gathers tile summaries and per-kind and per-source counts in
// memory while frames are added. Commit folds the finest tiles into every coarser level, merges
// each with its stored row, writes the counts, then commits. A failed commit rolls back and clears
// the cached source ids and digests, because the rows they point to no longer exist. The insert's
// column list, built here, must match the count and order of its numbered placeholders.
std::string frameColumns(std::size_t kind, bool keepsRepairs) {
    std::string columns = "utc_ms, rx_text, source_id, command, digest, bytes";
    if (const auto type = FrameKindTable[kind].type)
        for (const ChannelField& field : typeFields(*type))
            columns += ", " + channelColumn(field.channel);
    if (keepsRepairs) columns += ", repaired";
    return columns;
}

// Numbered so statements can reuse a parameter: placeholders(3) gives "?1, ?2, ?3", and 0 gives an
// empty string.
std::string placeholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 1; i <= count; ++i) text += (i == 1 ? "?" : ", ?") + std::to_string(i);
    return text;
}

} // namespace

Status Archive::State::prepareStatements() {
    // On failure the target statement is left untouched and the error is returned.
    const auto prepareInto = [this](Statement& into, const std::string& sql) -> Status {
        auto prepared = connection.prepare(sql);
        if (!prepared) return prepared.error();
        into = std::move(prepared).value();
        return Done{};
    };
    // The repaired column exists only from RepairsVersion on, so an archive whose newest step is
    // older, or a program with no steps, leaves it out of both inserts.
    const bool keepsRepairs =
        !options.migrations.empty() && options.migrations.back().toVersion >= RepairsVersion;
    // The repaired value always binds at RepairedParameter, whatever the kind's field count.
    const std::string repairedValue =
        keepsRepairs ? ", ?" + std::to_string(RepairedParameter) : std::string();
    for (std::size_t kind = 0; kind < FrameKindTable.size(); ++kind) {
        const std::string table(FrameKindTable[kind].table);
        // Untimed frames have a NULL utc_ms and so a NULL slot, which "= ?1" never matches;
        // findUntimed uses IS NULL for them.
        const std::string select = "SELECT id, utc_ms, bytes, source_id, rx_text FROM " + table;
        const std::string slot = "utc_ms / " + std::to_string(SlotMs);
        const std::size_t fieldCount =
            FrameKindTable[kind].type ? typeFields(*FrameKindTable[kind].type).size() : 0;
        // All four are prepared before any result is checked; the first failure in list order is
        // returned.
        for (const Status& prepared :
             {prepareInto(kinds[kind].findTimed,
                          select + " WHERE " + slot + " = ?1 AND digest = ?2"),
              prepareInto(kinds[kind].findUntimed,
                          select + " WHERE " + slot + " IS NULL AND digest = ?1"),
              prepareInto(kinds[kind].listDigests,
                          "SELECT digest FROM " + table + " WHERE " + slot + " = ?1"),
              prepareInto(kinds[kind].insertFrame,
                          "INSERT INTO " + table + " (" + frameColumns(kind, keepsRepairs) +
                              ") VALUES (" + placeholders(FirstValueParameter - 1 + fieldCount) +
                              repairedValue + ")")})
            if (!prepared) return prepared;
    }
    // The coalesce pairs ignore a NULL bound time and replace a NULL stored one. With first_ms
    // NULL and ?3 = 500, the result is 500; with first_ms 300 and ?3 NULL, it stays 300.
    const std::pair<Statement*, std::string> shared[] = {
        {&findLaterReception, "SELECT 1 FROM later_receptions WHERE kind = ?1 AND frame_id = ?2 "
                              "AND source_id = ?3 AND rx_text = ?4"},
        {&insertLaterReception, "INSERT INTO later_receptions (kind, frame_id, source_id, "
                                "rx_text, utc_ms" +
                                    std::string(keepsRepairs ? ", repaired" : "") +
                                    ") VALUES (?1, ?2, ?3, ?4, ?5" + repairedValue + ")"},
        {&findSource, "SELECT id FROM sources WHERE road = ?1 AND name = ?2"},
        {&insertSource, "INSERT INTO sources (road, name) VALUES (?1, ?2)"},
        {&addToSource, "UPDATE sources SET receptions = receptions + ?2, "
                       "first_ms = min(coalesce(first_ms, ?3), coalesce(?3, first_ms)), "
                       "last_ms = max(coalesce(last_ms, ?4), coalesce(?4, last_ms)) WHERE id = ?1"},
        {&addToKind, "UPDATE kinds SET frames = frames + ?2, "
                     "first_ms = min(coalesce(first_ms, ?3), coalesce(?3, first_ms)), "
                     "last_ms = max(coalesce(last_ms, ?4), coalesce(?4, last_ms)) WHERE kind = ?1"},
        {&readTile, "SELECT count, stats FROM tiles WHERE kind = ?1 AND level = ?2 "
                    "AND start_ms = ?3"},
        {&writeTile, "INSERT INTO tiles (kind, level, start_ms, count, stats) "
                     "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (level, start_ms, kind) "
                     "DO UPDATE SET count = excluded.count, stats = excluded.stats"},
    };
    for (const auto& [statement, sql] : shared)
        if (const Status prepared = prepareInto(*statement, sql); !prepared) return prepared;
    return Done{};
}

// Another writer holds the file for a short transaction at most; the wait is SQLite's busy
// timeout, tried again a number of times before the caller hears of it.
Status Archive::State::beginWriting() {
    // With busyRetries = 2, BEGIN is tried at most three times: attempts 0, 1 and 2.
    for (int attempt = 0;; ++attempt) {
        const Status begun = connection.execute("BEGIN IMMEDIATE");
        if (begun) break;
        // Masking with 0xFF reduces an extended result code to its primary code, so the busy and
        // locked variants are caught.
        const int code = connection.lastResultCode() & 0xFF;
        if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || attempt >= options.busyRetries)
            return begun;
    }
    // data_version changes when another connection commits, so digests cached before then may miss
    // frames that writer added.
    const auto version = connection.queryInteger("PRAGMA data_version");
    if (!version) {
        (void)connection.execute("ROLLBACK");
        return version.error();
    }
    if (version.value() != dataVersion)
        for (KindStatements& kind : kinds) kind.knownDigests.clear();
    dataVersion = version.value();
    isWriting = true;
    framesInTransaction = 0;
    transactionStart = std::chrono::steady_clock::now();
    return Done{};
}

// Only the finest tiles are summed frame by frame; the coarser ones follow at the commit.
void Archive::State::addToTiles(std::size_t kind, std::int64_t utcMs,
                                std::span<const std::int64_t> raw) {
    const std::int64_t start = floorToMultiple(utcMs, TileWidthsMs[0]);
    // The cached pointer saves a map lookup while frames keep landing in the same finest tile;
    // forgetTransaction clears it together with tilesAdded.
    TileSummary*& tile = lastTile[kind];
    if (tile == nullptr || lastTileStart[kind] != start) {
        // try_emplace builds a summary sized to the frame's field count only when the key is new.
        tile = &tilesAdded.try_emplace(TileKey{kind, 0, start}, raw.size()).first->second;
        lastTileStart[kind] = start;
    }
    tile->addRecord(raw);
}

// Each width divides the next, so a finest tile lies within one tile of every coarser level.
void Archive::State::rollUpTiles() {
    // The finest tiles are gathered first, so the loop below inserts into tilesAdded without
    // iterating it at the same time.
    std::vector<std::pair<TileKey, const TileSummary*>> finest;
    for (const auto& [key, tile] : tilesAdded)
        if (key.level == 0) finest.emplace_back(key, &tile);
    for (const auto& [key, tile] : finest)
        for (std::size_t level = 1; level < TileWidthsMs.size(); ++level)
            tilesAdded
                .try_emplace(
                    TileKey{key.kind, level, floorToMultiple(key.startMs, TileWidthsMs[level])},
                    tile->fieldCount())
                .first->second.merge(*tile);
}

Status Archive::State::writeSums() {
    rollUpTiles();
    for (const auto& [key, added] : tilesAdded) {
        // If the stored row does not decode, only the transaction's own summary is written over
        // it.
        TileSummary tile = added;
        readTile.bind(1, static_cast<std::int64_t>(key.kind))
            .bind(2, static_cast<std::int64_t>(key.level))
            .bind(3, key.startMs);
        const Statement::Step found = readTile.step();
        if (found == Statement::Step::Row) {
            TileSummary stored(added.fieldCount());
            if (stored.decodeFields(readTile.integer(0), readTile.blob(1))) tile.merge(stored);
        }
        // The reset comes before the failure check, so the statement is not left mid-step when the
        // error returns.
        readTile.reset();
        if (found == Statement::Step::Failed)
            return connection.failure("cannot read", readTile.lastResultCode());
        const std::vector<std::uint8_t> encoded = tile.encodedFields();
        writeTile.bind(1, static_cast<std::int64_t>(key.kind))
            .bind(2, static_cast<std::int64_t>(key.level))
            .bind(3, key.startMs)
            .bind(4, tile.count())
            .bind(5, std::span<const std::uint8_t>(encoded));
        if (const Status written = writeTile.run("cannot write"); !written) return written;
    }
    for (std::size_t kind = 0; kind < kindAdded.size(); ++kind) {
        const TimeRange& added = kindAdded[kind];
        // Kinds that got no frames in this transaction are not written.
        if (added.count == 0) continue;
        addToKind.bind(1, static_cast<std::int64_t>(kind))
            .bind(2, added.count)
            .bind(3, added.firstMs)
            .bind(4, added.lastMs);
        if (const Status written = addToKind.run("cannot write"); !written) return written;
    }
    for (const auto& [id, added] : sourceAdded) {
        addToSource.bind(1, id).bind(2, added.count).bind(3, added.firstMs).bind(4, added.lastMs);
        if (const Status written = addToSource.run("cannot write"); !written) return written;
    }
    return Done{};
}

// The digest and source caches stay, because the rows they describe are now committed.
void Archive::State::forgetTransaction() noexcept {
    isWriting = false;
    framesInTransaction = 0;
    kindAdded = {};
    sourceAdded.clear();
    tilesAdded.clear();
    lastTile = {};
}

// Called after a rollback, since cached ids and digests may name rows that were never kept.
void Archive::State::forgetWritten() noexcept {
    sourceIds.clear();
    lastSource = nullptr;
    for (KindStatements& kind : kinds) kind.knownDigests.clear();
}

Status Archive::State::commit() {
    // Commit without a write transaction does nothing and succeeds.
    if (!isWriting) return Done{};
    // The count is captured before forgetTransaction zeroes it.
    const std::size_t pending = framesInTransaction;
    Status outcome = writeSums();
    if (outcome) outcome = connection.execute("COMMIT");
    if (outcome) {
        forgetTransaction();
        return outcome;
    }
    // A failed COMMIT may already have ended the transaction, so ROLLBACK is sent only if one is
    // still open.
    if (connection.isInTransaction()) (void)connection.execute("ROLLBACK");
    forgetTransaction();
    forgetWritten();
    // With 12 frames pending, the message ends "the 12 frame(s) added since the last commit were
    // rolled back" and framesLost is 12.
    return ArchiveError{outcome.error().message + "; the " + std::to_string(pending) +
                            " frame(s) added since the last commit were rolled back",
                        pending};
}

} // namespace takahe::archive
